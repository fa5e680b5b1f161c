/*
 * Turns a composed text with style ranges, mentions and custom emoji into a plain body and an HTML
 * body. messageMarkup tidies the ranges, optionally converting markdown, drops links that
 * linkAddressOf refuses, places the mentions, then cuts the text at every range and span edge. For
 * each piece tagsAt gives the wanted tag stack; only the tail that differs from the open stack is
 * closed and reopened, which keeps the HTML properly nested. Text goes to the body as is and
 * escaped into the HTML, with line feeds and emoji characters handled on the way, and the HTML is
 * kept only when a tag, mention or emoji image needs it.
 */
#include "data/text/message_markup.h"

#include <QSet>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace message_markup {

namespace {

// A mentioned user is linked as this prefix followed by its id.
const QString permalinkPrefix = u"https://matrix.to/#/"_s;

// Escapes only &, < and >; escapeAttribute adds &quot; for use inside double-quoted attributes.
QString escapeContent(QStringView s) {
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        if (c == u'&') out += u"&amp;";
        else if (c == u'<') out += u"&lt;";
        else if (c == u'>') out += u"&gt;";
        else out += c;
    }
    return out;
}

QString escapeAttribute(QStringView s) {
    QString out = escapeContent(s);
    out.replace(u'"', u"&quot;"_s);
    return out;
}

struct Tag {
    QString open;
    QString close;
    // Set for pre blocks, in which line feeds stay literal instead of becoming <br>.
    bool codeBlock = false;
};

bool covers(int start, int end, int p) {
    return start <= p && end > p;
}

// When ranges of one kind overlap, the earliest in the list wins, and with it its url for links
// and pre.
const StyleRange* firstCovering(const QList<StyleRange>& ranges, StyleKind kind, int p) {
    for (const auto& r : ranges)
        if (r.kind == kind && covers(r.start, r.end, p)) return &r;
    return nullptr;
}

// The tag order is fixed (quote, pre, link, bold, italic, underline, strike, spoiler, mono), so
// neighbouring pieces share a prefix of tags that can stay open.
QList<Tag> tagsAt(int p, const QList<StyleRange>& ranges, const QList<MentionSpan>& spans) {
    QList<Tag> tags;
    if (firstCovering(ranges, StyleKind::quote, p)) tags.append({u"<blockquote>"_s, u"</blockquote>"_s});
    if (const auto* pre = firstCovering(ranges, StyleKind::pre, p)) {
        const QString open = pre->url && !pre->url->isEmpty()
                                 ? u"<pre><code class=\"language-"_s + escapeAttribute(*pre->url) + u"\">"_s
                                 : u"<pre><code>"_s;
        tags.append({open, u"</code></pre>"_s, true});
    }
    const MentionSpan* person = nullptr;
    // Spans from mentionSpans never overlap, so at most one covers p; an everybody mention gets no
    // link.
    for (const auto& s : spans)
        if (s.mention.userId != mentions::everybody && covers(s.start, s.end, p)) person = &s;
    // A mention link takes the place of any link range on the piece, so one <a> never nests in
    // another.
    if (person) {
        // The id goes into an attribute: escaped, so a crafted id cannot leave it.
        tags.append({u"<a href=\""_s + escapeAttribute(QString(permalinkPrefix + person->mention.userId)) + u"\">"_s,
                     u"</a>"_s});
    } else if (const auto* link = firstCovering(ranges, StyleKind::link, p)) {
        if (const auto address = linkAddressOf(link->url))
            tags.append({u"<a href=\""_s + escapeAttribute(*address) + u"\">"_s, u"</a>"_s});
    }
    const std::pair<StyleKind, const char16_t*> simple[] = {
        {StyleKind::bold, u"b"}, {StyleKind::italic, u"i"}, {StyleKind::underline, u"u"}, {StyleKind::strike, u"del"}};
    for (const auto& [kind, name] : simple)
        if (firstCovering(ranges, kind, p))
            tags.append({u"<"_s + QStringView(name) + u">"_s, u"</"_s + QStringView(name) + u">"_s});
    if (firstCovering(ranges, StyleKind::spoiler, p)) tags.append({u"<span data-mx-spoiler>"_s, u"</span>"_s});
    if (firstCovering(ranges, StyleKind::mono, p)) tags.append({u"<code>"_s, u"</code>"_s});
    return tags;
}

QString emojiImage(const QString& address, const CustomEmoji& emoji) {
    const QString alt = escapeAttribute(emoji.alt);
    QString img = u"<img data-mx-emoticon src=\""_s + address + u"\" alt=\""_s + alt + u"\" title=\""_s + alt +
                  u"\" height=\"32\" width=\"32\""_s;
    // The extra attribute appears only when custom_emoji gives an id for the emoji.
    if (const auto id = custom_emoji::telegramEmojiIdOf(emoji.telegramId))
        img += u" data-ravlen-tg-emoji=\""_s + *id + u"\""_s;
    return img + u">"_s;
}

}  // namespace

std::optional<QString> linkAddressOf(const std::optional<QString>& address) {
    if (!address) return std::nullopt;
    // Trimmed and parsed strictly; only http, https, mailto and tg pass, and an http or https
    // address also needs a host.
    const QUrl url(address->trimmed(), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https" && scheme != u"mailto" && scheme != u"tg") return std::nullopt;
    if (scheme.startsWith(u"http") && url.host().isEmpty()) return std::nullopt;
    return url.toString(QUrl::FullyEncoded);
}

MessageMarkup messageMarkup(const QString& input, const MarkupInput& options) {
    QString text = input;
    // Ranges are tidied against the input length first; markdown conversion then returns new text
    // with its own ranges.
    auto ranges = text_styles::tidyStyles(options.styles, int(text.size()));
    if (options.markdown) {
        auto converted = text_styles::telegramMarkdown(text, ranges);
        text = std::move(converted.text);
        ranges = std::move(converted.styles);
    }
    // Refused links are dropped here so they neither cut the text into pieces nor wrap it.
    ranges.erase(std::remove_if(ranges.begin(), ranges.end(),
                                [](const StyleRange& r) { return r.kind == StyleKind::link && !linkAddressOf(r.url); }),
                 ranges.end());
    const auto spans = mentions::mentionSpans(text, options.mentions);
    const int n = int(text.size());

    MessageMarkup out;
    // Mentions alone force HTML, since their links exist only there.
    bool htmlNeeded = !spans.isEmpty();

    // Block elements break the line themselves; the line feeds around them would double it.
    QSet<int> swallowed;
    for (const auto& r : ranges) {
        if (r.kind != StyleKind::quote && r.kind != StyleKind::pre) continue;
        // Example: in "a\nq\nb" with a quote over 2..3, the feeds at 1 and 3 are swallowed, so the
        // HTML reads "a<blockquote>q</blockquote>b" while the body keeps both feeds.
        if (r.start > 0 && text.at(r.start - 1) == u'\n') swallowed.insert(r.start - 1);
        if (r.end < n && text.at(r.end) == u'\n') swallowed.insert(r.end);
    }

    for (const auto& s : spans) {
        if (s.mention.userId == mentions::everybody) out.room = true;
        else if (!out.userIds.contains(s.mention.userId)) out.userIds.append(s.mention.userId);
    }

    // Every range and span edge plus 0 and n, sorted and deduplicated; each neighbouring pair
    // bounds a piece of constant styling.
    QList<int> bounds{0, n};
    for (const auto& r : ranges) bounds << r.start << r.end;
    for (const auto& s : spans) bounds << s.start << s.end;
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

    QString html;
    QList<Tag> open;
    for (int b = 0; b + 1 < bounds.size(); ++b) {
        const int p = bounds.at(b);
        const int q = bounds.at(b + 1);
        const auto wanted = tagsAt(p, ranges, spans);
        // Tags are compared by their opening text; everything past the shared prefix is closed
        // innermost first before the rest of wanted opens, so tags always close in reverse order.
        int same = 0;
        while (same < open.size() && same < wanted.size() && open.at(same).open == wanted.at(same).open) ++same;
        while (open.size() > same) html += open.takeLast().close;
        for (int w = same; w < wanted.size(); ++w) {
            html += wanted.at(w).open;
            open.append(wanted.at(w));
            htmlNeeded = true;
        }
        const bool codeMode = std::any_of(open.begin(), open.end(), [](const Tag& t) { return t.codeBlock; });

        int a = p;
        // Writes text from a up to the given offset into the body and, escaped, into the HTML; a
        // marks the first unit not yet written.
        const auto flush = [&](int to) {
            const QStringView stretch = QStringView(text).mid(a, to - a);
            out.body += stretch;
            html += escapeContent(stretch);
        };
        for (int i = p; i < q; ++i) {
            const QChar c = text.at(i);
            if (c == u'\n') {
                flush(i);
                out.body += u'\n';
                // A swallowed feed still reaches the body, only its HTML break is left out.
                if (!swallowed.contains(i)) html += codeMode ? u"\n"_s : u"<br>"_s;
                a = i + 1;
                continue;
            }
            // A text character found in options.emoji is a custom emoji: the body gets its alt
            // text, the HTML an image when its mxc address is usable, else the escaped alt text.
            const auto emoji = options.emoji.constFind(c);
            if (emoji == options.emoji.constEnd()) continue;
            flush(i);
            out.body += emoji->alt;
            if (const auto address = custom_emoji::mxcAddressOf(emoji->mxc)) {
                html += emojiImage(*address, *emoji);
                htmlNeeded = true;
            } else {
                html += escapeContent(emoji->alt).replace(u'\n', u"<br>"_s);
            }
            a = i + 1;
        }
        // The rest of the piece after the last feed or emoji.
        flush(q);
    }
    while (!open.isEmpty()) html += open.takeLast().close;

    // Without tags, mentions or emoji images the HTML stays absent.
    if (htmlNeeded) out.html = html;
    return out;
}

}  // namespace message_markup
