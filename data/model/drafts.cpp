/*
 * Converts chat drafts between three forms: the editor field, a JSON object stored as account
 * data, and a one-line preview. It also decides whether a local or a server draft wins.
 * draftContent writes the text, reply, time, mentions, custom emoji and style ranges. draftOf
 * reads them back and drops any mention, emoji or range that no longer fits the cut text. Style
 * ranges are tied to their exact text by a hash mark, so ranges written for other text are ignored
 * all together. draftOfField expands the field's emoji characters into alt text and remaps the
 * style offsets, and fieldOf does the reverse.
 */
#include "data/model/drafts.h"

#include "data/text/message_markup.h"
#include "data/text/text_cut.h"
#include "platform/json/json.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;
namespace bj = boost::json;

// Only content is compared. The time is left out, so two drafts saved at different moments can
// still be the same.
bool ChatDraft::sameAs(const ChatDraft& o) const {
    return text == o.text && replyTo == o.replyTo && mentions == o.mentions && emoji == o.emoji && styles == o.styles;
}

QString ChatDraft::toString() const {
    return u"ChatDraft("_s + text + u", "_s + replyTo.value_or(u"null"_s) + u", "_s + time.toString(Qt::ISODateWithMs) +
           u")"_s;
}

namespace drafts {

namespace {

// Beyond this a time cannot be represented; such a draft keeps its content, not its time.
constexpr qint64 maxTimeMs = 8'640'000'000'000'000;
// Caps how many stored style ranges stylesOf looks at. Entries beyond this are never read.
constexpr int maxStyleRanges = 500;

// The kept mentions: those standing in the text as whole words, once, in text order.
QList<Mention> mentionsIn(const QString& text, const QList<Mention>& candidates) {
    QList<Mention> out;
    for (const auto& span : mentions::mentionSpans(text, candidates))
        if (!out.contains(span.mention)) out.append(span.mention);
    return out;
}

// Optional keys are written only when they carry something. For example, still is written only
// when it differs from mxc, and emojiOf falls back to mxc when it is absent.
bj::object emojiContent(const DraftEmoji& e) {
    bj::object o;
    o["offset"] = e.offset;
    o["length"] = e.length;
    o["mxc"] = json::toValue(e.emoji.mxc);
    o["alt"] = json::toValue(e.emoji.alt);
    if (e.emoji.telegramId) o["tg_id"] = json::toValue(*e.emoji.telegramId);
    if (e.emoji.still != e.emoji.mxc) o["still"] = json::toValue(e.emoji.still);
    if (!e.emoji.pack.isEmpty()) o["pack"] = json::toValue(e.emoji.pack);
    if (!e.emoji.id.isEmpty()) o["id"] = json::toValue(e.emoji.id);
    if (e.emoji.repaint) o["repaint"] = true;
    return o;
}

std::optional<DraftEmoji> emojiOf(const bj::object& o, const QString& text) {
    const auto offset = json::readInt(o, "offset");
    const auto length = json::readInt(o, "length");
    const auto alt = json::readString(o, "alt");
    const auto mxc = custom_emoji::mxcAddressOf(json::readString(o, "mxc").value);
    if (!offset.ok() || !length.ok() || !alt.ok() || !mxc) return std::nullopt;
    const qint64 at = *offset.value;
    const qint64 units = *length.value;
    // The emoji must lie wholly inside the text, and that span must equal alt. For example, offset
    // 4 with length 2 on a 5-unit text is rejected, since 4 + 2 > 5.
    if (at < 0 || units < 1 || at + units > text.size()) return std::nullopt;
    if (QStringView(text).mid(at, units) != *alt.value) return std::nullopt;
    CustomEmoji emoji;
    emoji.mxc = *mxc;
    emoji.still = custom_emoji::mxcAddressOf(json::readString(o, "still").value).value_or(*mxc);
    emoji.alt = *alt.value;
    emoji.telegramId = custom_emoji::telegramEmojiIdOf(json::readString(o, "tg_id").value);
    emoji.pack = json::readString(o, "pack").valueOr(QString());
    emoji.id = json::readString(o, "id").valueOr(QString());
    emoji.repaint = json::readBool(o, "repaint").valueOr(false);
    return DraftEmoji{int(at), int(units), emoji};
}

QList<StyleRange> stylesOf(const bj::value* value, const QString& text) {
    const auto* o = value ? value->if_object() : nullptr;
    if (!o) return {};
    const auto mark = json::readInt(*o, "of");
    // A mark that does not match means the text changed after the styles were written. Every range
    // is then dropped rather than shifted.
    if (!mark.ok() || *mark.value != qint64(draftTextMark(text))) return {};
    const auto* ranges = json::readArray(*o, "ranges");
    if (!ranges) return {};
    QList<StyleRange> out;
    const auto count = std::min<std::size_t>(ranges->size(), maxStyleRanges);
    for (std::size_t i = 0; i < count; ++i) {
        const auto* r = (*ranges)[i].if_object();
        if (!r) continue;
        const auto offset = json::readInt(*r, "offset");
        const auto length = json::readInt(*r, "length");
        const auto kindName = json::readString(*r, "kind");
        if (!offset.ok() || !length.ok() || !kindName.ok()) continue;
        if (*offset.value < 0 || *length.value < 1 || *offset.value + *length.value > text.size()) continue;
        const auto kind = text_styles::kindOf(*kindName.value);
        if (!kind) continue;
        const auto url = json::readString(*r, "url");
        // A url that is present but not a string skips the range. An absent url is allowed, except
        // that a link range needs a readable address.
        if (url.error != json::ReadError::none && url.error != json::ReadError::absent) continue;
        if (*kind == StyleKind::link && !message_markup::linkAddressOf(url.value)) continue;
        const int start = int(*offset.value);
        out.append(StyleRange{*kind, start, start + int(*length.value), url.value});
    }
    return text_styles::tidyStyles(out, int(text.size()));
}

}  // namespace

// Folds each UTF-16 unit into the hash as its low byte and then its high byte, each by xor and
// multiply. Equal texts therefore always give equal marks, and draftContent and stylesOf can
// compare them.
std::uint32_t draftTextMark(QStringView text) {
    std::uint32_t hash = 2166136261u;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        hash = (hash ^ (unit & 0xFF)) * 16777619u;
        hash = (hash ^ (unit >> 8)) * 16777619u;
    }
    return hash;
}

bj::object draftContent(const ChatDraft& draft) {
    bj::object o;
    // An invalid time is stored as 0. An empty draft is written as its ts alone.
    const qint64 ts = draft.time.isValid() ? draft.time.toMSecsSinceEpoch() : 0;
    if (draft.isEmpty()) {
        o["ts"] = ts;
        return o;
    }
    if (!draft.text.isEmpty()) o["text"] = json::toValue(draft.text);
    if (draft.replyTo) o["reply_to"] = json::toValue(*draft.replyTo);
    o["ts"] = ts;
    if (!draft.mentions.isEmpty()) {
        bj::array list;
        for (const auto& m : draft.mentions)
            list.push_back(bj::object{{"text", json::toValue(m.text)}, {"user_id", json::toValue(m.userId)}});
        o["mentions"] = std::move(list);
    }
    if (!draft.emoji.isEmpty()) {
        bj::array list;
        for (const auto& e : draft.emoji) list.push_back(emojiContent(e));
        o["emoji"] = std::move(list);
    }
    if (!draft.styles.isEmpty()) {
        bj::array list;
        for (const auto& r : draft.styles) {
            bj::object range;
            range["offset"] = r.start;
            range["length"] = r.length();
            range["kind"] = json::toValue(text_styles::kindName(r.kind));
            if (r.url) range["url"] = json::toValue(*r.url);
            list.push_back(std::move(range));
        }
        bj::object styles;
        styles["of"] = draftTextMark(draft.text);
        styles["ranges"] = std::move(list);
        o["styles"] = std::move(styles);
    }
    return o;
}

std::optional<ChatDraft> draftOf(const std::optional<bj::object>& content) {
    return draftOf(content ? &*content : nullptr);
}

std::optional<ChatDraft> draftOf(const bj::object* content) {
    if (!content) return std::nullopt;
    const auto& o = *content;
    ChatDraft draft;
    // The text is cut to maxTextLength first, so mentions, emoji and styles below are all checked
    // against the cut text.
    draft.text = text_cut::cutText(json::readString(o, "text").valueOr(QString()), maxTextLength);

    if (const auto* list = json::readArray(o, "mentions")) {
        QList<Mention> written;
        for (const auto& item : *list) {
            const auto* m = item.if_object();
            if (!m) continue;
            const auto text = json::readString(*m, "text");
            const auto userId = json::readString(*m, "user_id");
            if (!text.ok() || !userId.ok() || text.value->isEmpty() || userId.value->isEmpty()) continue;
            written.append(Mention{*text.value, *userId.value});
        }
        draft.mentions = mentionsIn(draft.text, written);
    }

    const auto replyTo = json::readString(o, "reply_to");
    if (replyTo.ok() && !replyTo.value->isEmpty()) draft.replyTo = replyTo.value;

    // ts becomes 0, the epoch, unless it reads as a number from 1 to maxTimeMs.
    const auto ts = json::readInt(o, "ts", 1, maxTimeMs);
    draft.time = QDateTime::fromMSecsSinceEpoch(ts.valueOr(0));

    if (const auto* list = json::readArray(o, "emoji")) {
        for (const auto& item : *list) {
            const auto* e = item.if_object();
            if (!e) continue;
            if (auto emoji = emojiOf(*e, draft.text)) draft.emoji.append(*emoji);
        }
    }

    const auto styles = o.find("styles");
    draft.styles = stylesOf(styles == o.end() ? nullptr : &styles->value(), draft.text);
    return draft;
}

QString draftPreview(const ChatDraft& draft) {
    // Turns each run of line breaks, with the spaces and tabs around them, into one space. For
    // example, "a \n\n b" becomes "a b".
    static const QRegularExpression lineBreaks(u"[ \\t]*(?:\\r?\\n[ \\t]*)+"_s);
    // The text is cut to 150 units before it is made drawable and before line breaks are joined.
    QString line = text_cut::drawable(text_cut::cutText(draft.text, 150));
    line.replace(lineBreaks, u" "_s);
    return line.trimmed();
}

ChatDraft draftOfField(const QHash<QChar, CustomEmoji>& writtenEmoji, const QList<Mention>& mentionList,
                       const std::optional<QString>& replyTo, const QList<StyleRange>& styles, const QString& text,
                       const QDateTime& time) {
    const QString trimmed = text.trimmed();
    ChatDraft draft;
    QList<int> position;  // new position of every unit of the trimmed text, and of its end
    position.reserve(trimmed.size() + 1);
    for (const QChar c : trimmed) {
        position.append(int(draft.text.size()));
        const auto emoji = writtenEmoji.constFind(c);
        if (emoji == writtenEmoji.constEnd()) {
            draft.text += c;
            continue;
        }
        // An emoji character expands to its alt text, so later units shift. For example, a field
        // "xEy", where E maps to alt ":)", gives the text "x:)y" with positions 0, 1, 3 and end 4.
        draft.emoji.append(DraftEmoji{int(draft.text.size()), int(emoji->alt.size()), *emoji});
        draft.text += emoji->alt;
    }
    position.append(int(draft.text.size()));

    draft.mentions = mentionsIn(draft.text, mentionList);
    // Styles are first placed on the trimmed text, then moved through position onto the expanded
    // text. The clamp maps any offset past the end onto the new end.
    const auto onTrimmed = text_styles::stylesOfTrimmed(text, styles);
    const auto moved = text_styles::stylesMoved(
        onTrimmed, [&](int p) { return position.at(std::clamp(p, 0, int(position.size()) - 1)); });
    draft.styles = text_styles::tidyStyles(moved, int(draft.text.size()));
    draft.replyTo = replyTo;
    draft.time = time;
    return draft;
}

StyledText fieldOf(const ChatDraft& draft, const std::function<QChar(const CustomEmoji&)>& emojiChar) {
    auto emoji = draft.emoji;
    // Sorting by offset lets a single forward cursor do the walk. An emoji that overlaps an
    // earlier one, is out of bounds or no longer matches its alt stays as plain text.
    std::stable_sort(emoji.begin(), emoji.end(),
                     [](const DraftEmoji& a, const DraftEmoji& b) { return a.offset < b.offset; });
    const QString& text = draft.text;
    QString out;
    QList<std::pair<int, int>> stretches;  // start, end in the draft text
    int cursor = 0;
    for (const auto& e : emoji) {
        if (e.offset < cursor || e.length <= 0 || e.offset + e.length > text.size()) continue;
        if (QStringView(text).mid(e.offset, e.length) != e.emoji.alt) continue;
        out += QStringView(text).mid(cursor, e.offset - cursor);
        out += emojiChar(e.emoji);
        stretches.append({e.offset, e.offset + e.length});
        cursor = e.offset + e.length;
    }
    out += QStringView(text).mid(cursor);

    // Each replaced stretch shrinks to one character. Positions after it move back by its length
    // minus one, and positions inside it land on the emoji character. For example, with the
    // stretch (2,5), p=7 maps to 5 and p=3 maps to 2.
    const auto moved = text_styles::stylesMoved(draft.styles, [&](int p) {
        int shift = 0;
        for (const auto& [start, end] : stretches) {
            if (end <= p) shift += end - start - 1;
            else if (start < p) shift += p - start;
        }
        return p - shift;
    });
    return StyledText{out, text_styles::tidyStyles(moved, int(out.size()))};
}

// With no local draft, the server wins. An empty server draft at time 0 wins only when the local
// draft is not unsent. Otherwise the later time wins, and on a tie the server wins unless the
// local draft is unsent.
bool serverDraftWins(const std::optional<ChatDraft>& local, const ChatDraft& server, bool localUnsent) {
    if (!local) return true;
    if (server.isEmpty() && server.time.toMSecsSinceEpoch() == 0) return !localUnsent;
    const qint64 serverMs = server.time.toMSecsSinceEpoch();
    const qint64 localMs = local->time.toMSecsSinceEpoch();
    if (serverMs != localMs) return serverMs > localMs;
    return !localUnsent;
}

}  // namespace drafts
