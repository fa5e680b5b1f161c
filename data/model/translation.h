#pragma once

// A text translated into a target language, as the translation service answers it.

#include <QString>

#include <optional>

// Equal by value over its three fields.
struct Translation {
    QString text;                 // never empty
    QString to;                   // the target language as asked
    std::optional<QString> from;  // the source language the translator detected

    bool operator==(const Translation&) const = default;
};
