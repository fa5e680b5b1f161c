/*
 * Exercises the json helpers through their public calls. parse and parseObject turn text into
 * boost::json values and report failure as an empty optional plus a non-empty error message. write
 * and writeBytes turn values back into compact text. Most tests check round trips: text to value
 * and back for numbers and member order, and QString to value, text and QString again for strings.
 * The strict readers (readString, readInt and the rest) return a value with an error kind, while
 * the lenient ones (stringOf, intOf and the rest) return an optional or a fallback. Each test
 * builds its own inputs, and the only helper shared between tests is parsed.
 */
#include "platform/json/json.h"

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace {

// Parses text that the test expects to be valid. On failure it records a non-fatal failure naming
// the text and returns a null value, so the caller's own comparison fails as well instead of
// reading an empty optional.
bj::value parsed(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : bj::value();
}

}  // namespace

TEST(JsonParse, MalformedInputGivesNoValueAndAnError) {
    // Every case must give both no value and a non-empty error. The cases cover empty and blank
    // input, truncation, trailing commas and data, extensions that JSON lacks (comments, NaN,
    // single quotes, \x escapes), bad UTF-8, raw control characters and numbers the grammar
    // refuses (leading zero, bare dot, lone minus).
    const char* cases[] = {
        "",
        "   ",
        "{",
        "[1,]",  // trailing comma
        "{\"a\":1,}",
        "{\"a\":1} x",  // trailing garbage
        "[1] [2]",      // two documents
        "// c\n1",      // comments are not JSON
        "NaN",
        "Infinity",
        "'text'",
        "\"\xff\"",      // invalid UTF-8
        "\"\xc0\xaf\"",  // overlong encoding
        "\"a\nb\"",      // raw control character in a string
        "01",
        "1.",
        "-",
        "\"\\x41\"",
        "{\"a\" 1}",
        "\"unterminated",
    };
    for (const char* text : cases) {
        QString error;
        // Both checks are needed: a parser that returned nothing but left the message empty would
        // pass this one alone.
        EXPECT_FALSE(json::parse(std::string_view(text), &error).has_value()) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
}

TEST(JsonParse, NestingIsBoundedAndNeverThrows) {
    // The deepest value accepted is parsed, written and freed on a worker thread
    // with a smaller stack than threads get by default.
    std::string ok(json::maxDepth, '[');
    // The text is maxDepth opening brackets followed by as many closing ones, so its nesting is
    // exactly maxDepth, the deepest that must still be accepted.
    ok += std::string(json::maxDepth, ']');
    bool roundTrip = false;
    // The lambda captures ok and roundTrip by reference. roundTrip is read only after wait has
    // reported that the thread ended.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        const auto v = json::parse(std::string_view(ok));
        roundTrip = v && json::write(*v) == ok;
    }));
    // 4 << 20 is 4 × 1,048,576 = 4,194,304 bytes. The size has to be set before start for Qt to
    // use it.
    worker->setStackSize(4 << 20);  // half the usual 8 MiB, room for unoptimised builds
    worker->start();
    // Stops the test if the worker has not finished within 20,000 ms, instead of checking a result
    // the worker may not have written yet.
    ASSERT_TRUE(worker->wait(QDeadlineTimer(20'000)));
    EXPECT_TRUE(roundTrip);

    // One level past the limit must fail with a message, so the limit is exact and not merely
    // approximate.
    std::string tooDeep(json::maxDepth + 1, '[');
    tooDeep += std::string(json::maxDepth + 1, ']');
    QString error;
    EXPECT_FALSE(json::parse(std::string_view(tooDeep), &error).has_value());
    EXPECT_FALSE(error.isEmpty());

    // A million opening brackets and no closing ones must be refused by the depth limit.
    // EXPECT_NO_THROW turns any exception into a test failure rather than an abort of the whole
    // run.
    const std::string hostile(1'000'000, '[');
    EXPECT_NO_THROW(EXPECT_FALSE(json::parse(std::string_view(hostile)).has_value()));
}

TEST(JsonParse, ErrorTellsWhere) {
    QString error;
    EXPECT_FALSE(json::parse(std::string_view("[1, 2, x]"), &error).has_value());
    // The offset counts from zero. In "[1, 2, x]" the first seven bytes are "[1, 2, ", so the x
    // sits at byte 7.
    EXPECT_TRUE(error.endsWith(u"at byte 7"_s)) << error.toStdString();
}

TEST(JsonParse, SurroundingWhitespaceAndOverloads) {
    // Whitespace of every JSON kind, \r\n included, is allowed before and after the document.
    EXPECT_EQ(parsed(" \n\t[1] \r\n"), bj::value(bj::array{1}));
    // The next three lines exercise the QByteArray, QString and const char* overloads. The QString
    // overload hands the parser the text as UTF-8, so the letter comes back as its two UTF-8
    // bytes.
    EXPECT_EQ(json::parse(QByteArray("{\"a\":true}")), bj::value(bj::object{{"a", true}}));
    EXPECT_EQ(json::parse(u"\"ё\""_s), bj::value("\xd1\x91"));
    EXPECT_EQ(json::parse("null"), bj::value(nullptr));
}

TEST(JsonParse, ParseObjectRefusesOtherKinds) {
    // Valid JSON of another kind and broken text ("{") both give no object and an error.
    for (const char* text : {"[]", "1", "\"s\"", "null", "true", "{"}) {
        QString error;
        EXPECT_FALSE(json::parseObject(std::string_view(text), &error).has_value()) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
    // The extra parentheses stop the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(json::parseObject(QByteArray("{\"k\":1}")), (bj::object{{"k", 1}}));
}

TEST(JsonNumbers, NineteenDigitIntegersStayExact) {
    struct Case {
        const char* text;
        bj::kind kind;
    };
    // A number is stored as int64 whenever it fits and as uint64 only above that range. For
    // example, 9223372036854775808 is INT64_MAX + 1, so it becomes uint64, while
    // -9223372036854775808 still fits in int64.
    const Case cases[] = {
        {"9223372036854775807", bj::kind::int64},
        {"-9223372036854775808", bj::kind::int64},
        {"18446744073709551615", bj::kind::uint64},
        {"9223372036854775808", bj::kind::uint64},  // just above int64
        {"1700000000123", bj::kind::int64},         // a time in milliseconds
        {"-1", bj::kind::int64},
        {"0", bj::kind::int64},
    };
    for (const auto& c : cases) {
        const bj::value v = parsed(c.text);
        EXPECT_EQ(v.kind(), c.kind) << c.text;
        EXPECT_EQ(json::write(v), c.text);
        // The same numbers must also survive exactly when nested inside an object and an array.
        const std::string wrapped = std::string("{\"n\":[") + c.text + "]}";
        EXPECT_EQ(json::write(parsed(wrapped)), wrapped);
    }
    // Values built in code, not parsed, are written with every digit as well.
    EXPECT_EQ(json::write(bj::value(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
    EXPECT_EQ(json::write(bj::value(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
}

TEST(JsonNumbers, DoublesAreShortAndStayDoubles) {
    struct Case {
        double value;
        const char* text;
    };
    // Doubles are written as the shortest text that reads back to the same bits. A whole double
    // keeps ".0" so that it reads back as a double and not as an integer. Exponents carry a sign
    // and at least two digits (1.5e-07). 0.1 + 0.2 needs 17 significant digits to come back
    // exactly.
    const Case cases[] = {
        {5.0, "5.0"},
        {0.1, "0.1"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {100.0, "100.0"},
        {1.5, "1.5"},
        {1e21, "1e+21"},
        {1.5e-7, "1.5e-07"},
        {1e300, "1e+300"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-2.5e-300, "-2.5e-300"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        // JSON cannot carry these; null reads back as absent.
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json::write(bj::value(c.value)), c.text) << c.value;
        const bj::value back = parsed(c.text);
        if (std::isfinite(c.value)) {
            ASSERT_TRUE(back.is_double()) << c.text;
            // Needed because == treats -0.0 and 0.0 as equal; only the sign bit tells them apart.
            EXPECT_EQ(std::signbit(back.get_double()), std::signbit(c.value)) << c.text;
            EXPECT_EQ(back.get_double(), c.value) << c.text;
        } else {
            EXPECT_TRUE(back.is_null()) << c.text;
        }
    }
    // A whole double read from text keeps being written as a double.
    EXPECT_EQ(json::write(parsed("[5.0,5,5e0,50E-1]")), "[5.0,5,5.0,5.0]");
}

TEST(JsonNumbers, EveryFiniteDoubleSurvivesWriteAndParse) {
    // Random 64-bit patterns reach subnormals, extreme exponents and both signs. The fixed seed
    // makes every run check the same values.
    std::mt19937_64 rng(20240601);
    int mismatches = 0;
    for (int i = 0; i < 200'000; ++i) {
        const std::uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (!std::isfinite(d)) continue;
        const std::string text = json::write(bj::value(d));
        const auto back = json::parse(std::string_view(text));
        // A failed parse or a non-double result becomes NaN, whose bits never equal those of the
        // finite d, so the case counts as a mismatch.
        const double got = back && back->is_double() ? back->get_double() : std::nan("");
        // memcmp compares bits, so a change of sign on zero counts as a mismatch even though ==
        // would accept it.
        if (std::memcmp(&got, &d, sizeof d) != 0) {
            // Only the first five mismatching texts are reported, to keep a widespread failure
            // readable.
            if (++mismatches <= 5) ADD_FAILURE() << text;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(JsonWrite, KeepsMemberOrder) {
    // The keys are deliberately out of sorted order at both levels. Parsing and writing must keep
    // them as they appear.
    const std::string text = R"({"z":1,"a":{"y":[],"b":{},"m":null},"m":"x","b":false})";
    EXPECT_EQ(json::write(parsed(text)), text);

    bj::object o;
    // operator[] appends new keys in the order they are first used, and write keeps that order.
    o["version"] = "2.1.70";
    o["build"] = 118;
    o["platform"] = "windows";
    EXPECT_EQ(json::write(o), R"({"version":"2.1.70","build":118,"platform":"windows"})");
    // writeBytes gives the same text as write, only held in a QByteArray.
    EXPECT_EQ(json::writeBytes(o), QByteArray(R"({"version":"2.1.70","build":118,"platform":"windows"})"));
}

TEST(JsonStrings, QStringRoundTripsThroughJsonText) {
    // The cases cover empty text, non-ASCII text, a character needing a surrogate pair, an
    // embedded U+0000 that must not cut the string short, characters that need escaping, and
    // characters at the top of the ranges.
    const QString cases[] = {
        u""_s,
        u"plain"_s,
        u"Привет, мир"_s,
        QString::fromUtf8("\xF0\x9F\x98\x80 face"),  // surrogate pair in UTF-16
        QString(QChar(u'\0')) + u"after nul"_s,      // embedded U+0000
        u"quote \" backslash \\ slash /"_s,
        u"\n\r\t\b\f\x01\x1f\x7f"_s,
        QString::fromUtf8("\xE2\x80\xA8 line separator"),
        QString::fromUtf8("\xEF\xBF\xBF max BMP, \xF4\x8F\xBF\xBF max"),
    };
    for (const QString& s : cases) {
        // Converts directly between QString and the JSON string, with no text in between.
        EXPECT_EQ(json::toQString(json::fromQString(s)), s);
        // Converts again, this time through written and re-parsed JSON text.
        const std::string text = json::write(json::toValue(s));
        const auto back = json::parse(std::string_view(text));
        ASSERT_TRUE(back && back->is_string()) << text;
        EXPECT_EQ(json::toQString(back->get_string()), s) << text;
    }
    EXPECT_EQ(json::write(json::toValue(QString(QChar(u'\0')))), "\"\\u0000\"");
}

TEST(JsonStrings, EscapesDecodeToQString) {
    struct Case {
        const char* text;
        QString expected;
    };
    const Case cases[] = {
        {R"("\ud83d\ude00")", QString::fromUtf8("\xF0\x9F\x98\x80")},
        {R"("a\u0000b")", u"a"_s + QChar(u'\0') + u"b"_s},
        {R"("\u0416\/\"")", u"Ж/\""_s},
    };
    for (const auto& c : cases) {
        QString error;
        const auto v = json::parse(std::string_view(c.text), &error);
        ASSERT_TRUE(v && v->is_string()) << c.text;
        EXPECT_EQ(json::toQString(v->get_string()), c.expected) << c.text;
        // A successful parse must leave the error message empty.
        EXPECT_TRUE(error.isEmpty()) << c.text << ": a text that reads has no error, " << error.toStdString();
    }
}

TEST(JsonStrings, LoneSurrogateEscapesReadAsReplacementCharacter) {
    const QString bad(QChar::ReplacementCharacter);
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    struct Case {
        const char* text;
        QString expected;
    };
    const Case cases[] = {
        {R"("\udfff")", bad},
        {R"("a\ud83db")", u"a"_s + bad + u"b"_s},  // high half, then a letter
        {R"("\ud83d")", bad},                      // high half at the end
        {R"("\ud83d\u0041")", bad + u"A"_s},       // high half, then no low half
        {R"("\ude00\ud83d")", bad + bad},          // reversed pair
        {R"("\ud83d\ud83d\ude00")", bad + face},   // the second high half has its pair
        {R"("\ud83d\ude00\ude00")", face + bad},
        {R"("\\udfff")", u"\\udfff"_s},  // an escaped backslash, no escape
        {R"("\\\udfff")", u"\\"_s + bad},
        {R"("\uDFFF\uD83D\uDE00")", bad + face},  // upper-case digits
    };
    for (const auto& c : cases) {
        QString error;
        const auto v = json::parse(std::string_view(c.text), &error);
        ASSERT_TRUE(v && v->is_string()) << c.text;
        EXPECT_EQ(json::toQString(v->get_string()), c.expected) << c.text;
        EXPECT_TRUE(error.isEmpty()) << c.text << ": a text that reads has no error, " << error.toStdString();
    }

    // In a key and deep inside a larger document; the rest of the document stays as it was.
    const auto o = json::parseObject(std::string_view(R"({"k\udc00":[{"body":"x\udfffy"}],"n":1})"));
    ASSERT_TRUE(o);
    const auto* list = json::readArray(*o, "k\xEF\xBF\xBD");
    ASSERT_TRUE(list && list->size() == 1);
    EXPECT_EQ(json::readString(list->at(0).as_object(), "body").value, u"x"_s + bad + u"y"_s);
    // The member after the repaired strings still reads normally.
    EXPECT_EQ(json::readInt(*o, "n").value, 1);

    // Other faults near such an escape still fail.
    for (const char* text : {R"("\udfff)", R"(["\udfff",])", R"("\udfff" x)", "\"\\udfff\xff\""}) {
        QString error;
        EXPECT_FALSE(json::parse(std::string_view(text), &error).has_value()) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
}

TEST(JsonStrings, LoneSurrogatesAndBadBytesStillWriteValidJson) {
    // A QString may hold half a pair; the text written must still parse.
    const QChar hi(0xD83D), lo(0xDE00), bad(QChar::ReplacementCharacter);
    struct Case {
        QString in, out;
    };
    // Writing repairs lone halves in the same way reading does. In hi + lo + lo the pair is kept
    // and only the trailing low half is replaced.
    const Case cases[] = {
        {u"a"_s + hi + u"b"_s, u"a"_s + bad + u"b"_s},
        {QString(hi), QString(bad)},
        {QString(lo) + u"x"_s, QString(bad) + u"x"_s},
        {QString(hi) + hi + lo, QString(bad) + hi + lo},  // the second high one has its pair
        {QString(lo) + hi, QString(bad) + bad},           // reversed pair
        {QString(hi) + lo + lo, QString(hi) + lo + bad},
    };
    for (const auto& c : cases) {
        const auto back = json::parse(std::string_view(json::write(json::toValue(c.in))));
        ASSERT_TRUE(back && back->is_string());
        EXPECT_EQ(json::toQString(back->get_string()), c.out);
    }

    // Bytes put into a value by hand that are not UTF-8.
    const bj::value notUtf8(bj::string("x\xff\xc3y\xed\xa0\x80z"));
    const std::string text = json::write(notUtf8);
    const auto back = json::parse(std::string_view(text));
    ASSERT_TRUE(back && back->is_string()) << text;
    // The expected text has one replacement for each refused byte: two between x and y, and three
    // between y and z.
    EXPECT_EQ(json::toQString(back->get_string()), u"x\uFFFD\uFFFDy\uFFFD\uFFFD\uFFFDz"_s);
}

TEST(JsonRead, TellsAbsentWrongTypeAndOutOfRangeApart) {
    using E = json::ReadError;
    // value() is called on the optional directly because this literal is known to be valid.
    const bj::object o = json::parseObject(std::string_view(R"({
        "s": "text", "i": 42, "neg": -7, "big": 18446744073709551615, "d": 2.5, "whole": 5.0,
        "t": true, "n": null, "list": ["a", "b"], "mixed": ["a", 1], "withNull": ["a", null],
        "empty": [], "obj": {"k": 1}, "huge": 1e400
    })"))
                             .value();

    struct Case {
        const char* key;
        E string, integer, number, boolean, list;
    };
    // absent covers both a missing key and null. wrongType means the JSON kind does not fit the
    // reader. outOfRange means the kind fits but the value does not. readInt takes whole numbers
    // but not doubles, even 5.0. readDouble takes any number. readStringList needs every element
    // to be a string, so a null or numeric element makes the list wrongType, while an empty array
    // is a good empty list.
    const Case cases[] = {
        {"missing", E::absent, E::absent, E::absent, E::absent, E::absent},
        {"n", E::absent, E::absent, E::absent, E::absent, E::absent},  // null is "none"
        {"s", E::none, E::wrongType, E::wrongType, E::wrongType, E::wrongType},
        {"i", E::wrongType, E::none, E::none, E::wrongType, E::wrongType},
        {"big", E::wrongType, E::outOfRange, E::none, E::wrongType, E::wrongType},
        {"d", E::wrongType, E::wrongType, E::none, E::wrongType, E::wrongType},
        {"whole", E::wrongType, E::wrongType, E::none, E::wrongType, E::wrongType},  // 5.0 is no integer
        {"huge", E::wrongType, E::wrongType, E::outOfRange, E::wrongType, E::wrongType},
        {"t", E::wrongType, E::wrongType, E::wrongType, E::none, E::wrongType},
        {"list", E::wrongType, E::wrongType, E::wrongType, E::wrongType, E::none},
        {"mixed", E::wrongType, E::wrongType, E::wrongType, E::wrongType, E::wrongType},
        {"withNull", E::wrongType, E::wrongType, E::wrongType, E::wrongType, E::wrongType},
        {"empty", E::wrongType, E::wrongType, E::wrongType, E::wrongType, E::none},
        {"obj", E::wrongType, E::wrongType, E::wrongType, E::wrongType, E::wrongType},
    };
    for (const auto& c : cases) {
        const auto s = json::readString(o, c.key);
        const auto i = json::readInt(o, c.key);
        const auto d = json::readDouble(o, c.key);
        const auto b = json::readBool(o, c.key);
        const auto l = json::readStringList(o, c.key);
        EXPECT_EQ(s.error, c.string) << c.key;
        EXPECT_EQ(i.error, c.integer) << c.key;
        EXPECT_EQ(d.error, c.number) << c.key;
        EXPECT_EQ(b.error, c.boolean) << c.key;
        EXPECT_EQ(l.error, c.list) << c.key;
        // A failed read carries no value, a good one always does.
        EXPECT_EQ(s.ok(), c.string == E::none) << c.key;
        EXPECT_EQ(i.ok(), c.integer == E::none) << c.key;
        EXPECT_EQ(d.ok(), c.number == E::none) << c.key;
        EXPECT_EQ(b.ok(), c.boolean == E::none) << c.key;
        EXPECT_EQ(l.ok(), c.list == E::none) << c.key;
    }

    EXPECT_EQ(json::readString(o, "s").value, u"text"_s);
    EXPECT_EQ(json::readInt(o, "neg").value, -7);
    // readDouble accepts the integer 42 and gives it back as 42.0.
    EXPECT_EQ(json::readDouble(o, "i").value, 42.0);
    EXPECT_EQ(json::readBool(o, "t").value, true);
    EXPECT_EQ(json::readStringList(o, "list").value, (QStringList{u"a"_s, u"b"_s}));
    // valueOr returns the fallback for any failed read, whether the key is absent or the value has
    // the wrong type.
    EXPECT_EQ(json::readInt(o, "missing").valueOr(3), 3);
    EXPECT_EQ(json::readString(o, "i").valueOr(u"fallback"_s), u"fallback"_s);
}

TEST(JsonRead, IntegerRangeIsInclusive) {
    const bj::object o{{"v", 10}, {"min", std::numeric_limits<std::int64_t>::min()}};
    struct Case {
        const char* key;
        qint64 min, max;
        json::ReadError error;
    };
    // Both bounds are inclusive. The lowest int64 passes when it is itself the lower bound and
    // fails when the bound is one higher. A missing key still reports absent rather than
    // outOfRange.
    const Case cases[] = {
        {"v", 0, 10, json::ReadError::none},
        {"v", 10, 10, json::ReadError::none},
        {"v", 11, 20, json::ReadError::outOfRange},
        {"v", 0, 9, json::ReadError::outOfRange},
        {"min", std::numeric_limits<qint64>::min(), 0, json::ReadError::none},
        {"min", std::numeric_limits<qint64>::min() + 1, 0, json::ReadError::outOfRange},
        {"absent", 0, 10, json::ReadError::absent},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json::readInt(o, c.key, c.min, c.max).error, c.error) << c.key << " " << c.min << ".." << c.max;
}

TEST(JsonRead, ObjectsAndArraysOnlyOfTheirKind) {
    const bj::object o{{"obj", bj::object{{"k", 1}}}, {"arr", bj::array{1, 2}}, {"n", nullptr}, {"s", "x"}};
    // readObject and readArray return a pointer into the object, or nullptr for a wrong kind, null
    // or a missing key; they return no error kind.
    ASSERT_NE(json::readObject(o, "obj"), nullptr);
    EXPECT_EQ(json::readObject(o, "obj")->size(), 1u);
    ASSERT_NE(json::readArray(o, "arr"), nullptr);
    EXPECT_EQ(json::readArray(o, "arr")->size(), 2u);
    for (const char* key : {"arr", "n", "s", "missing"}) EXPECT_EQ(json::readObject(o, key), nullptr) << key;
    for (const char* key : {"obj", "n", "s", "missing"}) EXPECT_EQ(json::readArray(o, key), nullptr) << key;
}

TEST(JsonLenient, EachReaderTakesOnlyItsKind) {
    const bj::object o = json::parseObject(std::string_view(R"({
        "s": "text", "padded": "  a b ", "empty": "", "blank": " \t", "five": "5",
        "i": 42, "neg": -7, "zero": 0, "whole": 5.0, "half": 2.5, "negHalf": -2.5, "d": 2.4,
        "intMax": 2147483647, "pastInt": 2147483648, "big": 18446744073709551615, "huge": 1e400,
        "t": true, "f": false, "n": null, "obj": {"k": 1}
    })"))
                             .value();
    using S = std::optional<QString>;
    using I = std::optional<int>;
    using L = std::optional<qint64>;
    using D = std::optional<double>;
    // A short alias that keeps the table rows below readable.
    constexpr auto none = std::nullopt;

    struct Case {
        const char* key;
        S string, nonEmpty, nonBlank, trimmed;
        I integer;
        L integer64;
        int positiveOr7;
        D number;
        I rounded;
        L rounded64;
        bool isTrue, trueOr;
    };
    // Each lenient reader takes only its own JSON kind and never converts text to numbers ("five")
    // or numbers to text. nonEmpty refuses "", nonBlank refuses whitespace-only text, and trimmed
    // trims and refuses an empty result. intOf stops at the int range, int64Of at int64.
    // positiveIntOr gives the fallback 7 for zero and negatives. Rounding goes half away from
    // zero: 2.5 → 3, -2.5 → -3. boolOr uses the fallback only when the value is not a bool.
    const Case cases[] = {
        {"missing", none, none, none, none, none, none, 7, none, none, none, false, true},
        {"n", none, none, none, none, none, none, 7, none, none, none, false, true},  // null is "none"
        {"s", u"text"_s, u"text"_s, u"text"_s, u"text"_s, none, none, 7, none, none, none, false, true},
        {"padded", u"  a b "_s, u"  a b "_s, u"  a b "_s, u"a b"_s, none, none, 7, none, none, none, false, true},
        {"empty", u""_s, none, none, none, none, none, 7, none, none, none, false, true},
        {"blank", u" \t"_s, u" \t"_s, none, none, none, none, 7, none, none, none, false, true},
        {"five", u"5"_s, u"5"_s, u"5"_s, u"5"_s, none, none, 7, none, none, none, false, true},  // no number in a text
        {"i", none, none, none, none, 42, 42, 42, 42.0, 42, 42, false, true},
        {"neg", none, none, none, none, -7, -7, 7, -7.0, -7, -7, false, true},
        {"zero", none, none, none, none, 0, 0, 7, 0.0, 0, 0, false, true},
        {"whole", none, none, none, none, none, none, 7, 5.0, 5, 5, false, true},  // 5.0 is no integer, yet rounds
        {"half", none, none, none, none, none, none, 7, 2.5, 3, 3, false, true},
        {"negHalf", none, none, none, none, none, none, 7, -2.5, -3, -3, false, true},
        {"d", none, none, none, none, none, none, 7, 2.4, 2, 2, false, true},
        {"intMax", none, none, none, none, 2147483647, 2147483647, 2147483647, 2147483647.0, 2147483647, 2147483647,
         false, true},
        {"pastInt", none, none, none, none, none, 2147483648, 7, 2147483648.0, none, 2147483648, false, true},
        {"big", none, none, none, none, none, none, 7, 18446744073709551615.0, none, none, false, true},
        {"huge", none, none, none, none, none, none, 7, none, none, none, false, true},
        {"t", none, none, none, none, none, none, 7, none, none, none, true, true},
        {"f", none, none, none, none, none, none, 7, none, none, none, false, false},
        {"obj", none, none, none, none, none, none, 7, none, none, none, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json::stringOf(o, c.key), c.string) << c.key;
        EXPECT_EQ(json::nonEmptyStringOf(o, c.key), c.nonEmpty) << c.key;
        EXPECT_EQ(json::nonBlankStringOf(o, c.key), c.nonBlank) << c.key;
        EXPECT_EQ(json::trimmedStringOf(o, c.key), c.trimmed) << c.key;
        EXPECT_EQ(json::intOf(o, c.key), c.integer) << c.key;
        EXPECT_EQ(json::int64Of(o, c.key), c.integer64) << c.key;
        EXPECT_EQ(json::positiveIntOr(o, c.key, 7), c.positiveOr7) << c.key;
        EXPECT_EQ(json::numberOf(o, c.key), c.number) << c.key;
        EXPECT_EQ(json::roundedIntOf(o, c.key), c.rounded) << c.key;
        EXPECT_EQ(json::roundedInt64Of(o, c.key), c.rounded64) << c.key;
        EXPECT_EQ(json::isTrue(o, c.key), c.isTrue) << c.key;
        EXPECT_EQ(json::boolOr(o, c.key, true), c.trueOr) << c.key;
        // presentOf gives a pointer for any key that holds something other than null.
        EXPECT_EQ(json::presentOf(o, c.key) != nullptr,
                  std::string_view(c.key) != "missing" && std::string_view(c.key) != "n")
            << c.key;
    }
}

TEST(JsonLenient, RoundedNumbersStayInsideTheirRange) {
    constexpr qint64 limit = 9'000'000'000'000'000;
    struct Case {
        double number;
        qint64 min, max;
        std::optional<qint64> rounded;
    };
    // Rounding comes first and the range check second. 9e15 is exactly the limit and passes. 9e15
    // + 2 is still exactly representable, because it is below 2^53, so it is 2 past the limit and
    // is refused. 0.4 rounds to 0, which is below 1. 0.5 rounds up to 1.
    const Case cases[] = {
        {9e15, -limit, limit, limit},
        {9e15 + 2, -limit, limit, std::nullopt},
        {-9e15 - 2, -limit, limit, std::nullopt},
        {0.4, 1, 10, std::nullopt},  // rounds to 0, below the range
        {0.5, 1, 10, 1},
        {9223372036854775807.0, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
         std::nullopt},  // the double is 2^63, one past the range
        {-9223372036854775808.0, std::numeric_limits<qint64>::min(), 0, std::numeric_limits<qint64>::min()},
    };
    for (const auto& c : cases) {
        const bj::value v(c.number);
        EXPECT_EQ(json::roundedInt64Of(&v, c.min, c.max), c.rounded) << c.number << " in " << c.min << ".." << c.max;
    }
    // A missing value gives no number.
    EXPECT_EQ(json::roundedInt64Of(nullptr), std::nullopt);
}

TEST(JsonLenient, MissingObjectReadsAsEmpty) {
    const bj::object o{{"s", "x"}, {"i", 3}};
    EXPECT_EQ(json::stringOf(&o, "s"), u"x"_s);
    EXPECT_EQ(json::intOf(&o, "i"), 3);
    // The pointer overloads read a null object as an empty one, giving nullopt rather than
    // failing.
    EXPECT_EQ(json::stringOf(static_cast<const bj::object*>(nullptr), "s"), std::nullopt);
    EXPECT_EQ(json::intOf(static_cast<const bj::object*>(nullptr), "i"), std::nullopt);
}
