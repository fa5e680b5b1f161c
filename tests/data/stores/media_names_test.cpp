// Kept media files named from outside references: by digest, and only inside their folder.

#include "data/stores/media_names.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

TEST(MediaNames, NameFilesByADigestOfTheWholeReference) {
    const QString a = media_names::fileNameOf(u"mxc://one.example/abc"_s);
    EXPECT_EQ(a.size(), 64);
    EXPECT_EQ(a, media_names::fileNameOf(u"mxc://one.example/abc"_s));
    // The same media id on another server, and references that try to climb out, differ and stay plain.
    for (const QString& other :
         {u"mxc://two.example/abc"_s, u"mxc://one.example/../../etc"_s, u"mxc://one.example/abc/"_s}) {
        const QString name = media_names::fileNameOf(other, u".jpg"_s);
        EXPECT_NE(name.left(64), a);
        EXPECT_FALSE(name.contains(u'/'));
        EXPECT_TRUE(name.endsWith(u".jpg"_s));
    }
}

TEST(MediaNames, HandOutOnlyPathsInsideTheirFolder) {
    QTemporaryDir dir;
    struct Case {
        QString name;
        bool inside;
    };
    const Case
        cases[] =
            {
                {u"a1b2.jpg"_s, true}, {u""_s, false},    {u"."_s, false},     {u".."_s, false},
                {u"../x"_s, false},    {u"a/b"_s, false}, {u"..\\x"_s, false}, {u"/etc/passwd"_s, false},
                {u"..."_s, true},  // an odd but plain file name
            };
    for (const auto& c : cases) {
        const auto path = media_names::pathInside(dir.path(), c.name);
        EXPECT_EQ(path.has_value(), c.inside) << c.name.toStdString();
        if (path) {
            EXPECT_EQ(QFileInfo(*path).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
        }
    }
}

TEST(MediaNames, InsideMeansStrictlyBelowTheFolder) {
    struct Case {
        const char* path;
        bool inside;
    };
    const Case cases[] = {
        {"/c/cache/a", true},     {"/c/cache/x/../a", true}, {"/c/cache", false}, {"/c/cache/", false},
        {"/c/cache/../a", false}, {"/c/cachet/a", false},  // a sibling whose name begins the same
    };
    for (const auto& c : cases)
        EXPECT_EQ(media_names::isInside(u"/c/cache"_s, QString::fromUtf8(c.path)), c.inside) << c.path;
}
