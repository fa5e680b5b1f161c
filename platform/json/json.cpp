#include "platform/json/json.h"

#include <boost/json/basic_parser_impl.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <new>

using namespace Qt::StringLiterals;

namespace json {

QString toQString(bj::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

namespace {

// QString::toUtf8 turns half a surrogate pair into '?'; U+FFFD says plainly that
// a character was lost.
QString withoutLoneSurrogates(const QString& s) {
    QString out;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s.at(i);
        bool lone = false;
        // A high half needs a low half right after it; a low half needs a high half right before
        // it. For the units D83D DE00 both halves are paired; for DE00 D83D both are lone.
        if (c.isHighSurrogate()) lone = i + 1 >= n || !s.at(i + 1).isLowSurrogate();
        else if (c.isLowSurrogate()) lone = i == 0 || !s.at(i - 1).isHighSurrogate();
        if (lone) {
            // The copy is made only at the first lone half. Replacing one QChar keeps the length,
            // so index i still points at the same place in out.
            if (out.isNull()) out = s;
            out[i] = QChar::ReplacementCharacter;
        }
    }
    return out.isNull() ? s : out;
}

}  // namespace

bj::string fromQString(const QString& s) {
    // Cleaning first makes toUtf8 write EF BF BD for each lone half.
    const QByteArray utf8 = withoutLoneSurrogates(s).toUtf8();
    return bj::string(utf8.constData(), std::size_t(utf8.size()));
}

bj::value toValue(const QString& s) {
    return bj::value(fromQString(s));
}

// ---- parsing ----

namespace {

// Builds the value as Boost's own parser does, except that doubles are read again
// from their text with a correctly rounded conversion: Boost 1.81's fast path is
// off by one unit in the last place for many 17-digit doubles, which would break
// the write-then-read round trip.
struct ExactHandler {
    // basic_parser reads these limits from the handler; setting them to the container maxima
    // leaves only the containers' own bounds in force.
    static constexpr std::size_t max_object_size = bj::object::max_size();
    static constexpr std::size_t max_array_size = bj::array::max_size();
    static constexpr std::size_t max_key_size = bj::string::max_size();
    static constexpr std::size_t max_string_size = bj::string::max_size();

    // Holds the values built so far; parseStrict points it at the caller's storage and releases
    // the root from it when done.
    bj::value_stack st;
    std::string number;  // parts of a number split across input chunks

    bool on_document_begin(bj::error_code&) { return true; }
    bool on_document_end(bj::error_code&) { return true; }
    bool on_object_begin(bj::error_code&) { return true; }
    // Boost gives the member count only at the end; push_object takes that many key/value pairs
    // off the stack.
    bool on_object_end(std::size_t n, bj::error_code&) {
        st.push_object(n);
        return true;
    }
    bool on_array_begin(bj::error_code&) { return true; }
    bool on_array_end(std::size_t n, bj::error_code&) {
        st.push_array(n);
        return true;
    }
    bool on_key_part(bj::string_view s, std::size_t, bj::error_code&) {
        st.push_chars(s);
        return true;
    }
    bool on_key(bj::string_view s, std::size_t, bj::error_code&) {
        st.push_key(s);
        return true;
    }
    bool on_string_part(bj::string_view s, std::size_t, bj::error_code&) {
        st.push_chars(s);
        return true;
    }
    bool on_string(bj::string_view s, std::size_t, bj::error_code&) {
        st.push_string(s);
        return true;
    }
    bool on_number_part(bj::string_view s, bj::error_code&) {
        number.append(s.data(), s.size());
        return true;
    }
    // The part buffer is cleared so that a later double does not begin with these digits.
    bool on_int64(std::int64_t i, bj::string_view, bj::error_code&) {
        number.clear();
        st.push_int64(i);
        return true;
    }
    bool on_uint64(std::uint64_t u, bj::string_view, bj::error_code&) {
        number.clear();
        st.push_uint64(u);
        return true;
    }
    // s holds only the text of the last chunk, so it is appended to the earlier parts before the
    // whole literal is converted again.
    bool on_double(double d, bj::string_view s, bj::error_code&) {
        number.append(s.data(), s.size());
        double exact = 0;
        const auto r = std::from_chars(number.data(), number.data() + number.size(), exact);
        // Out of the double range: keep Boost's value (infinity or zero).
        if (r.ec == std::errc() && r.ptr == number.data() + number.size()) d = exact;
        number.clear();
        st.push_double(d);
        return true;
    }
    bool on_bool(bool b, bj::error_code&) {
        st.push_bool(b);
        return true;
    }
    bool on_null(bj::error_code&) {
        st.push_null();
        return true;
    }
    // Comments arrive only when the parse options allow them, and parseStrict does not set that,
    // so they are ignored here.
    bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
    bool on_comment(bj::string_view, bj::error_code&) { return true; }
};

}  // namespace

namespace {

// The value of the escape "\uXXXX" starting at text[i], or -1.
int escapeAt(std::string_view text, std::size_t i) {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    int value = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        const char c = text[k];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Servers relay "\udfff" and other halves of a pair; Boost refuses them, which would make a
// whole body unreadable for one string. Each becomes "\ufffd", of the same length, so error
// offsets still point into the text as given. Nothing when there is none.
std::optional<std::string> withLoneSurrogateEscapesReplaced(std::string_view text) {
    // Stays empty until the first replacement, so the caller can tell that nothing changed and
    // skip a second parse.
    std::optional<std::string> out;
    std::size_t i = 0;
    while ((i = text.find('\\', i)) != std::string_view::npos) {
        // Outside strings a backslash is an error anyway, so every one here starts an escape.
        const int unit = escapeAt(text, i);
        if (unit < 0) {
            i += 2;
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const int next = escapeAt(text, i + 6);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                i += 12;
                continue;
            }
        } else if (unit < 0xDC00 || unit > 0xDFFF) {
            // A unit outside D800–DFFF is an ordinary character. Only a lone low half gets past
            // this, because a paired one was skipped together with its high half.
            i += 6;
            continue;
        }
        if (!out) out.emplace(text);
        // Six bytes go out for six bytes in, so later indices and the parser's error offsets stay
        // valid.
        out->replace(i, 6, "\\ufffd");
        i += 6;
    }
    return out;
}

// One pass with no repair. The handler's stack uses the given storage, so the result's memory
// comes from it; a default storage_ptr means the default resource. A failure is reported as
// Boost's message plus the byte at which parsing stopped.
std::optional<bj::value> parseStrict(std::string_view text, QString* error, const bj::storage_ptr& storage) {
    bj::parse_options options;
    // Nesting deeper than maxDepth fails with Boost's depth error instead of going on.
    options.max_depth = maxDepth;
    try {
        bj::basic_parser<ExactHandler> parser(options);
        parser.handler().st.reset(storage);
        bj::error_code ec;
        // more is false, so the text counts as the whole document. Parsing stops after one
        // complete value, and any bytes left over are turned into extra_data below.
        const std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
        if (!ec && used < text.size()) ec = bj::error::extra_data;
        if (ec) {
            if (error) *error = QString::fromStdString(ec.message()) + u" at byte "_s + QString::number(used);
            return std::nullopt;
        }
        return parser.handler().st.release();
    } catch (const std::bad_alloc&) {
        if (error) *error = u"out of memory"_s;
        return std::nullopt;
    } catch (const std::exception& e) {
        // The error_code overloads should not throw; keep the promise anyway.
        if (error) *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

std::optional<bj::value> parseWith(std::string_view text, QString* error, const bj::storage_ptr& storage) {
    if (auto value = parseStrict(text, error, storage)) return value;
    // Looked for only after a failure: a good body pays nothing.
    const auto repaired = withLoneSurrogateEscapesReplaced(text);
    // With nothing to repair, *error still holds the first pass's message about the text as given.
    if (!repaired) return std::nullopt;
    auto value = parseStrict(*repaired, error, storage);
    if (value && error) error->clear();  // the first try's complaint no longer holds
    return value;
}

}  // namespace

// A default storage_ptr: the value owns memory from the default resource.
std::optional<bj::value> parse(std::string_view text, QString* error) {
    return parseWith(text, error, {});
}

std::optional<bj::value> parse(const QByteArray& text, QString* error) {
    return parse(std::string_view(text.constData(), std::size_t(text.size())), error);
}

std::optional<bj::value> parse(const QString& text, QString* error) {
    // Unlike fromQString, no surrogate cleaning is done before toUtf8 here.
    return parse(text.toUtf8(), error);
}

namespace {

// A failed parse keeps the parser's message in *error; a value of any other kind gives "not an
// object". The object is moved out of the value.
std::optional<bj::object> takeObject(std::optional<bj::value> v, QString* error) {
    if (!v) return std::nullopt;
    if (!v->is_object()) {
        if (error) *error = u"not an object"_s;
        return std::nullopt;
    }
    return std::move(v->as_object());
}

}  // namespace

std::optional<bj::object> parseObject(std::string_view text, QString* error) {
    return takeObject(parse(text, error), error);
}

// Unlike parseObject, the members are allocated from the given storage.
std::optional<bj::object> parseObjectInto(std::string_view text, bj::storage_ptr storage, QString* error) {
    return takeObject(parseWith(text, error, std::move(storage)), error);
}

std::optional<bj::object> parseObject(const QByteArray& text, QString* error) {
    return takeObject(parse(text, error), error);
}

std::optional<bj::object> parseObject(const QString& text, QString* error) {
    return takeObject(parse(text, error), error);
}

// ---- writing ----

namespace {

// Non-finite values have no JSON form, so NaN and infinity are written as null and read back as
// null.
[[gnu::noinline]] void writeDouble(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    char buf[64];
    // to_chars without a precision writes the shortest text that reads back to the same double,
    // such as "0.1" for 0.1 or "1e+300" for 1e300.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    if (ec != std::errc()) {  // cannot happen with this buffer size
        out += "null";
        return;
    }
    const std::string_view text(buf, std::size_t(end - buf));
    out += text;
    // The shortest form of a whole double has no point ("5"); keep it a double.
    if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

constexpr char hexDigits[] = "0123456789abcdef";

void writeEscaped(std::string& out, unsigned char c) {
    out += "\\u00";
    out += hexDigits[c >> 4];
    out += hexDigits[c & 0xF];
}

// Length of the valid UTF-8 sequence starting at s[i], or 0 if it is invalid.
std::size_t utf8Length(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    // The bound is checked before each read, so a sequence cut off at the end of s gives 0 instead
    // of reading past it.
    const auto cont = [&](std::size_t k) { return i + k < s.size() && (b(k) & 0xC0) == 0x80; };
    const unsigned char c = b(0);
    if (c < 0x80) return 1;
    // 80–BF are continuation bytes and C0–C1 could only start overlong forms, so all of these fall
    // through to 0.
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
        if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (c == 0xF0 && b(1) < 0x90) return 0;   // overlong
        if (c == 0xF4 && b(1) >= 0x90) return 0;  // above U+10FFFF
        return 4;
    }
    // F5 and above start no valid sequence.
    return 0;
}

// Each invalid byte becomes one U+FFFD and the scan goes on at the next byte, so the bytes C3 28
// give U+FFFD and then '('. Valid non-ASCII text and '/' are copied as they are.
[[gnu::noinline]] void writeString(std::string& out, bj::string_view s) {
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '"':
            out += "\\\"";
            ++i;
            continue;
        case '\\':
            out += "\\\\";
            ++i;
            continue;
        case '\n':
            out += "\\n";
            ++i;
            continue;
        case '\r':
            out += "\\r";
            ++i;
            continue;
        case '\t':
            out += "\\t";
            ++i;
            continue;
        case '\b':
            out += "\\b";
            ++i;
            continue;
        case '\f':
            out += "\\f";
            ++i;
            continue;
        default: break;
        }
        if (c < 0x20) {
            writeEscaped(out, c);
            ++i;
            continue;
        }
        const std::size_t n = utf8Length(std::string_view(s.data(), s.size()), i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
            continue;
        }
        out.append(s.data() + i, n);
        i += n;
    }
    out += '"';
}

// Kept out of line so the recursive writer's frame stays small for deep values.
template <typename Integer>
[[gnu::noinline]] void writeInteger(std::string& out, Integer i) {
    // 24 bytes hold the longest 64-bit value: 20 digits, or a sign and 19.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, i);
    out.append(buf, r.ptr);
}

// The recursion is as deep as the value's nesting. Members come out in the object's own order,
// with no spaces.
void writeValue(std::string& out, const bj::value& v) {
    switch (v.kind()) {
    case bj::kind::null: out += "null"; break;
    case bj::kind::bool_: out += v.get_bool() ? "true" : "false"; break;
    // int64 and uint64 are written separately, so values above INT64_MAX keep their exact digits.
    case bj::kind::int64: writeInteger(out, v.get_int64()); break;
    case bj::kind::uint64: writeInteger(out, v.get_uint64()); break;
    case bj::kind::double_: writeDouble(out, v.get_double()); break;
    case bj::kind::string: writeString(out, v.get_string()); break;
    case bj::kind::array: {
        out += '[';
        bool first = true;
        for (const auto& item : v.get_array()) {
            if (!first) out += ',';
            first = false;
            writeValue(out, item);
        }
        out += ']';
        break;
    }
    case bj::kind::object: {
        out += '{';
        bool first = true;
        for (const auto& member : v.get_object()) {
            if (!first) out += ',';
            first = false;
            writeString(out, member.key());
            out += ':';
            writeValue(out, member.value());
        }
        out += '}';
        break;
    }
    }
}

}  // namespace

std::string write(const bj::value& v) {
    std::string out;
    writeValue(out, v);
    return out;
}

QByteArray writeBytes(const bj::value& v) {
    const std::string text = write(v);
    return QByteArray(text.data(), qsizetype(text.size()));
}

// The text is valid UTF-8 because writeString replaced invalid bytes, so fromUtf8 loses nothing.
QString writeString(const bj::value& v) {
    const std::string text = write(v);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// ---- checked reads ----

namespace {

// A missing key gives null here; the readX functions treat that and a JSON null alike as absent.
const bj::value* member(const bj::object& o, std::string_view key) {
    return o.if_contains(bj::string_view(key.data(), key.size()));
}

template <typename T>
Read<T> failed(ReadError e) {
    return Read<T>{std::nullopt, e};
}

template <typename T>
Read<T> got(T value) {
    return Read<T>{std::move(value), ReadError::none};
}

}  // namespace

// absent covers both a missing member and an explicit null; any kind other than string is
// wrongType.
Read<QString> readString(const bj::value* v) {
    if (!v || v->is_null()) return failed<QString>(ReadError::absent);
    if (!v->is_string()) return failed<QString>(ReadError::wrongType);
    return got(toQString(v->get_string()));
}

Read<qint64> readInt(const bj::value* v) {
    if (!v || v->is_null()) return failed<qint64>(ReadError::absent);
    // A double, even a whole one such as 3.0, ends as wrongType here; roundedInt64Of accepts it.
    if (v->is_int64()) return got<qint64>(v->get_int64());
    if (v->is_uint64()) {
        const std::uint64_t u = v->get_uint64();
        // Boost stores integers above INT64_MAX as uint64; these fail instead of wrapping, as
        // 9223372036854775808 does.
        if (u > std::uint64_t(std::numeric_limits<qint64>::max())) return failed<qint64>(ReadError::outOfRange);
        return got<qint64>(qint64(u));
    }
    return failed<qint64>(ReadError::wrongType);
}

Read<qint64> readInt(const bj::value* v, qint64 min, qint64 max) {
    Read<qint64> r = readInt(v);
    // The range is checked only after a successful read, so absent and wrongType pass through as
    // they are.
    if (r.ok() && (*r.value < min || *r.value > max)) return failed<qint64>(ReadError::outOfRange);
    return r;
}

Read<double> readDouble(const bj::value* v) {
    if (!v || v->is_null()) return failed<double>(ReadError::absent);
    if (v->is_double()) {
        // Only a number beyond the double range parses to infinity.
        if (!std::isfinite(v->get_double())) return failed<double>(ReadError::outOfRange);
        return got(v->get_double());
    }
    // Integers are widened to double, which can round above 2^53: 9007199254740993 gives
    // 9007199254740992.
    if (v->is_int64()) return got(double(v->get_int64()));
    if (v->is_uint64()) return got(double(v->get_uint64()));
    return failed<double>(ReadError::wrongType);
}

Read<bool> readBool(const bj::value* v) {
    if (!v || v->is_null()) return failed<bool>(ReadError::absent);
    if (!v->is_bool()) return failed<bool>(ReadError::wrongType);
    return got(v->get_bool());
}

// One non-string element fails the whole list as wrongType; an empty array gives an empty list.
Read<QStringList> readStringList(const bj::value* v) {
    if (!v || v->is_null()) return failed<QStringList>(ReadError::absent);
    if (!v->is_array()) return failed<QStringList>(ReadError::wrongType);
    QStringList list;
    list.reserve(qsizetype(v->get_array().size()));
    for (const auto& item : v->get_array()) {
        if (!item.is_string()) return failed<QStringList>(ReadError::wrongType);
        list.append(toQString(item.get_string()));
    }
    return got(std::move(list));
}

Read<QString> readString(const bj::object& o, std::string_view key) {
    return readString(member(o, key));
}

Read<qint64> readInt(const bj::object& o, std::string_view key) {
    return readInt(member(o, key));
}

Read<qint64> readInt(const bj::object& o, std::string_view key, qint64 min, qint64 max) {
    return readInt(member(o, key), min, max);
}

Read<double> readDouble(const bj::object& o, std::string_view key) {
    return readDouble(member(o, key));
}

Read<bool> readBool(const bj::object& o, std::string_view key) {
    return readBool(member(o, key));
}

Read<QStringList> readStringList(const bj::object& o, std::string_view key) {
    return readStringList(member(o, key));
}

// Null both for a missing key and for a value that is not an object; the two cases cannot be told
// apart.
const bj::object* readObject(const bj::object& o, std::string_view key) {
    const bj::value* v = member(o, key);
    return v ? v->if_object() : nullptr;
}

const bj::array* readArray(const bj::object& o, std::string_view key) {
    const bj::value* v = member(o, key);
    return v ? v->if_array() : nullptr;
}

// Only the value is kept; the reason for a failure is dropped.
std::optional<QString> stringOf(const bj::object& o, std::string_view key) {
    return readString(o, key).value;
}

std::optional<QString> stringOf(const bj::object* o, std::string_view key) {
    return o ? stringOf(*o, key) : std::nullopt;
}

std::optional<QString> nonEmptyStringOf(const bj::object& o, std::string_view key) {
    auto text = stringOf(o, key);
    return text && !text->isEmpty() ? text : std::nullopt;
}

std::optional<QString> nonBlankStringOf(const bj::object& o, std::string_view key) {
    // Whitespace-only text counts as blank, but the text returned keeps its spaces;
    // trimmedStringOf returns it trimmed.
    auto text = stringOf(o, key);
    return text && !text->trimmed().isEmpty() ? text : std::nullopt;
}

std::optional<QString> trimmedStringOf(const bj::object& o, std::string_view key) {
    const auto text = stringOf(o, key);
    if (!text) return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

bool boolOr(const bj::object& o, std::string_view key, bool fallback) {
    // The fallback covers a missing, null or non-bool member alike.
    return readBool(o, key).valueOr(fallback);
}

std::optional<int> intOf(const bj::object& o, std::string_view key) {
    // A value outside the int range gives nullopt, the same as a missing one.
    const auto read = readInt(o, key, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    if (!read.ok()) return std::nullopt;
    return int(*read.value);
}

std::optional<int> intOf(const bj::object* o, std::string_view key) {
    return o ? intOf(*o, key) : std::nullopt;
}

std::optional<qint64> int64Of(const bj::object& o, std::string_view key) {
    return readInt(o, key).value;
}

int positiveIntOr(const bj::object& o, std::string_view key, int fallback) {
    // Zero, a negative number, a double or a missing member all give the fallback.
    const auto read = readInt(o, key, 1, std::numeric_limits<int>::max());
    return read.ok() ? int(*read.value) : fallback;
}

std::optional<double> numberOf(const bj::value* v) {
    return readDouble(v).value;
}

std::optional<double> numberOf(const bj::object& o, std::string_view key) {
    return readDouble(o, key).value;
}

// Accepts doubles as well as integers and rounds half away from zero: 2.5 gives 3, -2.5 gives -3.
std::optional<qint64> roundedInt64Of(const bj::value* v, qint64 min, qint64 max) {
    const auto number = numberOf(v);
    if (!number) return std::nullopt;
    const double rounded = std::round(*number);
    // 2^63 is the first double past the range; below it the cast is exact.
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) return std::nullopt;
    const auto whole = qint64(rounded);
    if (whole < min || whole > max) return std::nullopt;
    return whole;
}

std::optional<qint64> roundedInt64Of(const bj::object& o, std::string_view key, qint64 min, qint64 max) {
    // The key goes straight to if_contains here, the same lookup that member does.
    return roundedInt64Of(o.if_contains(key), min, max);
}

std::optional<int> roundedIntOf(const bj::value* v) {
    // Rounding comes before the int bounds: 2147483647.4 gives 2147483647, while 2147483647.6
    // gives nullopt.
    const auto whole = roundedInt64Of(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    if (!whole) return std::nullopt;
    return int(*whole);
}

std::optional<int> roundedIntOf(const bj::object& o, std::string_view key) {
    return roundedIntOf(o.if_contains(key));
}

// Null for a missing key and for a JSON null, so a caller tests one pointer.
const bj::value* presentOf(const bj::object& o, std::string_view key) {
    const auto* v = o.if_contains(key);
    return v && !v->is_null() ? v : nullptr;
}

}  // namespace json
