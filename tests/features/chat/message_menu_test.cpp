#include "features/chat/message_menu_actions.h"
#include "tests/features/message_list/list_fixture.h"

#include <gtest/gtest.h>

using namespace listtest;

namespace {

MessagePtr with(MessagePtr m, std::function<void(ChatMessage&)> change) {
    ChatMessage copy = *m;
    change(copy);
    return std::make_shared<const ChatMessage>(copy);
}

}  // namespace

TEST(MessageMenuRules, CopyOfAnAlbumTakesTheOneCaption) {
    const auto a = with(msg(u"a"_s, 1), [](ChatMessage& m) { m.text.clear(); });
    const auto b = with(msg(u"b"_s, 1), [](ChatMessage& m) { m.text = u"caption"_s; });
    const auto c = with(msg(u"c"_s, 1), [](ChatMessage& m) { m.text = u"second"_s; });
    EXPECT_EQ(message_menu::copyText(a, {a, b}), u"caption"_s);    // also from another photo
    EXPECT_EQ(message_menu::copyText(c, {a, b, c}), u"second"_s);  // two captions: the chosen one's
}

TEST(MessageMenuRules, UpEditsTheNewestDeliveredOwnText) {
    const auto own = msg(u"own"_s, 5, u"@me:x"_s, true);
    const auto newerSending =
        with(msg(u"sending"_s, 9, u"@me:x"_s, true), [](ChatMessage& m) { m.status = MessageStatus::sending; });
    const auto photo = with(msg(u"photo"_s, 8, u"@me:x"_s, true), [](ChatMessage& m) { m.kind = MessageKind::image; });
    const auto theirs = msg(u"theirs"_s, 10);
    EXPECT_EQ(message_menu::lastEditable({theirs, newerSending, photo, own}), own);
    EXPECT_EQ(message_menu::lastEditable({theirs}), nullptr);
}

TEST(MessageMenuRules, SavedNoticesAndServiceSize) {
    using message_menu::SavedNotice;
    struct Case {
        const char* type;
        bool saved;
        bool desktop;
        const char* text;
    };
    const Case cases[] = {
        {"video/mp4", true, true, "File saved to Downloads"},
        {"video/mp4", true, false, "Video saved to gallery"},
        {"image/png", true, true, "File saved to Downloads"},
        {"image/png", true, false, "Photo saved to gallery"},
        {"application/pdf", true, true, "File saved to Downloads"},
        {"image/png", false, true, "Could not save"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(message_menu::savedNoticeText(message_menu::savedNotice(QString::fromUtf8(c.type), c.saved), false,
                                                c.desktop),
                  QString::fromUtf8(c.text))
            << c.type;
    EXPECT_EQ(message_menu::telegramServiceSize(13), 14);
    EXPECT_EQ(message_menu::telegramServiceSize(20), 18);
    EXPECT_FALSE(message_menu::doubleTapReacts(
        *with(msg(u"x"_s, 1), [](ChatMessage& m) { m.status = MessageStatus::sending; }), true));
    EXPECT_TRUE(message_menu::doubleTapReacts(*msg(u"x"_s, 1), true));
}
