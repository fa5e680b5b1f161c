#pragma once

// The rows of one chat list page as the canvas lays them out: chat tiles, the archive row,
// the headers of the All tab's network sections, the found-messages header and the empty
// text; and the painters of the rows that are not chat tiles.

#include "data/model/folder_tabs.h"
#include "features/chat_list/chat_selection.h"
#include "features/chat_list/chat_tile.h"
#include "l10n/app_localizations.h"

#include <QList>
#include <QPainter>
#include <QString>

struct ListRow {
    enum class Kind { chat, archive, sectionHeader, foundHeader, empty, pullHint, rolling };
    Kind kind = Kind::chat;
    QString key;  // the chat id for chat rows; stable over passes
    double height = 62;

    // Chat rows: the summary lives in a list the canvas keeps alive with the rows.
    const ChatSummary* chat = nullptr;
    TileOptions options;
    chat_selection::RowSwipe swipe = chat_selection::RowSwipe::none;
    // The pinned block a reorderable row can move in: its section and its index there.
    QString block;
    int blockIndex = -1;
    // Found-message rows open a message rather than the chat.
    std::optional<QString> messageId;

    // Section headers; the chevron's turn runs 0 (open) to 1 (folded) while the section rolls.
    MainSection section;
    bool folded = false;
    std::optional<double> turn;

    // A section's rows rolling up into its header or down out of it: the first rows, drawn
    // squeezed to `scale` of their height.
    struct Rolled {
        const ChatSummary* chat = nullptr;
        TileOptions options;
    };
    QList<Rolled> rolled;
    double scale = 1;

    // The pull hint: its text, and whether letting go now reveals the archive.
    bool reveals = false;

    // The archive row and the empty text.
    QString title;
    QString text;
    QList<TileFace::Piece> names;  // highlight pieces are the unread names
    int unreadChats = 0;
    bool archiveHides = false;  // the archive row's swipe hides it (else it pins it)
    bool hovered = false;
};

namespace list_rows {

// The block of the plain layout's pinned rows.
inline const QString pinsBlock = QStringLiteral("pins");

inline constexpr double archiveHeight = 62;
inline constexpr double sectionHeight = 26;
inline constexpr double foundHeaderHeight = 32;

// The desktop archive row's names: the newest 8 (7 when that would leave out exactly one) and
// how many were left out.
struct ArchiveNames {
    int leftOut = 0;
    QList<ChatSummary> named;
};
ArchiveNames desktopArchiveNames(const QList<ChatSummary>& chats);
// The names line: the titles, unread ones marked, and "and N more chats" when some are left out.
QList<TileFace::Piece> archiveNamesLine(const AppLocalizations& l10n, const QList<ChatSummary>& chats);
// "Archived chats" in the desktop look, "Archived Chats" elsewhere.
QString archiveName(bool russian, bool desktopLook);

void paintArchive(QPainter& p, const QRectF& box, const ListRow& row, const ThemeData& theme);
void paintSectionHeader(QPainter& p, const QRectF& box, const ListRow& row, const ThemeData& theme);
void paintFoundHeader(QPainter& p, const QRectF& box, const ListRow& row, const ThemeData& theme);
void paintEmpty(QPainter& p, const QRectF& box, const ListRow& row, const ThemeData& theme);
void paintPullHint(QPainter& p, const QRectF& box, const ListRow& row, const ThemeData& theme);
// The own network's sign: a disc with the glyph of three joined dots.
void paintOwnSign(QPainter& p, const QRectF& box, const QColor& background, const QColor& glyph);
// The band a swipe uncovers, with its icon and label at the trailing end.
void paintSwipeBand(QPainter& p, const QRectF& box, const QColor& fill, const QString& icon, const QString& label,
                    const ThemeData& theme);
struct SwipeLook {
    QString icon;
    QString label;
};
SwipeLook swipeLook(chat_selection::RowSwipe swipe, bool russian);
// The band of a chat row: the danger red for delete, else the list or the archive colour.
QColor swipeFill(chat_selection::RowSwipe swipe, bool inArchive, const ThemeData& theme);

}  // namespace list_rows
