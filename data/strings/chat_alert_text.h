#pragma once

// The names of a chat's own sound, vibration and notification channel.

#include "data/stores/chat_alerts.h"
#include "data/strings/ui_language.h"

#include <QString>

namespace chat_alert_text {

QString chatSoundName(UiLanguage language, const ChatSound& sound);
QString chatVibrationName(UiLanguage language, ChatVibration vibration);
// "Messages: <sound>, vibration: <vibration>".
QString ownChannelName(UiLanguage language, const ChatAlert& alert);

}  // namespace chat_alert_text
