#pragma once

// The marks beside names and on avatars: the verified rosette with the rules of who wears
// it, the network badge of a bridged chat, the unread counter pill in its four sizes and
// the mention mark.

#include "data/model/chat_enums.h"
#include "data/model/models.h"
#include "data/strings/ui_language.h"
#include "theme/typography.h"

#include <QSet>
#include <QWidget>

#include <optional>

namespace verified_badge {

// "Official account" for the maker's two service accounts, "Verified account" otherwise.
QString verifiedBadgeLabel(UiLanguage language, const std::optional<QString>& userId);
// The service accounts always; others when the verified set holds them; nobody for no id.
bool wearsVerifiedBadge(const std::optional<QString>& userId, const QSet<QString>& verified);
// The service chats always; groups and Saved Messages never; else the direct partner.
bool chatWearsVerifiedBadge(const ChatSummary& chat, const QSet<QString>& verified);

}  // namespace verified_badge

class VerifiedBadge final : public QWidget {
public:
    VerifiedBadge(double size, std::optional<QString> label, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double size_;
};

namespace telegram_badge {
// The accessibility label: "Telegram chat", "<label> chat"; Russian "Чат Telegram", "Чат <label>".
QString label(UiLanguage language, ChatNetwork network);
// The badge's diameter and its offset from the avatar's corner on the 45-degree point.
double diameterFor(double avatarSize);
double offsetFor(double avatarSize);
}  // namespace telegram_badge

// Paints the network badge of `network` in `area`; the ring colour is the background when none.
void paintNetworkBadge(QPainter& p, const QRectF& area, ChatNetwork network, const QWidget* themed,
                       std::optional<QColor> ringColor);

class TelegramBadge final : public QWidget {
public:
    TelegramBadge(ChatNetwork network, double size, std::optional<QColor> ringColor = std::nullopt,
                  QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    ChatNetwork network_;
    double size_;
    std::optional<QColor> ringColor_;
};

// The size families of the counter pill: height (also the least width), inset, radius.
enum class BadgeSize { chat, filter, nav, desktop };

namespace unread_badge {

struct Metrics {
    double height, inset, radius;
};
Metrics metricsOf(BadgeSize size);

// The text: empty below 1, else the count in plain digits.
QString textOf(int count);
// The pill's size for a text of `textWidth`; empty when count < 1 and not marked.
QSizeF pillSize(int count, bool markedUnread, BadgeSize size, double textWidth);

}  // namespace unread_badge

class UnreadBadge final : public QWidget {
public:
    struct Options {
        int count = 0;
        bool markedUnread = false;
        BadgeSize size = BadgeSize::desktop;
        bool muted = false;
        std::optional<QColor> color;
        std::optional<QColor> textColor;
        std::optional<QColor> borderColor;
        QString key;
    };
    explicit UnreadBadge(Options options, QWidget* parent = nullptr);

    void setOptions(Options options);
    QColor fill() const;
    QSizeF pillSize() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    TextStyle textStyle() const;
    Options options_;
};

class MentionBadge final : public QWidget {
public:
    explicit MentionBadge(BadgeSize size, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    BadgeSize size_;
};
