#pragma once

// Hiding spoilers wherever a message is shown as plain text: the spoilers are
// known only from the HTML body, and are replaced by rows of Braille dots.

#include <QString>

#include <optional>

namespace spoiler_text {

QString maskSpoilers(const QString& plain, const std::optional<QString>& html);
// One masking character per code point of text.
QString dots(const QString& text);

}  // namespace spoiler_text
