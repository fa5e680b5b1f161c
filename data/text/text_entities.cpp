#include "data/text/text_entities.h"

#include "data/text/mentions.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

namespace text_entities {
namespace {

// The patterns are written for PCRE2, where \s and \d are ASCII unless told otherwise.
// White space is spelled out as the Unicode white-space set (tab to carriage return,
// the Unicode space separators, the line and paragraph separators and U+FEFF), and digits
// stay ASCII. `\z` is the very end: PCRE's `$` also matches before a final line feed.
#define RAVLEN_SPACE                                                                                                   \
    R"re(\t\n\x0B\f\r \x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF})re"
#define RAVLEN_MARKS R"re(\.,:;<>|'"\[\]\{\}~!\?%\^\(\)\-\+=\x10«»“”‘’…`\*)re"

const QRegularExpression& domainPattern() {
    static const QRegularExpression re(QString::fromUtf8(
        R"re((?<![\p{L}\p{N}_\$\-%=\.])(?:([a-zA-Z]+)://)?((?:[A-Za-zА-ЯЁа-яё0-9\-_]+\.){1,10}([A-Za-zрф\-0-9]{2,22})(:[0-9]+)?))re"));
    return re;
}

const QRegularExpression& explicitDomainPattern() {
    static const QRegularExpression re(QString::fromUtf8(
        R"re((?<![\p{L}\p{N}_\$\-%=\.])(?:([a-zA-Z]+)://)((?:[A-Za-zА-ЯЁа-яё0-9\-_]+\.){0,10}([A-Za-zрф\-0-9]{2,22})(:[0-9]+)?))re"));
    return re;
}

const QRegularExpression& hashtagPattern() {
    static const QRegularExpression re(QString::fromUtf8(
        "(^|[" RAVLEN_SPACE RAVLEN_MARKS "/])#[\\p{L}\\p{N}_]{2,64}(@[A-Za-z_0-9]{1,32})?([^\\p{L}\\p{N}_]|\\z)"));
    return re;
}

const QRegularExpression& mentionPattern() {
    static const QRegularExpression re(
        QString::fromUtf8("(^|[" RAVLEN_SPACE RAVLEN_MARKS "/])@[A-Za-z_0-9]{1,32}([^\\p{L}\\p{N}_]|\\z)"));
    return re;
}

const QRegularExpression& botCommandPattern() {
    static const QRegularExpression re(QString::fromUtf8(
        "(^|[" RAVLEN_SPACE RAVLEN_MARKS "])/[A-Za-z_0-9]{1,64}(@[A-Za-z_0-9]{5,32})?([^\\p{L}\\p{N}_]|\\z)"));
    return re;
}

#undef RAVLEN_SPACE
#undef RAVLEN_MARKS

const QRegularExpression& excludedHashtag() {
    static const QRegularExpression re(u"^#?[0-9]+\\z"_s);
    return re;
}

const QRegularExpression& startsWithProtocol() {
    static const QRegularExpression re(u"^[a-zA-Z]+://"_s);
    return re;
}

const QSet<QString>& validProtocols() {
    static const QSet<QString> set{u"itmss"_s, u"http"_s, u"https"_s, u"ftp"_s, u"tg"_s};
    return set;
}

const QSet<QString>& validTopLevelDomains() {
    static const QSet<QString> set = [] {
        const QString names = QString::fromUtf8(
            "ac ad ae af ag ai al am an ao aq ar as at au aw ax az ba bb bd be bf bg bh bi bj bm bn bo br bs bt bv "
            "bw by bz ca cc cd cf cg ch ci ck cl cm cn co cr cu cv cx cy cz de dj dk dm do dz ec ee eg eh er es et "
            "eu fi fj fk fm fo fr ga gd ge gf gg gh gi gl gm gn gp gq gr gs gt gu gw gy hk hm hn hr ht hu id ie il "
            "im in io iq ir is it je jm jo jp ke kg kh ki km kn kp kr kw ky kz la lb lc li lk lr ls lt lu lv ly ma "
            "mc md me mg mh mk ml mm mn mo mp mq mr ms mt mu mv mw mx my mz na nc ne nf ng ni nl no np nr nu nz om "
            "pa pe pf pg ph pk pl pm pn pr ps pt pw py qa re ro ru rs rw sa sb sc sd se sg sh si sj sk sl sm sn so "
            "sr ss st su sv sx sy sz tc td tf tg th tj tk tl tm tn to tp tr tt tv tw tz ua ug uk um us uy uz va vc "
            "ve vg vi vn vu wf ws ye yt yu za zm zw "
            "arpa aero asia biz cat com coop info int jobs mobi museum name net org post pro tel travel xxx edu "
            "gov mil local "
            "xn--lgbbat1ad8j xn--54b7fta0cc xn--fiqs8s xn--fiqz9s xn--wgbh1c xn--node xn--j6w193g xn--h2brj9c "
            "xn--mgbbh1a71e xn--fpcrj9c3d xn--gecrj9c xn--s9brj9c xn--xkc2dl3a5ee0h xn--45brj9c xn--mgba3a4f16a "
            "xn--mgbayh7gpa xn--80ao21a xn--mgbx4cd0ab xn--l1acc xn--mgbc0a9azcg xn--mgb9awbf xn--mgbai9azgqp6j "
            "xn--ygbi2ammx xn--wgbl6a xn--p1ai xn--mgberp4a5d4ar xn--90a3ac xn--yfro4i67o xn--clchc0ea0b2g2a9gcd "
            "xn--3e0b707e xn--fzc2c9e2c xn--xkc2al3hye2a xn--mgbtf8fl xn--kprw13d xn--kpry57d xn--o3cw4h "
            "xn--pgbs0dh xn--j1amh xn--mgbaam7a8h xn--mgb2ddes xn--ogbpf8fl "
            "рф");
        const QStringList list = names.split(u' ', Qt::SkipEmptyParts);
        return QSet<QString>(list.begin(), list.end());
    }();
    return set;
}

constexpr int far = std::numeric_limits<int>::max();

// One search result with the bounds its kind gives it; `start` is far when nothing was found.
struct Candidate {
    int start = far;
    int end = far;
};

// The first match of a pattern at or after a position. Whether a match starts at a
// position does not depend on where the search began, so a later search that begins
// no further than the kept match finds that match again: each pattern reads the text
// forward once instead of once per step.
class ForwardSearch {
public:
    ForwardSearch(const QRegularExpression& re, const QString& text) : re_(re), text_(text) {}

    std::optional<QRegularExpressionMatch> firstFrom(int from) {
        if (from > text_.size()) return std::nullopt;
        const bool kept = searched_ && from >= searchedFrom_ && (!found_ || from <= found_->capturedStart(0));
        if (!kept) {
            // The text was checked as UTF-16 once; checking it again on every search reads it to the end.
            auto m = re_.match(text_, from, QRegularExpression::NormalMatch,
                               QRegularExpression::DontCheckSubjectStringMatchOption);
            found_ = m.hasMatch() ? std::optional(std::move(m)) : std::nullopt;
            searched_ = true;
            searchedFrom_ = from;
        }
        return found_;
    }

private:
    const QRegularExpression& re_;
    const QString& text_;
    bool searched_ = false;
    int searchedFrom_ = 0;
    std::optional<QRegularExpressionMatch> found_;
};

// From the separator (one unit when present) to the mark, and back to the character after.
Candidate markedBounds(const QRegularExpressionMatch& m, int afterGroup) {
    return {int(m.capturedStart(0)) + (m.capturedLength(1) > 0 ? 1 : 0), int(m.capturedStart(afterGroup))};
}

bool stopsAddress(char16_t c) {
    return c < 0x20 || c == u' ' || c == 0x85 || c == 0x9C || c == 0xA0 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x3000 || c == 0xFFFC || (c >= 0xD800 && c <= 0xDFFF);
}

bool isTrailingMark(char16_t c) {
    return c == u'!' || c == u'"' || c == u'\'' || c == u',' || c == u'.' || c == u':' || c == u'?';
}

char16_t openingOf(char16_t closing) {
    switch (closing) {
    case u')': return u'(';
    case u']': return u'[';
    case u'}': return u'{';
    case u'>': return u'<';
    default: return 0;
    }
}

bool isOpening(char16_t c) {
    return c == u'(' || c == u'[' || c == u'{' || c == u'<';
}

// Where an address that ends its host at a position really ends: trailing punctuation
// and unmatched closing brackets are left to the sentence around it. Read from a
// position, an address ends at a stop, at trailing marks before a stop, at a closing
// bracket with nothing open, or at an opening bracket closed by the wrong kind.
// Computed for every position at once, from the end back, so that many addresses in
// one long word do not each read the rest of it.
class AddressEnds {
public:
    explicit AddressEnds(const QString& text) : next_(text.size() + 1) {
        const int n = int(text.size());
        next_[n] = n;
        int afterMarks = n;  // the first position after p that is no trailing mark
        for (int p = n - 1; p >= 0; --p) {
            const char16_t c = text[p].unicode();
            if (stopsAddress(c)) {
                next_[p] = p;
            } else if (isTrailingMark(c)) {
                next_[p] = afterMarks < n && !stopsAddress(text[afterMarks].unicode()) ? next_[afterMarks] : p;
            } else if (isOpening(c)) {
                const int inside = next_[p + 1];
                if (inside >= 0) {
                    next_[p] = inside;  // the address ended inside the brackets
                } else {
                    const int closing = ~inside;
                    next_[p] = openingOf(text[closing].unicode()) == c ? next_[closing + 1] : p;
                }
            } else if (openingOf(c)) {
                next_[p] = ~p;
            } else {
                next_[p] = next_[p + 1];
            }
            if (!isTrailingMark(c)) afterMarks = p;
        }
    }

    int from(int t) const {
        const int v = next_[t];
        return v >= 0 ? v : ~v;
    }

private:
    // Reading on from a position with brackets open: where the address ends, or (as ~k)
    // the closing bracket at k that closes the innermost one.
    std::vector<int> next_;
};

// Where the e-mail name before the "@" at `at` starts (`at` when there is none): the
// letters, digits and "-_." just before it, at most 256 of them and none before `from`.
int emailNameStart(const QString& text, int from, int at) {
    const int limit = std::max(from, at - 256);
    int p = at;
    while (p > limit) {
        const char16_t c = text[p - 1].unicode();
        const bool inName = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                            c == u'-' || c == u'_' || c == u'.';
        if (!inName) break;
        --p;
    }
    return p;
}

// A path percent-encoded as URI paths are: the path's own characters stay as they are.
QString pathLink(const QString& scheme, const QString& path) {
    const QByteArray encoded = QUrl::toPercentEncoding(path, QByteArrayLiteral("/:@!$&'()*+,;="));
    return scheme + u':' + QString::fromLatin1(encoded);
}

std::optional<QString> pathOfLink(const QString& address, const QString& scheme) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != scheme) return std::nullopt;
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

}  // namespace

QString kindName(TextEntityKind kind) {
    switch (kind) {
    case TextEntityKind::url: return u"url"_s;
    case TextEntityKind::email: return u"email"_s;
    case TextEntityKind::mention: return u"mention"_s;
    case TextEntityKind::hashtag: return u"hashtag"_s;
    case TextEntityKind::botCommand: return u"botCommand"_s;
    }
    return {};
}

bool isKnownTopLevelDomain(const QString& tld) {
    return validTopLevelDomains().contains(tld.toLower());
}

QList<FoundEntity> findTextEntities(const QString& text, bool botCommands) {
    QList<FoundEntity> found;
    // The patterns match nothing in text that is not valid UTF-16 (a lone surrogate).
    if (!text.isValidUtf16()) return found;
    const int n = int(text.size());
    ForwardSearch domainSearch(domainPattern(), text);
    ForwardSearch explicitDomainSearch(explicitDomainPattern(), text);
    ForwardSearch hashtagSearch(hashtagPattern(), text);
    ForwardSearch mentionSearch(mentionPattern(), text);
    ForwardSearch botSearch(botCommandPattern(), text);
    std::optional<AddressEnds> addressEnds;
    int e = 0;  // where the searches start
    int f = 0;  // end of the last entity or skipped stretch
    int d = 0;  // mentions before this were rejected already
    while (f < n) {
        auto domain = domainSearch.firstFrom(e);
        const auto explicitDomain = explicitDomainSearch.firstFrom(e);
        const auto hashtagMatch = hashtagSearch.firstFrom(e);
        auto mentionMatch = mentionSearch.firstFrom(std::max(d, e));
        const auto botMatch = botCommands ? botSearch.firstFrom(e) : std::nullopt;

        Candidate hashtag;
        bool hashtagExcluded = false;
        if (hashtagMatch) {
            hashtag = markedBounds(*hashtagMatch, 3);
            hashtagExcluded = excludedHashtag().match(text.mid(hashtag.start, hashtag.end - hashtag.start)).hasMatch();
        }

        Candidate mention;
        bool noValidMention = false;
        if (mentionMatch) {
            mention = markedBounds(*mentionMatch, 2);
            // The pattern admits ASCII letters, digits and "_" only; a name starts with a
            // letter and ends with a letter or digit.
            auto valid = [&text](const Candidate& c) {
                return text[c.start + 1].isLetter() && text[c.end - 1].isLetterOrNumber();
            };
            while (!valid(mention)) {
                d = mention.end;
                const auto next = mentionSearch.firstFrom(std::max(mention.end, e));
                if (!next) {
                    noValidMention = true;
                    break;
                }
                mention = markedBounds(*next, 2);
            }
        }

        Candidate bot;
        if (botMatch) bot = markedBounds(*botMatch, 3);

        const bool mentionCounts = mentionMatch && !noValidMention;
        if (!domain && !explicitDomain && !hashtagMatch && !mentionCounts && !botMatch) break;

        if (explicitDomain && (!domain || explicitDomain->capturedStart(0) < domain->capturedStart(0)))
            domain = explicitDomain;
        const int domainStart = domain ? int(domain->capturedStart(0)) : far;

        const int earliest = std::min({domainStart, hashtag.start, mention.start, bot.start});
        FoundEntity entity;
        if (mentionMatch && earliest == mention.start) {
            if (noValidMention) {
                e = f = mention.end;
                continue;
            }
            entity = {TextEntityKind::mention, mention.start, mention.end};
        } else if (hashtagMatch && earliest == hashtag.start) {
            if (hashtagExcluded) {
                e = f = hashtag.end;
                continue;
            }
            entity = {TextEntityKind::hashtag, hashtag.start, hashtag.end};
        } else if (botMatch && earliest == bot.start) {
            entity = {TextEntityKind::botCommand, bot.start, bot.end};
        } else {
            const QString protocol = domain->captured(1).toLower();
            const QString tld = domain->captured(3).toLower();
            const int s = int(domain->capturedStart(0));
            const int t = int(domain->capturedEnd(0));
            bool isEmail = false;
            if (domain->capturedLength(1) <= 0 && s > f + 1 && text[s - 1] == u'@') {
                const int name = emailNameStart(text, f, s - 1);
                if (name < s - 1) {
                    entity = {TextEntityKind::email, name, t};
                    isEmail = true;
                }
            }
            if (!isEmail) {
                const bool accepted = domain->capturedLength(1) > 0 ? validProtocols().contains(protocol)
                                                                    : validTopLevelDomains().contains(tld);
                if (!accepted) {
                    e = t;
                    continue;
                }
                if (!addressEnds) addressEnds.emplace(text);
                const int end = addressEnds->from(t);
                if (end > t && text[t] != u'/' && text[t] != u'?') {
                    e = t;
                    continue;
                }
                entity = {TextEntityKind::url, s, end};
            }
        }
        found.append(entity);
        e = f = entity.end;
    }
    return found;
}

std::optional<QString> entityTarget(const FoundEntity& entity, const QString& text) {
    const QString piece = text.mid(entity.start, entity.end - entity.start);
    switch (entity.kind) {
    case TextEntityKind::url: {
        const QString address = startsWithProtocol().match(piece).hasMatch() ? piece : u"https://"_s + piece;
        const QUrl url(address, QUrl::TolerantMode);
        if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
        return url.toString(QUrl::FullyEncoded);
    }
    case TextEntityKind::email: {
        const QUrl url(u"mailto:"_s + piece, QUrl::TolerantMode);
        if (!url.isValid()) return std::nullopt;
        return url.toString(QUrl::FullyEncoded);
    }
    case TextEntityKind::mention: return mentions::usernameLink(piece.mid(1));
    case TextEntityKind::hashtag: return hashtagLink(piece);
    case TextEntityKind::botCommand: return botCommandLink(piece);
    }
    return std::nullopt;
}

QString hashtagLink(const QString& hashtag) {
    return pathLink(u"ravlen-hashtag"_s, hashtag.startsWith(u'#') ? hashtag.mid(1) : hashtag);
}

QString botCommandLink(const QString& command) {
    return pathLink(u"ravlen-command"_s, command);
}

std::optional<QString> hashtagOfLink(const QString& address) {
    const auto tag = pathOfLink(address, u"ravlen-hashtag"_s);
    if (!tag) return std::nullopt;
    return u"#"_s + *tag;
}

std::optional<QString> botCommandOfLink(const QString& address) {
    return pathOfLink(address, u"ravlen-command"_s);
}

}  // namespace text_entities

QString FoundEntity::toString() const {
    return u"FoundEntity("_s + text_entities::kindName(kind) + u", "_s + QString::number(start) + u", "_s +
           QString::number(end) + u')';
}
