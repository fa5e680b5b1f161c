#include "platform/engine/standard_codec.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(StandardCodec, MalformedInputIsRefused) {
    const auto good = *engine::encodeValue(QVariantList{u"abc"_s, qint64(1) << 40, QVariantMap{{u"k"_s, 1.5}}});
    // Every proper prefix of a valid message is malformed, never a crash.
    for (qsizetype n = 0; n < good.size(); ++n) EXPECT_FALSE(engine::decodeValue(good.left(n))) << n;
    EXPECT_FALSE(engine::decodeValue(good + '\0'));                                // trailing bytes
    EXPECT_FALSE(engine::decodeValue(QByteArray("\x63", 1)));                      // unknown tag
    EXPECT_FALSE(engine::decodeValue(QByteArray("\x0c\xff\xff\xff\xff\x7f", 6)));  // huge count
}

TEST(StandardCodec, DeepNestingIsRefused) {
    QVariant deep = 1;
    for (int i = 0; i < 100; ++i) deep = QVariantList{deep};
    EXPECT_FALSE(engine::encodeValue(deep));
    QByteArray nested;  // lists of one, two hundred deep
    for (int i = 0; i < 200; ++i) nested += QByteArray("\x0c\x01", 2);
    nested += '\0';
    EXPECT_FALSE(engine::decodeValue(nested));
}

TEST(StandardCodec, StringListEncodesAsList) {
    const auto back = engine::decodeValue(*engine::encodeValue(QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(*back, (QVariantList{u"a"_s, u"b"_s}));
}
