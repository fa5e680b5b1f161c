/*
 * Checks that random_id::newHexId yields 32 lowercase hexadecimal characters and that two calls
 * give different ids.
 */
#include "data/text/random_id.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(RandomIds, NewIdsAreRandomHex) {
    const QString a = random_id::newHexId();
    const QString b = random_id::newHexId();
    EXPECT_EQ(a.size(), 32);
    EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{32}$"_s).match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, b);
}
