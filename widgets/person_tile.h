#pragma once

// The row of every list of people: the avatar (with the online dot unless the person is
// a service account or a bridge ghost), the name with the search text highlighted and the
// verified badge, and under it the status line chosen by a fixed order of rules.

#include "data/model/identity.h"
#include "data/model/models.h"
#include "data/strings/chat_text.h"
#include "widgets/text_layout.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace person_tile {

struct Status {
    QString text;
    bool accented = false;
    bool operator==(const Status&) const = default;
};

struct StatusInputs {
    std::optional<QString> subtitle;
    bool subtitleAccent = false;
    QString query;  // trimmed by the rule
    std::optional<UserIdentity> identity;
    chat_text::PresenceLine presence;
};

// The status line: the given subtitle; the service bot's and agent's words; "last seen
// recently" for bridge ghosts; "ID n" for a digit query inside the directory id; the handle
// for another query; else the presence line, then the handle, then nothing.
Status statusOf(UiLanguage language, const Person& person, const StatusInputs& in);

// The [start, length) of the first case-insensitive match of the query; none when the
// query is empty, absent, or lower-casing changes the text's length.
std::optional<std::pair<int, int>> highlight(const QString& text, const QString& query);

// No online dot for the two service accounts and the bridges' ghosts.
bool showsOnlineDot(const QString& userId);

}  // namespace person_tile

class Avatar;
class VerifiedBadge;

class PersonTile final : public QWidget {
public:
    struct Spec {
        Person person;
        std::function<void()> onTap;
        QWidget* menu = nullptr;
        std::optional<QString> subtitle;
        bool subtitleAccent = false;
        bool picked = false;
        std::optional<QString> query;
        // Set by the caller where it knows them; otherwise read from the view's container.
        std::optional<UserIdentity> identity;
        std::optional<UserPresence> presence;
        std::optional<bool> verified;
    };

    explicit PersonTile(Spec spec, QWidget* parent = nullptr);

    person_tile::Status status() const;
    bool wearsBadge() const;
    Avatar* avatar() const { return avatar_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    UiLanguage language() const;
    QString name() const;
    void place();

    Spec spec_;
    Avatar* avatar_ = nullptr;
    QWidget* picked_ = nullptr;
};
