/*
 * Decides which group message rows keep the avatar column and where a run's avatar stands.
 */
#include "features/message_list/avatar_column.h"

namespace avatar_column {

bool keepsColumn(bool inGroup, const ChatItem& item) {
    if (!inGroup || item.isDate() || !item.message) return false;
    return !item.message->isMine && !item.message->isLine;
}

std::optional<QRectF> avatarBox(bool inGroup, const ChatItem& item, double bubbleBottom, double gapUnder) {
    if (!keepsColumn(inGroup, item) || !item.lastInRun) return std::nullopt;
    // With bubbleBottom 100 and gapUnder 10, the square runs from 66 to 108, at x 6.
    const double bottom = bubbleBottom + gapUnder - 2;
    return QRectF(kEdge, bottom - kSize, kSize, kSize);
}

}  // namespace avatar_column
