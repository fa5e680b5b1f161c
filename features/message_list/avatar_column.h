#pragma once

// The sender avatars of a group's message list: others' bubble rows keep a 42 wide column
// 6 from the left edge, so the bubbles of a run stay aligned; only the newest row of a run
// (its bottom) shows the avatar, standing at the bubble's bottom and reaching into the gap
// under the row.

#include "features/bubbles/chat_items.h"

#include <QRectF>

#include <optional>

namespace avatar_column {

inline constexpr double kEdge = 6;
inline constexpr double kSize = 42;
// How far a bubble moves right for the column.
inline constexpr double kShift = kEdge + kSize;

// Whether the row keeps the column: a bubble row of someone else in a group.
bool keepsColumn(bool inGroup, const ChatItem& item);

// The avatar's square in a row whose bubble ends at `bubbleBottom` with `gapUnder` below
// the row; none on rows that only keep the space.
std::optional<QRectF> avatarBox(bool inGroup, const ChatItem& item, double bubbleBottom, double gapUnder);

}  // namespace avatar_column
