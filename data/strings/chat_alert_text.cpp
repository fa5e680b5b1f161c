/*
 * Builds the English or Russian names of a chat's sound, its vibration, and the notification
 * channel that combines the two.
 */
#include "data/strings/chat_alert_text.h"

using namespace Qt::StringLiterals;

namespace chat_alert_text {

// Silent comes first, even when a title is set; with no title, the default name is used.
QString chatSoundName(UiLanguage language, const ChatSound& sound) {
    if (sound.silent) return ui_language::choose(language, u"No sound"_s, u"Без звука"_s);
    if (sound.title) return *sound.title;
    return ui_language::choose(language, u"Default"_s, u"По умолчанию"_s);
}

QString chatVibrationName(UiLanguage language, ChatVibration vibration) {
    switch (vibration) {
    case ChatVibration::standard: return ui_language::choose(language, u"Default"_s, u"По умолчанию"_s);
    case ChatVibration::short_: return ui_language::choose(language, u"Short"_s, u"Короткий"_s);
    case ChatVibration::long_: return ui_language::choose(language, u"Long"_s, u"Длинный"_s);
    case ChatVibration::off: return ui_language::choose(language, u"Disabled"_s, u"Отключён"_s);
    }
    // This is reached only for a value outside the four listed cases, and gives an empty string.
    return {};
}

// For example, the default sound with short vibration gives "Messages: Default, vibration: Short".
QString ownChannelName(UiLanguage language, const ChatAlert& alert) {
    const QString sound = chatSoundName(language, alert.sound);
    const QString vibration = chatVibrationName(language, alert.vibration);
    return ui_language::choose(language, u"Messages: "_s + sound + u", vibration: "_s + vibration,
                               u"Сообщения: "_s + sound + u", вибросигнал: "_s + vibration);
}

}  // namespace chat_alert_text
