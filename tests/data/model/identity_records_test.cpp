/*
 * Checks UserIdentity's handle and text forms, that equality and hashing include the verified
 * flag, and that ContactName::full drops an empty last name.
 */
#include "data/model/identity.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace Qt::StringLiterals;

TEST(UserIdentity, HandleTextAndHashOverAllFields) {
    const UserIdentity anna{u"@anna:x.org"_s, 7, u"anna"_s, false, true};
    const UserIdentity nobody{u"@bob:x.org"_s, 8, std::nullopt, true, false};
    EXPECT_EQ(anna.handle(), u"@anna"_s);
    EXPECT_EQ(nobody.handle(), std::nullopt);
    EXPECT_EQ(anna.toString(), u"UserIdentity(@anna:x.org, 7, anna)"_s);
    EXPECT_EQ(nobody.toString(), u"UserIdentity(@bob:x.org, 8, null)"_s);

    // Only verified differs, yet the two values compare unequal and the set keeps both.
    auto unverified = anna;
    unverified.verified = false;
    EXPECT_NE(anna, unverified);
    const QSet<UserIdentity> set{anna, anna, unverified};
    EXPECT_EQ(set.size(), 2);
}

TEST(ContactName, FullNameLeavesOutAnEmptyLastName) {
    EXPECT_EQ((ContactName{u"Anna"_s, u"Ivanova"_s}.full()), u"Anna Ivanova"_s);
    EXPECT_EQ((ContactName{u"Anna"_s, u""_s}.full()), u"Anna"_s);
}
