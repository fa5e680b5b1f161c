/*
 * Test doubles for the chat screen state, plus the Screen fixture that assembles them. FakeInput
 * keeps text, caret, reply, edit and forward targets as plain fields and fires the changed hook on
 * every setText, so edits made by the state look like user typing. FakeHost records snacks,
 * copies, questions and file calls, and it answers each dialog from a field the test can set
 * beforehand. FakeDrafts keeps the last draft and a log of saves stamped with the clock. Screen
 * wires these with the fake service and clock into ChatScreenSetup, and start() loads the messages
 * before starting the state.
 */
#pragma once

// A chat screen state over an in-memory input, a recording host, a recording draft store,
// the scripted chat service and a manual clock.

#include "features/chat/chat_screen_state.h"
#include "tests/support/fake_chat_service.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace screentest {

using namespace Qt::StringLiterals;

// The input as a text with a caret: no widget.
class FakeInput final : public ChatInput {
public:
    Hooks hooks;
    QString value;
    InputSelection sel{0, 0};
    bool focused = false;
    MessagePtr reply;
    MessagePtr edited;
    QString setAside;
    QList<ChatMessage> forward;
    QList<Mention> remembered;

    void setHooks(Hooks h) override { hooks = std::move(h); }
    QWidget* view() override { return nullptr; }
    QString text() const override { return value; }
    InputSelection selection() const override { return sel; }
    // Every text change collapses the selection to the caret and notifies the state, the same way
    // a real edit would.
    void setText(const QString& text, int caret) override {
        value = text;
        sel = {caret, caret};
        if (hooks.changed) hooks.changed();
    }
    void replaceSelection(const QString& text) override {
        // Without a valid selection the text is appended at the end, and a backwards selection is
        // put in order. For example, "hello" with a selection of {3,1} becomes "h" plus the new
        // text plus "llo" cut to "lo", with the caret placed after the inserted text.
        const int s = sel.valid() ? std::min(sel.start, sel.end) : int(value.size());
        const int e = sel.valid() ? std::max(sel.start, sel.end) : int(value.size());
        setText(value.left(s) + text + value.mid(e), s + int(text.size()));
    }
    // Style ranges are dropped here; only the text and a caret at its end are kept.
    void restore(const QString& text, const QList<StyleRange>&) override { setText(text, int(text.size())); }
    void focus() override { focused = true; }
    void dropFocus() override { focused = false; }
    bool hasFocus() const override { return focused; }
    void showReply(MessagePtr target, std::optional<TelegramQuote>) override { reply = std::move(target); }
    // Starting an edit from the plain field sets aside what was typed and shows the edited text.
    // Ending the edit puts the set-aside text back. During sendTyped the restore is only marked,
    // because sendTyped clears the field after the send hook and would otherwise wipe the restored
    // text.
    void showEditing(MessagePtr message) override {
        if (message && !edited) setAside = value;
        if (message) setText(message->text, int(message->text.size()));
        else if (edited && sending) bringBack = true;  // after the field has cleared itself
        else if (edited) setText(setAside, int(setAside.size()));
        edited = std::move(message);
    }
    void showForward(const QList<ChatMessage>& messages) override { forward = messages; }
    // While editing, the draft is the text set aside, not the message being edited.
    QString draftText() const override { return edited ? setAside : value; }
    QList<Mention> mentions() const override {
        QList<Mention> out;
        // A remembered mention counts only while its text is still in the field, so deleting it
        // from the text drops the mention.
        for (const auto& m : remembered)
            if (value.contains(m.text)) out.append(m);
        return out;
    }
    void rememberMention(const Mention& m) override { remembered.append(m); }
    void clearMentions() override { remembered.clear(); }

    // What the user does.
    void type(const QString& text) { setText(text, int(text.size())); }
    // This is true only for the length of the send hook call, which is what lets showEditing tell
    // a send apart from a cancel.
    bool sending = false;
    bool bringBack = false;
    // This sends the trimmed text, then clears the field, and only after that brings back any text
    // set aside when an edit ended during the send.
    void sendTyped() {
        const QString t = value.trimmed();
        sending = true;
        hooks.send(t, {});
        sending = false;
        setText({}, 0);
        if (std::exchange(bringBack, false)) setText(setAside, int(setAside.size()));
    }
};

struct FakeHost final : ChatScreenHost {
    int rebuilds = 0;
    QStringList snacks;
    QStringList copied;
    QStringList asked;
    bool confirmAnswer = true;
    // The delete dialog's answer is a field, so tests can choose a reply or set it to none.
    std::optional<bool> deleteAnswer = false;
    std::function<void(bool)> undoClose;
    int gone = 0;
    int paneCloses = 0;
    bool pane = true;
    std::optional<ForwardChoice> forwardAnswer;

    void changed() override { ++rebuilds; }
    void showSnack(const QString& text, std::optional<QString>, int) override { snacks.append(text); }
    void hideSnack() override {}
    void showUndo(const QString& text, std::optional<QString>, std::function<void(bool)> closed) override {
        snacks.append(text);
        undoClose = std::move(closed);
    }
    QCoro::Task<bool> confirm(ConfirmAsk ask) override {
        asked.append(ask.question);
        co_return confirmAnswer;
    }
    QCoro::Task<std::optional<bool>> askDelete(int, bool, std::optional<QString>) override { co_return deleteAnswer; }
    QCoro::Task<std::optional<bool>> askRetry(QString) override { co_return true; }
    QCoro::Task<std::optional<ForwardChoice>> pickForward() override { co_return forwardAnswer; }
    QCoro::Task<std::optional<QDate>> pickDate(QDate) override { co_return std::nullopt; }
    QCoro::Task<std::optional<ScheduleAt>> pickSchedule(bool) override { co_return std::nullopt; }
    QCoro::Task<QList<DesktopFile>> pickFiles() override { co_return QList<DesktopFile>{}; }
    // The send-files box: what it was shown, and its answer (none: cancelled).
    QList<QList<DesktopFile>> boxed;
    QStringList boxCaptions;
    // By default the send-files box accepts exactly the files it was shown.
    std::function<std::optional<SendFilesChoice>(const QList<DesktopFile>&)> boxAnswer =
        [](const QList<DesktopFile>& files) { return SendFilesChoice{files, true, false, {}}; };
    QCoro::Task<std::optional<SendFilesChoice>> chooseFiles(QList<DesktopFile> files, bool, QString caption) override {
        boxed.append(files);
        boxCaptions.append(caption);
        co_return boxAnswer(files);
    }
    QCoro::Task<bool> keepFile(QString, QString, QString) override { co_return true; }
    // Each file call as "what path name".
    QStringList files;
    std::optional<TelegramQuote> quoteAnswer;
    int stickerChanges = 0;
    QCoro::Task<void> showInFolder(QString path, QString name) override {
        files.append(u"show "_s + path + u' ' + name);
        co_return;
    }
    QCoro::Task<void> saveFileAs(QString path, QString name) override {
        files.append(u"saveAs "_s + path + u' ' + name);
        co_return;
    }
    QCoro::Task<void> copyImage(QString path) override {
        files.append(u"copyImage "_s + path);
        co_return;
    }
    QCoro::Task<std::optional<TelegramQuote>> pickQuote(QString) override { co_return quoteAnswer; }
    void stickersChanged() override { ++stickerChanges; }
    void copy(const QString& text) override { copied.append(text); }
    void closeGone(const QString& text) override {
        ++gone;
        snacks.append(text);
    }
    void closePane() override { ++paneCloses; }
    bool paneActive() const override { return pane; }
    void openChat(const QString&, const std::optional<QString>&) override {}
    // Each sheet's text and target; it answers with `translation` when one is set.
    QStringList translations;
    std::optional<Translation> translation;
    // When a translation is set, the answer is delivered before the task returns, so tests see it
    // without waiting.
    QCoro::Task<void> showTranslation(QString text, QString target,
                                      std::function<void(const Translation&)> onAnswer) override {
        translations.append(text + u" -> "_s + target);
        if (translation) onAnswer(*translation);
        co_return;
    }
};

struct FakeDrafts final : ChatDraftStore {
    struct Save {
        QString text;
        std::optional<QString> replyTo;
        bool publish = false;
        double atMs = 0;
    };
    // The clock is optional: without one every save is stamped 0. Screen always sets it so that
    // save times follow the manual clock.
    ManualFrameClock* clock = nullptr;
    std::optional<ChatDraft> stored;
    QList<Save> saves;

    std::optional<ChatDraft> of(const QString&) const override {
        // An empty stored draft reads as no draft at all.
        if (!stored || stored->isEmpty()) return std::nullopt;
        return stored;
    }
    void save(const QString&, const ChatDraft& draft, bool publishNow) override {
        saves.append({draft.text, draft.replyTo, publishNow, clock ? clock->nowMs() : 0});
        stored = draft;
    }
};

// Minutes are counted from a fixed base time, and at(0) is also the base that the screen's
// clock-driven now is added to.
inline QDateTime at(int minute) {
    return QDateTime(QDate(2024, 5, 6), QTime(10, 0)).addSecs(minute * 60);
}

inline MessagePtr message(const QString& id, int minute, bool mine = false, const QString& sender = u"@bob:x"_s) {
    ChatMessage m;
    m.id = id;
    m.senderId = mine ? u"@me:x"_s : sender;
    // The name is the three characters after the first, so "@bob:x" gives "bob" and "@me:x" gives
    // "me:".
    m.senderName = m.senderId.mid(1, 3);
    m.text = u"text of "_s + id;
    m.time = at(minute);
    m.isMine = mine;
    return std::make_shared<const ChatMessage>(m);
}

struct Screen {
    ManualFrameClock clock;
    std::shared_ptr<testsupport::FakeChatService> service = std::make_shared<testsupport::FakeChatService>();
    FakeInput input;
    FakeHost host;
    std::shared_ptr<FakeDrafts> drafts = std::make_shared<FakeDrafts>();
    std::shared_ptr<ForwardDrafts> forwards = std::make_shared<ForwardDrafts>();
    std::shared_ptr<ChatJumps> jumps = std::make_shared<ChatJumps>();
    std::unique_ptr<ChatScreenState> state;
    QString chat = u"!room:x"_s;

    // The tweak runs after every default is filled in, so a test can override any of them, for
    // example the desktop flag.
    explicit Screen(std::function<void(ChatScreenSetup&)> tweak = {}) {
        drafts->clock = &clock;
        ChatScreenSetup s;
        s.chatId = chat;
        s.service = service;
        s.clock = &clock;
        // Now is derived from the manual clock, so advancing the clock also advances the time the
        // state sees.
        s.now = [this] { return at(0).addMSecs(qint64(clock.nowMs())); };
        s.drafts = drafts;
        s.forwardDrafts = forwards;
        s.jumps = jumps;
        s.input = &input;
        s.host = &host;
        s.ownUserId = u"@me:x"_s;
        if (tweak) tweak(s);
        state = std::make_unique<ChatScreenState>(std::move(s));
    }
    // Messages are set before start() so the state starts with them already present.
    void start(QList<MessagePtr> messages = {}) {
        state->setMessages(std::move(messages));
        state->start();
    }
    // This makes the chat one the user can send and react in, and gives its details one's own id
    // and the given members, which is what the sender filter reads.
    void group(QList<ChatMember> members) {
        ChatSummary summary;
        summary.id = chat;
        summary.canSend = true;
        summary.canReact = true;
        state->setSummary(summary);
        ChatDetails details;
        details.id = chat;
        details.ownId = u"@me:x"_s;
        details.members = std::move(members);
        state->setDetails(details);
    }
    QStringList sentTexts() const {
        QStringList out;
        // The second recorded argument of sendText is the text that was sent.
        for (const auto& c : service->callsOf(u"sendText"_s)) out.append(c.arg<QString>(1));
        return out;
    }
};

}  // namespace screentest
