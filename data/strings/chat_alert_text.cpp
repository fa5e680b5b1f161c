#include "data/strings/chat_alert_text.h"

using namespace Qt::StringLiterals;

namespace chat_alert_text {

QString chatSoundName(UiLanguage language, const ChatSound& sound) {
    const bool ru = language == UiLanguage::russian;
    if (sound.silent) return ru ? u"Без звука"_s : u"No sound"_s;
    if (sound.title) return *sound.title;
    return ru ? u"По умолчанию"_s : u"Default"_s;
}

QString chatVibrationName(UiLanguage language, ChatVibration vibration) {
    const bool ru = language == UiLanguage::russian;
    switch (vibration) {
    case ChatVibration::standard: return ru ? u"По умолчанию"_s : u"Default"_s;
    case ChatVibration::short_: return ru ? u"Короткий"_s : u"Short"_s;
    case ChatVibration::long_: return ru ? u"Длинный"_s : u"Long"_s;
    case ChatVibration::off: return ru ? u"Отключён"_s : u"Disabled"_s;
    }
    return {};
}

QString ownChannelName(UiLanguage language, const ChatAlert& alert) {
    const QString sound = chatSoundName(language, alert.sound);
    const QString vibration = chatVibrationName(language, alert.vibration);
    if (language == UiLanguage::russian) return u"Сообщения: "_s + sound + u", вибросигнал: "_s + vibration;
    return u"Messages: "_s + sound + u", vibration: "_s + vibration;
}

}  // namespace chat_alert_text
