#include "features/desktop/column_rules.h"

#include <algorithm>
#include <cmath>

namespace columns {

double thirdColumnWidthFor(double preferred) {
    return std::clamp(preferred, kThirdMin, kThirdMax);
}

double listWidthFor(double columnsWidth, double ratio) {
    if (ratio == 0) return kCollapsedList;
    return std::clamp(std::round(columnsWidth * ratio), kListMin, std::max(columnsWidth - kChatMin, kListMin));
}

double ratioAfterDrag(double position, double columnsWidth) {
    if (position < kCollapseBelow || columnsWidth <= 0) return 0;
    return std::clamp(position, kListMin, std::max(columnsWidth - kChatMin, kListMin)) / columnsWidth;
}

ThreeWidths threeColumns(double columnsWidth, double ratio, double preferredThird) {
    const double a = columnsWidth;
    double list = ratio == 0 ? kCollapsedList : std::max(kListMin, std::round(a * ratio));
    double third = thirdColumnWidthFor(preferredThird);
    if (list + third + kChatMin > a) {
        const double room = a - kChatMin;
        if (ratio == 0) {
            third = std::max(room - list, kThirdMin);
        } else {
            const double shrunkThird = std::floor(third * room / (list + third));
            const double shrunkList = std::floor(list * room / (list + third));
            if (shrunkThird < kThirdMin) {
                list = room - kThirdMin;
                third = kThirdMin;
            } else if (shrunkList < kListMin) {
                list = kListMin;
                third = room - kListMin;
            } else {
                list = shrunkList;
                third = shrunkThird;
            }
        }
    }
    return {a - list - third, list, third};
}

Layout layoutFor(const LayoutInputs& in) {
    Layout out;
    out.sideFolderBar = in.hasFolders && in.width >= kSideFolderBarFrom;
    const double bar = out.sideFolderBar ? kSideFolderBar : 0;
    out.columnsWidth = in.width - bar;
    const double a = out.columnsWidth;
    if (a >= kThreeColumnsFrom && in.tabbedSection && in.chatOpen && in.composeTargetIsOpenChat) {
        const auto widths = threeColumns(a, in.listRatio, in.thirdWidth);
        out.mode = Mode::three;
        out.listWidth = widths.list + bar;
        out.thirdWidth = widths.third;
    } else if (a >= kTwoColumnsFrom) {
        out.mode = Mode::two;
        out.listWidth = listWidthFor(a, in.listRatio) + bar;
    } else {
        out.mode = Mode::one;
        out.listWidth = in.width;
        out.showList = !in.chatOpen;
        out.showChat = in.chatOpen;
    }
    return out;
}

}  // namespace columns
