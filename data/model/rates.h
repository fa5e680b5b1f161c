#pragma once

// Records of the maker's rates account: the widget of coin prices, a coin's
// price history, the buttons under its messages, and the period and range of
// the rates panel. Reading them from JSON and their getters live with the
// rates widget logic.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// A button's request to open a coin in the rates panel.
struct OpenCoin {
    QString coin;  // the coin id
    QString ticker;
    bool onExchange = false;
    std::optional<QString> name;

    bool operator==(const OpenCoin&) const = default;
};

// One button under a message; exactly one of open, url and send is present.
struct MessageButton {
    std::optional<OpenCoin> open;
    std::optional<QString> url;
    QString text;  // the label
    std::optional<QString> send;

    bool operator==(const MessageButton&) const = default;
};

// The period of changes the rates panel shows.
enum class RatePeriod { day, week, month, year };

struct RateCoin {
    QString id;
    QString symbol;                   // at most 12 code points
    QString name;                     // at most 40 code points
    std::optional<double> price;      // dollars, not negative
    std::optional<double> cap;        // market cap in dollars, not negative
    std::optional<int> rank;          // 1 or more
    std::optional<double> change24h;  // percent
    std::optional<double> change7d;
    std::optional<double> change30d;
    std::optional<double> change1y;
    std::optional<double> capChange24h;
    std::optional<QString> icon;  // "mxc://" address
    bool onExchange = false;      // traded on the outside exchange

    bool operator==(const RateCoin&) const = default;
};

struct RatesWidget {
    QList<RateCoin> coins;  // at most 30, in the order sent, ids unique
    std::optional<QDateTime> updated;
    QString source;  // at most 40 code points; empty when not given

    bool operator==(const RatesWidget&) const = default;
};

// A coin's prices over a span, oldest first. Compared by identity only: there
// is no value equality for it.
struct RateHistory {
    QList<double> prices;  // 2 to 520, not negative
    QDateTime from;
    QDateTime to;
};

// The span of a history; travels in requests as its name.
enum class RateRange { day, week, month, year, all };

namespace rates {

QString rateRangeName(RateRange range);  // "day", "week", "month", "year", "all"

}  // namespace rates
