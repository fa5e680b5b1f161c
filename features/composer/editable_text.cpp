/*
 * Turns a message's formatted HTML body back into text the composer can edit. bodyRuns walks the
 * parsed fragment tree with RunReader and produces a flat list of styled runs, with bars marking
 * quoted lines and breaks around blocks; it then drops the block breaks left at the very end.
 * editableTextOf feeds those runs to Builder, which grows two strings side by side, alt texts and
 * composer characters, and records every style range in both. If the rebuilt alt text differs from
 * the message's plain text, all formatting is dropped and only the plain text is returned.
 */
#include "features/composer/editable_text.h"

#include "data/text/html_fragment.h"
#include "data/text/message_markup.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace message_input {

namespace {

// Links whose lowercased host equals this are read as mention pills, not as ordinary links.
const QString permalinkHost = u"matrix.to"_s;
// U+FFFC stands in a run's text for one custom emoji; Builder swaps it for the alt text or the
// composer character.
constexpr QChar objectChar(0xFFFC);

// The value of the first attribute with this name, or an empty string when the node has none.
QString attribute(const html_fragment::Node& node, const QString& name) {
    for (const auto& a : node.attributes)
        if (a.first == name) return a.second;
    return {};
}

// Reads depth first; style is passed by value, so the marks an element sets reach only its
// descendants and vanish once readNode returns.
class RunReader {
public:
    QList<BodyRun> runs;

    void read(const QList<std::shared_ptr<html_fragment::Node>>& nodes, BodyRun style) {
        for (const auto& node : nodes) readNode(*node, style);
    }

private:
    // Looks back past bars and empty runs to the last real text. Returning true when nothing is
    // written means a block at the very start gets no leading break.
    bool endsWithBreak() const {
        for (auto it = runs.crbegin(); it != runs.crend(); ++it) {
            if (it->bar) continue;
            if (it->text.isEmpty()) continue;
            return it->text.endsWith(u'\n');
        }
        return true;  // nothing written yet
    }
    void add(const QString& text, const BodyRun& style) {
        BodyRun run = style;
        run.text = text;
        run.bar = false;
        runs.append(run);
    }
    // A bar holds no text, link or emoji; Builder only uses it to note where a quote starts.
    void bar(const BodyRun& style) {
        BodyRun run = style;
        run.text.clear();
        run.bar = true;
        run.link.reset();
        run.emoji.reset();
        runs.append(run);
    }
    // Block elements stand on lines of their own; the markup leaves out the breaks around them.
    void openBlock(const BodyRun& outer) {
        if (!endsWithBreak()) {
            BodyRun plain = outer;
            add(u"\n"_s, plain);
        }
    }

    // Each element adds its marks to a copy of the inherited style and then reads its children
    // with that copy.
    void readNode(const html_fragment::Node& node, BodyRun style) {
        using html_fragment::Node;
        if (node.type == Node::Type::text) {
            if (!node.text.isEmpty()) add(node.text, style);
            return;
        }
        const QString& name = node.name;
        // Reply fallbacks are skipped together with all their children.
        if (name == u"mx-reply") return;
        // Inside a quote every break is followed by a bar, so the next line stays quoted too.
        if (name == u"br") {
            add(u"\n"_s, style);
            if (style.quote) bar(style);
            return;
        }
        if (name == u"img") {
            // Only emoticon images become content; any other image writes nothing.
            if (!node.hasAttribute(u"data-mx-emoticon"_s)) return;
            CustomEmoji emoji;
            emoji.mxc = attribute(node, u"src"_s);
            emoji.still = emoji.mxc;
            emoji.alt = attribute(node, u"alt"_s);
            if (emoji.alt.isEmpty()) emoji.alt = attribute(node, u"title"_s);
            const QString tg = attribute(node, u"data-ravlen-tg-emoji"_s);
            emoji.telegramId =
                custom_emoji::telegramEmojiIdOf(tg.isEmpty() ? std::nullopt : std::optional<QString>(tg));
            BodyRun run = style;
            run.emoji = emoji;
            add(QString(objectChar), run);
            return;
        }
        const bool block = name == u"blockquote" || name == u"pre" || name == u"p" || name == u"div";
        // The style before this element's own marks, so the closing break takes on only the
        // surroundings.
        const BodyRun outer = style;
        if (block) openBlock(style);
        if (name == u"b" || name == u"strong") style.bold = true;
        else if (name == u"i" || name == u"em") style.italic = true;
        else if (name == u"u" || name == u"ins") style.underline = true;
        else if (name == u"del" || name == u"s" || name == u"strike") style.strike = true;
        else if (name == u"code" || name == u"pre") style.code = true;
        else if (name == u"a") style.link = attribute(node, u"href"_s);
        // The spoiler mark is honoured on any element, not only on particular tags.
        if (node.hasAttribute(u"data-mx-spoiler"_s)) style.spoiler = true;
        // The bar comes after quote is set, so the quote's first line opens the quoted range.
        if (name == u"blockquote") {
            style.quote = true;
            bar(style);
        }
        read(node.children, style);
        if (block) closeBlock(outer);
    }

    // The line after a block starts on a line of its own, in the block's surroundings.
    void closeBlock(const BodyRun& outer) {
        // Records the index of this closing break so bodyRuns can later remove it if nothing
        // follows.
        blockEnds.append(int(runs.size()));
        // Built fresh: only quote and code carry over, so the break never picks up bold, links or
        // emoji.
        BodyRun br;
        br.quote = outer.quote;
        br.code = outer.code;
        br.text = u"\n"_s;
        runs.append(br);
        if (outer.quote) bar(outer);
    }

public:
    QList<int> blockEnds;
};

// Built holds the two outputs Builder fills in: the alt-text string and the composer-character
// string, each with its own style ranges, plus the mentions found.
struct Built {
    QString text;                   // alt texts
    QString field;                  // composer characters
    QList<StyleRange> styles;       // over text
    QList<StyleRange> fieldStyles;  // over field
    QList<Mention> mentions;
};

// Both texts grow together; positions in one map to the other by the emoji's widths.
class Builder {
public:
    // emojiChar may be empty; then field text uses alt texts and no mentions are collected.
    explicit Builder(const std::function<QChar(const CustomEmoji&)>& emojiChar) : emojiChar_(emojiChar) {}

    Built out;

    // Quotes end lazily. For runs bar, "hi" (quoted), "\n" (unquoted), "x": the quote starts at 0,
    // the break records a pending end at 2, and "x" closes the quote there, giving a quote range
    // of [0,2).
    void run(const BodyRun& r) {
        if (r.bar) {
            if (!quoteStart_) quoteStart_ = pos();
            pendingBreak_.reset();
            return;
        }
        if (quoteStart_ && !r.quote) {
            if (r.text == u"\n" && !pendingBreak_) pendingBreak_ = pos();
            else {
                endQuote(pendingBreak_ ? *pendingBreak_ : pos());
                pendingBreak_.reset();
            }
        }
        const Pos a = pos();
        // The text grows by the alt text but the field by a single character: an emoji with alt
        // ":cat:" moves text by 5 and field by 1.
        for (const QChar c : r.text) {
            if (c == objectChar && r.emoji) {
                out.text += r.emoji->alt;
                out.field += emojiChar_ ? QString(emojiChar_(*r.emoji)) : r.emoji->alt;
            } else {
                out.text += c;
                out.field += c;
            }
        }
        const Pos b = pos();
        // A run that wrote nothing adds no ranges.
        if (b.text <= a.text) return;
        const std::pair<bool, StyleKind> flags[] = {
            {r.bold, StyleKind::bold},     {r.italic, StyleKind::italic}, {r.underline, StyleKind::underline},
            {r.strike, StyleKind::strike}, {r.code, StyleKind::mono},     {r.spoiler, StyleKind::spoiler}};
        for (const auto& [on, kind] : flags)
            if (on) addRange(kind, a, b, std::nullopt);
        if (!r.link) return;
        const QUrl url(*r.link);
        const QString runText = out.text.mid(a.text, b.text - a.text);
        if (url.host().toLower() == permalinkHost) {
            // A mention pill: kept as a mention of the composer where the composer form is asked.
            const QString target = url.fragment(QUrl::FullyDecoded).section(u'?', 0, 0).section(u'/', 1, 1);
            if (emojiChar_ && target.startsWith(u'@')) {
                const Mention m{runText, target};
                if (!out.mentions.contains(m)) out.mentions.append(m);
            }
            // Permalinks never become link ranges, whether or not a mention was kept.
            return;
        }
        // A link whose visible text is its own address gets no link range.
        if (url.toString() == runText || *r.link == runText) return;
        // Addresses that linkAddressOf rejects get no link range.
        if (!message_markup::linkAddressOf(*r.link)) return;
        addRange(StyleKind::link, a, b, *r.link);
    }

    // Closes a quote still open at the end, at the pending break when one was seen.
    void finish() {
        if (pendingBreak_) endQuote(*pendingBreak_);
        else endQuote(pos());
    }

private:
    struct Pos {
        int text = 0;
        int field = 0;
    };
    Pos pos() const { return {int(out.text.size()), int(out.field.size())}; }

    void addRange(StyleKind kind, Pos a, Pos b, std::optional<QString> url) {
        out.styles.append(StyleRange{kind, a.text, b.text, url});
        out.fieldStyles.append(StyleRange{kind, a.field, b.field, url});
    }

    // Drops one trailing newline from the quote. Both positions step back together because a
    // newline is one character in both strings; an empty range is not added.
    void endQuote(Pos e) {
        // Clearing quoteStart_ lets a later bar start a new quote.
        const auto start = std::exchange(quoteStart_, std::nullopt);
        if (!start) return;
        if (start->text < e.text && out.text.at(e.text - 1) == u'\n') {
            --e.text;
            --e.field;
        }
        if (start->text < e.text) addRange(StyleKind::quote, *start, e, std::nullopt);
    }

    std::function<QChar(const CustomEmoji&)> emojiChar_;
    std::optional<Pos> quoteStart_;
    std::optional<Pos> pendingBreak_;
};

}  // namespace

// A pass-through loop removes nested trailing breaks: "<div><p>a</p></div>" yields breaks at
// indexes 1 and 2, and both go, leaving only "a".
QList<BodyRun> bodyRuns(const QString& html) {
    RunReader reader;
    reader.read(html_fragment::parse(html), BodyRun{});
    // A block's closing break with nothing after it is not text.
    while (!reader.blockEnds.isEmpty() && reader.blockEnds.last() == reader.runs.size() - 1) {
        reader.runs.removeLast();
        reader.blockEnds.removeLast();
    }
    return reader.runs;
}

// The fallback uses the plain text for both forms, with no styles or mentions.
EditableText editableTextOf(const ChatMessage& message, const std::function<QChar(const CustomEmoji&)>& emojiChar) {
    EditableText plain{message.text, {}, message.text, {}, {}};
    if (!message.formattedText) return plain;
    Builder builder(emojiChar);
    for (const auto& run : bodyRuns(*message.formattedText)) builder.run(run);
    builder.finish();
    Built& built = builder.out;
    // Any difference, even of one character, discards the formatting rather than risking misplaced
    // ranges.
    if (built.text != message.text) return plain;
    // Each list is tidied against the length of the string it indexes.
    return EditableText{built.text, text_styles::tidyStyles(built.styles, int(built.text.size())), built.field,
                        text_styles::tidyStyles(built.fieldStyles, int(built.field.size())), built.mentions};
}

}  // namespace message_input
