/*
 * Checks the matrix_errors helpers: mapping Matrix error codes to ChatError, spotting codes that
 * may mean the room was left, building media cache keys and safe file names, and turning typed
 * names into user ids.
 */
#include "data/model/matrix_errors.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
// File name limits are in UTF-8 bytes, so sizes are measured after encoding.
qsizetype utf8Size(const QString& s) {
    return s.toUtf8().size();
}
}  // namespace

// Forbidden and unauthorized become signInRejected only during sign-in. Matching is
// case-sensitive, and unmatched or empty codes map to unknown.
TEST(MatrixErrcode, MapsCodesAndSignInOnlyWhileSigningIn) {
    struct Case {
        const char* code;
        bool signingIn;
        ChatError expected;
    };
    const Case cases[] = {
        {"M_FORBIDDEN", true, ChatError::signInRejected},
        {"M_FORBIDDEN", false, ChatError::notAllowed},
        {"M_UNAUTHORIZED", true, ChatError::signInRejected},
        {"M_UNAUTHORIZED", false, ChatError::notAllowed},
        {"M_NOT_FOUND", false, ChatError::userNotFound},
        {"M_LIMIT_EXCEEDED", true, ChatError::rateLimited},
        {"M_TOO_LARGE", false, ChatError::fileTooLarge},
        {"M_UNKNOWN", false, ChatError::unknown},
        {"m_forbidden", false, ChatError::unknown},  // codes are exact
        {"", false, ChatError::unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matrix_errors::mapMatrixErrcode(QString::fromUtf8(c.code), c.signingIn), c.expected) << c.code;
}

TEST(MatrixErrcode, CodesThatMayMeanTheChatIsLeft) {
    EXPECT_TRUE(matrix_errors::mayMeanNotInRoom(u"M_FORBIDDEN"_s));
    EXPECT_TRUE(matrix_errors::mayMeanNotInRoom(u"M_NOT_FOUND"_s));
    EXPECT_TRUE(matrix_errors::mayMeanNotInRoom(u"M_UNKNOWN"_s));
    EXPECT_FALSE(matrix_errors::mayMeanNotInRoom(u"M_LIMIT_EXCEEDED"_s));
    EXPECT_FALSE(matrix_errors::mayMeanNotInRoom(u"M_UNAUTHORIZED"_s));
}

// Every character other than ASCII letters, digits, '_' and '-' becomes one '_'.
TEST(MediaCacheKey, KeepsOnlyPlainNameCharacters) {
    EXPECT_EQ(matrix_errors::mediaCacheKey(u"mxc://server.org/AbC_9-x"_s), u"mxc___server_org_AbC_9-x"_s);
    EXPECT_EQ(matrix_errors::mediaCacheKey(u"../ё😀"_s), u"_____"_s);  // one '_' per character, emoji included
}

// Any directory part is dropped, reserved and control characters become '_', and surrounding
// blanks are trimmed. A name left empty, or made only of dots, becomes file.
TEST(SafeFileName, CleansNamesFromOutside) {
    struct Case {
        const char16_t* in;
        const char16_t* out;
    };
    const Case cases[] = {
        {u"../a:b?.txt", u"a_b_.txt"},
        {u"C:\\Users\\x\\report.pdf", u"report.pdf"},
        {u"dir/sub/  name.png  ", u"name.png"},
        {u"a<b>c\"d|e*f", u"a_b_c_d_e_f"},
        {u"tab\there\nline", u"tab_here_line"},
        {u"   ", u"file"},
        {u"", u"file"},
        {u".", u"file"},
        {u"..", u"file"},
        {u"a/", u"file"},
        {u"photo.JPG", u"photo.JPG"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matrix_errors::safeFileName(QString::fromUtf16(c.in)), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.in).toStdString();
}

TEST(SafeFileName, FitsLongNamesTo200BytesKeepingTheExtension) {
    // The result is 200 UTF-8 bytes with the extension kept: 193 a's plus .tar.gz (7 bytes).
    const QString tarGz = matrix_errors::safeFileName(QString(293, u'a') + u".tar.gz"_s);
    EXPECT_TRUE(tarGz.endsWith(u"a.tar.gz"_s)) << tarGz.toStdString();
    EXPECT_EQ(utf8Size(tarGz), 200);

    const QString plain = matrix_errors::safeFileName(QString(300, u'b'));
    EXPECT_EQ(plain, QString(200, u'b'));

    // A two-byte character that would straddle the limit is left out whole.
    const QString cyrillic = matrix_errors::safeFileName(u"a"_s + QString(150, u'ж') + u".txt"_s);
    // The stem gets 200 − 4 = 196 bytes, and a 98th letter would bring it to 197.
    EXPECT_EQ(cyrillic, u"a"_s + QString(97, u'ж') + u".txt"_s);  // 1 + 194 + 4 = 199 bytes
    EXPECT_LE(utf8Size(cyrillic), 200);

    // An emoji is never split into half a surrogate pair.
    const QString emoji = matrix_errors::safeFileName(u"x"_s + QString(u"😀"_s).repeated(60));
    EXPECT_EQ(emoji, u"x"_s + QString(u"😀"_s).repeated(49));  // 1 + 49*4 = 197 bytes
}

TEST(SafeFileName, ExtensionRules) {
    // Blanks left at the cut are removed before the extension goes back.
    const QString spaced = matrix_errors::safeFileName(QString(195, u'c') + QString(10, u' ') + u"d.txt"_s);
    // The stem budget is 196 bytes, so the cut keeps 195 c's and one blank, and that blank is then
    // trimmed.
    EXPECT_EQ(spaced, QString(195, u'c') + u".txt"_s);

    // A name that is only an extension has none: it is cut like any other text.
    const QString dotName = matrix_errors::safeFileName(u"."_s + QString(250, u'p'));
    EXPECT_EQ(dotName, u"."_s + QString(199, u'p'));

    // A suffix longer than 8 characters is not an extension.
    const QString longSuffix = matrix_errors::safeFileName(QString(250, u'q') + u".verylongext"_s);
    // The 11-character suffix counts as text, so the name is simply cut to 200 bytes.
    EXPECT_EQ(longSuffix, QString(200, u'q'));

    // Three suffixes: only the last two are kept as the extension.
    const QString three = matrix_errors::safeFileName(QString(250, u'r') + u".a.b.c"_s);
    // The extension .b.c takes 4 bytes, leaving 196 for the stem.
    EXPECT_EQ(three, QString(196, u'r') + u".b.c"_s);
}

// A bare name is trimmed, lowercased and given '@' and the server. A full id keeps its case and
// server and is only trimmed.
TEST(ToUserId, TypedNamesBecomeIdsOnTheServer) {
    EXPECT_EQ(matrix_errors::toUserId(u"  Anna.Petrova "_s, u"chat.example"_s), u"@anna.petrova:chat.example"_s);
    EXPECT_EQ(matrix_errors::toUserId(u" @Anna:Other.org "_s, u"chat.example"_s), u"@Anna:Other.org"_s);
}
