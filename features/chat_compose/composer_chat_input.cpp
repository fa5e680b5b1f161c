/*
 * Adapts a MessageInput and its ComposerController to the chat screen's input. options_, given by
 * the page, supply typing, attach, pasted files, link previews and the emoji chooser. hooks_,
 * filled in later by the screen, receive sends, height changes, focus changes, keys and mention
 * picks. Each callback checks that its target is set before calling it, so unset ones are ignored.
 * The constructor also places a mention panel and a read-only bar holder in the parent page, and
 * the destructor deletes both.
 */
#include "features/chat_compose/composer_chat_input.h"

#include "features/composer/composer_controller.h"
#include "features/composer/mention_panel.h"
#include "features/composer/message_field.h"
#include "features/composer/message_input.h"
#include "features/composer/read_only_bar.h"
#include "l10n/localization_scope.h"

#include <QEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A null message gives no value. Otherwise the target holds its own copy of the message.
std::optional<ChatMessage> copyOf(const MessagePtr& message) {
    return message ? std::optional<ChatMessage>(*message) : std::nullopt;
}

}  // namespace

ComposerChatInput::ComposerChatInput(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setObjectName(u"chat-input"_s);
    composer_ = new ComposerController(this);

    MessageInputConfig config;
    config.onSend = [this](const QString& text) { send(text, {}); };
    config.onSendWithOptions = [this](const QString& text, SendOptions o) { send(text, o); };
    config.onCancelStrip = [this] {
        if (hooks_.cancelStrip) hooks_.cancelStrip();
    };
    config.onShowMessage = [this](const QString& id) {
        if (options_.showMessage) options_.showMessage(id);
    };
    config.onAttach = [this] {
        if (options_.attach) options_.attach();
    };
    config.onTyping = [this](bool on) {
        if (options_.typing) options_.typing(on);
    };
    config.onEditLast = [this] {
        if (hooks_.editLast) hooks_.editLast();
    };
    config.onEscape = [this] {
        if (hooks_.escape) hooks_.escape();
    };
    // The screen's keys come first: the mention rows, reply steps, list scrolling.
    config.onSuggestionKey = [this](QKeyEvent* e) { return hooks_.keys && hooks_.keys(KeyPress::of(*e)); };
    config.onPasteFiles = [this](const QStringList& paths) {
        if (options_.files) options_.files(paths);
    };
    // The desktop's chooser is the floating panel or the third column, never the composer's
    // own panel in place of the keyboard: the field stays writable.
    config.onEmojiClick = [this] {
        if (options_.emojiClick) options_.emojiClick();
    };
    config.onEmojiHover = [this](bool inside) {
        if (options_.emojiHover) options_.emojiHover(inside);
    };
    // Without the option, Ctrl+Enter is never the required send key.
    config.sendByCtrlEnter = options_.sendByCtrlEnter ? options_.sendByCtrlEnter : [] { return false; };
    config.linkPreviews = true;
    config.fetchLinkPreview = options_.linkPreview;
    config.cacheFolder = options_.cacheFolder;
    config.recorder = options_.recorder;
    input_ = new MessageInput(composer_, std::move(config), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(input_);
    connect(input_, &MessageInput::heightChanged, this, [this] { fit(); });

    // The listener handle is kept so the destructor can remove it.
    listener_ = composer_->text().addListener([this] {
        if (hooks_.changed) hooks_.changed();
    });
    // The filter only watches for focus changes on the field to tell the screen.
    input_->field()->installEventFilter(this);

    // The panel and the bar holder are parented to the page, not to this widget, and start hidden.
    // The destructor deletes them explicitly.
    panel_ = new MentionPanel(true, parent);
    panel_->setObjectName(u"chat-mention-panel"_s);
    panel_->onPick = [this](const MentionCandidate& c) {
        if (hooks_.pickMention) hooks_.pickMention(c);
    };
    panel_->hide();
    barHolder_ = new QWidget(parent);
    // The holder's height is fixed to that of a default bar, so swapping bars in setBar does not
    // change its height.
    barHolder_->setFixedHeight(ReadOnlyBar({}).sizeHint().height());
    (new QVBoxLayout(barHolder_))->setContentsMargins(0, 0, 0, 0);
    barHolder_->hide();
    fit();
}

ComposerChatInput::~ComposerChatInput() {
    // The text listener is removed first, so teardown edits do not reach hooks_.changed.
    composer_->text().removeListener(listener_);
    // The field's last focus change comes from inside the input's teardown.
    input_->field()->removeEventFilter(this);
    // The input's last typing notice goes out while the actions still exist.
    delete input_;
    // The panel and the bar live in the page; they go with the input.
    delete panel_.data();
    delete barHolder_.data();
}

void ComposerChatInput::fit() {
    // The height is reported only when it changes. Worked: when the input grows from 48 to 72, the
    // fixed height becomes 72 and hooks_.height(72) is called once, and a second fit() at 72 calls
    // nothing.
    const int h = input_->sizeHint().height();
    if (h != height()) setFixedHeight(h);
    if (h != reported_ && hooks_.height) hooks_.height(h);
    reported_ = h;
}

bool ComposerChatInput::eventFilter(QObject* watched, QEvent* event) {
    if (watched == input_->field() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) &&
        hooks_.focusChanged)
        hooks_.focusChanged();
    // Events are always passed on; the filter only observes.
    return QWidget::eventFilter(watched, event);
}

void ComposerChatInput::send(const QString& text, SendOptions options) {
    // An edit never empties a message: refused, the edit stays open.
    if (input_->target().editing && composer_->written().trimmed().isEmpty()) {
        input_->say(l10n::choose(this, u"A message cannot be empty"_s, u"Сообщение не может быть пустым"_s));
        return;
    }
    if (hooks_.send) hooks_.send(text, options);
}

QString ComposerChatInput::text() const {
    return composer_->text().text();
}

InputSelection ComposerChatInput::selection() const {
    const auto s = composer_->text().selection();
    return {s.base, s.extent};
}

void ComposerChatInput::setText(const QString& text, int caret) {
    // Through the model's edit, so the ranges outside the change stay.
    composer_->text().setValue(EditingValue{text, TextSelection::caret(std::clamp(caret, 0, int(text.size())))});
}

void ComposerChatInput::replaceSelection(const QString& text) {
    composer_->insert(text);
}

void ComposerChatInput::restore(const QString& text, const QList<StyleRange>& styles) {
    composer_->restore(text, styles);
}

void ComposerChatInput::focus() {
    input_->field()->setFocus(Qt::OtherFocusReason);
}

void ComposerChatInput::dropFocus() {
    input_->field()->clearFocus();
}

bool ComposerChatInput::hasFocus() const {
    return input_->field()->hasFocus();
}

void ComposerChatInput::showReply(MessagePtr target, std::optional<TelegramQuote> quote) {
    ComposeTarget next = input_->target();
    next.replyTo = copyOf(target);
    // A quote is kept only together with a reply target; clearing the reply also clears the quote.
    next.replyQuote = target ? std::move(quote) : std::nullopt;
    input_->setTarget(std::move(next));
    fit();
}

void ComposerChatInput::showEditing(MessagePtr message) {
    ComposeTarget next = input_->target();
    next.editing = copyOf(message);
    // Starting an edit drops any reply and quote. Passing null ends the edit and leaves the reply
    // fields as they are.
    if (message) {
        next.replyTo.reset();
        next.replyQuote.reset();
    }
    input_->setTarget(std::move(next));
    fit();
}

void ComposerChatInput::showForward(const QList<ChatMessage>& messages) {
    ComposeTarget next = input_->target();
    // Only the forwarded messages are replaced; the reply and edit targets stay.
    next.forwarding = messages;
    input_->setTarget(std::move(next));
    fit();
}

QString ComposerChatInput::draftText() const {
    return composer_->draftText();
}

QList<StyleRange> ComposerChatInput::draftStyles() const {
    return composer_->draftStyles();
}

QList<StyleRange> ComposerChatInput::sentStyles() const {
    return composer_->sentStyles();
}

QList<StyleRange> ComposerChatInput::writtenStyles() const {
    return composer_->text().writtenStyles();
}

QList<Mention> ComposerChatInput::mentions() const {
    return composer_->mentions();
}

void ComposerChatInput::rememberMention(const Mention& mention) {
    composer_->text().remember(mention);
}

void ComposerChatInput::clearMentions() {
    composer_->clearMentions();
}

QHash<QChar, CustomEmoji> ComposerChatInput::writtenEmoji() const {
    return composer_->text().writtenEmojiMap();
}

QChar ComposerChatInput::emojiChar(const CustomEmoji& emoji) {
    return composer_->text().emojiChar(emoji);
}

void ComposerChatInput::insertMention(const Mention& mention, int start, int end) {
    composer_->mention(mention, start, end);
}

QWidget* ComposerChatInput::mentionView() {
    return panel_;
}

void ComposerChatInput::showMentionRows(const QList<MentionCandidate>& rows, const QString& query, int selected) {
    if (panel_) panel_->set(rows, query, selected);
}

QWidget* ComposerChatInput::barView() {
    return barHolder_;
}

void ComposerChatInput::setFieldButton(const QString& tooltip, const QString& key, std::function<void()> tap) {
    input_->setFieldButton(tooltip, key, std::move(tap));
}

void ComposerChatInput::setSchedule(const QString& label, std::function<QCoro::Task<bool>(QString text)> schedule) {
    input_->setSchedule(label, std::move(schedule));
}

void ComposerChatInput::setBar(const QString& label, const QString& key, std::function<void()> tap) {
    // The tap callback is always updated, even when the existing bar is kept. The bar is rebuilt
    // only when the label or key differs. Worked: a second call with the same label and key only
    // swaps barTap_. Without the holder, nothing is built.
    barTap_ = std::move(tap);
    if (!barHolder_ || (bar_ && label == barLabel_ && bar_->objectName() == key)) return;
    delete bar_.data();
    barLabel_ = label;
    ReadOnlyBar::Options o;
    o.label = label;
    // The bar calls barTap_ when tapped, not a copy, so a later setBar that keeps the bar still
    // changes what a tap does.
    o.onTap = [this] {
        if (barTap_) barTap_();
    };
    bar_ = new ReadOnlyBar(std::move(o), barHolder_);
    bar_->setObjectName(key);
    barHolder_->layout()->addWidget(bar_);
}
