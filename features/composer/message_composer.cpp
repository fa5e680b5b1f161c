/*
 * A widget that stacks the mention panel above the message input, both working on one
 * ComposerController, and routes the input's callbacks (send, cancel, escape, voice, pasted files,
 * typing) back into its own methods. Each change of the controller's text reaches onText, which
 * recomputes the mention query and panel rows and restarts the single-shot draft timer; when the
 * timer fires, saveDraft writes the draft unless it matches the last one saved. Sending gathers
 * the trimmed field text, its mentions, styles and custom emoji, clears the reply, forward and
 * server draft, then sends in a detached coroutine. A failed send is reported and puts the field
 * back if it is still empty. Every coroutine copies the shared alive_ flag, which the destructor
 * clears, so failures that arrive after destruction are dropped.
 */
#include "features/composer/message_composer.h"

#include "data/model/drafts.h"
#include "data/strings/error_text.h"
#include "features/composer/composer_views.h"
#include "features/composer/editable_text.h"
#include "features/composer/mention_panel.h"
#include "features/composer/message_field.h"
#include "features/composer/message_input.h"
#include "l10n/localization_scope.h"
#include "platform/async/detach.h"
#include "widgets/interface_scale.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Picks only the language of error texts; anything the localization does not report as Russian
// falls back to English.
UiLanguage languageOf(const QWidget* view) {
    return l10n::of(view).isRussian() ? UiLanguage::russian : UiLanguage::english;
}

// The suffix is lowercased, so "Photo.JPG" counts as a picture, while "clip.tar.gz" yields "gz"
// and does not.
bool isPicture(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"png" || suffix == u"jpg" || suffix == u"jpeg" || suffix == u"webp" || suffix == u"gif";
}

}  // namespace

// The controller must exist before MessageInput is built on it, and the panel is added to the
// column first so it sits above the input.
MessageComposer::MessageComposer(QString chatId, ComposerServices services, QWidget* parent)
    : QWidget(parent), chatId_(std::move(chatId)), services_(std::move(services)) {
    setObjectName(u"message-composer"_s);
    composer_ = new ComposerController(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    panel_ = new MentionPanel(true, this);
    panel_->onPick = [this](const MentionCandidate& c) { pickMention(c); };
    panel_->hide();
    column->addWidget(panel_);

    MessageInputConfig config;
    config.onSend = [this](const QString& text) { send(text); };
    config.onSendWithOptions = [this](const QString& text, SendOptions options) { send(text, options); };
    // Closes the topmost strip first: an open edit, otherwise the reply, otherwise the forwarded
    // messages.
    config.onCancelStrip = [this] {
        if (target().editing) return endEdit();
        if (target().replyTo) return setReplyTarget(std::nullopt);
        setForwarding({});
    };
    config.onShowMessage = [this](const QString& id) {
        if (onShowMessage) onShowMessage(id);
    };
    config.onAttach = [this] {
        if (onAttach) onAttach();
    };
    config.onVoice = [this](const VoiceRecording& r) {
        // The reply id is read before the strip is cleared, so the voice message answers the
        // message that was shown when recording ended.
        const auto reply = target().replyTo ? std::optional<QString>(target().replyTo->id) : std::nullopt;
        setReplyTarget(std::nullopt);
        async::detach(sendVoice(r, reply));
    };
    config.onTyping = [this](bool on) { typing(on); };
    config.onEditLast = [this] {
        if (onEditLast) onEditLast();
    };
    config.onEscape = [this] {
        if (target().editing) return endEdit();
        // A reply strip is dropped by Escape only while the field is empty; with text in it,
        // Escape goes to the screen's hook.
        if (target().replyTo && composer_->text().text().isEmpty()) return setReplyTarget(std::nullopt);
        if (onEscape) onEscape();
    };
    config.onSuggestionKey = [this](QKeyEvent* e) { return suggestionKey(e); };
    config.onPasteFiles = [this](const QStringList& paths) { sendFiles(paths, false); };
    // With no setting given, Enter alone sends.
    config.sendByCtrlEnter = services_.sendByCtrlEnter ? services_.sendByCtrlEnter : [] { return false; };
    config.cacheFolder = services_.cacheFolder;
    config.recorder = services_.recorder;
    config.linkPreviews = true;
    if (auto* history = services_.history)
        config.fetchLinkPreview = [history](QString url) { return history->linkPreview(std::move(url)); };
    config.onSay = [this](const QString& text, std::optional<std::pair<QString, std::function<void()>>> action) {
        say(text, std::move(action));
    };
    input_ = new MessageInput(composer_, std::move(config), this);
    column->addWidget(input_);
    // Reports the whole composer's height, panel included, not just the input's.
    connect(input_, &MessageInput::heightChanged, this, [this] { Q_EMIT heightChanged(sizeHint().height()); });

    // The id is kept so that the destructor can remove this listener from the controller.
    listener_ = composer_->text().addListener([this] { onText(); });
    draftTimer_.setSingleShot(true);
    draftTimer_.setInterval(draftDelayMs);
    connect(&draftTimer_, &QTimer::timeout, this, [this] { saveDraft(); });

    if (services_.drafts) {
        // The chat's draft comes back into an untouched field once, when it is first known.
        drafts_ = services_.drafts->watchDrafts().listen(
            [this](const QMap<QString, ChatDraft>& all) {
                // The flag is set on the first delivery even when the chat has no draft or the
                // field already holds text, so later deliveries never overwrite what the user
                // types.
                if (draftTaken_) return;
                draftTaken_ = true;
                const auto it = all.constFind(chatId_);
                if (it != all.constEnd() && composer_->text().text().isEmpty()) putDraft(*it);
            },
            [](std::exception_ptr) {});
    }
}

// Clearing alive_ first lets coroutines still in flight skip their failure handling; a draft still
// waiting on the timer is written at once rather than lost.
MessageComposer::~MessageComposer() {
    *alive_ = false;
    if (draftTimer_.isActive()) saveDraft();
    // The input's last typing notice goes out while the chat id and the services still exist.
    delete input_;
    composer_->text().removeListener(listener_);
}

const ComposeTarget& MessageComposer::target() const {
    return input_->target();
}

// Every text is also kept in said_; the note is re-parented to the composer and placed 8 scaled
// pixels from the left and 8 above the input. With input y = 40 and note height 24 it lands at y =
// 8; with input y = 20 the result would be negative, so it clamps to 0.
void MessageComposer::say(const QString& text, std::optional<std::pair<QString, std::function<void()>>> action) {
    said_ << text;
    input_->note()->setParent(this);
    input_->note()->say(text, std::move(action));
    input_->note()->move(ui_scale::pxi(8), std::max(0, input_->y() - input_->note()->height() - ui_scale::pxi(8)));
}

void MessageComposer::setReplyTarget(std::optional<ChatMessage> message, std::optional<TelegramQuote> quote) {
    ComposeTarget next = target();
    next.replyTo = std::move(message);
    // A quote without a message to reply to is dropped.
    next.replyQuote = next.replyTo ? std::move(quote) : std::nullopt;
    input_->setTarget(std::move(next));
}

// Entering an edit clears the reply and its quote but leaves any forwarded messages in the target.
void MessageComposer::startEdit(const ChatMessage& message) {
    ComposeTarget next = target();
    next.replyTo.reset();
    next.replyQuote.reset();
    next.editing = message;
    input_->setTarget(std::move(next));
    focusInput();
}

void MessageComposer::endEdit() {
    ComposeTarget next = target();
    next.editing.reset();
    input_->setTarget(std::move(next));
}

void MessageComposer::setForwarding(QList<ChatMessage> messages) {
    ComposeTarget next = target();
    next.forwarding = std::move(messages);
    input_->setTarget(std::move(next));
}

void MessageComposer::setMentionCandidates(QList<MentionCandidate> members, bool group) {
    members_ = std::move(members);
    group_ = group;
    updatePanel();
}

void MessageComposer::focusInput() {
    input_->field()->setFocus(Qt::OtherFocusReason);
}

void MessageComposer::onText() {
    updatePanel();
    draftTimer_.start();
}

// A query is looked for only at a valid collapsed caret. The highlighted row survives only while
// the query keeps the same "@" start; otherwise it returns to 0. Without a group and without
// members there are no rows. The clamp keeps the highlight inside a shrunken list: 5 with 3 rows
// becomes 2.
void MessageComposer::updatePanel() {
    const auto& text = composer_->text();
    const auto s = text.selection();
    std::optional<MentionQuery> query;
    if (s.valid() && s.collapsed()) query = mentions::mentionQueryOf(text.text(), s.base);
    const bool sameAt = query && query_ && query->start == query_->start;
    // A dismissal is forgotten only when a query at another "@" shows up; with no query it stays,
    // so returning the caret to the dismissed "@" keeps the panel hidden.
    if (query && dismissedAt_ && *dismissedAt_ != query->start) dismissedAt_.reset();
    if (!sameAt) selected_ = 0;
    query_ = query;
    rows_.clear();
    if (query_ && dismissedAt_ != query_->start) {
        mentions::CandidateOptions options;
        if (group_) options.everyoneName = l10n::choose(this, u"Everyone"_s, u"Все участники"_s);
        rows_ = group_ || !members_.isEmpty() ? mentions::mentionCandidates(members_, query_->query, options)
                                              : QList<MentionCandidate>{};
    }
    if (rows_.isEmpty()) {
        panel_->hide();
    } else {
        selected_ = std::clamp(selected_, 0, int(rows_.size()) - 1);
        panel_->set(rows_, query_->query, selected_);
        panel_->show();
    }
    // Emitted on every pass, because the panel may have appeared, vanished or changed its row
    // count.
    Q_EMIT heightChanged(sizeHint().height());
}

// Up and Down stop at the ends instead of wrapping; Return, Enter and Tab take the highlighted
// row; Escape dismisses the panel for this "@". Any other key returns false and is left to the
// input.
bool MessageComposer::suggestionKey(QKeyEvent* e) {
    if (!panel_->isVisible() || rows_.isEmpty() || !query_) return false;
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        selected_ = std::clamp(selected_ + (e->key() == Qt::Key_Up ? -1 : 1), 0, int(rows_.size()) - 1);
        panel_->set(rows_, query_->query, selected_);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab: pickMention(rows_.at(selected_)); return true;
    case Qt::Key_Escape:
        dismissedAt_ = query_->start;
        updatePanel();
        return true;
    default: return false;
    }
}

// The replaced span runs from the "@" to the caret, or covers the "@" alone when the caret is not
// past it. For "@al" starting at 5, a caret at 8 replaces [5, 8) and a caret at 5 replaces [5, 6).
void MessageComposer::pickMention(const MentionCandidate& candidate) {
    if (!query_) return;
    const int caret = composer_->text().selection().base;
    const int start = query_->start;
    // The query that led here is done with: the panel stays away from this "@".
    dismissedAt_ = start;
    composer_->mention(candidate.mention(), start, caret > start ? caret : start + 1);
}

// Walks the trimmed text and takes each custom emoji character at its first occurrence only.
// Characters A, B, A give A's emoji, then B's.
QList<CustomEmoji> MessageComposer::emojiInOrder() const {
    // The service pairs the emoji with the private-use characters in their order in the text.
    QList<CustomEmoji> out;
    QList<QChar> seen;
    const auto present = composer_->customEmoji();
    for (const QChar c : composer_->text().text().trimmed()) {
        if (seen.contains(c)) continue;
        for (const auto& [k, e] : present)
            if (k == c) {
                seen << c;
                out << e;
            }
    }
    return out;
}

// Mentions are the remembered ones still in the text, plus any typed names matched against the
// members, without duplicates.
void MessageComposer::send(const QString& text, SendOptions options) {
    const QString trimmed = composer_->text().text().trimmed();
    QList<Mention> mentioned = composer_->mentions();
    for (const auto& m : mentions::typedMentions(trimmed, group_, members_))
        if (!mentioned.contains(m)) mentioned << m;
    // The ranges index the trimmed field text, so text that differs from it is sent with no
    // styles.
    const QList<StyleRange> styles = trimmed == text ? composer_->sentStyles() : QList<StyleRange>{};

    if (const auto editing = target().editing) {
        // An edit never empties a message: refused, the edit stays open.
        if (composer_->written().trimmed().isEmpty()) {
            say(l10n::choose(this, u"A message cannot be empty"_s, u"Сообщение не может быть пустым"_s));
            return;
        }
        const auto before = message_input::editableTextOf(*editing);
        // Both sides use the written form (emoji as alt text), so restoring the original unchanged
        // sends no request but still closes the edit.
        const bool unchanged =
            composer_->written().trimmed() == before.text && composer_->text().writtenStyles() == before.styles;
        if (!unchanged)
            async::detach(editNow(editing->id, trimmed, styles, EditTextOptions{mentioned, emojiInOrder()}));
        endEdit();
        return;
    }

    SendTextOptions sendOptions;
    sendOptions.styles = styles;
    sendOptions.mentions = mentioned;
    sendOptions.emoji = emojiInOrder();
    if (target().replyTo) sendOptions.replyToId = target().replyTo->id;
    sendOptions.quote = target().replyQuote;
    sendOptions.silent = options.silent;
    sendOptions.noPreview = options.noPreview;
    // Taken before anything is cleared, so a failed send can put the field back exactly.
    const QString fieldText = composer_->text().text();
    const QList<StyleRange> fieldStyles = composer_->text().styles();
    setReplyTarget(std::nullopt);
    if (!target().forwarding.isEmpty()) setForwarding({});
    draftTimer_.stop();
    // With nothing remembered, saveDraft skips an empty draft, so the emptied field does not write
    // again after the server draft is cleared here.
    lastSaved_.reset();
    if (services_.drafts)
        async::detach([](DraftService* drafts, QString chatId) -> QCoro::Task<void> {
            try {
                co_await drafts->setDraft(chatId, ChatDraft{});
            } catch (...) {
                // A draft that stays on the server is replaced by the next one.
            }
        }(services_.drafts, chatId_));
    // With empty text nothing is sent, but the reply and forward strips and the draft have already
    // been cleared.
    if (!text.isEmpty()) async::detach(sendTextNow(text, sendOptions, fieldText, fieldStyles));
    composer_->clearMentions();
}

QCoro::Task<void> MessageComposer::sendTextNow(QString text, SendTextOptions options, QString fieldText,
                                               QList<StyleRange> fieldStyles) {
    // Copied before the first suspension; after that the composer may be gone and only this flag
    // tells.
    const auto alive = alive_;
    SendingService* sending = services_.sending;
    std::exception_ptr failure;
    try {
        co_await sending->sendText(chatId_, text, options);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !*alive) co_return;
    showFailure(failure);
    // The text is not lost: it comes back while the field is still empty (after the input
    // has cleared it, also when the send failed at once).
    QTimer::singleShot(0, this, [this, options, fieldText, fieldStyles] {
        if (!composer_->text().text().isEmpty()) return;
        // The mentions are remembered again before the text returns, so the restored names count
        // as mentions once more.
        for (const auto& m : options.mentions) composer_->text().remember(m);
        composer_->restore(fieldText, fieldStyles);
    });
}

// A failed edit is only reported; the edit was already closed in send and its text is not
// restored.
QCoro::Task<void> MessageComposer::editNow(QString eventId, QString text, QList<StyleRange> styles,
                                           EditTextOptions options) {
    const auto alive = alive_;
    SendingService* sending = services_.sending;
    try {
        co_await sending->editText(chatId_, eventId, text, styles, options);
    } catch (...) {
        if (*alive) showFailure(std::current_exception());
    }
}

// A ChatException gives its own error and retry delay; any other failure is reported as unknown.
void MessageComposer::showFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ChatException& e) {
        say(error_text::chatErrorText(languageOf(this), e.error(), e.retryAfter()));
    } catch (...) {
        say(error_text::chatErrorText(languageOf(this), ChatError::unknown));
    }
}

// Without a timeline service, typing notices are dropped; a failed notice is ignored.
void MessageComposer::typing(bool on) {
    if (!services_.timeline) return;
    async::detach([](TimelineService* timeline, QString chatId, bool on) -> QCoro::Task<void> {
        try {
            co_await timeline->setTyping(chatId, on);
        } catch (...) {
            // A typing notice that does not go out is not worth a word.
        }
    }(services_.timeline, chatId_, on));
}

// Without a media service, the recording is not sent and no failure is shown.
QCoro::Task<void> MessageComposer::sendVoice(VoiceRecording recording, std::optional<QString> replyTo) {
    const auto alive = alive_;
    MediaService* media = services_.media;
    if (!media) co_return;
    OutgoingFile file;
    file.path = recording.path;
    file.name = QFileInfo(recording.path).fileName();
    file.mimeType = recording.mimeType;
    file.duration = recording.duration;
    try {
        co_await media->sendVoice(chatId_, file, recording.duration, replyTo, recording.waveform);
    } catch (...) {
        if (*alive) showFailure(std::current_exception());
    }
}

// The reply id is read once and passed to every file, and the strip is cleared once. Each file
// then goes out in its own detached task.
void MessageComposer::sendFiles(const QStringList& paths, bool asDocuments) {
    const auto reply = target().replyTo ? std::optional<QString>(target().replyTo->id) : std::nullopt;
    if (reply) setReplyTarget(std::nullopt);
    for (const auto& path : paths) async::detach(sendFile(path, asDocuments, reply));
}

QCoro::Task<void> MessageComposer::sendFile(QString path, bool asDocument, std::optional<QString> replyTo) {
    const auto alive = alive_;
    MediaService* media = services_.media;
    // The pasted file is removed after the send attempt even if the send failed, and also when
    // there is no media service.
    PastedFiles pasted(services_.cacheFolder);
    OutgoingFile file;
    file.path = path;
    file.name = QFileInfo(path).fileName();
    file.asFile = asDocument;
    std::exception_ptr failure;
    if (media) {
        try {
            if (!asDocument && isPicture(path)) co_await media->sendImage(chatId_, file, replyTo);
            else co_await media->sendFile(chatId_, file, replyTo);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // A pasted picture lives only until it was sent (the upload has read it by now).
    pasted.remove(path);
    if (failure && *alive) showFailure(failure);
}

// An identical draft is not written twice. An empty draft is skipped while nothing has been saved
// yet, so an untouched field never writes one; a field emptied after a save does write the empty
// draft. lastSaved_ is updated before the write completes.
void MessageComposer::saveDraft() {
    if (!services_.drafts) return;
    const auto reply = target().replyTo ? std::optional<QString>(target().replyTo->id) : std::nullopt;
    const ChatDraft draft =
        drafts::draftOfField(composer_->text().writtenEmojiMap(), composer_->text().remembered(), reply,
                             composer_->draftStyles(), composer_->draftText(), QDateTime::currentDateTimeUtc());
    if (lastSaved_ && lastSaved_->sameAs(draft)) return;
    if (!lastSaved_ && draft.isEmpty()) return;
    lastSaved_ = draft;
    async::detach([](DraftService* drafts, QString chatId, ChatDraft draft) -> QCoro::Task<void> {
        try {
            co_await drafts->setDraft(chatId, draft);
        } catch (...) {
            // The next change writes it again.
        }
    }(services_.drafts, chatId_, draft));
}

// The draft's mentions replace the remembered ones, and its emoji get characters through
// emojiChar, so an emoji that is already known keeps its character. lastSaved_ is set so that
// saveDraft, triggered by the restored text, compares the field against this draft.
void MessageComposer::putDraft(const ChatDraft& draft) {
    composer_->clearMentions();
    for (const auto& m : draft.mentions) composer_->text().remember(m);
    const auto field = drafts::fieldOf(draft, [this](const CustomEmoji& e) { return composer_->text().emojiChar(e); });
    composer_->restore(field.text, field.styles);
    lastSaved_ = draft;
}
