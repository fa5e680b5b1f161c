/*
 * Tests for the message menu rules, which are called as plain functions on messages and facts.
 * They cover copy text in albums, which message the Up key edits, saved-file notices, the service
 * size helper, double-tap reactions, and the entries the menu lists for each message kind, status
 * and set of MenuFacts. Messages come from the list fixture's msg and are varied through with(),
 * so each case starts from an unchanged base message.
 */
#include "features/chat/message_menu_actions.h"
#include "tests/features/message_list/list_fixture.h"

#include <gtest/gtest.h>

using namespace listtest;

namespace {

// The shared message is const, so the change is applied to a copy and wrapped in a new pointer,
// which leaves the base message intact for later cases.
MessagePtr with(MessagePtr m, std::function<void(ChatMessage&)> change) {
    ChatMessage copy = *m;
    change(copy);
    return std::make_shared<const ChatMessage>(copy);
}

}  // namespace

// A photo with no text copies the caption of another member of its album. When two members have
// captions, the message that was chosen keeps its own.
TEST(MessageMenuRules, CopyOfAnAlbumTakesTheOneCaption) {
    const auto a = with(msg(u"a"_s, 1), [](ChatMessage& m) { m.text.clear(); });
    const auto b = with(msg(u"b"_s, 1), [](ChatMessage& m) { m.text = u"caption"_s; });
    const auto c = with(msg(u"c"_s, 1), [](ChatMessage& m) { m.text = u"second"_s; });
    EXPECT_EQ(message_menu::copyText(a, {a, b}), u"caption"_s);    // also from another photo
    EXPECT_EQ(message_menu::copyText(c, {a, b, c}), u"second"_s);  // two captions: the chosen one's
}

// The list runs newest first. It skips someone else's message, an own message still sending and an
// own image, so the older delivered own text is the one edited, and a list with nothing of one's
// own gives null.
TEST(MessageMenuRules, UpEditsTheNewestDeliveredOwnText) {
    const auto own = msg(u"own"_s, 5, u"@me:x"_s, true);
    const auto newerSending =
        with(msg(u"sending"_s, 9, u"@me:x"_s, true), [](ChatMessage& m) { m.status = MessageStatus::sending; });
    const auto photo = with(msg(u"photo"_s, 8, u"@me:x"_s, true), [](ChatMessage& m) { m.kind = MessageKind::image; });
    const auto theirs = msg(u"theirs"_s, 10);
    EXPECT_EQ(message_menu::lastEditable({theirs, newerSending, photo, own}), own);
    EXPECT_EQ(message_menu::lastEditable({theirs}), nullptr);
}

// On desktop every saved type reads "File saved to Downloads". On a phone the notice names a photo
// or video and the gallery. A failed save reads "Could not save" whatever the type. The size
// helper maps 13 to 14 and 20 to 18, and double-tap reacts only once a message is no longer
// sending.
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

// The facts are built by copying and adding: telegram is pins plus canQuote, and selected is
// telegram plus copySelected. The cases then show which facts add entries. Quote appears only with
// canQuote. A selection adds both a quote-and-reply entry and a copy of the selection. A download
// in progress adds Cancel Download first after Reply. A favourite state that is unknown shows no
// favourites entry at all. Chosen messages replace the whole menu with the two selection entries.
TEST(MessageMenuRules, EntriesFollowTheLookAndWhatTheMessageCarries) {
    using message_menu::MenuFacts;
    const auto own = msg(u"own"_s, 1, u"@me:x"_s, true);
    const auto sending = with(own, [](ChatMessage& m) { m.status = MessageStatus::sending; });
    const auto failed = with(own, [](ChatMessage& m) { m.status = MessageStatus::error; });
    const auto file = with(msg(u"f"_s, 1), [](ChatMessage& m) {
        m.kind = MessageKind::file;
        m.text.clear();
        m.attachment.emplace();
        m.attachment->name = u"report.pdf"_s;
    });
    const auto image = with(file, [](ChatMessage& m) { m.kind = MessageKind::image; });
    const auto sticker = with(msg(u"s"_s, 1), [](ChatMessage& m) {
        m.kind = MessageKind::sticker;
        m.text.clear();
        m.sticker = StickerRef{u"pack"_s, u"1"_s};
    });
    const auto contact = with(sending, [](ChatMessage& m) {
        m.kind = MessageKind::other;
        m.contact.emplace();
        m.contact->firstName = u"Anna"_s;
        m.contact->phone = u"+1"_s;
    });
    MenuFacts pins;
    pins.canPin = true;
    MenuFacts telegram = pins;
    telegram.canQuote = true;
    MenuFacts selected = telegram;
    selected.copySelected = true;
    MenuFacts downloading;
    downloading.downloading = true;
    MenuFacts notFavourite;
    notFavourite.stickerFavorite = false;
    MenuFacts chosen;
    chosen.chosen = message_menu::ChosenMenu{};
    struct Case {
        const char* name;
        MessagePtr message;
        MenuFacts facts;
        bool desktop;
        QStringList labels;
    };
    const Case cases[] = {
        {"sending, phone", sending, pins, false, {u"Copy"_s, u"Translate"_s, u"Select"_s, u"Delete"_s}},
        {"own text, desktop",
         own,
         pins,
         true,
         {u"Reply"_s, u"Edit"_s, u"Pin"_s, u"Copy Text"_s, u"Forward"_s, u"Translate"_s, u"Select"_s, u"Delete"_s}},
        {"own text in a Telegram chat",
         own,
         telegram,
         true,
         {u"Reply"_s, u"Quote"_s, u"Edit"_s, u"Pin"_s, u"Copy Text"_s, u"Forward"_s, u"Translate"_s, u"Select"_s,
          u"Delete"_s}},
        {"with a selection",
         own,
         selected,
         true,
         {u"Reply"_s, u"Quote & Reply"_s, u"Copy Selected Text"_s, u"Edit"_s, u"Pin"_s, u"Copy Text"_s, u"Forward"_s,
          u"Translate"_s, u"Select"_s, u"Delete"_s}},
        {"a file, desktop: no save, the folder and save as",
         file,
         {},
         true,
         {u"Reply"_s, u"Show in Folder"_s, u"Save As…"_s, u"Copy Filename"_s, u"Forward"_s, u"Select"_s,
          u"Delete"_s}},
        {"a file, phone", file, {}, false, {u"Reply"_s, u"Forward"_s, u"Save to Downloads"_s, u"Select"_s, u"Delete"_s}},
        {"an image, desktop",
         image,
         {},
         true,
         {u"Reply"_s, u"Show in Folder"_s, u"Save As…"_s, u"Copy Image"_s, u"Forward"_s, u"Select"_s, u"Delete"_s}},
        {"a file while it downloads",
         file,
         downloading,
         true,
         {u"Reply"_s, u"Cancel Download"_s, u"Show in Folder"_s, u"Save As…"_s, u"Copy Filename"_s, u"Forward"_s,
          u"Select"_s, u"Delete"_s}},
        {"a sticker that is no favourite",
         sticker,
         notFavourite,
         true,
         {u"Reply"_s, u"Add to Favorites"_s, u"Forward"_s, u"Select"_s, u"Delete"_s}},
        {"a sticker whose state is unknown", sticker, {}, true, {u"Reply"_s, u"Forward"_s, u"Select"_s, u"Delete"_s}},
        {"failed to send", failed, {}, true, {u"Retry"_s, u"Copy Text"_s, u"Translate"_s, u"Select"_s, u"Delete"_s}},
        {"a contact still sending", contact, {}, true, {u"Copy Phone Number"_s, u"Select"_s, u"Delete"_s}},
        {"chosen, nothing to copy or forward", own, chosen, true, {u"Delete Selected"_s, u"Clear Selection"_s}},
    };
    for (const auto& c : cases) {
        QStringList labels;
        for (const auto& e : message_menu::entries(*c.message, c.facts, c.desktop, false)) labels.append(e.label);
        EXPECT_EQ(labels, c.labels) << c.name;
    }
    // On desktop the third entry for a file is Save As, which here checks the Russian label. The
    // last entry for one's own text is marked as dangerous.
    const auto russian = message_menu::entries(*file, {}, true, true);
    EXPECT_EQ(russian[2].label, u"Сохранить как…"_s);
    EXPECT_TRUE(message_menu::entries(*own, {}, true, false).last().danger);
}
