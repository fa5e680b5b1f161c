/*
 * Converts a Matrix message body into styled text runs and groups runs into blocks. Gumbo parses
 * the HTML as a body fragment, and HtmlWalker visits the tree recursively. The walker turns tags
 * into RunStyle flags, break requests, quote bars and list markers, and feeds text to RunWriter.
 * RunWriter collapses white space, writes pending breaks just before the next content and
 * linkifies text outside anchors. Plain bodies skip the parser and go through the same link rules
 * in linkifyText. textBlocks splits runs at line feeds and gathers the lines into quoted and
 * unquoted blocks, while the helpers at the end vet link targets and trim addresses found in text.
 */
#include "widgets/message_html.h"

#include "data/text/custom_emoji.h"
#include "data/text/mentions.h"
#include "data/text/text_entities.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <gumbo.h>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace message_html {

namespace {

// Deeper nesting than any real message holds; past it elements are dropped, so that a
// crafted body cannot exhaust the stack of the recursive walk.
constexpr int kMaxDepth = 256;

using Sink = std::function<void(const QString&, const RunStyle&)>;

}  // namespace

// This is the set used by stripStart, stripEnd, isBlank and stripWhite. Besides ASCII white space
// it includes the no-break space, the listed Unicode separators and U+FEFF. RunWriter::text
// collapses only ASCII space, tab, CR, LF and form feed.
bool isWhite(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 ||
           u == 0xFEFF;
}

namespace {

QString stripStart(const QString& t) {
    qsizetype i = 0;
    while (i < t.size() && isWhite(t[i])) ++i;
    return t.mid(i);
}

QString stripEnd(const QString& t) {
    qsizetype n = t.size();
    while (n > 0 && isWhite(t[n - 1])) --n;
    return t.left(n);
}

bool isBlank(const QString& t) {
    return std::all_of(t.begin(), t.end(), isWhite);
}

const QRegularExpression& addressPattern() {
    static const QRegularExpression re(u"https?://[^\\s\\x{FEFF}<>\"]+"_s,
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// A name is @ plus 1 to 32 letters, digits or underscores, at the start of the text or after white
// space, U+FEFF or an opening parenthesis. The lookahead rejects a longer name outright, and the
// lookbehind keeps "x@name" from matching.
const QRegularExpression& usernamePattern() {
    static const QRegularExpression re(u"(?:^|(?<=[\\s\\x{FEFF}(]))@([a-zA-Z0-9_]{1,32})(?![a-zA-Z0-9_])"_s,
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Strict parsing with a required host, so a bare scheme or a malformed address yields no link and
// stays plain text.
std::optional<QString> webAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    return url.toString();
}

// Collects address and name candidates, drops names that overlap an address, sorts by start and
// emits plain and linked pieces in order. A candidate starting before the cursor is skipped, so of
// two overlapping matches the earlier one wins.
void linkifySimple(const QString& text, const RunStyle& base, const Sink& sink) {
    struct Candidate {
        qsizetype start, end;
        QString link;
    };
    QList<Candidate> found;
    // Both matchers give their matches in text order, so one walk along the addresses finds
    // the ones a name overlaps.
    for (auto it = addressPattern().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QString shortened = trimAddress(m.captured());
        // The match is trimmed first, so the candidate ends where the trimmed address ends and the
        // cut punctuation stays plain.
        if (auto link = webAddress(shortened))
            found.push_back({m.capturedStart(), m.capturedStart() + shortened.size(), *link});
    }
    // found grows with names in the next loop, so this copy keeps the index walk over addresses
    // alone.
    const auto addresses = found;
    qsizetype passed = 0;  // addresses that end before the current name
    for (auto it = usernamePattern().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        while (passed < addresses.size() && addresses[passed].end <= m.capturedStart()) ++passed;
        // passed is the first address ending after the name's start, and the name overlaps when
        // that address starts before the name ends.
        const bool overlaps = passed < addresses.size() && addresses[passed].start < m.capturedEnd();
        if (!overlaps) found.push_back({m.capturedStart(), m.capturedEnd(), mentions::usernameLink(m.captured(1))});
    }
    // Names were appended after all addresses, so this sort restores text order before the single
    // emitting pass.
    std::stable_sort(found.begin(), found.end(),
                     [](const Candidate& a, const Candidate& b) { return a.start < b.start; });
    qsizetype cursor = 0;
    for (const auto& c : found) {
        if (c.start < cursor) continue;
        if (c.start > cursor) sink(text.mid(cursor, c.start - cursor), base);
        RunStyle linked = base;
        linked.link = c.link;
        sink(text.mid(c.start, c.end - c.start), linked);
        cursor = c.end;
    }
    if (cursor < text.size()) sink(text.mid(cursor), base);
}

// An entity without a target, or one starting inside an earlier entity, is left to the surrounding
// plain text.
void linkifyDesktop(const QString& text, const LinkRules& rules, const RunStyle& base, const Sink& sink) {
    qsizetype cursor = 0;
    for (const auto& e : text_entities::findTextEntities(text, rules.botCommands)) {
        const auto target = text_entities::entityTarget(e, text);
        if (!target || e.start < cursor) continue;
        if (e.start > cursor) sink(text.mid(cursor, e.start - cursor), base);
        RunStyle linked = base;
        linked.link = *target;
        sink(text.mid(e.start, e.end - e.start), linked);
        cursor = e.end;
    }
    if (cursor < text.size()) sink(text.mid(cursor), base);
}

void applyRules(const LinkRules& rules, const QString& text, const RunStyle& base, const Sink& sink) {
    if (rules.desktop) linkifyDesktop(text, rules, base, sink);
    else linkifySimple(text, base, sink);
}

// Appends runs, merging a run into the previous one of the same style.
void appendRun(QList<TextRun>& runs, const QString& text, const RunStyle& style) {
    if (text.isEmpty()) return;
    if (!runs.isEmpty() && runs.last().style == style) runs.last().text += text;
    else runs.push_back({text, style});
}

// Accumulates the runs of one body. The walker raises and lowers quoteDepth and preDepth around
// pre and blockquote, and sets pendingMarker for list items. Breaks are only requested, and are
// written when more content arrives, so a block at the very end adds no trailing line feeds.
class RunWriter {
public:
    explicit RunWriter(LinkRules links) : links_(links) {}

    int quoteDepth = 0;
    int preDepth = 0;
    std::optional<QString> pendingMarker;

    // Requests combine by maximum, not sum: a paragraph asking for 2 and a div asking for 1 at the
    // same point give two line feeds, not three.
    void breakBefore(int n) { pendingBreaks_ = std::max(pendingBreaks_, n); }

    // Drops the trailing `c`s of the last runs, looking only at what it drops: a message of many
    // blocks merges into one long run, which a scan from its start at every break would read again.
    void trimEnd(QChar c) {
        // A bar run stops the trim, so a quoted line's bar is kept. A run made only of c is
        // removed and the trim continues into the run before it.
        while (!runs_.isEmpty() && !runs_.last().style.bar) {
            QString& t = runs_.last().text;
            qsizetype end = t.size();
            while (end > 0 && t[end - 1] == c) --end;
            if (end == t.size()) return;
            if (end > 0) {
                t.truncate(end);
                return;
            }
            runs_.removeLast();
        }
    }

    // Pending breaks are written first, so the line-start test sees them. At a line start inside a
    // quote an empty bar run marks the line, one per line whatever the depth. A pending list
    // marker follows with only the quote flag, so it is never bold, linked or code.
    void content(const QString& text, const RunStyle& style) {
        flushBreaks();
        if (atLineStart()) {
            if (quoteDepth > 0) runs_.push_back({QString(), RunStyle::barStyle()});
            if (pendingMarker) {
                RunStyle marker;
                marker.quote = style.quote;
                appendRun(runs_, *pendingMarker, marker);
                pendingMarker.reset();
            }
        }
        appendRun(runs_, text, style);
    }

    void text(const QString& text, const RunStyle& style) {
        if (preDepth >= 1) {
            // Inside pre the line feeds are kept. Each one is appended directly with the code
            // style, and each piece goes through content, so a quoted pre line still gets its bar.
            const auto pieces = text.split(u'\n');
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                if (i > 0) appendRun(runs_, u"\n"_s, style);
                if (!pieces[i].isEmpty()) content(pieces[i], style);
            }
            return;
        }
        if (style.code) {
            // Inline code keeps runs of spaces uncollapsed but turns tabs and line breaks into
            // spaces. A piece that is only white space is dropped.
            QString t = text;
            for (auto& c : t)
                if (c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f') c = u' ';
            if (!isBlank(t)) content(t, style);
            return;
        }
        static const QRegularExpression spaces(u"[ \\t\\n\\r\\f]+"_s);
        // Ordinary text collapses ASCII white space to one space, and loses its leading space
        // after a pending break, at a line start or after a space. "a " followed by " b" writes "a
        // b".
        QString t = QString(text).replace(spaces, u" "_s);
        if (pendingBreaks_ > 0 || atLineStart() || endsWithSpace()) t = stripStart(t);
        if (t.isEmpty()) return;
        // Text already inside an anchor keeps that link and is not scanned for more.
        if (style.link) content(t, style);
        else applyRules(links_, t, style, [this](const QString& piece, const RunStyle& s) { content(piece, s); });
    }

    // Writes pending breaks and removes trailing spaces before the line feed. The line feed has
    // the default style, so it does not merge into a styled run.
    void lineBreak() {
        flushBreaks();
        trimEnd(u' ');
        appendRun(runs_, u"\n"_s, RunStyle{});
    }

    void emoji(const InlineEmoji& emoji, const RunStyle& style) {
        RunStyle s = style;
        s.emoji = emoji;
        // One U+FFFC character stands for the emoji, so each emoji is one text position. The style
        // carries its address and alt text.
        content(QString(QChar(0xFFFC)), s);
    }

    QList<TextRun> finish() {
        // Leading white space is stripped from the first runs until one has text left, stopping at
        // a bar run, so a message opening with a quote keeps its bar. After that, trailing runs
        // that are blank or bars are removed.
        while (!runs_.isEmpty() && !runs_.first().style.bar) {
            const QString t = stripStart(runs_.first().text);
            if (!t.isEmpty()) {
                runs_.first().text = t;
                break;
            }
            runs_.removeFirst();
        }
        while (!runs_.isEmpty()) {
            const QString t = stripEnd(runs_.last().text);
            if (!runs_.last().style.bar && !t.isEmpty()) {
                runs_.last().text = t;
                break;
            }
            runs_.removeLast();
        }
        return runs_;
    }


private:
    // Counts line feeds at the end of the output across runs, stopping at a bar run or any other
    // character. After "a\n\n" it is 2; straight after a bar run it is 0.
    int newlines() const {
        int count = 0;
        for (auto r = runs_.crbegin(); r != runs_.crend(); ++r) {
            if (r->style.bar) return count;
            for (auto c = r->text.crbegin(); c != r->text.crend(); ++c) {
                if (*c != u'\n') return count;
                ++count;
            }
        }
        return count;
    }
    // An empty output counts as a line start, so the first content of a quote gets its bar and the
    // first list item its marker.
    bool atLineStart() const { return runs_.isEmpty() || newlines() >= 1; }
    bool endsWithSpace() const {
        return !runs_.isEmpty() && !runs_.last().style.bar && runs_.last().text.endsWith(u' ');
    }
    void flushBreaks() {
        if (pendingBreaks_ <= 0) return;
        // At the very start of the output pending breaks are dropped, not written. Otherwise only
        // the missing line feeds are added: with one line feed already there, a request for 2 adds
        // one.
        if (!runs_.isEmpty()) {
            trimEnd(u' ');
            while (newlines() < pendingBreaks_) appendRun(runs_, u"\n"_s, RunStyle{});
        }
        pendingBreaks_ = 0;
    }

    LinkRules links_;
    QList<TextRun> runs_;
    int pendingBreaks_ = 0;
};

QString utf8(const char* data, size_t length) {
    return QString::fromUtf8(data, qsizetype(length));
}

QString tagName(const GumboElement& e) {
    // Known tags use gumbo's normalised name. Unknown ones, such as mx-reply, are read from the
    // source text and lower-cased, so the drop list matches them.
    if (e.tag != GUMBO_TAG_UNKNOWN) return QString::fromLatin1(gumbo_normalized_tagname(e.tag));
    GumboStringPiece original = e.original_tag;
    gumbo_tag_from_original_text(&original);
    return utf8(original.data, original.length).toLower();
}

std::optional<QString> attribute(const GumboElement& e, const char* name) {
    if (const GumboAttribute* a = gumbo_get_attribute(&e.attributes, name)) return QString::fromUtf8(a->value);
    return std::nullopt;
}

// Elements whose whole subtree, text included, is left out of the runs.
const QSet<QString>& droppedElements() {
    static const QSet<QString> names = {
        u"mx-reply"_s, u"script"_s,   u"style"_s,  u"head"_s,   u"title"_s,  u"template"_s, u"noscript"_s, u"iframe"_s,
        u"frame"_s,    u"frameset"_s, u"object"_s, u"embed"_s,  u"applet"_s, u"img"_s,      u"picture"_s,  u"video"_s,
        u"audio"_s,    u"source"_s,   u"track"_s,  u"canvas"_s, u"svg"_s,    u"math"_s,     u"map"_s,      u"input"_s,
        u"textarea"_s, u"select"_s,   u"button"_s, u"form"_s,   u"link"_s,   u"meta"_s,     u"base"_s};
    return names;
}

class HtmlWalker {
public:
    explicit HtmlWalker(LinkRules links) : writer(links) {}

    // Each element level passes depth + 1 through visit.
    void children(const GumboVector& nodes, const RunStyle& style, int depth) {
        for (unsigned i = 0; i < nodes.length; ++i) visit(*static_cast<const GumboNode*>(nodes.data[i]), style, depth);
    }

    // Text, white-space and CDATA nodes go to the writer with the inherited style; other
    // non-element nodes are ignored. The depth check comes after them, so text directly under the
    // deepest allowed element is still written.
    void visit(const GumboNode& node, const RunStyle& inherited, int depth) {
        switch (node.type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA: writer.text(QString::fromUtf8(node.v.text.text), inherited); return;
        case GUMBO_NODE_ELEMENT: break;
        default: return;
        }
        if (depth >= kMaxDepth) return;
        const GumboElement& e = node.v.element;
        const QString tag = tagName(e);
        RunStyle style = inherited;
        const auto content = [&](const RunStyle& s) { children(e.children, s, depth + 1); };

        // Custom emoji are handled before the drop list, which removes every other img.
        if (tag == u"img" && attribute(e, "data-mx-emoticon")) {
            const QString alt = stripWhite(attribute(e, "alt").value_or(QString()));
            const auto address = custom_emoji::mxcAddressOf(attribute(e, "src"));
            // Every image counts against the cap, with or without alt text: past it nothing loads.
            if (address && emojiCount < kMaxInlineEmoji) {
                ++emojiCount;
                writer.emoji({*address, alt}, style);
            } else if (!alt.isEmpty()) {
                writer.text(alt, style);
            }
            return;
        }
        if (droppedElements().contains(tag)) return;
        // A spoiler attribute marks any kept element, and the flag reaches its children through
        // the style.
        if (attribute(e, "data-mx-spoiler")) style.spoiler = true;
        // Paragraphs and headings inside a list or quote are separated by one line feed, and
        // elsewhere by two, which gives a blank line.
        const int b = (!lists.isEmpty() || writer.quoteDepth > 0) ? 1 : 2;
        // Breaks are requested before and after the children, and merge by maximum with
        // neighbouring blocks' requests.
        const auto block = [&](int n, const RunStyle& s) {
            writer.breakBefore(n);
            content(s);
            writer.breakBefore(n);
        };

        if (tag == u"b" || tag == u"strong") {
            style.bold = true;
            content(style);
        } else if (tag == u"i" || tag == u"em" || tag == u"cite" || tag == u"dfn" || tag == u"var") {
            style.italic = true;
            content(style);
        } else if (tag == u"u" || tag == u"ins") {
            style.underline = true;
            content(style);
        } else if (tag == u"s" || tag == u"del" || tag == u"strike") {
            style.strike = true;
            content(style);
        } else if (tag == u"code" || tag == u"tt" || tag == u"kbd" || tag == u"samp") {
            style.code = true;
            content(style);
        } else if (tag == u"a") {
            if (auto link = safeLink(attribute(e, "href"))) style.link = *link;
            content(style);
        } else if (tag == u"br") {
            // br writes its line feed at once instead of requesting one, so consecutive br tags
            // stack: two give an empty line.
            writer.lineBreak();
        } else if (tag == u"p") {
            block(b, style);
        } else if (tag == u"div" || tag == u"tr" || tag == u"section" || tag == u"article" || tag == u"header" ||
                   tag == u"footer") {
            block(1, style);
        } else if (tag == u"hr") {
            // A horizontal rule draws nothing and only asks for a blank line.
            writer.breakBefore(2);
        } else if (tag.size() == 2 && tag[0] == u'h' && tag[1] >= u'1' && tag[1] <= u'6') {
            style.bold = true;
            block(b, style);
        } else if (tag == u"pre") {
            // Inside, writer.text keeps the line feeds. Afterwards the trailing ones are trimmed,
            // so the closing break request alone decides the spacing.
            writer.breakBefore(1);
            ++writer.preDepth;
            style.code = true;
            content(style);
            --writer.preDepth;
            writer.trimEnd(u'\n');
            writer.breakBefore(1);
        } else if (tag == u"blockquote") {
            writer.breakBefore(1);
            // Nested blockquotes raise the depth, but each line still gets a single bar.
            ++writer.quoteDepth;
            style.quote = true;
            content(style);
            --writer.quoteDepth;
            writer.breakBefore(1);
        } else if (tag == u"ul" || tag == u"ol") {
            writer.breakBefore(1);
            bool ok = false;
            // An int start and a 64-bit count: no number of items can overflow it.
            const int start = stripWhite(attribute(e, "start").value_or(QString())).toInt(&ok);
            // A missing or non-numeric start counts from 1. `<ol start="3">` numbers its items 3,
            // 4, 5.
            lists.push_back({tag == u"ol", ok ? start : 1});
            content(style);
            lists.removeLast();
            writer.breakBefore(1);
        } else if (tag == u"li") {
            writer.breakBefore(1);
            // The marker is written by the item's first content and cleared after the item, so an
            // empty item leaves no marker behind.
            writer.pendingMarker = marker();
            content(style);
            writer.pendingMarker.reset();
            writer.breakBefore(1);
        } else if (tag == u"td" || tag == u"th") {
            content(style);
            // A space follows each table cell so the cells of a row do not run together; rows
            // break through tr.
            writer.text(u" "_s, style);
        } else {
            // Other elements, such as span, pass their children through with the inherited style.
            content(style);
        }
    }

    // Indents three spaces for each level below the first. Ordered lists count on from their
    // start; unordered items get • at the first level and ◦ deeper. An li outside any list gets "•
    // ", and an ordered list inside a bulleted one gives "   1. ".
    QString marker() {
        const auto depth = std::max<qsizetype>(1, lists.size());
        const QString indent = u"   "_s.repeated(depth - 1);
        if (!lists.isEmpty() && lists.last().ordered) return indent + QString::number(lists.last().next++) + u". "_s;
        return indent + (depth == 1 ? u"• "_s : u"◦ "_s);
    }

    struct ListState {
        bool ordered = false;
        qint64 next = 1;
    };
    RunWriter writer;
    QList<ListState> lists;
    int emojiCount = 0;
};

}  // namespace

QString stripWhite(const QString& text) {
    return stripEnd(stripStart(text));
}

QList<TextRun> parseMessageHtml(const QString& html, LinkRules links) {
    // An empty body gives no runs, which makes messageRuns use the plain text.
    if (html.isEmpty()) return {};
    const QByteArray bytes = html.toUtf8();
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    options.max_errors = 0;  // the errors are not read; collecting them only costs
    GumboOutput* output = gumbo_parse_with_options(&options, bytes.constData(), size_t(bytes.size()));
    if (!output) return {};
    HtmlWalker walker(links);
    // In fragment mode the root element holds the fragment's nodes.
    if (output->root && output->root->type == GUMBO_NODE_ELEMENT)
        walker.children(output->root->v.element.children, {}, 0);
    // The parse output is destroyed before finish, and the walker keeps only QStrings converted
    // during the walk.
    gumbo_destroy_output(&options, output);
    return walker.writer.finish();
}

QList<TextRun> linkifyText(const QString& text, LinkRules rules) {
    // Plain bodies keep their white space as written, with no collapsing and no edge stripping,
    // unlike the HTML path.
    QList<TextRun> runs;
    if (text.isEmpty()) return runs;
    applyRules(rules, text, RunStyle{}, [&](const QString& piece, const RunStyle& s) { appendRun(runs, piece, s); });
    return runs;
}

QList<TextBlock> textBlocks(const QList<TextRun>& runs) {
    struct Line {
        QList<TextRun> runs;
        bool quote = false;
    };
    QList<Line> lines;
    Line current;
    // First pass: runs are cut at line feeds into lines, and a bar run marks the line it stands in
    // as quoted.
    for (const auto& run : runs) {
        if (run.style.bar) {
            current.quote = true;
            continue;
        }
        const auto pieces = run.text.split(u'\n');
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0) {
                lines.push_back(current);
                current = Line{};
            }
            // Empty pieces are not kept, so the line between two consecutive line feeds has no
            // runs and counts as blank.
            if (!pieces[i].isEmpty()) current.runs.push_back({pieces[i], run.style});
        }
    }
    lines.push_back(current);

    QList<TextBlock> blocks;
    std::optional<QList<Line>> open;
    bool openQuote = false;
    QList<Line> held;
    const auto close = [&] {
        if (!open) return;
        TextBlock block;
        block.quote = openQuote;
        for (qsizetype i = 0; i < open->size(); ++i) {
            // Lines inside one block are joined by a default-style line feed.
            if (i > 0) appendRun(block.runs, u"\n"_s, RunStyle{});
            for (const auto& r : (*open)[i].runs) appendRun(block.runs, r.text, r.style);
        }
        blocks.push_back(block);
        open.reset();
    };
    // Blank lines are held back. Between two lines of the same kind they go into the block; where
    // quoting changes, or at either end, they are dropped. "a", "", "b" form one block "a\n\nb",
    // while "a", "", and a quoted "q" form two blocks.
    for (const auto& line : lines) {
        const bool blank =
            std::all_of(line.runs.begin(), line.runs.end(), [](const TextRun& r) { return isBlank(r.text); });
        if (blank) {
            held.push_back(line);
            continue;
        }
        if (!open || openQuote != line.quote) {
            close();
            open = QList<Line>{};
            openQuote = line.quote;
        } else {
            open->append(held);
        }
        held.clear();
        open->push_back(line);
    }
    close();
    return blocks;
}

std::optional<QString> safeLink(const std::optional<QString>& href) {
    if (!href) return std::nullopt;
    // Only http and https links with a host, and mailto links with a non-empty path, survive.
    // Anything else leaves the anchor's words as unlinked text.
    const QUrl url(stripWhite(*href), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if ((scheme == u"http" || scheme == u"https") && !url.host().isEmpty()) return url.toString();
    if (scheme == u"mailto" && !url.path().isEmpty()) return url.toString();
    return std::nullopt;
}

QString trimAddress(QString address) {
    static const QString dropped = u".,;:!?'\"*"_s;
    // Brackets are counted once: a cut lowers only the count of the bracket it cuts, so a long
    // run of closing brackets costs its length, not its length squared.
    qsizetype round[2] = {0, 0}, square[2] = {0, 0}, curly[2] = {0, 0};
    // The counts of opening and closing brackets of each kind over the whole address.
    for (const QChar c : address) {
        switch (c.unicode()) {
        case u'(': ++round[0]; break;
        case u')': ++round[1]; break;
        case u'[': ++square[0]; break;
        case u']': ++square[1]; break;
        case u'{': ++curly[0]; break;
        case u'}': ++curly[1]; break;
        default: break;
        }
    }
    qsizetype end = address.size();
    while (end > 0) {
        const QChar last = address[end - 1];
        if (dropped.contains(last)) {
            --end;
            continue;
        }
        qsizetype* pair = last == u')' ? round : last == u']' ? square : last == u'}' ? curly : nullptr;
        // A closing bracket is cut only while closers of its kind outnumber openers. A match
        // ending "(x))." loses the dot and one parenthesis, keeping "(x)".
        if (!pair || pair[1] <= pair[0]) break;
        --pair[1];
        --end;
    }
    address.truncate(end);
    return address;
}

QString InlineEmoji::toString() const {
    return u"InlineEmoji("_s + mxc + u", "_s + alt + u")"_s;
}

QString RunStyle::toString() const {
    QStringList parts;
    const std::pair<bool, const char16_t*> flags[] = {
        {bold, u"bold"},   {italic, u"italic"}, {underline, u"underline"}, {strike, u"strike"}, {code, u"code"},
        {quote, u"quote"}, {bar, u"bar"},       {spoiler, u"spoiler"}};
    for (const auto& [set, name] : flags)
        if (set) parts << QString::fromUtf16(name);
    if (link) parts << u"link: "_s + *link;
    if (emoji) parts << u"emoji: "_s + emoji->mxc;
    return u"RunStyle("_s + parts.join(u", "_s) + u")"_s;
}

// Line feeds are written as \n so a run stays on one line when printed.
QString TextRun::toString() const {
    return u"TextRun("_s + QString(text).replace(u'\n', u"\\n"_s) + u", "_s + style.toString() + u")"_s;
}

// The block's text is its runs concatenated; drawnText joins these texts with line feeds.
QString TextBlock::text() const {
    QString t;
    for (const auto& r : runs) t += r.text;
    return t;
}

QString TextBlock::toString() const {
    QStringList parts;
    for (const auto& r : runs) parts << r.toString();
    return u"TextBlock("_s + (quote ? u"quote, "_s : QString()) + u"["_s + parts.join(u", "_s) + u"])"_s;
}

}  // namespace message_html

namespace formatted_text {

// Groups link runs by target in first-seen order, adding each run's text to its target's words
// even when the runs are not adjacent.
QList<std::pair<QString, QString>> linkWords(const QList<message_html::TextRun>& runs) {
    QList<std::pair<QString, QString>> words;
    for (const auto& r : runs) {
        if (!r.style.link) continue;
        auto it = std::find_if(words.begin(), words.end(), [&](const auto& w) { return w.first == *r.style.link; });
        if (it == words.end()) words.push_back({*r.style.link, r.text});
        else it->second += r.text;
    }
    return words;
}

bool linkShownAsItself(const QString& shown, const QString& link) {
    static const QRegularExpression scheme(u"^https?://"_s);
    static const QRegularExpression slashes(u"/+$"_s);
    const auto normal = [](const QString& t) {
        return message_html::stripWhite(t).toLower().remove(scheme).remove(slashes);
    };
    const QString a = normal(shown);
    return !a.isEmpty() && a == normal(link);
}

}  // namespace formatted_text
