/*
 * Turns the JSON that the rates account sends into checked widget, history and button values, and
 * formats prices, changes and caps for display. Parsing is built from small validators. numberOf
 * and amountOf accept a JSON number or a strict decimal string and reject non-finite values (and,
 * for amounts, negative ones). firstCodePoints caps texts. coinOf, buttonOf and openOf each build
 * one item or return none, so the caller skips that item. The parse functions bound their counts:
 * 30 coins, 8 rows of 4 buttons, and 2 to 520 prices. The formatting helpers take numbers that are
 * already parsed and share the digit grouping of grouped.
 */
#include "data/content/rates_widget.h"

#include "platform/json/json.h"

#include <QSet>

#include <cmath>

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace rates_widget {

namespace {

// A rates account id is exactly this prefix followed by a server domain. isRatesBotId matches the
// prefix alone.
const QString ratesPrefix = u"@ravlen=rates:"_s;
// Used by velkorLink to build links and by isVelkorLink, which compares it without regard to case.
// isButtonUrl spells the same scheme out on its own.
const QString velkorScheme = u"ravlenvelkor"_s;

// The patterns are ASCII on purpose: the texts are parsed as numbers and ids afterwards.
const QRegularExpression& decimalPattern() {
    // Allows an optional leading minus, 1 to 15 integer digits and up to 30 fraction digits. There
    // is no plus sign, no exponent and no surrounding space. \A and \z anchor the whole text, so
    // "1.5" passes while "1." and ".5" do not.
    static const QRegularExpression re(u"\\A-?[0-9]{1,15}(\\.[0-9]{1,30})?\\z"_s);
    return re;
}
const QRegularExpression& tickerPattern() {
    // Uppercase ASCII letters and digits only, 1 to 20 of them.
    static const QRegularExpression re(u"\\A[A-Z0-9]{1,20}\\z"_s);
    return re;
}

// A number, or a decimal text; never infinite.
std::optional<double> numberOf(const bj::value* v) {
    if (!v) return std::nullopt;
    double d = 0;
    if (v->is_number()) {
        d = v->to_number<double>();
    } else if (v->is_string()) {
        const QString text = json::toQString(v->get_string());
        if (!decimalPattern().match(text).hasMatch()) return std::nullopt;
        bool ok = false;
        d = text.toDouble(&ok);
        if (!ok) return std::nullopt;
    } else {
        return std::nullopt;
    }
    // A non-finite result from either branch yields none.
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<double> amountOf(const bj::value* v) {
    // Same as numberOf, except that negatives become none. Zero is kept.
    auto d = numberOf(v);
    if (d && *d < 0) return std::nullopt;
    return d;
}

// The first `count` code points, never half a surrogate pair.
QString firstCodePoints(const QString& text, int count) {
    // units counts the UTF-16 units taken. A high surrogate followed by a low one is one code
    // point and advances by two; a lone surrogate advances by one. Example: "a", an emoji, "b"
    // with count 2 ends with units at 3, giving "a" and the emoji.
    int units = 0;
    for (int points = 0; units < text.size() && points < count; ++points)
        units += (text[units].isHighSurrogate() && units + 1 < text.size() && text[units + 1].isLowSurrogate()) ? 2 : 1;
    return text.left(units);
}

// Counts code points rather than UTF-16 units, so a surrogate pair counts once against the limits
// below.
int codePoints(const QString& text) {
    return static_cast<int>(text.toUcs4().size());
}

bool isSingleLine(const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Rejects C0 controls (tab and newline among them), DEL, and the Unicode line and
        // paragraph separators. An empty text counts as a single line.
        if (u <= 0x1F || u == 0x7F || u == 0x2028 || u == 0x2029) return false;
    }
    return true;
}

// Times far outside what a clock shows are treated as absent.
std::optional<QDateTime> timeOf(qint64 ms) {
    constexpr qint64 limit = 253402300799999;  // the end of year 9999
    // Zero and negative values are rejected, as are values past the limit.
    if (ms <= 0 || ms > limit) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(ms);
}

std::optional<RateCoin> coinOf(const bj::value& item) {
    if (!item.is_object()) return std::nullopt;
    const auto& o = item.get_object();
    auto id = json::stringOf(o, "id");
    auto symbol = json::stringOf(o, "symbol");
    auto name = json::stringOf(o, "name");
    // Id, symbol and name must all be non-empty strings. The symbol is cut to 12 code points and
    // the name to 40 before trimming, so a symbol of only spaces still ends up empty.
    if (!id || id->isEmpty() || !symbol || symbol->isEmpty() || !name || name->isEmpty()) return std::nullopt;
    RateCoin coin;
    coin.id = *id;
    coin.symbol = firstCodePoints(*symbol, 12).trimmed();
    coin.name = firstCodePoints(*name, 40).trimmed();
    // Each numeric field is optional on its own: a missing or malformed price, cap or change
    // leaves that field empty without rejecting the coin. Price and cap must not be negative;
    // changes may be.
    coin.price = amountOf(o.if_contains("price"));
    coin.cap = amountOf(o.if_contains("cap"));
    // A rank must be at least 1 and fit an int; otherwise it stays unset.
    if (auto rank = json::int64Of(o, "rank"); rank && *rank >= 1 && *rank <= std::numeric_limits<int>::max())
        coin.rank = static_cast<int>(*rank);
    coin.change24h = numberOf(o.if_contains("change_24h"));
    coin.change7d = numberOf(o.if_contains("change_7d"));
    coin.change30d = numberOf(o.if_contains("change_30d"));
    coin.change1y = numberOf(o.if_contains("change_1y"));
    coin.capChange24h = numberOf(o.if_contains("cap_change_24h"));
    if (auto icon = json::stringOf(o, "icon"); icon && icon->startsWith(u"mxc://"_s)) coin.icon = *icon;
    // True only when "market" is exactly this one name. A missing market compares unequal and
    // gives false.
    coin.onExchange = json::stringOf(o, "market") == u"bybit"_s;
    return coin;
}

bool isButtonUrl(const QString& text) {
    // Limited to 300 UTF-16 units and to the https scheme or the app's own scheme. Whitespace and
    // control characters are refused. The strict parse must also be valid and find a non-empty
    // host.
    if (text.size() > 300) return false;
    if (!text.startsWith(u"https://"_s) && !text.startsWith(u"ravlenvelkor://"_s)) return false;
    for (QChar c : text) {
        if (c.isSpace() || c.unicode() <= 0x1F || c.unicode() == 0x7F) return false;
    }
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

std::optional<OpenCoin> openOf(const bj::value& v) {
    if (!v.is_object()) return std::nullopt;
    const auto& o = v.get_object();
    auto coin = json::stringOf(o, "coin");
    auto ticker = json::stringOf(o, "ticker");
    const auto* bybit = o.if_contains("bybit");
    // Coin, ticker and a boolean "bybit" are all required. Coin and ticker must match their
    // patterns, so velkorLink pastes them into the link without escaping.
    if (!coin || !coinIdPattern().match(*coin).hasMatch()) return std::nullopt;
    if (!ticker || !tickerPattern().match(*ticker).hasMatch()) return std::nullopt;
    if (!bybit || !bybit->is_bool()) return std::nullopt;
    OpenCoin open{*coin, *ticker, bybit->get_bool(), std::nullopt};
    // The display name is optional. A name with control characters, a name of only spaces, or one
    // longer than 80 code points after trimming is dropped, while the coin itself is kept.
    if (auto name = json::stringOf(o, "name"); name && isSingleLine(*name)) {
        const QString trimmed = name->trimmed();
        if (!trimmed.isEmpty() && codePoints(trimmed) <= 80) open.name = trimmed;
    }
    return open;
}

std::optional<MessageButton> buttonOf(const bj::value& item) {
    if (!item.is_object()) return std::nullopt;
    const auto& o = item.get_object();
    auto text = json::stringOf(o, "text");
    // The newline check runs on the raw text. The label is then cut to 32 code points and trimmed,
    // and an empty result rejects the button.
    if (!text || text->contains(u'\n')) return std::nullopt;
    MessageButton button;
    button.text = firstCodePoints(*text, 32).trimmed();
    if (button.text.isEmpty()) return std::nullopt;
    const auto* send = o.if_contains("send");
    const auto* open = o.if_contains("open");
    const auto* url = o.if_contains("url");
    // Exactly one action among send, open and url must be present. A button with none of them, or
    // with two, is skipped.
    if ((send ? 1 : 0) + (open ? 1 : 0) + (url ? 1 : 0) != 1) return std::nullopt;
    if (send) {
        if (!send->is_string()) return std::nullopt;
        const QString trimmed = json::toQString(send->get_string()).trimmed();
        // A send text is trimmed and must be non-empty, single-line and at most 64 code points.
        // Unlike the label, it is rejected rather than cut.
        if (trimmed.isEmpty() || trimmed.contains(u'\n') || codePoints(trimmed) > 64) return std::nullopt;
        button.send = trimmed;
    } else if (open) {
        button.open = openOf(*open);
        if (!button.open) return std::nullopt;
    } else {
        if (!url->is_string()) return std::nullopt;
        const QString text = json::toQString(url->get_string());
        if (!isButtonUrl(text)) return std::nullopt;
        button.url = text;
    }
    return button;
}

QUrl velkorLink(const OpenCoin& coin, const QString& action) {
    const QString text = velkorScheme + u"://coin/"_s + coin.ticker + u"?id="_s + coin.coin + u"&do="_s + action;
    return QUrl(text);
}

// Digit groups of three from the right, for the integer part of a fixed text.
QString grouped(const QString& digits, const QString& separator) {
    // A separator goes before each digit, except the first, when the number of digits left
    // including that one is a multiple of three. Example: "1234567" with "," gives "1,234,567";
    // "123" gets no separator.
    QString out;
    const int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += separator;
        out += digits[i];
    }
    return out;
}

}  // namespace

bool isRatesAccount(const QString& userId, const QString& domain) {
    // Exact comparison, so another server's rates account does not match.
    return userId == ratesPrefix + domain;
}

bool isRatesBotId(const QString& userId) {
    return userId.startsWith(ratesPrefix);
}

const QRegularExpression& coinIdPattern() {
    // The first character is an ASCII letter or digit. It is followed by up to 99 letters, digits,
    // dots, underscores or hyphens, so an id has at most 100 characters.
    static const QRegularExpression re(u"\\A[A-Za-z0-9][A-Za-z0-9._-]{0,99}\\z"_s);
    return re;
}

std::optional<RatesWidget> parseRatesWidget(const bj::object& content) {
    const auto* coins = content.if_contains("coins");
    if (!coins || !coins->is_array()) return std::nullopt;
    RatesWidget widget;
    // seen holds the ids already taken. A repeated id is skipped, so the first occurrence wins.
    QSet<QString> seen;
    for (const auto& item : coins->get_array()) {
        // Stops after 30 accepted coins. Invalid and duplicate items do not count toward the
        // limit, and an empty coins array still gives a widget.
        if (widget.coins.size() >= 30) break;
        auto coin = coinOf(item);
        if (!coin || seen.contains(coin->id)) continue;
        seen.insert(coin->id);
        widget.coins.append(std::move(*coin));
    }
    // A missing or out-of-range updated_ts leaves updated empty rather than failing the widget.
    if (auto ts = json::int64Of(content, "updated_ts")) widget.updated = timeOf(*ts);
    if (auto source = json::stringOf(content, "source")) widget.source = firstCodePoints(*source, 40).trimmed();
    return widget;
}

std::optional<RateHistory> parseRateHistory(const bj::object& content) {
    const auto* prices = content.if_contains("prices");
    // Unlike the widget, the history is all or nothing. It needs 2 to 520 prices, from_ts strictly
    // before to_ts with both within timeOf's range, and every price a non-negative number; any
    // failure returns none.
    if (!prices || !prices->is_array()) return std::nullopt;
    const auto& items = prices->get_array();
    if (items.size() < 2 || items.size() > 520) return std::nullopt;
    auto from = json::int64Of(content, "from_ts");
    auto to = json::int64Of(content, "to_ts");
    if (!from || !to || *from <= 0 || *from >= *to) return std::nullopt;
    auto fromTime = timeOf(*from);
    auto toTime = timeOf(*to);
    if (!fromTime || !toTime) return std::nullopt;
    RateHistory history;
    for (const auto& item : items) {
        auto price = amountOf(&item);
        if (!price) return std::nullopt;
        history.prices.append(*price);
    }
    history.from = *fromTime;
    history.to = *toTime;
    return history;
}

QList<QList<MessageButton>> messageButtonsOf(const QString& senderId, const QString& domain,
                                             const bj::object& content) {
    QList<QList<MessageButton>> rows;
    // Buttons are honoured only from the exact rates account of the given domain. Any other sender
    // gets no rows, whatever the content holds.
    if (!isRatesAccount(senderId, domain)) return rows;
    const auto* all = content.if_contains(buttonsKey);
    if (!all || !all->is_array()) return rows;
    for (const auto& row : all->get_array()) {
        // At most 8 rows. Non-array rows and rows without a valid button are skipped and do not
        // count. Within a row, at most 4 valid buttons are kept.
        if (rows.size() >= 8) break;
        if (!row.is_array()) continue;
        QList<MessageButton> buttons;
        for (const auto& item : row.get_array()) {
            if (buttons.size() >= 4) break;
            if (auto button = buttonOf(item)) buttons.append(std::move(*button));
        }
        if (!buttons.isEmpty()) rows.append(std::move(buttons));
    }
    return rows;
}

bool hasPeriods(const RatesWidget& widget) {
    for (const auto& coin : widget.coins)
        if (coin.change7d || coin.change30d || coin.change1y) return true;
    return false;
}

double low(const RateHistory& history) {
    // An empty history gives 0, though a parsed history always holds at least two prices.
    if (history.prices.isEmpty()) return 0;
    return *std::min_element(history.prices.begin(), history.prices.end());
}

double high(const RateHistory& history) {
    if (history.prices.isEmpty()) return 0;
    return *std::max_element(history.prices.begin(), history.prices.end());
}

std::optional<double> changeTo(const RateHistory& history, int index) {
    if (index < 0 || index >= history.prices.size()) return std::nullopt;
    const double first = history.prices.front();
    // A first price of 0 would divide by zero, so it yields none. Example: prices 50 and 60 with
    // index 1 give (60-50)/50*100 = 20.
    if (first <= 0) return std::nullopt;
    return (history.prices[index] - first) / first * 100;
}

std::optional<double> change(const RateHistory& history) {
    // With no prices the index is -1, which changeTo rejects.
    return changeTo(history, static_cast<int>(history.prices.size()) - 1);
}

QDateTime timeAt(const RateHistory& history, int index) {
    const qint64 n = history.prices.size();
    if (n < 2) return history.from;
    const qint64 from = history.from.toMSecsSinceEpoch();
    const qint64 span = history.to.toMSecsSinceEpoch() - from;
    // Spaces the prices evenly over the range: index i maps to from + span*i/(n-1), rounded to the
    // millisecond. Example: a span of 1000 ms with 3 prices puts index 1 at from + 500.
    return QDateTime::fromMSecsSinceEpoch(from + std::llround(double(span) * index / double(n - 1)));
}

QString rateChange(double change) {
    // Only the magnitude is shown: -3.456 becomes "3.46%".
    double magnitude = std::fabs(change);
    return QString::number(magnitude, 'f', 2) + u'%';
}

QString ratePrice(bool comma, double price) {
    int decimals = 8;
    // Zero and prices of 1 or more get 2 decimals. From 0.0001 to below 1, a price gets 2 when it
    // is at least 0.1 and a whole number of cents, and 6 otherwise; below 0.0001 it gets 8.
    // Example: 0.25 gives 0.25, 0.123 gives 0.123000, and 0.00005 keeps 8 decimals.
    if (price >= 1 || price == 0) {
        decimals = 2;
    } else if (price >= 0.0001) {
        const double cents = price * 100;
        decimals = (price >= 0.1 && std::fabs(cents - std::round(cents)) < 1e-9) ? 2 : 6;
    }
    // Formatting the absolute value keeps the minus out of the digits. The sign is then written
    // after "$", and the integer part can be grouped.
    QString fixed = QString::number(std::fabs(price), 'f', decimals);
    const qsizetype dot = fixed.indexOf(u'.');
    const QString whole = dot < 0 ? fixed : fixed.left(dot);
    const QString fraction = dot < 0 ? QString() : fixed.mid(dot + 1);
    // With comma, thousands are split by a no-break space and the decimal mark is a comma;
    // otherwise by "," with a "." mark. Example: 1234.5 gives "$1,234.50", or "$1 234,50" with
    // comma.
    const QString separator = comma ? QString(QChar(0x00A0)) : u","_s;
    QString out = u"$"_s;
    if (price < 0) out += u'-';
    out += grouped(whole, separator);
    if (!fraction.isEmpty()) out += (comma ? u","_s : u"."_s) + fraction;
    return out;
}

std::pair<QString, RateUnit> rateCap(double cap) {
    RateUnit unit = RateUnit::one;
    double size = 1;
    // Picks the largest unit the cap reaches, divides by it, formats three decimals, then strips
    // trailing zeros and a bare dot. Example: 1234567 gives "1.235" million, 2500000000 gives
    // "2.5" billion, and 999 stays "999" with unit one.
    if (cap >= 1e12) {
        unit = RateUnit::trillion;
        size = 1e12;
    } else if (cap >= 1e9) {
        unit = RateUnit::billion;
        size = 1e9;
    } else if (cap >= 1e6) {
        unit = RateUnit::million;
        size = 1e6;
    } else if (cap >= 1e3) {
        unit = RateUnit::thousand;
        size = 1e3;
    }
    QString text = QString::number(cap / size, 'f', 3);
    while (text.endsWith(u'0')) text.chop(1);
    if (text.endsWith(u'.')) text.chop(1);
    return {text, unit};
}

QString rateCapText(bool comma, double cap) {
    QString text = rateCap(cap).first;
    // rateCap's text holds at most one dot and no grouping, so replacing that one dot localises it
    // fully.
    if (comma) {
        const qsizetype dot = text.indexOf(u'.');
        if (dot >= 0) text[dot] = u',';
    }
    return text;
}

QUrl velkorViewLink(const OpenCoin& coin) {
    return velkorLink(coin, u"view"_s);
}
QUrl velkorBuyLink(const OpenCoin& coin) {
    return velkorLink(coin, u"buy"_s);
}
bool isVelkorLink(const QUrl& uri) {
    // Only the scheme is checked, without regard to case.
    return uri.scheme().compare(velkorScheme, Qt::CaseInsensitive) == 0;
}

}  // namespace rates_widget
