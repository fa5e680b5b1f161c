#pragma once

// Speech as text, as the transcription service answers it: final, or the text so far.

#include <QString>

// Equal by value over both fields.
struct Transcription {
    QString text;       // the text so far; may be empty
    bool done = false;  // final

    bool operator==(const Transcription&) const = default;

    // "Transcription(done: true, 12 chars)": the text itself is never printed.
    QString toString() const;
};
