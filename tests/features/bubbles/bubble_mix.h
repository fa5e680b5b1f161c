/*
 * Builds a repeatable list of chat messages for screenshot tests, so every run draws the same mix
 * of bubble kinds. history(count) derives each message only from its index, so the same count
 * always gives the same screen. Separate moduli of the index pick the sender, the text kind, an
 * optional reply preview and optional reactions, which spreads the features over neighbouring
 * bubbles.
 */
#pragma once

// A realistic screen of a group chat: plain and wrapping texts, replies, reactions, links,
// a quotation, a spoiler, code, an edited message, large emoji and every status mark.

#include "data/model/models.h"

#include <QList>

namespace bubblemix {

using namespace Qt::StringLiterals;

// A count of zero or less returns an empty list because the loop never runs. Messages are appended
// from index count down to 1, so the first entry has the highest id and the latest time.
inline QList<ChatMessage> history(int count) {
    QList<ChatMessage> out;
    const QDateTime start(QDate(2024, 5, 6), QTime(9, 0));
    const QString senders[] = {u"@anna:x"_s, u"@bob:x"_s, u"@me:x"_s, u"@me:x"_s, u"@carl:x"_s};
    const QString names[] = {u"Anna Berg"_s, u"Bob"_s, u"Me"_s, u"Me"_s, u"Carl Dahl"_s};
    for (int i = count; i >= 1; --i) {
        ChatMessage m;
        m.id = u"$e"_s + QString::number(i);
        // Two consecutive indices share a sender, which forms runs. Slots 2 and 3 are both the own
        // user, so indices 4 to 7 make a run of four own messages; for example, 4/2 = 2 and 7/2 =
        // 3.
        const int who = (i / 2) % 5;
        m.senderId = senders[who];
        m.senderName = names[who];
        m.isMine = m.senderId == u"@me:x";
        // Each index adds 67 seconds, so message 40 is 2680 seconds after the start.
        m.time = start.addSecs(i * 67);
        m.status = MessageStatus::read;
        switch (i % 9) {
        case 0: m.text = u"Short one"_s; break;
        case 1: m.text = u"See the notes at https://example.org/notes and tell @bob what you think of them"_s; break;
        case 2:
            m.text = u"Meeting moved"_s;
            m.formattedText =
                u"<b>Meeting</b> moved to <i>Thursday</i>, the answer is <span data-mx-spoiler>42</span>"_s;
            break;
        case 3:
            m.text = u"> quoted\nanswer"_s;
            m.formattedText =
                u"<blockquote>Can we ship on Friday?</blockquote>Yes, after the <code>release</code> check"_s;
            break;
        case 4:
            m.text = u"A longer message that wraps over more than one line of the bubble in a window of usual width"_s;
            m.edited = true;
            break;
        case 5: m.text = u"\U0001F44D\U0001F389"_s; break;
        case 6:
            m.text = u"Docs are <a href>here</a>"_s;
            m.formattedText = u"Docs are <a href=\"https://example.org/docs\">here</a>"_s;
            break;
        case 7:
            m.text = u"On my way"_s;
            // Odd indices in this case stay sending and even ones sent: 7 is sending and 16 is
            // sent. Every other message is read.
            m.status = i % 2 ? MessageStatus::sending : MessageStatus::sent;
            break;
        default: m.text = u"Fine by me"_s; break;
        }
        // Indices 1, 5, 9 and so on carry a reply preview whose event id is that of the next
        // index; message 1 replies to $e2.
        if (i % 4 == 1) {
            ReplyPreview r;
            r.eventId = u"$e"_s + QString::number(i + 1);
            r.senderId = u"@anna:x"_s;
            r.senderName = u"Anna Berg"_s;
            r.text = u"Did anyone read the proposal from yesterday?"_s;
            m.replyPreview = r;
        }
        // Indices 2, 7, 12 and so on get two reactions: one the user joined, with two known
        // people, and one with a count of 5 and nobody listed.
        if (i % 5 == 2) {
            m.reactions = {
                Reaction{u"\u2764\ufe0f"_s, 2, true, {Person{u"@me:x"_s, u"Me"_s}, Person{u"@bob:x"_s, u"Bob"_s}}},
                Reaction{u"\U0001F602"_s, 5, false, {}}};
        }
        out.append(m);
    }
    return out;
}

}  // namespace bubblemix
