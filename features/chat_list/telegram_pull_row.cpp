/*
 * Pulls a Telegram folder's missing chats through the service and shows the outcome in a row with
 * a button. TelegramPullState owns the request: busy_ blocks a second pull, and a started pull
 * sets the "on their way" flag, plans list refreshes and clears the flag later, each through
 * cancellable timers. A generation counter, bumped when the row switches folder or account, and an
 * alive flag cleared on destruction let a late answer or timer change nothing. TelegramPullRow
 * wraps the state's change callback so every change restyles and repaints the row before the
 * caller hears of it.
 */
#include "features/chat_list/telegram_pull_row.h"

#include "l10n/localization_scope.h"
#include "platform/async/detach.h"
#include "theme/theme_scope.h"
#include "widgets/interface_scale.h"
#include "widgets/text_layout.h"

#include <QEvent>
#include <QPainter>

using namespace Qt::StringLiterals;
using ui_scale::px;
using ui_scale::pxi;

// ---- The state -------------------------------------------------------------------------

TelegramPullState::~TelegramPullState() {
    *alive_ = false;
    // Pending timers are cancelled so no refresh or flag change runs after the state is gone.
    cancelTimers();
}

void TelegramPullState::cancelTimers() {
    // Each scheduled timer left a cancel function; empty ones are skipped.
    for (auto& cancel : timers_)
        if (cancel) cancel();
    timers_.clear();
}

void TelegramPullState::setTarget(const QString& folderId, int missing, const std::optional<QString>& account) {
    // The count always updates; only a new folder or account drops the running pull's effects.
    missing_ = missing;
    if (folderId == folderId_ && account == account_) return;
    folderId_ = folderId;
    account_ = account;
    // The bump makes an answer or timer of the previous target fail its current() check.
    ++generation_;
    cancelTimers();
    busy_ = false;
    onTheirWay_ = false;
}

void TelegramPullState::after(std::chrono::milliseconds delay, std::function<void()> run) {
    // The scheduler's returned cancel function is kept so cancelTimers can stop the timer.
    timers_.push_back(links_.scheduler(delay, std::move(run)));
}

QCoro::Task<void> TelegramPullState::pull() {
    // A pull already running makes a second press do nothing.
    if (busy_) co_return;
    busy_ = true;
    changed();
    // current() reads the alive flag the destructor clears and the generation setTarget bumps, so
    // each later step can tell whether this pull still belongs to the row.
    const auto alive = alive_;
    const quint64 generation = generation_;
    // The answer of a row that is gone, or that shows another folder by now, changes nothing.
    const auto current = [this, alive, generation] { return *alive && generation_ == generation; };
    try {
        auto pulling = links_.service->telegramPullFolder(folderId_, account_);
        const TelegramFolderPull answer = co_await pulling;
        if (!current()) co_return;
        // Nothing started means the chats may be there already, so the list refreshes at once; a
        // start shows the waiting text and refreshes once per delay in refreshes.
        if (links_.refreshNow && answer.started == 0) {
            links_.refreshNow();
        } else if (answer.started > 0) {
            onTheirWay_ = true;
            changed();
            for (const auto delay : refreshes)
                after(delay, [this, current] {
                    if (current() && links_.refreshNow) links_.refreshNow();
                });
            // The waiting text is cleared after waitingShown, bringing the button back.
            after(waitingShown, [this, current] {
                if (!current()) return;
                onTheirWay_ = false;
                changed();
            });
        }
        busy_ = false;
        changed();
    } catch (const ChatException& e) {
        // A ChatException reaches showError only while the pull is current; either way busy_ is
        // reset here.
        if (!current()) co_return;
        if (links_.showError) links_.showError(e);
        busy_ = false;
        changed();
    } catch (...) {
        if (current()) {
            busy_ = false;
            changed();
        }
        // Any other exception also clears busy_ while current, and is rethrown.
        throw;
    }
}

// ---- The row ---------------------------------------------------------------------------

TelegramPullRow::TelegramPullRow(TelegramPullState::Links links, QWidget* parent)
    : QWidget(parent), state_([this, links]() mutable {
          // The caller's changed callback runs after refreshLook, so the row's look is current
          // when the caller reacts.
          auto outer = std::move(links.changed);
          links.changed = [this, outer] {
              refreshLook();
              if (outer) outer();
          };
          return links;
      }()),
      button_(new QPushButton(this)) {
    setObjectName(u"telegram-pull-row"_s);
    button_->setObjectName(u"telegram-pull"_s);
    button_->setFlat(true);
    button_->setCursor(Qt::PointingHandCursor);
    // The press starts the pull coroutine detached; its results reach the row through the changed
    // callback.
    connect(button_, &QPushButton::clicked, this, [this] { async::detach(state_.pull()); });
    refreshLook();
}

void TelegramPullRow::setTarget(const QString& folderId, int missing, const std::optional<QString>& account) {
    state_.setTarget(folderId, missing, account);
    refreshLook();
}

QString TelegramPullRow::text() const {
    // Russian only with a localization scope around the row; without one the text falls back to
    // English with its own singular and plural.
    const bool russian = LocalizationScope::nearest(this) && l10n::of(this).isRussian();
    if (state_.onTheirWay())
        return russian ? u"Чаты подтягиваются, появятся в списке сами"_s
                       : u"The chats are on their way and will show by themselves"_s;
    if (LocalizationScope::nearest(this)) return l10n::of(this).telegramFolderMissing(state_.missing());
    return QString::number(state_.missing()) +
           (state_.missing() == 1 ? u" more chat in the folder"_s : u" more chats in the folder"_s);
}

void TelegramPullRow::refreshLook() {
    const bool russian = LocalizationScope::nearest(this) && l10n::of(this).isRussian();
    button_->setText(russian ? u"Подтянуть"_s : u"Bring in"_s);
    // The button hides while the chats are on their way and is disabled while a pull runs.
    button_->setVisible(!state_.onTheirWay());
    button_->setEnabled(!state_.busy());
    const auto& c = RavlenThemeContext::colors(this);
    button_->setStyleSheet(u"QPushButton { color: %1; border: none; background: transparent; padding: 0 8px; }"
                           u"QPushButton:disabled { color: %2; }"_s.arg(c.accentText.name(QColor::HexArgb),
                                                                        c.hintText.name(QColor::HexArgb)));
    button_->adjustSize();
    // A new text or style changes the button's size hint, so the geometry is laid out again here.
    resizeEvent(nullptr);
    update();
}

QSize TelegramPullRow::sizeHint() const {
    return {pxi(360), pxi(rowHeight)};
}

void TelegramPullRow::resizeEvent(QResizeEvent*) {
    // 8 on the right, 4 above and below.
    const int h = std::min(button_->sizeHint().height(), height() - pxi(8));
    // The button sits 8 px from the right edge at its hinted width, centred vertically.
    button_->setGeometry(width() - pxi(8) - button_->sizeHint().width(), (height() - h) / 2,
                         button_->sizeHint().width(), h);
}

void TelegramPullRow::changeEvent(QEvent* e) {
    // Language and style changes restyle the button, since its text and colours come from the
    // localization and the theme.
    if (e->type() == QEvent::LanguageChange || e->type() == QEvent::StyleChange) refreshLook();
    QWidget::changeEvent(e);
}

void TelegramPullRow::paintEvent(QPaintEvent*) {
    const auto& c = RavlenThemeContext::colors(this);
    const auto& t = RavlenThemeContext::textStyles(this);
    QPainter p(this);
    p.fillRect(rect(), c.background);
    // The text spans from 16 px to 8 px before the button, or to 8 px from the edge while the
    // button is hidden, and is centred vertically.
    const double right = button_->isVisible() ? button_->x() - px(8) : width() - px(8);
    TextBlock line({.text = text(), .font = text_layout::fontOf(t.chatPreview), .width = right - px(16)});
    line.draw(p, {px(16), (height() - line.size().height()) / 2}, c.secondaryText);
}
