/*
 * Computes the header's status line and draws the chat header bar, then routes presses on it. The
 * bar keeps its title, status, More and muted flags from show(), and its one-column avatar from
 * setOneColumn. It derives its back, search and More hit rectangles from its width and those
 * flags. paintEvent draws with the same rectangles that mousePressEvent tests, so drawing and hit
 * areas stay aligned. The More menu is rebuilt from moreEntries on each press, using the current
 * Actions.
 */
#include "features/chat/chat_header.h"

#include "data/strings/chat_text.h"
#include "l10n/localization_scope.h"
#include "theme/theme_scope.h"
#include "widgets/avatars.h"
#include "widgets/text_layout.h"
#include "widgets/popup_menu.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace chat_header {

// A connected state has no line of its own.
std::optional<QString> connectionStatusLine(UiLanguage language, ConnectionStatus status) {
    switch (status) {
    case ConnectionStatus::waitingForNetwork:
        return ui_language::choose(language, u"waiting for network…"_s, u"ожидание сети…"_s);
    case ConnectionStatus::connecting: return ui_language::choose(language, u"connecting…"_s, u"соединение…"_s);
    case ConnectionStatus::updating: return ui_language::choose(language, u"updating…"_s, u"обновление…"_s);
    case ConnectionStatus::connected: break;
    }
    return std::nullopt;
}

// Saved chats skip the connection line but still show typing; after that they show nothing. Typing
// and online presence come back highlighted. Direct chats on other networks get a fixed "last seen
// recently". membersText is called only for a positive member count.
StatusLine statusLine(UiLanguage language, const std::optional<ChatSummary>& summary, ConnectionStatus connection,
                      const std::optional<UserPresence>& partner, const QDateTime& now,
                      const std::function<QString(qint64)>& membersText) {
    const bool saved = summary && (summary->isSaved || summary->isTelegramSaved);
    if (!saved)
        if (auto line = connectionStatusLine(language, connection)) return {line, false};
    if (!summary) return {};
    if (auto typing = chat_text::typingText(language, *summary)) return {typing, true};
    if (saved) return {};
    if (summary->isOfficial())
        return {ui_language::choose(language, u"service notifications"_s, u"служебные уведомления"_s)};
    if (summary->isAgent()) return {ui_language::choose(language, u"AI agent"_s, u"ИИ-агент"_s)};
    if (summary->forumTitle) return {summary->forumTitle};
    if (summary->isDirect) {
        if (summary->network != ChatNetwork::ravlen)
            return {ui_language::choose(language, u"last seen recently"_s, u"был(а) недавно"_s)};
        if (!summary->partnerId) return {};
        const auto p = chat_text::presenceText(language, partner, now);
        return {p.text, p.online};
    }
    if (summary->memberCount > 0) return {membersText(summary->memberCount)};
    return {};
}

}  // namespace chat_header

ChatHeaderBar::ChatHeaderBar(QWidget* parent) : QWidget(parent) {
    setObjectName(u"chat-header"_s);
    setFixedHeight(54);
}

void ChatHeaderBar::show(QString title, chat_header::StatusLine status, bool more, bool muted) {
    // Repaints only when a shown value actually changes.
    if (title == title_ && status == status_ && more == more_ && muted == muted_) return;
    title_ = std::move(title);
    status_ = std::move(status);
    more_ = more;
    muted_ = muted;
    update();
}

void ChatHeaderBar::setOneColumn(bool oneColumn, const std::optional<ChatSummary>& summary) {
    const std::optional<ChatSummary> shown = oneColumn ? summary : std::nullopt;
    // Only what the avatar shows rebuilds it, not every new last message.
    const auto face = [](const std::optional<ChatSummary>& c) {
        return c ? std::optional(std::tuple(c->id, c->title, c->avatar, c->network)) : std::nullopt;
    };
    // The avatar is rebuilt only when its id, title, avatar or network changes. Leaving one column
    // makes shown none, which deletes the avatar.
    const bool newFace = face(shown) != face(avatarOf_);
    if (oneColumn == oneColumn_ && !newFace) return;
    oneColumn_ = oneColumn;
    if (newFace) {
        delete avatar_;
        avatar_ = nullptr;
        avatarOf_ = shown;
        if (shown) {
            // Placed right after the back area and centred vertically: (54 − 42) / 2 = 6. It
            // ignores the mouse, so presses on it reach this bar and open info.
            avatar_ = new ChatAvatar(*shown, 42, false, std::nullopt, this);
            avatar_->setObjectName(u"chat-header-avatar"_s);
            avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
            avatar_->move(int(backRect().right()), (54 - 42) / 2);
            avatar_->show();
        }
    }
    update();
}

QRectF ChatHeaderBar::backRect() const {
    // In two columns the rect is empty, so the back hit test never matches.
    return oneColumn_ ? QRectF(0, 0, 52, 54) : QRectF();
}

double ChatHeaderBar::titleLeft() const {
    if (!oneColumn_) return 17;
    // With an avatar in one column, the title starts at 52 + 42 + 10 = 104; without one, at 52. In
    // two columns it starts at 17.
    return backRect().right() + (avatar_ ? 42 + 10 : 0);
}

QRectF ChatHeaderBar::moreRect() const {
    return QRectF(width() - 4 - 44, 0, 44, 54);
}
QRectF ChatHeaderBar::searchRect() const {
    // The search area sits left of More when More is shown: at width 400 it spans 312 to 352, and
    // without More it spans 356 to 396.
    return QRectF(width() - 4 - (more_ ? 44 : 0) - 40, 0, 40, 54);
}

void ChatHeaderBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = RavlenThemeContext::colors(this);
    const auto& styles = RavlenThemeContext::textStyles(this);
    p.fillRect(rect(), colors.background);
    p.fillRect(QRectF(0, height() - 1, width(), 1), colors.divider);
    TextStyle titleStyle = styles.chatHeaderTitle;
    titleStyle.size = 13;
    titleStyle.weight = 600;
    TextStyle statusStyle = styles.chatHeaderStatus;
    statusStyle.size = 13;
    const QFont titleFont = text_layout::fontOf(titleStyle);
    const QFont statusFont = text_layout::fontOf(statusStyle);
    const double left = titleLeft(), right = searchRect().left() - 8;
    const double lineH = 18;
    // Centres one or two 18-high lines with a 1 gap: two lines start at (54 − 36 − 1) / 2 = 8.5,
    // and one line at 18.
    const double top = status_.text ? (54 - 2 * lineH - 1) / 2 : (54 - lineH) / 2;
    p.setFont(titleFont);
    p.setPen(colors.text);
    const QFontMetricsF tm(titleFont);
    p.drawText(QRectF(left, top, right - left, lineH), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(title_, Qt::ElideRight, right - left));
    if (status_.text) {
        p.setFont(statusFont);
        p.setPen(status_.highlighted ? colors.accent : colors.secondaryText);
        const QFontMetricsF sm(statusFont);
        p.drawText(QRectF(left, top + lineH + 1, right - left, lineH), Qt::AlignLeft | Qt::AlignVCenter,
                   sm.elidedText(*status_.text, Qt::ElideRight, right - left));
    }
    // Search: a lens; More: three dots.
    QPen pen(colors.headerIcon, 1.8);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (oneColumn_) {
        const QPointF b = backRect().center();
        p.drawPolyline(QPolygonF{b + QPointF(4, -7), b + QPointF(-3, 0), b + QPointF(4, 7)});
    }
    const QPointF s = searchRect().center();
    p.drawEllipse(s + QPointF(-2, -2), 6, 6);
    p.drawLine(s + QPointF(2.5, 2.5), s + QPointF(7, 7));
    if (more_) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors.headerIcon);
        const QPointF m = moreRect().center();
        for (int i = -1; i <= 1; ++i) p.drawEllipse(m + QPointF(0, i * 6), 2, 2);
    }
}

namespace {

QString moreIcon(const QString& key, bool muted) {
    // An unknown key gives an empty icon name.
    if (key == u"chat-menu-search") return u"search"_s;
    if (key == u"chat-menu-info") return u"info_outline"_s;
    if (key == u"chat-menu-mute") return muted ? u"volume_up"_s : u"volume_off"_s;
    if (key == u"chat-menu-clear") return u"cleaning_services"_s;
    if (key == u"chat-menu-delete") return u"delete_outline"_s;
    return {};
}

}  // namespace

QList<ChatHeaderBar::MoreEntry> ChatHeaderBar::moreEntries() const {
    const auto t = [this](const QString& en, const QString& ru) { return l10n::choose(this, en, ru); };
    QList<MoreEntry> entries;
    // Search, Clear and Delete appear only when their callbacks are set. Info and the mute entry
    // are always present, and an entry without a run does nothing.
    if (actions_.onSearch) entries.append({u"chat-menu-search"_s, t(u"Search"_s, u"Поиск"_s), actions_.onSearch});
    entries.append({u"chat-menu-info"_s, t(u"Info"_s, u"Информация"_s), actions_.onInfo});
    std::function<void()> mute;
    // Captures the current muted state, so the entry toggles it: when muted, it calls
    // onMute(false).
    if (actions_.onMute) mute = [onMute = actions_.onMute, muted = muted_] { onMute(!muted); };
    entries.append({u"chat-menu-mute"_s,
                    muted_ ? t(u"Unmute"_s, u"Вкл. уведомления"_s) : t(u"Notifications"_s, u"Уведомления"_s), mute});
    if (actions_.onClear)
        entries.append({u"chat-menu-clear"_s, t(u"Clear history"_s, u"Очистить историю"_s), actions_.onClear});
    if (actions_.onDelete)
        entries.append({u"chat-menu-delete"_s,
                        actions_.deleteLabel.isEmpty() ? t(u"Delete chat"_s, u"Удалить чат"_s) : actions_.deleteLabel,
                        actions_.onDelete, true});
    return entries;
}

void ChatHeaderBar::mousePressEvent(QMouseEvent* e) {
    const QPointF at = e->position();
    // Back is tested first and only matches in one column. Any press outside back, search and More
    // opens info, the title area included.
    if (backRect().contains(at)) {
        if (actions_.onBack) actions_.onBack();
        return;
    }
    if (searchRect().contains(at)) {
        if (actions_.onSearch) actions_.onSearch();
        return;
    }
    if (more_ && moreRect().contains(at)) {
        PopupMenu menu(this);
        menu.setObjectName(u"chat-more-menu"_s);
        for (const auto& entry : moreEntries()) {
            QAction* action = menu.addAction(entry.label);
            action->setObjectName(entry.key);
            if (entry.run) connect(action, &QAction::triggered, this, entry.run);
            popup_menu::setIcon(action, moreIcon(entry.key, muted_));
            if (entry.danger) popup_menu::setDanger(action);
        }
        // exec blocks until the menu closes; the menu opens under the More button's bottom-left
        // corner.
        menu.exec(mapToGlobal(moreRect().bottomLeft().toPoint()));
        return;
    }
    if (actions_.onInfo) actions_.onInfo();
}
