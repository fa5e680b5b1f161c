/*
 * Shows a chat's scheduled messages, or reminders, as date-header pills and outgoing bubbles,
 * painted directly from rows_. A press on a bubble opens a menu whose actions run through
 * ScheduledActions, which lets one operation run at a time, shows chat errors as a snack and
 * reloads the list afterward. load fetches, orders and groups the messages. The alive_ flag is
 * shared with every pending coroutine; the destructor clears it, and each coroutine checks it
 * after every await before touching the screen.
 */
#include "features/chat/scheduled_screen.h"

#include "data/strings/error_text.h"
#include "data/strings/time_format.h"
#include "features/chat/schedule_picker.h"
#include "l10n/localization_scope.h"
#include "platform/async/detach.h"
#include "theme/theme_scope.h"
#include "widgets/dialogs.h"
#include "widgets/pills.h"
#include "widgets/text_layout.h"
#include "widgets/popup_menu.h"

#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(scheduledLog, "ravlen.chat.scheduled")

namespace scheduled_screen {

QString scheduledHeader(UiLanguage language, const std::optional<QDateTime>& time, const QDateTime& now) {
    // A message without a time waits for the recipient to come online.
    if (!time)
        return ui_language::choose(language, u"Scheduled until online"_s, u"Запланировано до появления в сети"_s);
    const QDate day = time->toLocalTime().date(), today = now.toLocalTime().date();
    if (day == today) return ui_language::choose(language, u"Scheduled for today"_s, u"Запланировано на сегодня"_s);
    const QString date =
        time_format::formatted(*time, day.year() == today.year() ? u"d MMMM"_s : u"d MMMM y"_s, language);
    return ui_language::choose(language, u"Scheduled for "_s + date, u"Запланировано на "_s + date);
}

ChatMessage scheduledBubble(const ScheduledMessage& message, const std::optional<QString>& ownUserId,
                            const QDateTime& now) {
    ChatMessage m;
    // The bubble takes a mapped id rather than the scheduled message's own id.
    m.id = scheduled::scheduledBubbleId(message.id);
    m.senderId = ownUserId.value_or(QString());
    m.text = message.text;
    // Formatted HTML is used only for text messages.
    if (!message.media) m.formattedText = message.html;
    // Until-online messages have no time and show the current one.
    m.time = message.time.value_or(now);
    m.isMine = true;
    m.status = MessageStatus::sent;
    m.kind = message.media ? MessageKind::file : MessageKind::text;
    if (message.media) {
        Attachment a;
        // Without a file name, the media kind's name is used, or an empty name when the kind is
        // unknown too.
        a.name = message.media->name.value_or(message.media->kind ? telegram_records::name(*message.media->kind)
                                                                  : QString());
        a.width = message.media->width;
        a.height = message.media->height;
        if (message.media->duration)
            a.duration = std::chrono::duration_cast<std::chrono::milliseconds>(*message.media->duration);
        m.attachment = a;
    }
    return m;
}

// A header is added whenever it differs from the previous message's header. For example, messages
// for today, today and 5 May give [today header, m1, m2, 5 May header, m3]. Only neighbouring
// messages share a header, and the first message always gets one.
QList<Row> rowsOf(UiLanguage language, const QList<ScheduledMessage>& messages, const QDateTime& now) {
    QList<Row> rows;
    std::optional<QString> previous;
    for (const auto& m : messages) {
        const QString header = scheduledHeader(language, m.time, now);
        if (header != previous) rows.append({header, std::nullopt});
        previous = header;
        rows.append({std::nullopt, m});
    }
    return rows;
}

}  // namespace scheduled_screen

QCoro::Task<bool> ScheduledActions::run(Operation operation) {
    // While another operation runs, this returns false without running the new one.
    if (busy_) co_return false;
    busy_ = true;
    // The flag is copied so that it outlives the screen across the await.
    auto alive = alive_;
    try {
        co_await operation();
    } catch (const ChatException& e) {
        // Chat errors reach the screen only while it exists; other failures are only logged.
        if (*alive && showError_) showError_(e);
    } catch (const std::exception& e) {
        qCWarning(scheduledLog) << "scheduled action failed:" << e.what();
    } catch (...) {
        qCWarning(scheduledLog) << "scheduled action failed";
    }
    // If the screen is gone, busy_ and the reload are left untouched.
    if (!*alive) co_return true;
    busy_ = false;
    // The list reloads after every attempt, whether it succeeded or failed.
    if (reload_) reload_();
    co_return true;
}

ScheduledScreen::ScheduledScreen(QString chatId, std::shared_ptr<ChatService> service, bool reminders,
                                 std::function<QDateTime()> now, std::optional<QString> ownUserId, QWidget* parent)
    : QWidget(parent), chatId_(std::move(chatId)), service_(std::move(service)), reminders_(reminders),
      now_(std::move(now)), ownUserId_(std::move(ownUserId)),
      actions_(
          [this](const ChatException& e) {
              // The error becomes the snack line painted at the bottom.
              snack_ = error_text::chatErrorText(language(), e.error(), e.retryAfter());
              update();
          },
          [this] { reload(); }) {
    setObjectName(u"scheduled-screen"_s);
    reload();
}

// Pending loads and actions see the cleared flag and stop after their await.
ScheduledScreen::~ScheduledScreen() {
    *alive_ = false;
}

UiLanguage ScheduledScreen::language() const {
    const auto* scope = LocalizationScope::nearest(this);
    // English is used when no localization scope is found.
    return scope && scope->table().isRussian() ? UiLanguage::russian : UiLanguage::english;
}

QString ScheduledScreen::title() const {
    return reminders_ ? ui_language::choose(language(), u"Reminders"_s, u"Напоминания"_s)
                      : ui_language::choose(language(), u"Scheduled Messages"_s, u"Отложенные сообщения"_s);
}

void ScheduledScreen::reload() {
    async::detach(load());
}

QCoro::Task<void> ScheduledScreen::load() {
    auto alive = alive_;
    std::optional<QList<ScheduledMessage>> list;
    try {
        list = co_await service_->scheduledMessages(chatId_);
    } catch (...) {
        qCWarning(scheduledLog) << "scheduled list not read";
    }
    if (!*alive) co_return;
    loading_ = false;
    messages_ = scheduled::scheduledInOrder(list.value_or(QList<ScheduledMessage>{}));
    rows_ = scheduled_screen::rowsOf(language(), messages_, now_());
    update();
}

QCoro::Task<void> ScheduledScreen::act(ScheduledMessage message, ScheduledAction action) {
    // The service, chat id and ids are copied so that the operations do not reach back into the
    // screen.
    auto service = service_;
    const QString chat = chatId_;
    const QList<QString> ids{message.id};
    auto alive = alive_;
    switch (action) {
    case ScheduledAction::sendNow: {
        const ScheduledActions::Operation op = [=]() { return service->sendScheduledNow(chat, ids); };
        co_await actions_.run(op);
        break;
    }
    case ScheduledAction::reschedule: {
        // When-online is not offered here, so a result without a time counts as cancelled.
        const auto at = co_await schedule_picker::showSchedulePicker(this, now_(), reminders_, false, message.time);
        if (!*alive || !at || !at->time) co_return;
        const QDateTime time = *at->time;
        const ScheduledActions::Operation op = [=]() { return service->rescheduleMessage(chat, message.id, time); };
        co_await actions_.run(op);
        break;
    }
    case ScheduledAction::edit: {
        dialogs::PromptOptions o;
        o.initial = message.text;
        o.hint = ui_language::choose(language(), u"Message"_s, u"Сообщение"_s);
        o.maxLength = 4096;
        o.maxLines = 6;
        // An empty text is accepted only for media messages, whose caption may be removed.
        o.allowEmpty = message.media.has_value();
        const auto text =
            co_await dialogs::promptText(this, ui_language::choose(language(), u"Edit"_s, u"Изменить"_s), o);
        // An unchanged text, or an empty text on a text message, sends nothing.
        if (!*alive || !text || *text == message.text || (text->isEmpty() && !message.media)) co_return;
        const QString next = *text;
        const ScheduledActions::Operation op = [=]() { return service->editScheduledText(chat, message.id, next); };
        co_await actions_.run(op);
        break;
    }
    case ScheduledAction::delete_: {
        const ScheduledActions::Operation op = [=]() { return service->deleteScheduled(chat, ids); };
        co_await actions_.run(op);
        break;
    }
    }
}

void ScheduledScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = RavlenThemeContext::colors(this);
    const auto& styles = RavlenThemeContext::textStyles(this);
    p.fillRect(rect(), colors.chatBackground);
    const QFont pill = text_layout::fontOf(styles.datePill);
    auto drawPill = [&](double y, const QString& text) {
        const double w = text_layout::lineWidth(text, pill) + 20;
        const QRectF box((width() - w) / 2, y, w, 24);
        pills::paintPill(p, box, colors.servicePillFill);
        p.setPen(colors.servicePillText);
        p.setFont(pill);
        p.drawText(box, Qt::AlignCenter, text);
    };
    // With no rows, a centered pill shows loading or the empty notice for the mode.
    if (rows_.isEmpty()) {
        drawPill(height() / 2.0 - 12,
                 loading_ ? ui_language::choose(language(), u"Loading…"_s, u"Загрузка…"_s)
                 : reminders_
                     ? ui_language::choose(language(), u"No reminders"_s, u"Напоминаний нет"_s)
                     : ui_language::choose(language(), u"No scheduled messages"_s, u"Отложенных сообщений нет"_s));
        return;
    }
    const QFont body = text_layout::fontOf(styles.bubbleText);
    // Rows start at y = 8, with 32 px per header and 40 px per bubble. mousePressEvent walks the
    // same geometry, so the two must change together.
    double y = 8;
    for (const auto& row : rows_) {
        if (row.header) {
            drawPill(y + 4, *row.header);
            y += 32;
            continue;
        }
        // A media message without text shows its file name, or a clip when it has none.
        const QString text = row.message->text.isEmpty() && row.message->media
                                 ? row.message->media->name.value_or(u"📎"_s)
                                 : row.message->text;
        // Bubbles are right-aligned, at most 72% of the width, with the text elided to fit.
        const double w = std::min(width() * 0.72, text_layout::lineWidth(text, body) + 20);
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(width() - 12 - w, y, w, 36), 16, 16);
        p.fillPath(bubble, colors.accent);
        p.setPen(colors.bubbleOutText);
        p.setFont(body);
        p.drawText(QRectF(width() - 12 - w + 10, y, w - 20, 36), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(body).elidedText(text, Qt::ElideRight, w - 20));
        y += 40;
    }
    if (!snack_.isEmpty()) {
        p.fillRect(QRectF(8, height() - 56, width() - 16, 48), colors.toastFill);
        p.setPen(colors.toastText);
        p.drawText(QRectF(24, height() - 56, width() - 48, 48), Qt::AlignVCenter, snack_);
    }
}

void ScheduledScreen::mousePressEvent(QMouseEvent* e) {
    double y = 8;
    for (const auto& row : rows_) {
        // Header rows take up space but open no menu.
        const double h = row.header ? 32 : 40;
        if (row.message && e->position().y() >= y && e->position().y() < y + h) {
            PopupMenu menu(this);
            for (auto action : {ScheduledAction::sendNow, ScheduledAction::reschedule, ScheduledAction::edit,
                                ScheduledAction::delete_}) {
                auto* a = menu.addAction(scheduled::actionLabel(language(), action));
                a->setObjectName(u"scheduled-"_s + scheduled::actionName(action));
                // Each action keeps its own copy of the message, so a later reload does not change
                // what it acts on.
                const ScheduledMessage m = *row.message;
                QObject::connect(a, &QAction::triggered, this, [this, m, action] { async::detach(act(m, action)); });
            }
            menu.exec(e->globalPosition().toPoint());
            return;
        }
        y += h;
    }
}
