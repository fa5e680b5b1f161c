#pragma once

// Message markup: a composed text with style ranges, mentions and custom emoji
// becomes the plain body and the "org.matrix.custom.html" body of a message.

#include "data/text/custom_emoji.h"
#include "data/text/mentions.h"
#include "data/text/text_styles.h"

#include <QChar>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct MessageMarkup {
    QString body;                 // custom emoji written as their alt texts
    std::optional<QString> html;  // absent when plain text says it all
    QStringList userIds;          // mentioned users in order of first appearance, "*" excluded
    bool room = false;            // everybody was mentioned
    bool operator==(const MessageMarkup&) const = default;
};

namespace message_markup {

struct MarkupInput {
    QHash<QChar, CustomEmoji> emoji{};  // private-use character of the text -> its emoji
    bool markdown = false;              // convert markdown marks into ranges first
    QList<Mention> mentions{};
    QList<StyleRange> styles{};
};

inline const QString htmlFormat = QStringLiteral("org.matrix.custom.html");

MessageMarkup messageMarkup(const QString& text, const MarkupInput& input = {});

// A link address accepted for a message (http, https, mailto, tg), in normal form.
std::optional<QString> linkAddressOf(const std::optional<QString>& address);

}  // namespace message_markup
