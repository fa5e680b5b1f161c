#pragma once

// The sentence a screen shows for a failure, in the active language.

#include "data/model/chat_error.h"
#include "data/strings/ui_language.h"

#include <QString>

#include <chrono>
#include <optional>

namespace error_text {

// The text of an error; rateLimited, telegramFlood and commentsSlowMode name the wait when one is given.
QString chatErrorText(UiLanguage language, ChatError error,
                      std::optional<std::chrono::milliseconds> retryAfter = std::nullopt);

// A wait as the texts tell it: whole seconds rounded up (at least 1), in whole minutes from 60 s on.
QString waitText(UiLanguage language, std::chrono::milliseconds wait);

}  // namespace error_text
