/*
 * Tests the rates widget module in three areas: coin lists and price histories parsed from JSON,
 * message buttons accepted only from the rates account, and the text of prices, market caps and
 * changes. The helpers build JSON text, parse it with json::parseObject and hand the object to the
 * function under test, so each case differs only in the text it injects.
 */
#include "data/content/rates_widget.h"

#include "platform/json/json.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace rates_widget;

namespace {
// Dereferences the parse result, so the text must be a valid JSON object.
boost::json::object obj(const QString& text) {
    return *json::parseObject(text);
}
const QString domain = u"ravlen.test"_s;
// The rates account on domain, which buttons() uses as its default sender.
const QString account = u"@ravlen=rates:ravlen.test"_s;

// extra is pasted raw just before the closing brace, so it must start with a comma.
QString coin(int i, const QString& extra = {}) {
    return u"{\"id\": \"c%1\", \"symbol\": \"S%1\", \"name\": \"Coin %1\"%2}"_s.arg(i).arg(extra);
}

// Wraps one coin in a coins array. nullopt means either the whole widget was refused or the coin
// was dropped.
std::optional<RateCoin> oneCoin(const QString& extra) {
    auto widget = parseRatesWidget(obj(u"{\"coins\": ["_s + coin(1, extra) + u"]}"_s));
    if (!widget || widget->coins.isEmpty()) return std::nullopt;
    return widget->coins.front();
}

// Puts rows under the com.ravlen.buttons key and parses them as if sent by sender on domain.
QList<QList<MessageButton>> buttons(const QString& rows, const QString& sender = account) {
    return messageButtonsOf(sender, domain, obj(u"{\"com.ravlen.buttons\": "_s + rows + u"}"_s));
}
QString sendButton(const QString& label = u"Go"_s) {
    return u"{\"text\": \"%1\", \"send\": \"hi\"}"_s.arg(label);
}
}  // namespace

// The list reads c0, c0, c1, an entry with a blank symbol, the number 7, then c2 to c39. The
// duplicate, the blank-symbol entry and the non-object take no slot, so the 30 kept coins run from
// c0 to c29.
TEST(RatesWidget, KeepsThirtyDistinctCoins) {
    QStringList coins{coin(0), coin(0)};  // the second with the same id is skipped without counting
    for (int i = 1; i < 40; ++i) coins << coin(i);
    coins.insert(3, u"{\"id\": \"x\", \"symbol\": \"\", \"name\": \"n\"}"_s);
    coins.insert(4, u"7"_s);
    auto widget =
        parseRatesWidget(obj(u"{\"coins\": ["_s + coins.join(u',') + u"], \"updated_ts\": 5, \"source\": 3}"_s));
    ASSERT_TRUE(widget);
    ASSERT_EQ(widget->coins.size(), 30);
    EXPECT_EQ(widget->coins.front().id, u"c0"_s);
    EXPECT_EQ(widget->coins.back().id, u"c29"_s);
    EXPECT_EQ(widget->updated->toMSecsSinceEpoch(), 5);
    // A numeric source is read as empty, and coins given as an object refuse the whole widget.
    EXPECT_EQ(widget->source, QString());
    EXPECT_FALSE(parseRatesWidget(obj(u"{\"coins\": {}}"_s)));
}

// Every case must still yield the coin; only the bad field becomes nullopt. Prices are read as
// plain ASCII decimal text, with no exponent, comma or trailing line feed. A numeric price of -3
// is dropped while the same change_24h is kept. A rank of 0 or 2.0 is dropped and 3 is kept.
TEST(RatesWidget, CoinNumbers) {
    struct Case {
        const char* extra;
        std::optional<double> price;
        std::optional<double> change;
        std::optional<int> rank;
    };
    const Case cases[] = {
        {R"(, "price": "12.5")", 12.5, std::nullopt, std::nullopt},
        {R"(, "price": "1e3")", std::nullopt, std::nullopt, std::nullopt},
        {R"(, "price": "12,5")", std::nullopt, std::nullopt, std::nullopt},
        {R"(, "price": "12.5\n")", std::nullopt, std::nullopt, std::nullopt},  // the whole text is the number
        {R"(, "price": -3, "change_24h": -3)", std::nullopt, -3, std::nullopt},
        {R"(, "change_24h": "-0.25")", std::nullopt, -0.25, std::nullopt},
        {R"(, "price": "١٢")", std::nullopt, std::nullopt, std::nullopt},  // non-ASCII digits are not a decimal text
        {R"(, "rank": 0)", std::nullopt, std::nullopt, std::nullopt},
        {R"(, "rank": 2.0)", std::nullopt, std::nullopt, std::nullopt},
        {R"(, "rank": 3)", std::nullopt, std::nullopt, 3},
    };
    for (const auto& c : cases) {
        auto got = oneCoin(QString::fromUtf8(c.extra));
        ASSERT_TRUE(got) << c.extra;
        EXPECT_EQ(got->price, c.price) << c.extra;
        EXPECT_EQ(got->change24h, c.change) << c.extra;
        EXPECT_EQ(got->rank, c.rank) << c.extra;
    }
    // An https icon is dropped while an mxc one is kept, and a market of bybit sets onExchange.
    EXPECT_FALSE(oneCoin(uR"(, "icon": "https://x/y")"_s)->icon);
    EXPECT_EQ(oneCoin(uR"(, "icon": "mxc://x/y", "market": "bybit")"_s)->icon, u"mxc://x/y"_s);
    EXPECT_TRUE(oneCoin(uR"(, "market": "bybit")"_s)->onExchange);
    EXPECT_EQ(oneCoin(uR"(, "change_7d": 1)"_s)->change7d, 1.0);
}

// A history needs at least two prices and is refused with 521 prices, a negative price, a zero
// from_ts or a to_ts equal to from_ts. Prices may mix numbers and decimal text.
TEST(RatesWidget, Histories) {
    struct Case {
        QString text;
        bool valid;
    };
    const QString many = u"["_s + QStringList(521, u"1"_s).join(u',') + u"]"_s;
    const Case cases[] = {
        {uR"({"prices": [1, "2.5", 3], "from_ts": 1000, "to_ts": 2000})"_s, true},
        {uR"({"prices": [1], "from_ts": 1000, "to_ts": 2000})"_s, false},
        {u"{\"prices\": "_s + many + u", \"from_ts\": 1000, \"to_ts\": 2000}"_s, false},
        {uR"({"prices": [1, 2], "from_ts": 1000, "to_ts": 1000})"_s, false},
        {uR"({"prices": [1, -2], "from_ts": 1000, "to_ts": 2000})"_s, false},
        {uR"({"prices": [1, 2], "from_ts": 0, "to_ts": 2000})"_s, false},
    };
    for (const auto& c : cases) EXPECT_EQ(parseRateHistory(obj(c.text)).has_value(), c.valid) << c.text.toStdString();

    // Points are spread evenly between from_ts and to_ts, so index 1 of 3 sits at 1000 + 1 × 1000
    // / 2 = 1500. change runs from the first price to the last, 2 to 3, for +50%. changeTo(h, 1)
    // runs from 2 to 1, for -50%.
    auto h = *parseRateHistory(obj(uR"({"prices": [2, 1, 3], "from_ts": 1000, "to_ts": 2000})"_s));
    EXPECT_EQ(timeAt(h, 1).toMSecsSinceEpoch(), 1500);
    EXPECT_EQ(low(h), 1);
    EXPECT_EQ(high(h), 3);
    EXPECT_EQ(change(h), 50.0);
    EXPECT_EQ(changeTo(h, 1), -50.0);
    // With a first price of 0 there is no percentage, so change returns nothing instead of
    // dividing by zero.
    auto zero = *parseRateHistory(obj(uR"({"prices": [0, 1], "from_ts": 1000, "to_ts": 2000})"_s));
    EXPECT_FALSE(change(zero));
}

// A button is kept with send, with an https or velkor url without blanks, or with an open object
// holding a coin, an upper-case ticker and a bybit flag, all free of line feeds. Send and url
// together are refused, and so is a blank label or one with a line feed. Non-array rows, empty
// rows and non-object items are skipped, and a row left with no valid button disappears. At most
// four buttons per row and eight rows are kept.
TEST(RatesWidget, Buttons) {
    const QString label33 = QString(33, u'a');
    struct Case {
        const char* what;
        QString rows;
        QList<int> rowSizes;
    };
    const Case cases[] = {
        {"send", u"[["_s + sendButton() + u"]]"_s, {1}},
        {"send and url", uR"([[{"text": "a", "send": "x", "url": "https://h.example/"}]])"_s, {}},
        {"label with a line feed", uR"([[{"text": "a\nb", "send": "x"}]])"_s, {}},
        {"blank label", uR"([[{"text": "  ", "send": "x"}]])"_s, {}},
        {"http url", uR"([[{"text": "a", "url": "http://h.example/"}]])"_s, {}},
        {"url with a blank", uR"([[{"text": "a", "url": "https://h.example/a b"}]])"_s, {}},
        {"velkor link", uR"([[{"text": "a", "url": "ravlenvelkor://coin/BTC?id=bitcoin&do=view"}]])"_s, {1}},
        {"open", uR"([[{"text": "a", "open": {"coin": "bitcoin", "ticker": "BTC", "bybit": false}}]])"_s, {1}},
        {"open with a line feed after the coin",
         uR"([[{"text": "a", "open": {"coin": "b\n", "ticker": "B", "bybit": true}}]])"_s,
         {}},
        {"open with a line feed after the ticker",
         uR"([[{"text": "a", "open": {"coin": "b", "ticker": "B\n", "bybit": true}}]])"_s,
         {}},
        {"open with a lower-case ticker",
         uR"([[{"text": "a", "open": {"coin": "b", "ticker": "btc", "bybit": true}}]])"_s,
         {}},
        {"open without bybit", uR"([[{"text": "a", "open": {"coin": "b", "ticker": "BTC"}}]])"_s, {}},
        {"a row that is not an array, an empty row", u"[5, [], [7, "_s + sendButton() + u"]]"_s, {1}},
        {"five in a row", u"[["_s + QStringList(5, sendButton()).join(u',') + u"]]"_s, {4}},
        {"nine rows",
         u"["_s + QStringList(9, u"["_s + sendButton() + u"]"_s).join(u',') + u"]"_s,
         {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        QList<int> sizes;
        for (const auto& row : buttons(c.rows)) sizes << int(row.size());
        EXPECT_EQ(sizes, c.rowSizes) << c.what;
    }
    // A 33-character label is cut to 32 characters rather than refused.
    EXPECT_EQ(buttons(u"[["_s + sendButton(label33) + u"]]"_s)[0][0].text, QString(32, u'a'));
    // Buttons are ignored unless the sender is the rates account of this domain, whether it is the
    // rates id on another server or another account here.
    EXPECT_TRUE(buttons(u"[["_s + sendButton() + u"]]"_s, u"@ravlen=rates:other.example"_s).isEmpty());
    EXPECT_TRUE(buttons(u"[["_s + sendButton() + u"]]"_s, u"@someone:ravlen.test"_s).isEmpty());
    auto open =
        buttons(uR"([[{"text": "a", "open": {"coin": "b", "ticker": "B", "bybit": true, "name": " Bit "}}]])"_s);
    // The optional name is trimmed of spaces.
    EXPECT_EQ(open[0][0].open, (OpenCoin{u"b"_s, u"B"_s, true, u"Bit"_s}));
}

// ratePrice with false gives the en column. With true it gives the ru column, which groups
// thousands with no-break spaces and uses a decimal comma. The number of decimals grows for small
// prices: 0.5 shows two, 0.1234 six and 0.00001234 eight.
TEST(RatesWidget, NumberTexts) {
    struct Price {
        double price;
        const char* en;
        QString ru;
    };
    const QString nb(QChar(0x00A0));
    const Price prices[] = {
        {1234567.891, "$1,234,567.89", u"$1"_s + nb + u"234"_s + nb + u"567,89"_s},
        {0.5, "$0.50", u"$0,50"_s},
        {0.1234, "$0.123400", u"$0,123400"_s},
        {0.00001234, "$0.00001234", u"$0,00001234"_s},
        {0, "$0.00", u"$0,00"_s},
        {999, "$999.00", u"$999,00"_s},
    };
    for (const auto& c : prices) {
        EXPECT_EQ(ratePrice(false, c.price), QString::fromUtf8(c.en)) << c.price;
        EXPECT_EQ(ratePrice(true, c.price), c.ru) << c.price;
    }
    struct Cap {
        double cap;
        const char* text;
        RateUnit unit;
    };
    // rateCap picks a unit and scales the value: 2.5e9 is 2.5 billion. 999999.9 / 1000 rounds to
    // 1000 and stays in thousands rather than moving to millions.
    const Cap caps[] = {
        {2.5e9, "2.5", RateUnit::billion},      {1e6, "1", RateUnit::million},         {999, "999", RateUnit::one},
        {999999.9, "1000", RateUnit::thousand}, {3.25e12, "3.25", RateUnit::trillion},
    };
    for (const auto& c : caps) EXPECT_EQ(rateCap(c.cap), std::pair(QString::fromUtf8(c.text), c.unit)) << c.cap;
    // The true flag switches the cap text to a decimal comma as well.
    EXPECT_EQ(rateCapText(true, 2.5e9), u"2,5"_s);
    // rateChange drops the sign, so -2.5 reads 2.50% and negative zero reads 0.00%.
    EXPECT_EQ(rateChange(-2.5), u"2.50%"_s);
    EXPECT_EQ(rateChange(0), u"0.00%"_s);
    EXPECT_EQ(rateChange(-0.0), u"0.00%"_s);
}

// Velkor links carry the ticker in the path and the coin id and action in the query.
// isRatesAccount also checks the domain, while isRatesBotId accepts the rates id on any server.
TEST(RatesWidget, VelkorLinks) {
    const OpenCoin c{u"bitcoin"_s, u"BTC"_s, false, std::nullopt};
    EXPECT_EQ(velkorViewLink(c).toString(), u"ravlenvelkor://coin/BTC?id=bitcoin&do=view"_s);
    EXPECT_EQ(velkorBuyLink(c).toString(), u"ravlenvelkor://coin/BTC?id=bitcoin&do=buy"_s);
    EXPECT_TRUE(isVelkorLink(velkorBuyLink(c)));
    EXPECT_FALSE(isVelkorLink(QUrl(u"https://coin/BTC"_s)));
    EXPECT_TRUE(isRatesAccount(account, domain));
    EXPECT_FALSE(isRatesAccount(u"@ravlen=rates:other"_s, domain));
    EXPECT_TRUE(isRatesBotId(u"@ravlen=rates:other"_s));
}
