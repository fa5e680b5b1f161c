#pragma once

// The clipboard text of messages: custom emoji as their alt text, a link under other words
// followed by its address. Every place that copies message text goes through here, so a
// message copies the same from its menu, a pointer selection or a choice of several.

#include "widgets/message_html.h"

#include <QList>
#include <QString>

#include <optional>

namespace message_copy {

// One message prepared for copying several at once; the chat screen fills it.
struct CopiedMessage {
    QString time;
    QString sender;
    QString text;
    std::optional<QString> replyLabel;
    std::optional<QString> replyPreview;
    std::optional<QString> forwardLabel;

    bool operator==(const CopiedMessage&) const = default;
};

// The host of Matrix user and room permalinks.
inline constexpr char16_t kPermalinkHost[] = u"matrix.to";

// The runs of the formatted body when it gives any, else the linked plain text.
QList<message_html::TextRun> messageRuns(const QString& text, const std::optional<QString>& html,
                                         message_html::LinkRules rules);
// The blocks' texts joined by one line feed: the text that selection offsets count in.
QString drawnText(const QList<message_html::TextBlock>& blocks);
// The copy of [start, end) of the drawn text; end below 0 means the whole text.
QString copiedText(const QList<message_html::TextBlock>& blocks, int start = 0, int end = -1, bool expand = true);
QString messageCopyText(const QString& text, const std::optional<QString>& html, message_html::LinkRules rules);
QString selectedMessagesText(const QList<CopiedMessage>& messages);
QString copyReplyPreview(const QString& text);

// Whether a copied link is followed by its address: a web link shown under other words.
bool linkExpands(const QString& link, const QString& shown);

}  // namespace message_copy
