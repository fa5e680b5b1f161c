#pragma once

// A message list state over rows of given heights, on a manual clock.

#include "features/message_list/message_list_state.h"
#include "platform/async/detach.h"

#include <QHash>

#include <memory>

namespace listtest {

using namespace Qt::StringLiterals;

inline QDateTime at(int minute) {
    return QDateTime(QDate(2024, 5, 6), QTime(10, 0)).addSecs(minute * 60);
}

inline MessagePtr msg(const QString& id, int minute, const QString& sender = u"@bob:x"_s, bool mine = false) {
    ChatMessage m;
    m.id = id;
    m.senderId = sender;
    m.senderName = sender.mid(1, 3);
    m.text = u"text of "_s + id;
    m.time = at(minute);
    m.isMine = mine;
    return std::make_shared<const ChatMessage>(m);
}

// Messages m<first>..m<last> newest first, one minute apart, all of one day and one sender
// (ids grow with time).
inline QList<MessagePtr> history(int first, int last) {
    QList<MessagePtr> out;
    for (int i = last; i >= first; --i) out.append(msg(u"m"_s + QString::number(i), i));
    return out;
}

struct ListFixture {
    ManualFrameClock clock;
    QHash<QString, double> heights;  // by row key; 100 when not given
    QList<MessagePtr> messages;
    std::unique_ptr<MessageListState> state;
    int loads = 0;
    std::function<OlderMessages()> older = [] { return OlderMessages::end; };
    QList<std::pair<QString, bool>> readings;

    MessageListInputs inputs() {
        MessageListInputs in;
        in.items = chat_items::buildChatItems(messages);
        in.onLoadOlder = [this]() -> QCoro::Task<OlderMessages> {
            ++loads;
            co_return older();
        };
        in.onReading = [this](MessagePtr m, bool atEnd) { readings.append({m ? m->id : QString(), atEnd}); };
        return in;
    }

    void start(QList<MessagePtr> initial, double height = 600, std::function<void(MessageListInputs&)> tweak = {}) {
        messages = std::move(initial);
        auto in = inputs();
        if (tweak) tweak(in);
        state = std::make_unique<MessageListState>(
            clock,
            [this](const ChatItem& item, const QString& key) { return item.isDate() ? 30.0 : heights.value(key, 100); },
            std::move(in));
        state->setViewport(400, height);
        settle();
    }
    void set(QList<MessagePtr> next, std::function<void(MessageListInputs&)> tweak = {}) {
        messages = std::move(next);
        auto in = inputs();
        in.unreadStartId = state->inputs().unreadStartId;
        if (tweak) tweak(in);
        state->update(std::move(in));
        settle();
    }
    void settle(double ms = 64) { clock.pump(ms); }

    std::optional<MessageListState::Row> row(const QString& key) const { return state->rowBoxOf(key); }
};

}  // namespace listtest
