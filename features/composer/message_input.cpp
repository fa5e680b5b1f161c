/*
 * Builds the message bar around a MessageField: an attach button, the field with a recording
 * indicator stacked over it, an optional field button, emoji, send and microphone buttons, and
 * reply and link-preview strips inserted above the row. The composer's text listener runs
 * textChanged, which follows links and tracks whether any non-space text exists. The composer's
 * changed signal and the recording state's changed signal both run rebuild, which derives button
 * visibility and icons from the current state. Keys from the field reach onDesktopKey first.
 * Sending, typing announcements, pasted files, link previews and voice results leave through the
 * config's callbacks. A shared alive_ flag lets coroutines that finish after destruction stop
 * without touching the widget.
 */
#include "features/composer/message_input.h"

#include "features/composer/emoji_button_icon.h"

#include "features/composer/composer_views.h"
#include "features/composer/editable_text.h"
#include "features/composer/format_menu.h"
#include "features/composer/message_field.h"
#include "l10n/localization_scope.h"
#include "platform/async/detach.h"
#include "theme/theme_scope.h"
#include "widgets/glyph_icons.h"
#include "widgets/interface_scale.h"
#include "widgets/popup_menu.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using ui_scale::px;
using ui_scale::pxi;

MicButton::MicButton(QWidget* parent) : QWidget(parent) {
    setObjectName(u"message-mic"_s);
    setFixedSize(pxi(44), pxi(46));
    setCursor(Qt::PointingHandCursor);
    // A tap and a hold are told apart by this single-shot timer. A press starts it, and its
    // timeout sets holding_ and calls onHoldStart. On release, onRelease runs if holding, and
    // onTap runs otherwise.
    hold_.setSingleShot(true);
    hold_.setInterval(voice_recording::holdDelayMs);
    connect(&hold_, &QTimer::timeout, this, [this] {
        holding_ = true;
        if (onHoldStart) onHoldStart();
    });
    setToolTip(l10n::choose(this, u"Voice message"_s, u"Голосовое сообщение"_s));
}

QSize MicButton::sizeHint() const {
    // The size is fixed in the constructor, so the hint is that size.
    return size();
}

void MicButton::setHeld(bool held) {
    // Repaints only on a real change; a held button draws its icon in the accent colour.
    if (held == held_) return;
    held_ = held;
    update();
}

void MicButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = RavlenThemeContext::colors(this);
    // The icon box is 24 px square, centred in the fixed 44 by 46 button.
    QRectF box(0, 0, px(24), px(24));
    box.moveCenter(QRectF(rect()).center());
    glyph_icons::paintMaterialIcon(p, u"mic"_s, box, held_ ? colors.accent : colors.composerIcon);
}

void MicButton::mousePressEvent(QMouseEvent* e) {
    // Other mouse buttons go to the base class. holding_ is reset, so an earlier hold cannot carry
    // into this press.
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    pressed_ = true;
    holding_ = false;
    hold_.start();
    e->accept();
}

void MicButton::mouseReleaseEvent(QMouseEvent* e) {
    // A release without a matching left press is passed on, so a press that began elsewhere
    // triggers neither a tap nor a release.
    if (e->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(e);
    pressed_ = false;
    // Stopping the timer first means a release before the hold delay elapses leaves holding_ false
    // and counts as a tap.
    hold_.stop();
    if (holding_) {
        holding_ = false;
        // The global release point lets the owner decide, through insideBar, where the pointer was
        // let go.
        if (onRelease) onRelease(e->globalPosition().toPoint());
    } else if (onTap) {
        onTap();
    }
    e->accept();
}

// Builds a column holding the button row, with the strips later inserted above it, and wires the
// recording state, buttons and field callbacks. The text listener is wired last and hasText_ is
// seeded from the current text, so the first rebuild picks the right button out of send and mic.
MessageInput::MessageInput(ComposerController* composer, MessageInputConfig config, QWidget* parent)
    : QWidget(parent), composer_(composer), config_(std::move(config)), pasted_(config_.cacheFolder) {
    setObjectName(u"message-send-area-bar"_s);
    setAttribute(Qt::WA_StyledBackground, false);
    recording_ = std::make_unique<VoiceRecordingState>(config_.recorder);
    // Recorded voice goes to the host through config_.onVoice, which is checked at the time of the
    // call.
    recording_->onVoice = [this](const VoiceRecording& r) {
        if (config_.onVoice) config_.onVoice(r);
    };
    recording_->onNotice = [this](VoiceRecordingState::Notice n) { sayNotice(n); };
    // Any change in recording state reruns rebuild, which shows the indicator over the field and
    // holds the mic highlight.
    connect(recording_.get(), &VoiceRecordingState::changed, this, [this] { rebuild(); });

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    auto* rowHost = new QWidget(this);
    row_ = new QHBoxLayout(rowHost);
    row_->setContentsMargins(pxi(2), 0, pxi(2), 0);
    row_->setSpacing(0);

    attachCell_ = new QWidget(rowHost);
    attachCell_->setFixedSize(pxi(44), pxi(46));
    attach_ = new IconCell(u"attach_file"_s, {44, 46}, attachCell_);
    attach_->setObjectName(u"message-attach"_s);
    attach_->setToolTip(l10n::choose(this, u"Attach"_s, u"Прикрепить"_s));
    connect(attach_, &QAbstractButton::clicked, this, [this] {
        if (config_.onAttach) config_.onAttach();
    });
    row_->addWidget(attachCell_, 0, Qt::AlignBottom);

    fieldArea_ = new QWidget(rowHost);
    fieldArea_->setObjectName(u"message-field"_s);
    auto* stack = new QStackedLayout(fieldArea_);
    // StackAll keeps the field in place under the indicator; the indicator is hidden until
    // recording, and rebuild raises it then.
    stack->setStackingMode(QStackedLayout::StackAll);
    field_ = new MessageField(composer_, fieldArea_);
    indicator_ = new RecordingIndicator(fieldArea_);
    stack->addWidget(field_);
    stack->addWidget(indicator_);
    indicator_->hide();
    row_->addWidget(fieldArea_, 1, Qt::AlignBottom);
    fieldButton_ = new IconCell(u"schedule"_s, {44, 44}, rowHost);
    fieldButton_->setIconSize(24);
    fieldButton_->hide();
    connect(fieldButton_, &QAbstractButton::clicked, this, [this] {
        if (fieldTap_) fieldTap_();
    });
    row_->addWidget(fieldButton_, 0, Qt::AlignBottom);
    row_->addSpacing(pxi(2));

    // The button has no glyph name because the EmojiButtonIcon child draws the icon, centred by
    // the move below using the button's size hint.
    emoji_ = new IconCell(QString(), {44, 46}, rowHost);  // drawn by its animated icon
    emoji_->setObjectName(u"message-emoji"_s);
    emojiIcon_ = new EmojiButtonIcon(emoji_);
    emojiIcon_->move((emoji_->sizeHint().width() - emojiIcon_->width()) / 2,
                     (emoji_->sizeHint().height() - emojiIcon_->height()) / 2);
    emoji_->setAccessibleName(
        l10n::choose(this, u"Choose emoji, sticker or gif"_s, u"Выбрать эмодзи, стикер или GIF-анимацию"_s));
    connect(emoji_, &QAbstractButton::clicked, this, [this] {
        // A host emoji action wins. Without one, the composer's own panel toggles between open and
        // closed.
        if (config_.onEmojiClick) config_.onEmojiClick();
        else if (composer_ && composer_->panelOpen()) composer_->closePanel(true);
        else if (composer_) composer_->openPanel();
    });
    emoji_->onHover = [this](bool inside) {
        // Hover is not reported while the docked emoji section is already open.
        if (config_.onEmojiHover && !emojiSectionOpen_) config_.onEmojiHover(inside);
    };
    row_->addWidget(emoji_, 0, Qt::AlignBottom);

    send_ = new IconCell(u"send"_s, {44, 46}, rowHost);
    send_->setObjectName(u"message-send"_s);
    send_->setAccent(true);
    send_->setToolTip(l10n::choose(this, u"Send"_s, u"Отправить"_s));
    connect(send_, &QAbstractButton::clicked, this, [this] { send(); });
    // A secondary click on send opens the send menu with its schedule and silent entries.
    send_->onSecondary = [this] { sendMenu(); };
    row_->addWidget(send_, 0, Qt::AlignBottom);

    mic_ = new MicButton(rowHost);
    mic_->onTap = [this] { recording_->tap(); };
    // A hold starts recording and a release ends it. Both coroutines are detached, and end
    // receives whether the release point lies inside the bar.
    mic_->onHoldStart = [this] { async::detach(recording_->start()); };
    mic_->onRelease = [this](QPoint global) { async::detach(recording_->end(insideBar(global))); };
    row_->addWidget(mic_, 0, Qt::AlignBottom);
    column_->addWidget(rowHost);

    note_ = new InputNote(this);

    field_->onKey = [this](QKeyEvent* e) { return onDesktopKey(e); };
    field_->onTyped = [this](const QString& text) { onChanged(text); };
    // Returns false when the host takes no files, so the field inserts only the text. Otherwise
    // paste chooses between files, an image and text, and the field does nothing more.
    field_->onPasteData = [this](const QMimeData* data) {
        if (!config_.onPasteFiles) return false;
        paste(data);
        return true;
    };
    field_->onMakeLink = [this](TextSelection s) {
        async::detach(format_menu::makeSelectionLink(this, composer_.data(), s));
    };

    // Link previews are debounced. Each link change restarts this 400 ms timer, and only the link
    // still current when it fires is fetched.
    linkTimer_.setSingleShot(true);
    linkTimer_.setInterval(400);
    connect(&linkTimer_, &QTimer::timeout, this, [this] {
        if (links_.link()) async::detach(fetchPreview(*links_.link()));
    });

    // The text listener keeps hasText_ and link following current. The composer's onChanged is
    // routed to the same typing tracker as field typing.
    listener_ = composer_->text().addListener([this] { textChanged(); });
    composer_->onChanged = [this](const QString& text) { onChanged(text); };
    connect(composer_, &ComposerController::changed, this, [this] { rebuild(); });
    // Whitespace-only text counts as empty, the same test textChanged uses.
    hasText_ = !composer_->text().text().trimmed().isEmpty();
    rebuildStrips();
    rebuild();
}

MessageInput::~MessageInput() {
    *alive_ = false;
    // A typing session still running may be closed by an announcement through config_.onTyping.
    stopTyping();
    linkTimer_.stop();
    recording_->dispose();
    if (composer_) {
        // The listener and onChanged capture this and are detached from a composer that may
        // outlive the bar.
        composer_->text().removeListener(listener_);
        composer_->onChanged = nullptr;
    }
}

bool MessageInput::event(QEvent* e) {
    // The base class handles the layout request first. The new hint height is then compared with
    // the current height, and heightChanged lets the host resize the bar to fit.
    if (e->type() == QEvent::LayoutRequest) {
        QWidget::event(e);
        const int h = sizeHint().height();
        if (h != height()) Q_EMIT heightChanged(h);
        return true;
    }
    return QWidget::event(e);
}

void MessageInput::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    note_->move(pxi(8), 0);
    // heightChanged is emitted on every resize, not only on changes in the hint.
    Q_EMIT heightChanged(height());
}

void MessageInput::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const auto& colors = RavlenThemeContext::colors(this);
    // Fills the bar and draws a 1 px divider along its top edge.
    p.fillRect(rect(), colors.composerFill);
    p.fillRect(QRectF(0, 0, width(), px(1)), colors.divider);
}

void MessageInput::setEmojiSectionOpen(bool open) {
    // rebuild uses this flag for the emoji button's accent, and the hover callback checks it to
    // mute hover reports.
    if (open == emojiSectionOpen_) return;
    emojiSectionOpen_ = open;
    rebuild();
}

bool MessageInput::canSend() const {
    return input_rules::canSend(hasText_, target_, recording_->shown());
}

// Sets every control's visibility, icon and colour from the recording state, the editing target,
// the composer panel and hasText_.
void MessageInput::rebuild() {
    const bool recordingShown = recording_->shown();
    const bool editing = target_.editing.has_value();
    // Attaching is hidden while editing or recording.
    attach_->setVisible(!editing && !recordingShown);
    emoji_->setVisible(!recordingShown && (config_.onEmojiClick || composer_));
    // With the desktop's own action the composer's panel never opens here: always the smile.
    const bool panelOpen = !config_.onEmojiClick && composer_ && composer_->panelOpen();
    emojiIcon_->setState(panelOpen ? EmojiButtonState::keyboard : EmojiButtonState::smile);
    const bool docked = config_.onEmojiClick && emojiSectionOpen_;
    emoji_->setAccent(docked);
    const auto& colors = RavlenThemeContext::colors(this);
    emojiIcon_->setColor(docked ? colors.accent : colors.composerIcon);
    // Send and mic are exclusive: the mic shows whenever canSend is false.
    const bool sendShown = canSend();
    send_->setVisible(sendShown);
    send_->setIcon(editing ? u"check"_s : u"send"_s);
    mic_->setVisible(!sendShown);
    mic_->setHeld(recordingShown);
    indicator_->setVisible(recordingShown);
    indicator_->setSeconds(recording_->seconds());
    if (recordingShown) indicator_->raise();
    // While the composer's emoji panel is open, the field is read-only, so
    // MessageField::keyPressEvent skips the model's undo, redo and backspace.
    field_->setReadOnly(panelOpen);
    // The field button shows only when it has a tap handler and the bar is empty, not editing and
    // not recording.
    fieldButton_->setVisible(fieldTap_ && !hasText_ && !editing && !recordingShown);
    update();
}

void MessageInput::setFieldButton(const QString& tooltip, const QString& key, std::function<void()> tap) {
    // An empty key clears the tap handler, which hides the button on the rebuild that follows.
    fieldTap_ = key.isEmpty() ? nullptr : std::move(tap);
    fieldButton_->setObjectName(key);
    fieldButton_->setToolTip(tooltip);
    fieldButton_->setAccessibleName(tooltip);
    rebuild();
}

// The strips are deleted and created again from the target and link state on each call rather than
// updated.
void MessageInput::rebuildStrips() {
    const UiLanguage language = l10n::of(this).isRussian() ? UiLanguage::russian : UiLanguage::english;
    delete std::exchange(strip_, nullptr);
    delete std::exchange(linkStrip_, nullptr);
    if (const auto model = input_rules::stripOf(language, target_, true)) {
        std::function<void()> tap;
        // The reply strip is tappable only when it points at a message and the host can show it.
        if (model->showMessageId && config_.onShowMessage)
            tap = [this, id = *model->showMessageId] { config_.onShowMessage(id); };
        strip_ = new ComposeStrip(
            *model, tap,
            [this] {
                if (config_.onCancelStrip) config_.onCancelStrip();
            },
            this);
        // The reply strip goes at the top of the column. The link strip follows it at index 1 when
        // the reply strip exists, and at index 0 otherwise, so the button row stays last.
        column_->insertWidget(0, strip_);
    }
    if (const auto model = input_rules::linkStripOf(links_.link(), links_.preview(), links_.dismissed(),
                                                    target_.editing.has_value())) {
        linkStrip_ = new ComposeStrip(
            *model, {},
            [this] {
                // Dismissing marks the link in the link state, and the strips are then rebuilt
                // from that new state.
                links_.dismiss();
                rebuildStrips();
            },
            this);
        column_->insertWidget(strip_ ? 1 : 0, linkStrip_);
    }
}

void MessageInput::setTarget(ComposeTarget target) {
    // Only a change of the edited message id acts on the composer. Setting the same target again
    // just refreshes the strips and buttons.
    const std::optional<QString> before = editingId_;
    target_ = std::move(target);
    editingId_ = target_.editing ? std::optional<QString>(target_.editing->id) : std::nullopt;
    if (composer_ && editingId_ != before) {
        if (editingId_) {
            // Entering edit mode from normal mode sets the draft aside. Switching from one edited
            // message to another loads the new one without setting aside again.
            if (!before) composer_->setAside();
            auto& text = composer_->text();
            const auto editable = message_input::editableTextOf(
                *target_.editing, [&text](const CustomEmoji& e) { return text.emojiChar(e); });
            for (const auto& m : editable.mentions) text.remember(m);
            text.setStyled(editable.fieldText, editable.fieldStyles);
        } else if (composer_->hasAside()) {
            // When leaving edit mode with a draft aside, the restore waits one event-loop turn and
            // checks the target again, so an immediate switch into another edit does not bring the
            // draft back.
            QTimer::singleShot(0, this, [this] {
                if (composer_ && !target_.editing) composer_->bringBack();
            });
        } else {
            composer_->bringBack();
        }
    }
    followLink();
    rebuildStrips();
    rebuild();
}

void MessageInput::textChanged() {
    followLink();
    const bool has = composer_ && !composer_->text().text().trimmed().isEmpty();
    // rebuild runs only when emptiness flips, for example on typing the first non-space character
    // or deleting the last one.
    if (has != hasText_) {
        hasText_ = has;
        rebuild();
    }
}

void MessageInput::followLink() {
    if (!config_.linkPreviews || !composer_) return;
    const auto changed = links_.follow(composer_->text().text(), target_.editing.has_value());
    // links_.follow returns nothing when there is nothing new, and then no work is done. Otherwise
    // a pending fetch is cancelled and the strips are rebuilt, and the timer restarts only when
    // the returned flag is true and the host can fetch.
    if (!changed) return;
    linkTimer_.stop();
    rebuildStrips();
    if (*changed && config_.fetchLinkPreview) linkTimer_.start();
}

QCoro::Task<void> MessageInput::fetchPreview(QString link) {
    // alive_ is copied before the await, so the flag is still readable after the widget is gone.
    const auto alive = alive_;
    std::optional<LinkPreview> preview;
    try {
        preview = co_await config_.fetchLinkPreview(link);
    } catch (...) {
        preview.reset();  // the strip keeps the site and the link
    }
    // The result is dropped when the widget is gone, the link changed meanwhile, or nothing came
    // back.
    if (!*alive || links_.link() != link || !preview) co_return;
    links_.previewArrived(link, preview);
    rebuildStrips();
}

void MessageInput::onChanged(const QString& text) {
    // The typing tracker decides from the text and the host's clock whether an announcement is
    // due, and onTyping is called only then.
    if (const auto announce = typing_.changed(text, config_.now()); announce && config_.onTyping)
        config_.onTyping(*announce);
}

void MessageInput::stopTyping() {
    if (const auto announce = typing_.stop(); announce && config_.onTyping) config_.onTyping(*announce);
}

void MessageInput::send(bool silent) {
    if (!composer_) return;
    const auto request = input_rules::sendRequest(composer_->text().text(), !target_.forwarding.isEmpty(),
                                                  links_.linkDismissed(), bool(config_.onSendWithOptions), silent);
    // sendRequest returns nothing when there is nothing to send, and then nothing happens, not
    // even stopTyping.
    if (!request) return;
    stopTyping();
    // The host reads the composer inside the callback, before the field is cleared.
    if (request->options) config_.onSendWithOptions(request->text, *request->options);
    else if (config_.onSend) config_.onSend(request->text);
    // composer_ is checked again after the host callback. While editing, the text is left in place
    // for the host to handle.
    if (composer_ && !target_.editing) composer_->text().clear();
}

void MessageInput::submit() {
    // While recording, submitting does nothing. When editing, the trimmed text goes to onSend
    // directly, skipping sendRequest and leaving the draft in place.
    if (recording_->shown() || !composer_) return;
    if (!target_.editing) return send();
    if (config_.onSend) config_.onSend(composer_->text().text().trimmed());
}

void MessageInput::newLine() {
    if (!composer_) return;
    auto& text = composer_->text();
    const auto s = text.selection();
    // The newline goes through the model like a paste, so the model's selection, not the editor's,
    // decides what is replaced.
    const auto [next, caret] = input_rules::replaced(text.text(), s.start(), s.end(), u"\n"_s);
    text.setValue(EditingValue{next, TextSelection::caret(caret), -1, -1});
    // onChanged is called directly because the model's listener does not report typing.
    onChanged(next);
}

bool MessageInput::onDesktopKey(QKeyEvent* e) {
    // Keys are checked in this order: suggestions, Ctrl formatting shortcuts (not with Alt and not
    // on auto-repeat), Enter, Up, Escape and Ctrl+V. Returning true stops MessageField from
    // handling the key.
    if (e->type() != QEvent::KeyPress) return false;
    if (config_.onSuggestionKey && config_.onSuggestionKey(e)) return true;
    const auto mods = e->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const bool alt = mods & Qt::AltModifier;
    if (ctrl && !alt && !e->isAutoRepeat() && composer_) {
        const bool handled = format_menu::formatByKey(
            composer_->text(), e->key(),
            [this] {
                async::detach(format_menu::makeSelectionLink(this, composer_.data(), composer_->text().selection()));
            },
            shift);
        if (handled) return true;
    }
    // Enter always returns true, so the editor never inserts its own paragraph break; it either
    // submits or inserts a newline through the model.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        const bool byCtrl = config_.sendByCtrlEnter && config_.sendByCtrlEnter();
        if (input_rules::enterAction(ctrl, shift, byCtrl) == EnterAction::submit) submit();
        else newLine();
        return true;
    }
    // Up edits the last message only when input_rules allows it for the current text and target.
    if (e->key() == Qt::Key_Up && !ctrl && !shift && config_.onEditLast && composer_ &&
        input_rules::editsLastOnUp(composer_->text().text(), target_)) {
        config_.onEditLast();
        return true;
    }
    if (e->key() == Qt::Key_Escape && config_.onEscape) {
        config_.onEscape();
        return true;
    }
    // Ctrl+V is taken over only when the host accepts files. paste still inserts text when the
    // clipboard holds no files or picture, and Ctrl+Shift+V is left to the editor.
    if (e->key() == Qt::Key_V && ctrl && !shift && config_.onPasteFiles) {
        if (const QClipboard* clip = QGuiApplication::clipboard()) paste(clip->mimeData());
        return true;
    }
    return false;
}

void MessageInput::paste(const QMimeData* data) {
    if (!data) return;
    // Files go to the send-files box first; text copied with them is pasted instead.
    const auto plain = data->hasFormat(u"text/plain"_s) ? std::optional(data->text()) : std::nullopt;
    const QStringList files = input_rules::pastedFiles(data->urls(), plain);
    if (!files.isEmpty() && config_.onPasteFiles) return config_.onPasteFiles(files);
    if (data->hasImage() && config_.onPasteFiles) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        QByteArray png;
        QBuffer buffer(&png);
        // The picture is encoded as PNG in memory and written through pasted_, named by the
        // current time in milliseconds. The write yields a path only on success.
        if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG")) {
            if (const auto path = pasted_.writeImage(png, QDateTime::currentMSecsSinceEpoch()))
                return config_.onPasteFiles({*path});
        }
        // A picture that cannot be written falls through to the text.
    }
    if (data->hasText()) field_->pasteText(data->text());
}

void MessageInput::setSchedule(const QString& label, std::function<QCoro::Task<bool>(QString text)> schedule) {
    scheduleLabel_ = label;
    // An empty label clears the schedule function, which removes the schedule entry from the send
    // menu.
    schedule_ = label.isEmpty() ? nullptr : std::move(schedule);
}

void MessageInput::sendMenu() {
    const bool schedule = bool(schedule_);
    // No menu opens without a composer, when hasSendMenu rejects it, or when sendMenuKeys returns
    // no entries.
    if (!composer_ ||
        !input_rules::hasSendMenu(target_.editing.has_value(), bool(config_.onSendWithOptions), false, schedule))
        return;
    const auto keys = input_rules::sendMenuKeys(composer_->written(), !target_.forwarding.isEmpty(), false, false,
                                                schedule, bool(config_.onSendWithOptions));
    if (keys.isEmpty()) return;
    auto* menu = new PopupMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (keys.contains(u"send-schedule"_s)) {
        QAction* later = menu->addAction(scheduleLabel_);
        later->setObjectName(u"send-schedule"_s);
        connect(later, &QAction::triggered, this, [this] {
            // The coroutine holds a QPointer to this bar and copies of the schedule function and
            // the trimmed text. The draft is cleared only if scheduling succeeded and the bar and
            // composer still exist.
            async::detach([](QPointer<MessageInput> self, std::function<QCoro::Task<bool>(QString)> schedule,
                             QString text) -> QCoro::Task<void> {
                const bool scheduled = co_await schedule(std::move(text));
                if (scheduled && self && self->composer_) self->composer_->text().clear();
            }(this, schedule_, composer_->text().text().trimmed()));
        });
    }
    if (keys.contains(u"send-silent"_s)) {
        QAction* silent = menu->addAction(l10n::choose(this, u"Send without sound"_s, u"Отправить без звука"_s));
        silent->setObjectName(u"send-silent"_s);
        popup_menu::setIcon(silent, u"notifications_off_outlined"_s);
        connect(silent, &QAction::triggered, this, [this] { send(true); });
    }
    const QPoint at = send_->mapToGlobal(QPoint(0, 0));
    // Opens upwards from just above the button: the input stands at the window's bottom.
    menu->popup(QPoint(at.x(), at.y() - pxi(4)));
}

void MessageInput::say(const QString& text, std::optional<std::pair<QString, std::function<void()>>> action) {
    // A host onSay takes the message. Otherwise the built-in note shows it just inside the top
    // edge of the bar.
    if (config_.onSay) return config_.onSay(text, std::move(action));
    note_->say(text, std::move(action));
    note_->move(pxi(8), pxi(3));
}

void MessageInput::sayNotice(VoiceRecordingState::Notice notice) {
    const bool russian = l10n::of(this).isRussian();
    std::optional<std::pair<QString, std::function<void()>>> action;
    // Only a blocked microphone offers a Settings action, using the callback the recording state
    // supplies.
    if (notice == VoiceRecordingState::Notice::noMicrophoneBlocked)
        action = std::make_pair(russian ? u"Настройки"_s : u"Settings"_s, recording_->openSettings());
    say(voice_recording::noticeText(notice, russian), std::move(action));
}

bool MessageInput::insideBar(QPoint global) const {
    // A hidden or zero-sized bar counts every point as inside.
    if (!isVisible() || size().isEmpty()) return true;
    return rect().contains(mapFromGlobal(global));
}
