#include "features/message_list/message_list_view.h"
#include "widgets/glyph_icons.h"

#include "data/strings/time_format.h"
#include "features/message_list/avatar_column.h"
#include "features/bubbles/link_preview_view.h"
#include "features/bubbles/sponsored_cell.h"
#include "l10n/localization_scope.h"
#include "platform/async/detach.h"
#include "theme/theme_scope.h"
#include "widgets/avatar_painters.h"
#include "widgets/avatar_picture.h"
#include "widgets/avatar_rules.h"
#include "widgets/curves.h"
#include "widgets/pills.h"
#include "widgets/power_saving_scope.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QTimer>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {

constexpr double kPadX = 10;
constexpr double kPadY = 7;
constexpr double kSide = 12;
constexpr double kDateRow = 34;

UiLanguage languageOf(const QWidget* view) {
    return l10n::of(view).isRussian() ? UiLanguage::russian : UiLanguage::english;
}

QString dayText(const QWidget* view, QDate day) {
    return time_format::dayLabel(QDateTime(day, QTime(12, 0)), QDateTime::currentDateTime(), languageOf(view));
}

}  // namespace

MessageListView::MessageListView(QString chatId, std::shared_ptr<TimelineService> timeline, QWidget* parent,
                                 FrameClock* clock)
    : QWidget(parent), chatId_(std::move(chatId)), timeline_(std::move(timeline)),
      clock_(clock ? *clock : QtFrameClock::shared()) {
    MessageListInputs in;
    const QString id = chatId_;
    auto service = timeline_;
    in.onLoadOlder = [service, id]() { return service->loadOlder(id); };
    in.onReading = [this](MessagePtr m, bool atEnd) { onReading(std::move(m), atEnd); };
    build(std::move(in));
    reads_ = std::make_unique<ReadAdvance>(
        clock_, [service, id](QString eventId) { return service->markReadUpTo(id, eventId); },
        [service, id]() { return service->markRead(id); });
    messagesSub_ = timeline_->watchMessages(chatId_).listen([this](const QList<ChatMessage>& m) { onMessages(m); });
    async::detach(readUnreadStart());
}

MessageListView::MessageListView(QString chatId, MessageListHooks hooks, QWidget* parent, FrameClock* clock)
    : QWidget(parent), chatId_(std::move(chatId)), clock_(clock ? *clock : QtFrameClock::shared()),
      hooks_(std::move(hooks)) {
    MessageListInputs in;
    in.onLoadOlder = hooks_.loadOlder;
    in.onReading = hooks_.onReading;
    in.onNewestVisible = hooks_.onNewestVisible;
    in.onUserScroll = hooks_.onUserScroll;
    in.placeAtUnread = false;  // the owner says where, once it knows the unread start
    build(std::move(in));
    setFocusPolicy(Qt::ClickFocus);
}

void MessageListView::build(MessageListInputs in) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);  // hovered links
    pointer_ = std::make_unique<BubblePointer>(this, clock_, [this](QPointF p) { return bubbleAt(p); });
    BubbleTapHooks taps = hooks_.taps;
    if (!taps.onTap) taps.onTap = hooks_.onTap;
    pointer_->setHooks(std::move(taps));
    morphs_ = std::make_unique<BubbleMorphs>(clock_);
    bubbles_.setMorphs(morphs_.get());
    state_ = std::make_unique<MessageListState>(
        clock_, [this](const ChatItem& item, const QString& key) { return measure(item, key); }, std::move(in));
    state_->setOnChanged([this] {
        followOverlays();
        update();
    });
    buttons_ = std::make_unique<DownButtonsMotion>(DownButtonsMotion::Inputs{});
}

void MessageListView::followOverlays() {
    const double now = clock_.nowMs();
    sticky_.update(state_->stickyDate(), state_->stickyShown(), now);
    const auto& in = state_->inputs();
    buttons_->update({state_->downShown(), state_->unseenCount(), state_->mentionVisible(), in.mentionCount}, now);
    if (overlayTicker_ || !(sticky_.running(now) || buttons_->running(now) || choosingColumn_.running(now))) return;
    // Frames only while something fades or moves; an idle list draws nothing.
    overlayTicker_ = clock_.addTicker([this](double at) {
        update();
        if (sticky_.running(at) || buttons_->running(at) || choosingColumn_.running(at)) return;
        clock_.removeTicker(std::exchange(overlayTicker_, 0));
    });
}

void MessageListView::setMessages(QList<MessagePtr> newestFirst, ChatItems items) {
    messages_ = std::move(newestFirst);
    haveMessages_ = true;
    auto in = state_->inputs();
    in.items = std::move(items);
    state_->update(std::move(in));
    for (auto it = texts_.begin(); it != texts_.end();)
        it = it->message.use_count() <= 1 ? texts_.erase(it) : std::next(it);
}

void MessageListView::setUnreadStart(std::optional<QString> eventId, bool placeAtUnread, bool jumpPending) {
    auto in = state_->inputs();
    if (in.unreadStartId == eventId && in.placeAtUnread == placeAtUnread && in.jumpPending == jumpPending) return;
    in.unreadStartId = std::move(eventId);
    in.placeAtUnread = placeAtUnread;
    in.jumpPending = jumpPending;
    state_->update(std::move(in));
}

void MessageListView::setChosen(QSet<QString> chosen) {
    if (chosen == chosen_) return;
    chosen_ = std::move(chosen);
    pointer_->setChoosing(!chosen_.isEmpty());
    choosingColumn_.set(!chosen_.isEmpty(), clock_.nowMs());
    followOverlays();
    update();
}

double MessageListView::choosingWidth(double nowMs) const {
    // Eased out: the column opens fast and settles.
    const double t = choosingColumn_.value(nowMs);
    return message_choice::kColumnWidth * (1 - (1 - t) * (1 - t));
}

void MessageListView::setInputHeight(double height) {
    inputHeight_ = height;
    updateBottom();
}

void MessageListView::updateBottom() {
    // The footer sits under the newest message, above what the input bar covers.
    auto in = state_->inputs();
    const double height = inputHeight_ + (footer_ ? footer_->height() : 0);
    if (in.inputHeight == height) return;
    in.inputHeight = height;
    state_->update(std::move(in));
}

void MessageListView::setFooter(SponsoredFooter* footer) {
    delete footer_;
    footer_ = footer;
    if (!footer_) return updateBottom();
    footer_->setParent(this);
    footer_->onHeight = [this] {
        updateBottom();
        placeFooter();
    };
    footer_->layOutFor(width());
    footer_->show();
    updateBottom();
}

QString MessageListView::emptyNotice() const {
    return l10n::choose(this, u"No messages here yet"_s, u"Здесь пока нет сообщений"_s);
}

void MessageListView::setSavedChat(bool saved) {
    if (saved == savedChat_) return;
    savedChat_ = saved;
    update();
}

namespace {

// The card of an empty saved-messages chat, laid out once per language and theme.
struct SavedCard {
    TextBlock title;
    QList<TextBlock> lines;
    QSizeF size;
};

constexpr double kCardTextWidth = 260;

SavedCard savedCardOf(const QWidget* view) {
    const auto& styles = RavlenThemeContext::textStyles(view);
    SavedCard card;
    card.title.set({.text = l10n::choose(view, u"Your cloud storage"_s, u"Ваше облачное хранилище"_s),
                    .font = text_layout::fontOf(styles.serviceTitle),
                    .width = kCardTextWidth,
                    .maxLines = 0,
                    .align = Qt::AlignHCenter,
                    .lineHeight = text_layout::lineHeightOf(styles.serviceTitle)});
    const std::pair<QString, QString> texts[] = {
        {u"Forward messages here to save them"_s, u"Пересылайте сюда сообщения, чтобы сохранить их"_s},
        {u"Send photos and files to store them"_s, u"Отправляйте фото и файлы, чтобы хранить их"_s},
        {u"Open this chat from any device"_s, u"Открывайте этот чат с любого устройства"_s},
        {u"Use search to find things quickly"_s, u"Ищите сохранённое через поиск"_s},
    };
    double linesWidth = 0, height = 2 + 48 + 8 + 0;
    for (const auto& [english, russian] : texts) {
        TextBlock line({.text = l10n::choose(view, english, russian),
                        .font = text_layout::fontOf(styles.serviceText),
                        .width = kCardTextWidth,
                        .maxLines = 0,
                        .lineHeight = text_layout::lineHeightOf(styles.serviceText)});
        linesWidth = std::max(linesWidth, 5 + 8 + line.size().width());
        card.lines.append(std::move(line));
    }
    // Each line 8 below the thing before it.
    height += card.title.size().height();
    for (const auto& line : card.lines) height += 8 + line.size().height();
    card.size = QSizeF(std::max(card.title.size().width(), linesWidth) + 32, height + 24);
    return card;
}

}  // namespace

QRectF MessageListView::savedCardBox() const {
    const QSizeF s = savedCardOf(this).size;
    const double top = state_->topInset(), bottom = height() - state_->bottomInset();
    return QRectF((width() - s.width()) / 2, (top + bottom - s.height()) / 2, s.width(), s.height());
}

void MessageListView::paintSavedCard(QPainter& p) {
    const auto& colors = RavlenThemeContext::colors(this);
    const SavedCard card = savedCardOf(this);
    const QRectF box = savedCardBox();
    p.setPen(Qt::NoPen);
    p.setBrush(colors.servicePillFill);
    p.drawRoundedRect(box, 18, 18);
    QColor soft = colors.servicePillText;
    soft.setAlphaF(0.6);
    double y = box.top() + 12 + 2;
    glyph_icons::paintMaterialIcon(p, u"cloud_queue"_s, QRectF(box.center().x() - 24, y, 48, 48), soft);
    y += 48 + 8;
    // Centred inside its own width limit.
    card.title.draw(p, QPointF(box.center().x() - kCardTextWidth / 2, y), colors.servicePillText);
    y += card.title.size().height();
    double linesWidth = 0;
    for (const auto& line : card.lines) linesWidth = std::max(linesWidth, 5 + 8 + line.size().width());
    const double left = box.center().x() - linesWidth / 2;
    for (const auto& line : card.lines) {
        y += 8;
        p.setPen(Qt::NoPen);
        p.setBrush(soft);
        p.drawEllipse(QRectF(left, y + 6.5, 5, 5));
        line.draw(p, QPointF(left + 5 + 8, y), colors.servicePillText);
        y += line.size().height();
    }
}

QRectF MessageListView::emptyNoticeBox() const {
    const auto& styles = RavlenThemeContext::textStyles(this);
    const QSizeF s(text_layout::lineWidth(emptyNotice(), text_layout::fontOf(styles.datePill)) + 20,
                   pills::datePillHeight(styles.datePill.size, styles.datePill.height));
    const double top = state_->topInset(), bottom = height() - state_->bottomInset();
    return QRectF((width() - s.width()) / 2, (top + bottom - s.height()) / 2, s.width(), s.height());
}

void MessageListView::placeFooter() {
    if (!footer_) return;
    double y = height() - inputHeight_ - 9 - footer_->height();
    for (const auto& row : state_->rows())
        if (row.index == 0 && !row.leaving) y = row.paintTop + row.height;
    // With no messages the card stands under the empty chat's notice.
    if (state_->shown().isEmpty()) y = emptyNoticeBox().bottom();
    footer_->move(0, int(std::round(y)));
    footer_->setVisible(footer_->height() > 0 && y < height() && y + footer_->height() > 0);
    // Seen only inside the band the user sees: below the list's top, above the input bar.
    const double visibleBottom = height() - (inputHeight_ + 9);
    footer_->checkSeen({-footer_->y(), visibleBottom - footer_->y()});
}

void MessageListView::setTopExtra(double extra) {
    auto in = state_->inputs();
    if (in.topExtra == extra) return;
    in.topExtra = extra;
    state_->update(std::move(in));
}

void MessageListView::setConnected(bool connected) {
    auto in = state_->inputs();
    if (in.connected == connected) return;
    in.connected = connected;
    state_->update(std::move(in));
}

void MessageListView::setMentionCount(int count) {
    auto in = state_->inputs();
    if (in.mentionCount == count) return;
    in.mentionCount = count;
    state_->update(std::move(in));
}

MessagePtr MessageListView::messageAt(QPointF point) const {
    for (const auto& row : state_->rows()) {
        if (row.leaving || point.y() < row.paintTop || point.y() >= row.paintTop + row.height) continue;
        const ChatItem& item = state_->shown()[row.index];
        return item.message;
    }
    return nullptr;
}

std::optional<BubbleAt> MessageListView::bubbleAt(QPointF point) {
    for (const auto& row : state_->rows()) {
        if (row.leaving || point.y() < row.paintTop || point.y() >= row.paintTop + row.height) continue;
        const ChatItem& item = state_->shown()[row.index];
        if (item.isDate() || item.message->isLine) return std::nullopt;
        const double unread = state_->lineKey() == row.key && state_->lineRowKey() == row.key ? 40 : 0;
        const double top = row.paintTop + unread + bubble_painter::bubbleRowGaps(item.firstInRun, item.lastInRun).top;
        return BubbleAt{item.message, bubbles_.shared(*this, item), top};
    }
    return std::nullopt;
}

void MessageListView::setInGroup(bool inGroup) {
    if (inGroup == bubbles_.group()) return;
    bubbles_.setGroup(inGroup);
    state_->invalidateHeights();
    update();
}

MessageListView::~MessageListView() {
    if (overlayTicker_) clock_.removeTicker(overlayTicker_);
    *alive_ = false;
    if (morphTicker_) clock_.removeTicker(*morphTicker_);
    bubbles_.setMorphs(nullptr);
    if (previews_) previews_->unlisten(previewsListening_);
    if (reads_) reads_->dispose();
}

QCoro::Task<void> MessageListView::readUnreadStart() {
    auto alive = alive_;
    std::optional<UnreadStart> start;
    try {
        start = co_await timeline_->unreadStart(chatId_);
    } catch (...) {
        co_return;
    }
    if (!*alive) co_return;
    if (!start) {
        // Nothing unread: the chat is read at its end.
        atEnd_ = true;
        readEnd();
        co_return;
    }
    if (state_->opened()) co_return;
    auto in = state_->inputs();
    in.unreadStartId = start->eventId;
    state_->update(std::move(in));
}

void MessageListView::onMessages(const QList<ChatMessage>& messages) {
    messages_ = interner_.intern(messages);
    haveMessages_ = true;
    auto in = state_->inputs();
    in.items = chat_items::buildChatItems(messages_);
    state_->update(std::move(in));
    // Layouts of messages that are gone or changed are dropped; the rest are reused.
    for (auto it = texts_.begin(); it != texts_.end();)
        it = it->message.use_count() <= 1 ? texts_.erase(it) : std::next(it);
    if (atEnd_) readEnd();
}

void MessageListView::onReading(MessagePtr message, bool atEnd) {
    atEnd_ = atEnd;
    if (atEnd) readEnd();
    else if (message) reads_->seen(message->id, false);
}

void MessageListView::readEnd() {
    if (!haveMessages_) return;
    const void* list = state_->inputs().items.get();
    if (list == lastReadAll_) return;
    lastReadAll_ = list;
    reads_->seen(messages_.isEmpty() ? QString() : messages_.first()->id, true);
}

void MessageListView::setLinkPreviews(std::shared_ptr<LinkPreviews> previews) {
    if (previews_) previews_->unlisten(previewsListening_);
    previews_ = std::move(previews);
    bubbles_.setPreviews(previews_.get());
    if (previews_)
        previewsListening_ = previews_->listen([this] {
            bubbles_.clear();
            state_->invalidateHeights();
            update();
        });
    state_->invalidateHeights();
}

void MessageListView::setTextSize(double size) {
    if (size == textSize_) return;
    textSize_ = size;
    texts_.clear();
    bubbles_.setTextSize(size);
    state_->invalidateHeights();
}

double MessageListView::bubbleTextWidth() const {
    return std::max(40.0, std::min(width() * 0.72, 520.0) - 2 * kPadX);
}

const TextBlock& MessageListView::textOf(const ChatMessage& message, const MessagePtr& holder, double width) {
    const TextKey key{&message, int(width), textSize_};
    if (auto it = texts_.find(key); it != texts_.end()) return *it->block;
    TextStyle style = RavlenThemeContext::textStyles(this).bubbleText;
    style.size = textSize_;
    TextBlock::Options o;
    o.text = message.text.isEmpty() ? l10n::choose(this, u"Message"_s, u"Сообщение"_s) : message.text;
    o.font = text_layout::fontOf(style, textSize_);
    o.lineHeight = text_layout::lineHeightOf(style, textSize_);
    o.width = width;
    o.maxLines = 0;
    o.elide = false;
    auto block = std::make_shared<TextBlock>(o);
    ++layoutsMade_;
    texts_.insert(key, Text{holder, block});
    return *block;
}

double MessageListView::measure(const ChatItem& item, const QString&) {
    if (item.isDate()) return kDateRow;
    const auto& m = *item.message;
    if (m.isLine) return textOf(m, item.message, bubbleTextWidth()).size().height() + 2 * 4 + 8 + 8;
    return bubbles_.rowHeight(*this, item);  // the older row's gap under it is part of that row
}

QRectF MessageListView::downButtonRect() const {
    const double size = 56;
    const double bottom = height() - (state_->inputs().inputHeight + 9 + 12);
    return QRectF(width() - 12 - size, bottom - size, size, size);
}

QRectF MessageListView::mentionButtonRect(double nowMs) const {
    return downButtonRect().translated(0, -buttons_->mentionLift(nowMs));
}

void MessageListView::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    const auto& colors = RavlenThemeContext::colors(this);
    p.fillRect(e->rect(), colors.chatBackground);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& styles = RavlenThemeContext::textStyles(this);
    if (state_->shown().isEmpty() && savedChat_ && haveMessages_) {
        paintSavedCard(p);
    } else if (state_->shown().isEmpty()) {
        const QString text = emptyNotice();
        const QRectF box = emptyNoticeBox();
        pills::paintPill(p, box, colors.servicePillFill);
        p.setPen(colors.servicePillText);
        p.setFont(text_layout::fontOf(styles.datePill));
        p.drawText(box, Qt::AlignCenter, text);
    }
    if (footer_ && !footerPlacing_) {
        // After the frame: the footer follows the newest row and its visibility is checked.
        footerPlacing_ = true;
        QTimer::singleShot(0, this, [this] {
            footerPlacing_ = false;
            placeFooter();
        });
    }
    if (state_->shown().isEmpty()) return;
    if (!state_->visible()) return;
    // Switched off, the emoji stand still on their first frame from this paint on.
    emojiPlaying_ = emojiTicker_ && PowerSavingScope::chatMotionOf(this);  // drawn once the unread line is in place
    const QRectF dirty = e->rect();
    QSet<QString> painted;
    for (const auto& row : state_->rows()) {
        const double h = row.leaving ? row.contentHeight : row.height;
        const double top = row.leaving && row.growsUp ? row.paintTop - h : row.paintTop;
        if (top > dirty.bottom() || top + h < dirty.top() || row.opacity <= 0) continue;
        state_->notePainted(row.key);
        const ChatItem& item = state_->shown()[row.index];
        p.save();
        p.setOpacity(row.opacity);
        if (row.shownHeight < row.height) {
            const double clipTop = row.growsUp ? top + row.height - row.shownHeight : top;
            p.setClipRect(QRectF(0, clipTop, width(), row.shownHeight));
        }
        double y = top;
        if (state_->lineKey() == row.key && state_->lineRowKey() == row.key) {
            p.fillRect(QRectF(0, y + 6, width(), 28), colors.unreadLineFill);
            p.setPen(colors.unreadLineText);
            QFont f = text_layout::fontOf(styles.datePill);
            p.setFont(f);
            p.drawText(QRectF(0, y, width(), 40), Qt::AlignCenter,
                       l10n::choose(this, u"Unread Messages"_s, u"Непрочитанные сообщения"_s));
            y += 40;
        }
        if (state_->litKey() == row.key) {
            QColor lit = colors.messageFlash;
            lit.setAlphaF(lit.alphaF() * state_->lightStrength());
            p.fillRect(QRectF(0, y, width(), top + h - y), lit);
        }
        if (item.isDate()) {
            const QString label = dayText(this, item.day);
            const QFont f = text_layout::fontOf(styles.datePill);
            const double w = text_layout::lineWidth(label, f) + 20;
            const QRectF box((width() - w) / 2, y + 5, w, 24);
            pills::paintPill(p, box, colors.servicePillFill);
            p.setPen(colors.servicePillText);
            p.setFont(f);
            p.drawText(box, Qt::AlignCenter, label);
        } else {
            const auto& m = *item.message;
            const TextBlock& text = textOf(m, item.message, bubbleTextWidth());
            if (m.isLine) {
                const QRectF box((width() - text.size().width()) / 2 - 10, y + 4 + 4, text.size().width() + 20,
                                 text.size().height() + 8);
                pills::paintPill(p, box, colors.servicePillFill);
                text.draw(p, box.topLeft() + QPointF(10, 4), colors.servicePillText);
            } else {
                const bool chosen = chosen_.contains(m.id);
                if (chosen) {
                    QColor tint = colors.accent;
                    tint.setAlphaF(0.12);
                    p.fillRect(QRectF(0, y, width(), top + h - y), tint);
                }
                const double gapBelow = bubble_painter::bubbleRowGaps(item.firstInRun, item.lastInRun).bottom;
                const double column = choosingWidth(clock_.nowMs());
                if (column > 0) {
                    p.save();
                    p.setClipRect(QRectF(0, y, column, top + h - y), Qt::IntersectClip);
                    message_choice::paintCircle(p, QPointF(8, top + h - gapBelow - 8), chosen, colors);
                    p.restore();
                }
                // Others' bubbles move right by the column; own ones keep to the right edge.
                p.save();
                if (!m.isMine) p.translate(column, 0);
                BubblePaintState s = pointer_->paintState(m);
                s.highlighted = state_->litKey() == row.key;
                if (const auto fade = morphs_->fadeOf(m.id)) {
                    s.fadeFrom = fade->from;
                    s.fade = fade->t;
                }
                painted.insert(m.id);
                if (emojiFiles_) {
                    s.drawEmoji = [this, &colors, &m](QPainter& ep, const message_html::InlineEmoji& e,
                                                      const QRectF& box) {
                        const QPointer<MessageListView> self(this);
                        custom_emoji::paintEmoji(
                            ep, *emojiFiles_, e.mxc, e.alt, box, font(),
                            m.isMine ? colors.bubbleOutText : colors.bubbleInText,
                            [self] {
                                if (self) self->update();
                            },
                            emojiPlaying_ ? std::optional(emojiTime_) : std::nullopt);
                        if (emojiFiles_->animated(e.mxc))
                            nextEmojiRegion_ += ep.worldTransform().mapRect(box).toAlignedRect();
                    };
                }
                if (!s.spoilersRevealed && bubbles_.of(*this, item).hasSpoiler())
                    pointer_->noteDust(QRectF(0, y, width(), top + h - y));
                bubbles_.paintRow(p, *this, item, y, s);
                if (const auto box = avatar_column::avatarBox(bubbles_.group(), item, top + h - gapBelow, gapBelow))
                    paintAvatar(p, m, *box);
                p.restore();
            }
        }
        p.restore();
    }
    pointer_->endPaint();
    endEmojiPaint(e->region());
    if (dirty.contains(QRectF(rect()))) morphs_->frameDone(painted);
    if (morphs_->running() && !morphTicker_) {
        morphTicker_ = clock_.addTicker([this](double) { update(); });
    } else if (!morphs_->running() && morphTicker_) {
        clock_.removeTicker(*morphTicker_);
        morphTicker_.reset();
    }
    paintOverlays(p);
}

void MessageListView::endEmojiPaint(const QRegion& dirty) {
    // A partial repaint keeps the boxes it did not reach.
    emojiRegion_ = emojiRegion_.subtracted(dirty) + std::exchange(nextEmojiRegion_, QRegion());
    const bool playing = !emojiRegion_.isEmpty() && PowerSavingScope::chatMotionOf(this) && isVisible();
    if (playing && !emojiTicker_) {
        emojiTicker_ = clock_.addTicker([this](double now) {
            if (emojiStart_ < 0) emojiStart_ = now - emojiTime_ * 1000;
            emojiTime_ = (now - emojiStart_) / 1000;
            if (emojiShownAt_ >= 0 && now - emojiShownAt_ < 1000.0 / 30) return;
            emojiShownAt_ = now;
            update(emojiRegion_);
        });
        update(emojiRegion_);  // from the still frame to the playing one
    } else if (!playing && emojiTicker_) {
        clock_.removeTicker(*emojiTicker_);
        emojiTicker_.reset();
        emojiStart_ = -1;
        emojiShownAt_ = -1;
        update(emojiRegion_);
    }
}

void MessageListView::paintAvatar(QPainter& p, const ChatMessage& m, const QRectF& box) {
    const auto& theme = RavlenThemeContext::theme(this);
    AvatarPicture*& picture = avatars_[m.senderId];
    if (!picture) {
        picture = new AvatarPicture(this);
        connect(picture, &AvatarPicture::changed, this, qOverload<>(&QWidget::update));
    }
    picture->setReference(m.senderAvatar, avatar_picture::decodeWidth(box.width(), devicePixelRatioF()),
                          PictureSource::of(this));
    if (!picture->frame().isNull()) return avatar_paint::picture(p, box, picture->frame());
    const QString name = m.senderName.isEmpty() ? m.senderId : m.senderName;
    avatar_paint::placeholder(p, box, theme.colors, theme.textStyles.avatarInitials,
                              avatar::avatarColorIndex(m.senderId), avatar::initialsOf(name));
}

void MessageListView::paintOverlays(QPainter& p) {
    const double now = clock_.nowMs();
    const auto& colors = RavlenThemeContext::colors(this);
    const auto& styles = RavlenThemeContext::textStyles(this);
    if (const auto look = sticky_.look(now); look && state_->visible()) {
        const QString label = dayText(this, look->day);
        const QFont f = text_layout::fontOf(styles.datePill);
        const double w = text_layout::lineWidth(label, f) + 20;
        const QRectF box((width() - w) / 2, state_->topInset() + StickyDatePill::kBelowTopInset, w, 24);
        p.save();
        p.setOpacity(look->opacity);
        pills::paintPill(p, box, colors.servicePillFill);
        p.setPen(colors.servicePillText);
        p.setFont(f);
        p.drawText(box, Qt::AlignCenter, label);
        p.restore();
    }
    // The mention button above the down button; each rises into its place as it shows.
    paintButton(p, mentionButtonRect(now), buttons_->mention(now), true, buttons_->mentionCounter(now));
    paintButton(p, downButtonRect(), buttons_->down(now), false, buttons_->downCounter(now));
}

void MessageListView::paintButton(QPainter& p, const QRectF& place, const DownButtonLook& look, bool mention,
                                  const CounterLook& counter) {
    if (look.opacity <= 0) return;
    const auto& colors = RavlenThemeContext::colors(this);
    const auto& styles = RavlenThemeContext::textStyles(this);
    p.save();
    p.setOpacity(look.opacity);
    const QPointF c = place.center() + QPointF(0, look.drop);
    p.translate(c);
    p.scale(look.scale, look.scale);
    const QRectF b(-place.width() / 2, -place.height() / 2, place.width(), place.height());
    p.setPen(QPen(colors.glassEdgeBottom, 1));
    p.setBrush(colors.floatingButtonFill);
    p.drawEllipse(b.adjusted(0.5, 0.5, -0.5, -0.5));
    QPen pen(colors.secondaryText, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (mention) {
        QFont f = text_layout::fontOf(styles.datePill);
        f.setPixelSize(24);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.drawText(b, Qt::AlignCenter, u"@"_s);
    } else {
        p.drawPolyline(QPolygonF({QPointF(-8, -3), QPointF(0, 5), QPointF(8, -3)}));
    }
    // The counter: grows in, shrinks away, or rolls the digits that changed.
    const bool going = counter.change == chat_motion::CounterChange::go;
    const int shownCount = going ? counter.previous : counter.count;
    if (shownCount > 0) {
        const QFont f = text_layout::fontOf(styles.datePill);
        const QString now = QString::number(shownCount);
        const double w = std::max(12.0, text_layout::lineWidth(now, f)) + 11;
        const QPointF at(0, b.top());
        const double s = chat_motion::counterScale(counter);
        p.save();
        p.translate(at);
        p.scale(s, s);
        const QRectF pill(-w / 2, -11.5, w, 23);
        p.setPen(Qt::NoPen);
        p.setBrush(colors.downCounterFill);
        p.drawRoundedRect(pill, 11.5, 11.5);
        p.setPen(colors.badgeText);
        p.setFont(f);
        if (counter.change == chat_motion::CounterChange::replace) {
            p.setClipRect(pill);
            const QString before = QString::number(counter.previous);
            const double e = curves::easeOut(counter.t);
            const double dir = counter.rising ? -1 : 1;  // a rising count rolls up
            const double digit = text_layout::lineWidth(u"0"_s, f);
            const int n = std::max(now.size(), before.size());
            const double left = -digit * n / 2;
            for (int i = 0; i < n; ++i) {
                const QChar a = i - (n - before.size()) >= 0 ? before[i - (n - before.size())] : QChar(u' ');
                const QChar z = i - (n - now.size()) >= 0 ? now[i - (n - now.size())] : QChar(u' ');
                const QRectF cell(left + i * digit, pill.top(), digit, pill.height());
                if (a == z) {
                    p.drawText(cell, Qt::AlignCenter, QString(z));
                    continue;
                }
                p.drawText(cell.translated(0, dir * 13 * e), Qt::AlignCenter, QString(a));
                p.drawText(cell.translated(0, -dir * 13 * (1 - e)), Qt::AlignCenter, QString(z));
            }
        } else {
            p.drawText(pill, Qt::AlignCenter, now);
        }
        p.restore();
    }
    p.restore();
}

void MessageListView::resizeEvent(QResizeEvent*) {
    if (footer_) footer_->layOutFor(width());
    state_->setViewport(width(), height());
    state_->layOut();
}

void MessageListView::wheelEvent(QWheelEvent* e) {
    // Wheel up (positive angle) goes into history.
    const double delta = e->pixelDelta().isNull() ? e->angleDelta().y() / 120.0 * 100 : e->pixelDelta().y();
    state_->userScroll(delta);
    e->accept();
}

void MessageListView::mousePressEvent(QMouseEvent* e) {
    // Only a button that shows takes the click.
    if (state_->downShown() && downButtonRect().contains(e->position())) {
        async::detach(state_->toBottom());
        return;
    }
    if (state_->mentionVisible() && mentionButtonRect(clock_.nowMs()).contains(e->position())) {
        if (const auto id = state_->unseenMention()) async::detach(state_->showMessage(*id));
        return;
    }
    if (e->button() == Qt::LeftButton && hooks_.onPreviewTap)
        for (const auto& row : state_->rows()) {
            const ChatItem& item = state_->shown()[row.index];
            if (row.leaving || e->position().y() < row.paintTop || e->position().y() >= row.paintTop + row.height)
                continue;
            if (item.isDate() || item.message->isLine) break;
            const bool unreadLine = state_->lineKey() == row.key && state_->lineRowKey() == row.key;
            const double top = row.paintTop + (unreadLine ? 40 : 0);
            if (const auto url = bubbles_.previewAt(*this, item, e->position() - QPointF(0, top)))
                return hooks_.onPreviewTap(item.message, *url);
        }
    if (pointer_->press(e->position(), e->button())) return e->accept();
    QWidget::mousePressEvent(e);
}

void MessageListView::mouseMoveEvent(QMouseEvent* e) {
    if (pointer_->move(e->position(), e->buttons())) return e->accept();
    QWidget::mouseMoveEvent(e);
}

void MessageListView::mouseReleaseEvent(QMouseEvent* e) {
    if (pointer_->release(e->position(), e->button(), e->modifiers())) return e->accept();
    QWidget::mouseReleaseEvent(e);
}

void MessageListView::leaveEvent(QEvent* e) {
    pointer_->leave();
    QWidget::leaveEvent(e);
}

void MessageListView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && hooks_.onDoubleClick)
        if (auto m = messageAt(e->position())) return hooks_.onDoubleClick(m);
    QWidget::mouseDoubleClickEvent(e);
}

void MessageListView::contextMenuEvent(QContextMenuEvent* e) {
    if (hooks_.onMenu)
        if (auto m = messageAt(e->pos())) return hooks_.onMenu(m, e->globalPos());
    QWidget::contextMenuEvent(e);
}

void MessageListView::keyPressEvent(QKeyEvent* e) {
    if (e->matches(QKeySequence::Copy) && pointer_->copySelection()) return e->accept();
    if (hooks_.onKey && hooks_.onKey(KeyPress::of(*e))) return e->accept();
    QWidget::keyPressEvent(e);
}

void MessageListView::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::FontChange || e->type() == QEvent::LanguageChange) {
        texts_.clear();
        bubbles_.clear();
        state_->invalidateHeights();
    }
    QWidget::changeEvent(e);
}
