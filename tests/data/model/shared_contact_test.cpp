/*
 * Checks how a shared contact is read from message content and how it is written back and shown.
 * It may be read from the app's own com.ravlen.contact form or from the bridge's
 * fi.mau.telegram.contact form. When reading, fields are made one line and cut to limits, and
 * invalid optional ids are dropped. A contact is still rejected unless it has a name and something
 * to reach it by. The write test reads its own output back to show the two directions agree, and
 * the phone table pins when a plus is added for display.
 */
#include "data/model/shared_contact.h"

#include "platform/json/json.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Dereferences the parse result unchecked, so each case's content must be a JSON object.
std::optional<SharedContact> read(const char* text) {
    return SharedContact::of(*json::parseObject(std::string_view(text)));
}

}  // namespace

TEST(SharedContactOf, ReadsOwnAndBridgedForms) {
    struct Case {
        const char* why;
        const char* content;
        std::optional<SharedContact> contact;
    };
    // Without a first name the last name moves up, and without either the name becomes the phone
    // with a plus. A phone of at least three characters or a valid mxid is needed. A bad mxid or a
    // peer containing a blank is dropped, and the contact survives only if something else still
    // reaches it.
    const Case cases[] = {
        {"own form",
         R"({"com.ravlen.contact":{"first_name":"Anna","last_name":"Ivanova","phone":"79991234567","peer":"42","mxid":"@anna:x.org"}})",
         SharedContact{u"Anna"_s, u"Ivanova"_s, u"79991234567"_s, u"42"_s, u"@anna:x.org"_s}},
        {"only a last name becomes the first", R"({"com.ravlen.contact":{"last_name":"Ivanova","phone":"123"}})",
         SharedContact{u"Ivanova"_s, u""_s, u"123"_s, std::nullopt, std::nullopt}},
        {"no name: named by the phone with a plus", R"({"com.ravlen.contact":{"phone":"79991234567"}})",
         SharedContact{u"+79991234567"_s, u""_s, u"79991234567"_s, std::nullopt, std::nullopt}},
        {"no name, two digits", R"({"com.ravlen.contact":{"phone":"79"}})", std::nullopt},
        {"no name, no phone, valid mxid", R"({"com.ravlen.contact":{"mxid":"@anna:x.org"}})", std::nullopt},
        {"a valid mxid alone is enough with a name",
         R"({"com.ravlen.contact":{"first_name":"A","mxid":"@a:x.org:8448"}})",
         SharedContact{u"A"_s, u""_s, u""_s, std::nullopt, u"@a:x.org:8448"_s}},
        {"bad mxid and short phone", R"({"com.ravlen.contact":{"first_name":"A","mxid":"anna","phone":"12"}})",
         std::nullopt},
        {"bad mxid dropped, phone carries it",
         R"({"com.ravlen.contact":{"first_name":"A","mxid":"@a:b:c","phone":"123"}})",
         SharedContact{u"A"_s, u""_s, u"123"_s, std::nullopt, std::nullopt}},
        {"formatted phone kept as written", R"({"com.ravlen.contact":{"first_name":"A","phone":"+7 (999) 123-45-67"}})",
         SharedContact{u"A"_s, u""_s, u"+7 (999) 123-45-67"_s, std::nullopt, std::nullopt}},
        {"peer with a blank inside is dropped",
         R"({"com.ravlen.contact":{"first_name":"A","phone":"123","peer":"12 34"}})",
         SharedContact{u"A"_s, u""_s, u"123"_s, std::nullopt, std::nullopt}},
        {"fields made one line",
         R"({"com.ravlen.contact":{"first_name":"  Anna\n Maria ","last_name":7,"phone":" 123 "}})",
         SharedContact{u"Anna Maria"_s, u""_s, u"123"_s, std::nullopt, std::nullopt}},
        {"not an object", R"({"com.ravlen.contact":"Anna"})", std::nullopt},
        {"own form wins over the bridge's",
         R"({"com.ravlen.contact":"x","fi.mau.telegram.contact":{"first_name":"B","phone_number":"123"}})",
         std::nullopt},
        {"bridge form",
         R"({"fi.mau.telegram.contact":{"user_id":42,"first_name":"Bob","last_name":"","phone_number":"12345"}})",
         SharedContact{u"Bob"_s, u""_s, u"12345"_s, u"42"_s, std::nullopt}},
        {"bridge user id 0", R"({"fi.mau.telegram.contact":{"user_id":0,"first_name":"Bob","phone_number":"12345"}})",
         SharedContact{u"Bob"_s, u""_s, u"12345"_s, std::nullopt, std::nullopt}},
        {"bridge user id as text",
         R"({"fi.mau.telegram.contact":{"user_id":"42","first_name":"Bob","phone_number":"12345"}})",
         SharedContact{u"Bob"_s, u""_s, u"12345"_s, std::nullopt, std::nullopt}},
        {"bridge form not an object", R"({"fi.mau.telegram.contact":[1]})", std::nullopt},
        {"neither form", R"({"body":"Anna"})", std::nullopt},
    };
    // The own key decides whenever it is present, even if its value is unusable, so the bridge
    // form is read only when the own key is missing. A bridge user_id becomes the peer only when
    // it is a non-zero number.
    for (const auto& c : cases) EXPECT_EQ(read(c.content), c.contact) << c.why;
}

TEST(SharedContactOf, MxidPatternUsesUnicodeWhiteSpace) {
    // Blanks that QRegularExpression's default \s would let through.
    struct Case {
        QString mxid;
        bool valid;
    };
    // A port must be digits, the local part must be non-empty, and the leading @ is required.
    const Case cases[] = {
        {u"@anna:x.org"_s, true},        {u"@anna:x.org:8448"_s, true},
        {u"@an\u00A0na:x.org"_s, false},  // no-break space
        {u"@anna:x\u2003org"_s, false},   // em space
        {u"@an\uFEFFna:x.org"_s, false},  // zero-width no-break space
        {u"@anna:x.org:84a"_s, false},   {u"@:x.org"_s, false},
        {u"anna:x.org"_s, false},
    };
    for (const auto& c : cases) {
        // A first name is supplied and no phone, so validity rests on the mxid alone.
        boost::json::object contact{{"first_name", "A"}, {"mxid", json::toValue(c.mxid)}};
        const auto read = SharedContact::of(boost::json::object{{"com.ravlen.contact", contact}});
        EXPECT_EQ(read.has_value(), c.valid) << c.mxid.toStdString();
    }
}

TEST(SharedContactOf, FieldsAreCutToTheirLimits) {
    // The limits seen here are 64 for a name, 32 for the phone and 20 for the peer. Longer values
    // are cut, not rejected.
    boost::json::object contact{{"first_name", json::toValue(QString(70, u'a'))},
                                {"phone", json::toValue(QString(40, u'1'))},
                                {"peer", json::toValue(QString(25, u'2'))}};
    const auto read = SharedContact::of(boost::json::object{{"com.ravlen.contact", contact}});
    ASSERT_TRUE(read);
    EXPECT_EQ(read->firstName.size(), 64);
    EXPECT_EQ(read->phone.size(), 32);
    EXPECT_EQ(read->peer, QString(20, u'2'));
}

TEST(SharedContactWrite, ContentRoundTripsAndShowsThePhone) {
    const SharedContact anna{u"Anna"_s, u"Ivanova"_s, u"79991234567"_s, u"42"_s, std::nullopt};
    // The body shows the full name, then the phone with a plus on a new line. The structured copy
    // keeps the raw phone, so reading it back gives an equal contact.
    const auto content = shared_contact::contactContent(anna);
    EXPECT_EQ(json::write(content),
              R"({"msgtype":"m.text","body":"Anna Ivanova\n+79991234567",)"
              R"("com.ravlen.contact":{"first_name":"Anna","last_name":"Ivanova","phone":"79991234567","peer":"42"}})");
    EXPECT_EQ(SharedContact::of(content), anna);

    const SharedContact bare{u"Bob"_s, u""_s, u""_s, std::nullopt, u"@bob:x.org"_s};
    // toJson leaves out empty names, an empty phone and absent ids, so a bare contact writes only
    // first_name and mxid.
    EXPECT_EQ(json::write(bare.toJson()), R"({"first_name":"Bob","mxid":"@bob:x.org"})");
    // With no phone the body is just the name, with no line break.
    EXPECT_EQ(shared_contact::contactBody(bare), u"Bob"_s);
}

TEST(SharedContactPhone, PlusOnlyForPlainInternationalNumbers) {
    struct Case {
        QString phone;
        QString shown;
    };
    // A plus is added only for 10 to 15 ASCII digits that do not start with 0. A number already
    // holding a plus, a blank or any other character is shown as written.
    const Case cases[] = {
        {u"7999123456"_s, u"+7999123456"_s},            // 10 digits
        {u"799912345678901"_s, u"+799912345678901"_s},  // 15 digits
        {u"799912345"_s, u"799912345"_s},               // 9 digits
        {u"7999123456789012"_s, u"7999123456789012"_s},
        {u"0999123456"_s, u"0999123456"_s},
        {u"+79991234567"_s, u"+79991234567"_s},
        {u"7999 123456"_s, u"7999 123456"_s},
        {u"\u0667999123456"_s, u"\u0667999123456"_s},  // a non-ASCII digit
    };
    for (const auto& c : cases) EXPECT_EQ(shared_contact::shownPhone(c.phone), c.shown) << c.phone.toStdString();
}
