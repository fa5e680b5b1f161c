#pragma once

// The circular pictures of people and chats: Avatar (picture or placeholder), the chat's
// avatar that decides between the Saved Messages sign, the picture, the online dot and the
// network badge, and the fixed kind and archive circles. Views that overhang their circle
// (the dot, the badge) are larger than the circle by overhang() at the right and bottom;
// the circle always sits at the top-left corner.

#include "data/model/models.h"
#include "widgets/avatar_picture.h"

#include <QWidget>

#include <optional>

// Follows one user's online flag through the container's presence provider; false when
// there is no container, no presence, or the user hides it.
class PresenceWatch final : public QObject {
    Q_OBJECT

public:
    explicit PresenceWatch(QObject* parent = nullptr);
    ~PresenceWatch() override;
    void watch(const QWidget* view, std::optional<QString> userId);
    bool online() const { return online_; }
    void setOnline(bool online);

Q_SIGNALS:
    void changed();

private:
    struct Listening;
    std::optional<QString> userId_;
    std::unique_ptr<Listening> listening_;
    bool online_ = false;
};

namespace chat_avatar {

enum class Face { saved, avatar };
struct Decision {
    Face face = Face::avatar;
    QString id;    // partner or chat id
    QString name;  // the chat title
    std::optional<QString> picture;
    std::optional<QString> dotUserId;  // the online dot's user, when it may show
    bool networkBadge = false;
};

// What a chat's avatar shows, free of widgets.
Decision decide(const ChatSummary& chat, bool onlineDot);

// How far a view of a circle of `size` reaches past it to the right and bottom.
double overhang(double size, bool dot, bool badge);

}  // namespace chat_avatar

class Avatar final : public QWidget {
    Q_OBJECT

public:
    struct Spec {
        QString id;
        QString name;
        double size = 46;
        std::optional<QString> picture;
        // Shows the desktop online dot for this user while online.
        std::optional<QString> onlineDotFor;
    };

    // The picture comes from `source`, else from the view's container once shown.
    explicit Avatar(Spec spec, QWidget* parent = nullptr, std::optional<PictureSource> source = std::nullopt);

    void setPicture(std::optional<QString> picture);
    const AvatarPicture& picture() const { return picture_; }
    bool showsPicture() const { return !picture_.frame().isNull(); }
    PresenceWatch& presence() { return presence_; }
    QRectF circle() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* e) override;

private:
    void startLoad();

    Spec spec_;
    std::optional<PictureSource> source_;
    AvatarPicture picture_;
    PresenceWatch presence_;
};

class ChatAvatar final : public QWidget {
    Q_OBJECT

public:
    ChatAvatar(ChatSummary chat, double size, bool onlineDot, std::optional<QColor> ringColor = std::nullopt,
               QWidget* parent = nullptr, std::optional<PictureSource> source = std::nullopt);

    const chat_avatar::Decision& decision() const { return decision_; }
    const AvatarPicture& picture() const { return picture_; }
    PresenceWatch& presence() { return presence_; }
    QRectF circle() const;
    QRectF badgeBox() const;
    QRectF dotBox() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* e) override;

private:
    ChatSummary chat_;
    double size_;
    std::optional<QColor> ringColor_;
    std::optional<PictureSource> source_;
    chat_avatar::Decision decision_;
    AvatarPicture picture_;
    PresenceWatch presence_;
};

// The Saved Messages sign, a chat kind's circle and the archive circle.
class FixedAvatar final : public QWidget {
public:
    enum class Kind { saved, kind, archive };
    FixedAvatar(Kind kind, double size, QWidget* parent = nullptr, QString icon = {}, int index = 0);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Kind kind_;
    double size_;
    QString icon_;
    int index_;
};
