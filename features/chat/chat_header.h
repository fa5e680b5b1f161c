#pragma once

// The chat header of the desktop look: a flat bar 54 high with the title and status line,
// and the search, info and More buttons; its status line rule is a plain function.

#include "data/model/chat_enums.h"
#include "data/model/models.h"
#include "data/strings/ui_language.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace chat_header {

struct StatusLine {
    std::optional<QString> text;
    bool highlighted = false;
    bool operator==(const StatusLine&) const = default;
};

// A connection problem first, then typing, then what the chat is: saved chats show
// nothing, direct chats the partner's presence, groups their member count.
StatusLine statusLine(UiLanguage language, const std::optional<ChatSummary>& summary, ConnectionStatus connection,
                      const std::optional<UserPresence>& partner, const QDateTime& now,
                      const std::function<QString(qint64)>& membersText);

std::optional<QString> connectionStatusLine(UiLanguage language, ConnectionStatus status);

}  // namespace chat_header

class ChatHeaderBar final : public QWidget {
public:
    struct Actions {
        std::function<void()> onSearch;
        std::function<void()> onInfo;
        std::function<void()> onBack;  // one column only
        std::function<void(bool mute)> onMute;
        std::function<void()> onClear;
        std::function<void()> onDelete;
        QString deleteLabel;  // "Delete chat" for a direct chat, else "Delete and leave"
    };

    // One entry of the More menu, in the menu's order; the delete entry is drawn as a danger.
    struct MoreEntry {
        QString key;
        QString label;
        std::function<void()> run;  // none: the entry does nothing (info without a chat info screen)
        bool danger = false;
    };

    explicit ChatHeaderBar(QWidget* parent = nullptr);
    void setActions(Actions actions) { actions_ = std::move(actions); }
    QList<MoreEntry> moreEntries() const;
    void show(QString title, chat_header::StatusLine status, bool more, bool muted);
    // In one column the bar leads with a back button and, once the chat is known, its avatar.
    void setOneColumn(bool oneColumn, const std::optional<ChatSummary>& summary);
    bool oneColumn() const { return oneColumn_; }
    QRectF backRect() const;
    const QString& title() const { return title_; }
    const chat_header::StatusLine& status() const { return status_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QRectF searchRect() const;
    QRectF moreRect() const;

    Actions actions_;
    QString title_;
    chat_header::StatusLine status_;
    bool more_ = false;
    bool muted_ = false;
    bool oneColumn_ = false;
    QWidget* avatar_ = nullptr;  // a ChatAvatar
    std::optional<ChatSummary> avatarOf_;
    double titleLeft() const;
};
