/*
 * Tests that each ChatError kind keeps its numeric position, that names and kinds convert both
 * ways, and how ChatException and TelegramRefusal render and are caught.
 */
#include "data/model/chat_error.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(ChatErrorKinds, KeepTheirFixedPositions) {
    // Positions are shown and kept, so a kind inserted in the middle is a fault.
    struct Case {
        ChatError error;
        int position;
        const char16_t* name;
    };
    // Samples across the range. schedulingUnavailable at 87 must also be the last kind, so
    // kindCount equals 88.
    const Case cases[] = {
        {ChatError::signInRejected, 0, u"signInRejected"},
        {ChatError::unknown, 7, u"unknown"},
        {ChatError::chatGone, 14, u"chatGone"},
        {ChatError::telegramUnavailable, 27, u"telegramUnavailable"},
        {ChatError::whatsappUnavailable, 37, u"whatsappUnavailable"},
        {ChatError::instagramUnavailable, 46, u"instagramUnavailable"},
        {ChatError::cancelled, 48, u"cancelled"},
        {ChatError::telegramRefused, 61, u"telegramRefused"},
        {ChatError::scheduledGone, 72, u"scheduledGone"},
        {ChatError::projectBotsUnavailable, 86, u"projectBotsUnavailable"},
        {ChatError::schedulingUnavailable, 87, u"schedulingUnavailable"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int>(c.error), c.position) << c.position;
        EXPECT_EQ(chat_error::name(c.error), QString::fromUtf16(c.name));
    }
    EXPECT_EQ(static_cast<int>(ChatError::schedulingUnavailable) + 1, chat_error::kindCount);
}

TEST(ChatErrorKinds, NamesReadBackToTheirKind) {
    for (int i = 0; i < chat_error::kindCount; ++i) {
        const auto error = static_cast<ChatError>(i);
        EXPECT_EQ(chat_error::fromName(chat_error::name(error)), error) << i;
    }
    // Name lookup is case-sensitive, and an empty name matches no kind.
    EXPECT_EQ(chat_error::fromName(u"SignInRejected"_s), std::nullopt);
    EXPECT_EQ(chat_error::fromName(QString()), std::nullopt);
}

TEST(ChatExceptionText, NamesKindAndMessageOrNull) {
    EXPECT_EQ(ChatException(ChatError::network, u"directory: timeout"_s).toString(),
              u"ChatException(network, directory: timeout)"_s);
    // Without a message, the text shows null in its place.
    EXPECT_EQ(ChatException(ChatError::unknown).toString(), u"ChatException(unknown, null)"_s);
    EXPECT_STREQ(ChatException(ChatError::unknown).what(), "ChatException(unknown, null)");
}

TEST(ChatExceptionText, TelegramRefusalIsACatchableChatException) {
    try {
        throw TelegramRefusal(u"USER_PRIVACY_RESTRICTED"_s, u"telegram: HTTP 403 RAVLEN.REFUSED"_s);
    } catch (const ChatException& e) {
        EXPECT_EQ(e.error(), ChatError::telegramRefused);
        // The subclass keeps the Telegram error code beside the generic kind.
        const auto* refusal = dynamic_cast<const TelegramRefusal*>(&e);
        ASSERT_NE(refusal, nullptr);
        EXPECT_EQ(refusal->telegramError(), u"USER_PRIVACY_RESTRICTED"_s);
    }
}
