/*
 * Masks spoiler text in a message's plain body, guided by its HTML. collect flattens the parsed
 * HTML into text pieces, marked hidden under any element carrying data-mx-spoiler. maskSpoilers
 * finds the pieces in the plain text in order and replaces hidden ones with dots; when a hidden
 * piece cannot be found it falls back to rebuilt, which builds the text from the pieces alone.
 */
#include "data/text/spoiler_text.h"

#include "data/text/html_fragment.h"
#include "data/text/text_cut.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace spoiler_text {

namespace {

struct Piece {
    bool hidden = false;
    QString text;
};

// Replies, scripts and styles are skipped with all their content; br and the end of a block
// element add line feeds, which are never hidden.
void collect(const QList<std::shared_ptr<html_fragment::Node>>& nodes, bool hidden, QList<Piece>& out) {
    for (const auto& node : nodes) {
        if (node->type == html_fragment::Node::Type::text) {
            out.append(Piece{hidden, node->text});
            continue;
        }
        const QString& name = node->name;
        if (name == u"mx-reply" || name == u"script" || name == u"style") continue;
        if (name == u"br") {
            out.append(Piece{false, u"\n"_s});
            continue;
        }
        // Once an ancestor is a spoiler, every descendant is hidden too.
        collect(node->children, hidden || node->hasAttribute(u"data-mx-spoiler"_s), out);
        if (name == u"p" || name == u"div" || name == u"li" || name == u"blockquote" || name == u"pre")
            out.append(Piece{false, u"\n"_s});
    }
}

// When the plain text and the HTML disagree, the HTML alone tells the text.
QString rebuilt(const QList<Piece>& pieces) {
    // Runs of spaces and tabs then collapse to one space, and spaces around line feeds vanish.
    QString joined;
    for (const auto& p : pieces) joined += p.hidden ? dots(p.text) : p.text;
    joined = text_cut::drawable(joined);  // the matcher refuses lone surrogates
    static const QRegularExpression spaces(u"[ \\t]+"_s);
    static const QRegularExpression aroundLineFeed(u" *\\n *"_s);
    joined.replace(spaces, u" "_s);
    joined.replace(aroundLineFeed, u"\n"_s);
    return joined.trimmed();
}

}  // namespace

QString dots(const QString& text) {
    // One character per code point, cycling through the row's seven; a surrogate pair counts once,
    // so "ab" plus one emoji gives three.
    static const char16_t row[] = {0x280C, 0x2862, 0x2891, 0x2828, 0x2825, 0x282E, 0x2851};
    QString out;
    out.reserve(text.size());
    int i = 0;
    for (int k = 0; k < text.size(); ++k) {
        if (text.at(k).isHighSurrogate() && k + 1 < text.size() && text.at(k + 1).isLowSurrogate()) ++k;
        out.append(QChar(row[i % 7]));
        ++i;
    }
    return out;
}

QString maskSpoilers(const QString& plain, const std::optional<QString>& html) {
    // A cheap test before parsing: without the attribute there is nothing to mask.
    if (!html || !html->contains(u"data-mx-spoiler"_s)) return plain;
    QList<Piece> pieces;
    collect(html_fragment::parse(*html), false, pieces);
    if (std::none_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.hidden; })) return plain;

    QString out = plain;
    // The search cursor: each piece is sought from the end of the previous one found, so text
    // order holds and an earlier repeat of a hidden word stays visible.
    qsizetype a = 0;
    for (const auto& piece : pieces) {
        // Pieces are trimmed; whitespace-only ones are skipped.
        const QString t = piece.text.trimmed();
        if (t.isEmpty()) continue;
        const auto c = out.indexOf(t, a);
        if (c < 0) {
            // A visible piece not found is passed over; a hidden one not found means the plain
            // text differs, and the whole text is rebuilt from the HTML.
            if (!piece.hidden) continue;
            return rebuilt(pieces);
        }
        if (!piece.hidden) {
            a = c + t.size();
            continue;
        }
        const QString mask = dots(t);
        // The mask is shorter than t when t holds surrogate pairs, hence the cursor moves by the
        // mask's size.
        out.replace(c, t.size(), mask);
        a = c + mask.size();
    }
    return out;
}

}  // namespace spoiler_text
