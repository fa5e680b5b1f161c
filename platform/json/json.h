#pragma once

// JSON for the whole program: Boost.JSON values, converted to QString at the edges.
//
// Reading: a member that is JSON null reads as absent, because many sources write
// null for "none". Integers are strict: 5 is an integer, 5.0 is not (the readers
// tell the two apart, so a double is wrongType for readInt even when whole).
//
// Writing keeps member order, writes 64-bit integers exactly and doubles in their
// shortest form that parses back to the same double, always with a fraction or an
// exponent ("5.0", "0.1", "1e+21", "1.5e-07"), so a double stays a double after a
// round trip. JSON cannot carry NaN or infinity: they are written as null and so
// read back as absent.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <boost/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace json {

namespace bj = boost::json;

// QString <-> JSON string. Boost.JSON holds UTF-8; a lone surrogate in a QString
// cannot be encoded and becomes U+FFFD.
[[nodiscard]] QString toQString(bj::string_view s);
[[nodiscard]] bj::string fromQString(const QString& s);
[[nodiscard]] bj::value toValue(const QString& s);

// Nesting deeper than this is refused by parse: it bounds the stack of every
// recursive reader, writer and destructor of a value, yet stays above what
// homeservers relay, so one odd event cannot make a whole sync body unreadable.
inline constexpr std::size_t maxDepth = 10000;

// Parsing never throws and reads doubles correctly rounded, so the text that write
// gives comes back as the same double. Malformed input (trailing garbage, invalid
// UTF-8, nesting deeper than maxDepth, ...) gives std::nullopt and, when asked, an
// error text with the byte offset. An escape of half a surrogate pair ("\udfff" alone)
// reads as U+FFFD, as writing does with a lone surrogate.
[[nodiscard]] std::optional<bj::value> parse(std::string_view text, QString* error = nullptr);
[[nodiscard]] std::optional<bj::value> parse(const QByteArray& text, QString* error = nullptr);
[[nodiscard]] std::optional<bj::value> parse(const QString& text, QString* error = nullptr);
// A literal would otherwise match both the view and the QByteArray overloads.
[[nodiscard]] inline std::optional<bj::value> parse(const char* text, QString* error = nullptr) {
    return parse(std::string_view(text), error);
}
// The same, but anything other than an object also gives std::nullopt.
[[nodiscard]] std::optional<bj::object> parseObject(std::string_view text, QString* error = nullptr);
[[nodiscard]] std::optional<bj::object> parseObject(const QByteArray& text, QString* error = nullptr);
[[nodiscard]] std::optional<bj::object> parseObject(const QString& text, QString* error = nullptr);
[[nodiscard]] inline std::optional<bj::object> parseObject(const char* text, QString* error = nullptr) {
    return parseObject(std::string_view(text), error);
}
// The same, with every value allocated from `storage` (an arena shared by what is read, say).
[[nodiscard]] std::optional<bj::object> parseObjectInto(std::string_view text, bj::storage_ptr storage,
                                                        QString* error = nullptr);

// Compact JSON text; see the top of this file for numbers. Never throws except
// for memory exhaustion. Invalid UTF-8 inside a string is written as U+FFFD so the
// output always parses.
[[nodiscard]] std::string write(const bj::value& v);
[[nodiscard]] QByteArray writeBytes(const bj::value& v);
[[nodiscard]] QString writeString(const bj::value& v);

// Checked reads of one member of an object.
enum class ReadError { none, absent, wrongType, outOfRange };

template <typename T>
struct Read {
    std::optional<T> value;
    ReadError error = ReadError::none;

    bool ok() const { return value.has_value(); }
    T valueOr(T fallback) const { return value ? *value : std::move(fallback); }
    bool operator==(const Read&) const = default;
};

[[nodiscard]] Read<QString> readString(const bj::object& o, std::string_view key);
// Whole numbers only (int64 or uint64 JSON numbers); a double, even 5.0, is
// wrongType; a uint64 above the int64 range is outOfRange.
[[nodiscard]] Read<qint64> readInt(const bj::object& o, std::string_view key);
// As above, and outOfRange outside [min, max].
[[nodiscard]] Read<qint64> readInt(const bj::object& o, std::string_view key, qint64 min, qint64 max);
// Any number, integers converted; a number beyond the double range (1e400) is outOfRange.
[[nodiscard]] Read<double> readDouble(const bj::object& o, std::string_view key);
[[nodiscard]] Read<bool> readBool(const bj::object& o, std::string_view key);
// wrongType if not an array or any item is not a string (a null item included).
[[nodiscard]] Read<QStringList> readStringList(const bj::object& o, std::string_view key);
// nullptr if absent, null or not an object / array.
[[nodiscard]] const bj::object* readObject(const bj::object& o, std::string_view key);
[[nodiscard]] const bj::array* readArray(const bj::object& o, std::string_view key);

// The same checks on a value itself, e.g. an item of an array; nullptr and null
// read as absent.
[[nodiscard]] Read<QString> readString(const bj::value* v);
[[nodiscard]] Read<qint64> readInt(const bj::value* v);
[[nodiscard]] Read<qint64> readInt(const bj::value* v, qint64 min, qint64 max);
[[nodiscard]] Read<double> readDouble(const bj::value* v);
[[nodiscard]] Read<bool> readBool(const bj::value* v);
[[nodiscard]] Read<QStringList> readStringList(const bj::value* v);

// Lenient reads, for sources whose odd members are skipped rather than refused:
// absent, null and a value of another kind all give std::nullopt (or the fallback).
// A nullptr object reads as one without members.

[[nodiscard]] std::optional<QString> stringOf(const bj::object& o, std::string_view key);
[[nodiscard]] std::optional<QString> stringOf(const bj::object* o, std::string_view key);
// A string that is not "".
[[nodiscard]] std::optional<QString> nonEmptyStringOf(const bj::object& o, std::string_view key);
// A string with more than white space, as it is.
[[nodiscard]] std::optional<QString> nonBlankStringOf(const bj::object& o, std::string_view key);
// A string with more than white space, trimmed.
[[nodiscard]] std::optional<QString> trimmedStringOf(const bj::object& o, std::string_view key);

[[nodiscard]] bool boolOr(const bj::object& o, std::string_view key, bool fallback);
// Only a JSON true is true.
[[nodiscard]] inline bool isTrue(const bj::object& o, std::string_view key) {
    return boolOr(o, key, false);
}

// Whole numbers only, as readInt: 5.0 and "5" are absent, so is one outside the range.
[[nodiscard]] std::optional<int> intOf(const bj::object& o, std::string_view key);
[[nodiscard]] std::optional<int> intOf(const bj::object* o, std::string_view key);
[[nodiscard]] std::optional<qint64> int64Of(const bj::object& o, std::string_view key);
// 1 and above, else the fallback.
[[nodiscard]] int positiveIntOr(const bj::object& o, std::string_view key, int fallback);

// Any number, integers converted; never infinite.
[[nodiscard]] std::optional<double> numberOf(const bj::value* v);
[[nodiscard]] std::optional<double> numberOf(const bj::object& o, std::string_view key);

// Any number rounded half away from zero (2.5 is 3, -2.5 is -3), absent when the
// rounded number falls outside [min, max].
[[nodiscard]] std::optional<qint64> roundedInt64Of(const bj::value* v, qint64 min = std::numeric_limits<qint64>::min(),
                                                   qint64 max = std::numeric_limits<qint64>::max());
[[nodiscard]] std::optional<qint64> roundedInt64Of(const bj::object& o, std::string_view key,
                                                   qint64 min = std::numeric_limits<qint64>::min(),
                                                   qint64 max = std::numeric_limits<qint64>::max());
// The same within the int range.
[[nodiscard]] std::optional<int> roundedIntOf(const bj::value* v);
[[nodiscard]] std::optional<int> roundedIntOf(const bj::object& o, std::string_view key);

// The member itself, nullptr when absent or null.
[[nodiscard]] const bj::value* presentOf(const bj::object& o, std::string_view key);

}  // namespace json
