/*
 * Turns messages into clipboard text. messageRuns picks formatted or linked plain runs, and
 * textBlocks groups them. copiedText walks the blocks character by character in the same offsets
 * that drawnText produces, so a selection's start and end map directly. Emoji placeholders become
 * their alt text, and links shown under other words gain their address after them.
 * selectedMessagesText lays out several messages with time, sender and reply or forward lines.
 */
#include "widgets/message_copy.h"

#include "data/text/mentions.h"
#include "data/text/text_entities.h"

#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;
using message_html::TextBlock;
using message_html::TextRun;

namespace message_copy {

QList<TextRun> messageRuns(const QString& text, const std::optional<QString>& html, message_html::LinkRules rules) {
    if (html) {
        auto runs = message_html::parseMessageHtml(*html, rules);
        // A body whose HTML yields no runs, being empty or entirely dropped, falls back to the
        // plain text.
        if (!runs.isEmpty()) return runs;
    }
    return message_html::linkifyText(text, rules);
}

QString drawnText(const QList<TextBlock>& blocks) {
    QStringList texts;
    for (const auto& b : blocks) texts << b.text();
    return texts.join(u'\n');
}

bool linkExpands(const QString& link, const QString& shown) {
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https") return false;
    // Permalinks, mentions, hashtags and bot commands stay bare, since their shown words stand for
    // them.
    if (url.host().compare(QString::fromUtf16(kPermalinkHost), Qt::CaseInsensitive) == 0) return false;
    if (mentions::usernameOfLink(link) || text_entities::hashtagOfLink(link) || text_entities::botCommandOfLink(link))
        return false;
    return !formatted_text::linkShownAsItself(shown, link);
}

QString copiedText(const QList<TextBlock>& blocks, int start, int end, bool expand) {
    if (end < 0) end = int(drawnText(blocks).size());
    QString out;
    int at = 0;
    const auto inside = [&](int p) { return p >= start && p < end; };
    for (qsizetype b = 0; b < blocks.size(); ++b) {
        // Each block boundary takes one position, matching the line feed drawnText puts there.
        if (b > 0) {
            if (inside(at)) out += u'\n';
            ++at;
        }
        const auto& runs = blocks[b].runs;
        QString shown;  // the words of the link being walked
        for (qsizetype r = 0; r < runs.size(); ++r) {
            const TextRun& run = runs[r];
            for (const QChar c : run.text) {
                if (inside(at)) {
                    // The object replacement character with an emoji style copies as that emoji's
                    // alt text, which may be several characters for one drawn position.
                    if (c == QChar(0xFFFC) && run.style.emoji) out += run.style.emoji->alt;
                    else out += c;
                }
                ++at;
            }
            if (!expand || !run.style.link) continue;
            shown += run.text;
            // Consecutive runs with the same link form one link, and the address is written once,
            // after its last run. For "read here" with "here" linked to L, the whole text copies
            // as "read here (L)". With start 0 and end 4 the link ends at 9, past the end, so the
            // copy is just "read".
            const bool continues = r + 1 < runs.size() && runs[r + 1].style.link == run.style.link;
            if (continues) continue;
            // Only a link that ends inside the copied range gets its address.
            if (at > start && at <= end && linkExpands(*run.style.link, shown))
                out += u" ("_s + *run.style.link + u")"_s;
            shown.clear();
        }
    }
    return out;
}

QString messageCopyText(const QString& text, const std::optional<QString>& html, message_html::LinkRules rules) {
    return copiedText(message_html::textBlocks(messageRuns(text, html, rules)));
}

QString selectedMessagesText(const QList<CopiedMessage>& messages) {
    // A single message copies as its text alone, without time or sender.
    if (messages.size() == 1) return messages.first().text;
    QStringList entries;
    for (const auto& m : messages) {
        QString e = u"["_s + m.time + u"] "_s + m.sender;
        // The entry shapes are "[t] s: text"; with a reply "[t] s label:\n> preview\ntext"; with a
        // forward "[t] s:\nlabel\ntext". A reply without a preview and without a forward gives
        // "[t] s label: text".
        if (!m.replyLabel && !m.forwardLabel) {
            entries << e + u": "_s + m.text;
            continue;
        }
        if (m.replyLabel) e += u" "_s + *m.replyLabel;
        e += u":"_s;
        if (m.forwardLabel) e += u"\n"_s + *m.forwardLabel;
        if (m.replyLabel && m.replyPreview && !m.replyPreview->isEmpty()) {
            e += u"\n> "_s + *m.replyPreview;
            if (!m.text.isEmpty()) e += u"\n"_s;
        } else if (!m.forwardLabel) {
            e += u" "_s;
        } else if (!m.text.isEmpty()) {
            e += u"\n"_s;
        }
        entries << e + m.text;
    }
    return entries.join(u'\n');
}

QString copyReplyPreview(const QString& text) {
    // Each line break, with the white space around it, becomes one space.
    static const QRegularExpression breaks(u"\\s*\\n\\s*"_s);
    const QString line = QString(text).replace(breaks, u" "_s).trimmed();
    if (line.size() <= 64) return line;
    QString cut = line.left(64);
    // The cut moves back to the last space only when that space lies past index 32. A space at 50
    // keeps 50 characters; one at 20 keeps all 64. The ellipsis follows either way.
    if (const auto blank = cut.lastIndexOf(u' '); blank > 32) cut = cut.left(blank);
    return cut.trimmed() + QChar(0x2026);
}

}  // namespace message_copy
