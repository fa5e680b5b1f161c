#pragma once

// Reading what the maker's rates account sends: its widget of coins (room state
// "com.ravlen.widget.rates"), a coin's price history, and the buttons under its
// messages ("com.ravlen.buttons"); the number texts of the rates screens; and the
// links into the trading app. Everything from the account is checked strictly:
// a bad item is skipped, never half-read.

#include "data/model/rates.h"

#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <boost/json/fwd.hpp>

#include <optional>
#include <utility>

// The unit of a market-cap text.
enum class RateUnit { one, thousand, million, billion, trillion };

namespace rates_widget {

inline constexpr const char* widgetStateType = "com.ravlen.widget.rates";
inline constexpr const char* buttonsKey = "com.ravlen.buttons";

// "@ravlen=rates:" + domain exactly.
bool isRatesAccount(const QString& userId, const QString& domain);
// Any server's rates account.
bool isRatesBotId(const QString& userId);

const QRegularExpression& coinIdPattern();

// None when "coins" is not an array.
[[nodiscard]] std::optional<RatesWidget> parseRatesWidget(const boost::json::object& content);
[[nodiscard]] std::optional<RateHistory> parseRateHistory(const boost::json::object& content);
// Empty for any sender but the rates account of `domain`.
QList<QList<MessageButton>> messageButtonsOf(const QString& senderId, const QString& domain,
                                             const boost::json::object& content);

// Whether any coin carries a week, month or year change.
bool hasPeriods(const RatesWidget& widget);

// Readings of a history (it holds at least two prices when parsed here).
double low(const RateHistory& history);
double high(const RateHistory& history);
// Percent from the first price to price `index`; none when the first is 0 or the index is outside.
std::optional<double> changeTo(const RateHistory& history, int index);
std::optional<double> change(const RateHistory& history);
QDateTime timeAt(const RateHistory& history, int index);

// The change without its sign, two decimals and "%".
QString rateChange(double change);
// "$" and the price; `comma` asks for the Russian separators.
QString ratePrice(bool comma, double price);
// The cap in its unit with up to three decimals; the caller adds the unit's suffix.
std::pair<QString, RateUnit> rateCap(double cap);
QString rateCapText(bool comma, double cap);

QUrl velkorViewLink(const OpenCoin& coin);
QUrl velkorBuyLink(const OpenCoin& coin);
bool isVelkorLink(const QUrl& uri);

}  // namespace rates_widget
