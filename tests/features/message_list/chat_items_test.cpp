#include "features/bubbles/chat_items.h"
#include "features/message_list/down_buttons.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QDateTime at(int h, int m, int s = 0, int day = 6) {
    return QDateTime(QDate(2024, 5, day), QTime(h, m, s));
}

struct M {
    const char* id;
    QDateTime time;
    const char* sender = "@a:x";
    bool line = false;
    bool buttons = false;
    std::optional<AlbumMark> album = std::nullopt;
};

MessagePtr make(const M& m) {
    ChatMessage c;
    c.id = QString::fromUtf8(m.id);
    c.time = m.time;
    c.senderId = QString::fromUtf8(m.sender);
    c.isLine = m.line;
    if (m.buttons) c.buttons = {{MessageButton{.text = u"Buy"_s}}};
    c.album = m.album;
    return std::make_shared<const ChatMessage>(c);
}

// One letter per item, newest first: the message id with F/L marks for first/last in run,
// "|" for a day row.
QString shape(const QList<M>& newestFirst) {
    QList<MessagePtr> list;
    for (const auto& m : newestFirst) list.append(make(m));
    QStringList out;
    const ChatItems items = chat_items::buildChatItems(list);
    for (const auto& item : *items) {
        if (item.isDate()) {
            out.append(u"|"_s);
            continue;
        }
        QString s = item.message->id;
        if (!item.album.isEmpty()) {
            QStringList ids;
            for (const auto& a : item.album) ids.append(a->id);
            s += u"["_s + ids.join(u',') + u"]"_s;
        }
        if (item.firstInRun) s += u"F"_s;
        if (item.lastInRun) s += u"L"_s;
        out.append(s);
    }
    return out.join(u' ');
}

}  // namespace

TEST(ChatItems, RunsAlbumsAndDaySeparators) {
    struct Case {
        const char* name;
        QList<M> messages;
        const char* shape;
    };
    const AlbumMark a2{u"al"_s, 2, 3}, a0{u"al"_s, 0, 3}, a1{u"al"_s, 1, 3};
    const Case cases[] = {
        {"empty", {}, ""},
        {"one message", {{"a", at(10, 0)}}, "aFL |"},
        {"300 s apart join", {{"b", at(10, 5)}, {"a", at(10, 0)}}, "bL aF |"},
        {"301 s apart split", {{"b", at(10, 5, 1)}, {"a", at(10, 0)}}, "bFL aFL |"},
        {"another sender splits", {{"b", at(10, 1), "@b:x"}, {"a", at(10, 0)}}, "bFL aFL |"},
        // 23:58 and 00:01 are three minutes apart but on two days.
        {"midnight splits with a day row", {{"b", at(0, 1, 0, 7)}, {"a", at(23, 58, 0, 6)}}, "bFL | aFL |"},
        {"keys under the older end its run", {{"b", at(10, 0, 1)}, {"a", at(10, 0), "@a:x", false, true}}, "bFL aFL |"},
        {"keys under the newer do not", {{"b", at(10, 0, 1), "@a:x", false, true}, {"a", at(10, 0)}}, "bL aF |"},
        {"a service line breaks both sides",
         {{"c", at(10, 2)}, {"l", at(10, 1), "@a:x", true}, {"a", at(10, 0)}},
         "cFL lFL aFL |"},
        // Arriving as index 2, 0, 1: one row showing index 2, listing 0, 1, 2.
        {"album gathered and sorted",
         {{"p2", at(10, 0), "@a:x", false, false, a2},
          {"p0", at(10, 0), "@a:x", false, false, a0},
          {"p1", at(10, 0), "@a:x", false, false, a1}},
         "p2[p0,p1,p2]FL |"},
        {"same album id of another sender is no album",
         {{"p1", at(10, 0), "@b:x", false, false, a1}, {"p0", at(10, 0), "@a:x", false, false, a0}},
         "p1FL p0FL |"},
    };
    for (const auto& c : cases) EXPECT_EQ(shape(c.messages), QString::fromUtf8(c.shape)) << c.name;
}

TEST(ChatItems, CounterSwellPeaksAtHalfTimeWhileRising) {
    EXPECT_DOUBLE_EQ(chat_motion::counterSwell(false, 0.5), 1);
    EXPECT_DOUBLE_EQ(chat_motion::counterSwell(true, 0), 1);
    EXPECT_NEAR(chat_motion::counterSwell(true, 0.5), 1.1, 1e-9);
    EXPECT_NEAR(chat_motion::counterSwell(true, 1), 1, 1e-9);
    EXPECT_GT(chat_motion::counterSwell(true, 0.25), 1);
}
