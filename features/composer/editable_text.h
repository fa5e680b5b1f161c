#pragma once

// An own message turned back into what the composer edits: its plain text with the
// formatting as style ranges, read from the message's formatted body. Where the body
// carries custom emoji and mention links the composer keeps them: each emoji becomes its
// private-use character again and each mention a remembered mention, so that saving the
// edit does not turn them into plain text.

#include "data/model/models.h"
#include "data/text/custom_emoji.h"
#include "data/text/mentions.h"
#include "data/text/text_styles.h"

#include <QChar>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One stretch of a formatted body with the marks it carries.
struct BodyRun {
    QString text;
    bool bold = false, italic = false, underline = false, strike = false, code = false, quote = false;
    bool bar = false;  // opens a quoted line; its text is not written
    bool spoiler = false;
    std::optional<QString> link;
    std::optional<CustomEmoji> emoji;  // the run's text is one U+FFFC
    bool operator==(const BodyRun&) const = default;
};

struct EditableText {
    QString text;              // emoji as alt texts (the message's own plain text)
    QList<StyleRange> styles;  // over `text`
    // The composer's form: emoji as the characters the composer gave out, ranges over it,
    // and the mentions that stand in it.
    QString fieldText;
    QList<StyleRange> fieldStyles;
    QList<Mention> mentions;
    bool operator==(const EditableText&) const = default;
};

namespace message_input {

// The runs of a formatted body (replies' quoted fallbacks left out).
QList<BodyRun> bodyRuns(const QString& html);

// Without a body, or when the body does not give back the plain text: the plain text only.
EditableText editableTextOf(const ChatMessage& message, const std::function<QChar(const CustomEmoji&)>& emojiChar = {});

}  // namespace message_input
