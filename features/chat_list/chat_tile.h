#pragma once

// One chat row of the desktop list, painted: what it shows worked out from the summary once
// (TileFace, compared to tell whether a row must be drawn again), and the laid-out texts of
// one face at one width, kept while the face stays the same.

#include "data/model/models.h"
#include "data/strings/ui_language.h"
#include "theme/theme_data.h"
#include "widgets/text_layout.h"
#include "widgets/avatars.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QSet>
#include <QTextLayout>

#include <optional>

struct TileOptions {
    std::optional<bool> pinned;  // unset: the summary's own pin
    bool selected = false;
    bool reordering = false;
    bool showDraft = true;
    bool active = false;  // the desktop pane shows this chat
    bool hovered = false;
    std::optional<QString> highlight;  // the search text marked in the preview
};

// Everything a tile draws, compared as a whole.
struct TileFace {
    enum class Ticks { none, sending, sent, read };
    enum class Trailing { none, reorder, failed, counters, pin };
    enum class Role { preview, prefix, description, typing, draftLabel, highlight };
    struct Piece {
        QString text;
        Role role = Role::preview;
        bool operator==(const Piece&) const = default;
    };

    QString id;
    QString title;
    QString time;
    QList<Piece> preview;
    Ticks ticks = Ticks::none;
    Trailing trailing = Trailing::none;
    int unreadCount = 0;
    bool markedUnread = false;
    bool muted = false;
    bool mention = false;
    bool loudUnread = false;
    bool verified = false;
    bool pinned = false;
    bool selected = false;
    bool active = false;
    bool hovered = false;
    chat_avatar::Decision avatar;
    ChatNetwork network = ChatNetwork::ravlen;

    bool operator==(const TileFace& o) const;
};

namespace chat_tile {

inline constexpr double rowHeight = 62;
inline constexpr double avatarSize = 46;
inline constexpr double textStart = 68;
inline constexpr double narrowWidth = 100;

TileFace faceOf(const ChatSummary& chat, const TileOptions& options, UiLanguage language, const QDateTime& now,
                const QSet<QString>& verified = {});

}  // namespace chat_tile

// The texts of one face laid out for one width and theme; laid again only on a change.
class TileLayout {
public:
    void set(const TileFace& face, double width, const ThemeData& theme);
    const TileFace& face() const { return face_; }
    // Paints the row with its top-left corner at `origin`; `picture` is the avatar's decoded
    // picture, null while none.
    void paint(QPainter& p, QPointF origin, const ThemeData& theme, const QImage& picture) const;

private:
    void layOutPreview(const ThemeData& theme, double width);

    TileFace face_;
    double width_ = -1;
    const ThemeData* theme_ = nullptr;
    TextBlock title_;
    TextBlock time_;
    QTextLayout preview_;
    QList<QTextLayout::FormatRange> previewFormats_;
    double previewWidth_ = 0;
    QString badgeText_;
};

namespace chat_tile {
// The counter pill in `box` (desktop size), in the theme's fill or the active colours.
void paintCounter(QPainter& p, const QRectF& box, const QString& text, bool muted, bool active, const ThemeData& theme);
double counterWidth(const QString& text, bool marked, const ThemeData& theme);
void paintAvatar(QPainter& p, const QRectF& circle, const chat_avatar::Decision& avatar, const QImage& picture,
                 const ThemeData& theme);
}  // namespace chat_tile
