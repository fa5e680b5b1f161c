#pragma once

// The width rules of the desktop columns, in app pixels: the list, the chat and the optional
// third column side by side, one column at a time when the window is narrow.

#include <optional>

namespace columns {

inline constexpr double kCollapsedList = 66;
inline constexpr double kListMin = 260;
inline constexpr double kChatMin = 380;
inline constexpr double kThirdMin = 292;
inline constexpr double kThirdMax = 392;
inline constexpr double kSideFolderBar = 72;
inline constexpr double kSideFolderBarFrom = 452;  // window width
inline constexpr double kTwoColumnsFrom = 640;     // columns width
inline constexpr double kThreeColumnsFrom = 932;   // columns width
inline constexpr double kCollapseBelow = 130;      // separator position

struct ThreeWidths {
    double chat = 0, list = 0, third = 0;
    bool operator==(const ThreeWidths&) const = default;
};

double thirdColumnWidthFor(double preferred);
double listWidthFor(double columnsWidth, double ratio);
double ratioAfterDrag(double position, double columnsWidth);
ThreeWidths threeColumns(double columnsWidth, double ratio, double preferredThird);

enum class Mode { one, two, three };

struct LayoutInputs {
    double width = 0;  // the screen's whole width
    bool hasFolders = false;
    bool tabbedSection = false;
    bool chatOpen = false;
    bool composeTargetIsOpenChat = false;
    double listRatio = 0;   // the dragged one, else the setting
    double thirdWidth = 0;  // the dragged one, else the setting
};

struct Layout {
    Mode mode = Mode::one;
    bool sideFolderBar = false;
    double columnsWidth = 0;
    double listWidth = 0;   // the list view's width, with the side folder bar
    double thirdWidth = 0;  // 0 unless three columns
    bool showList = true;   // one column: the list, or the chat while one is open
    bool showChat = true;
    bool operator==(const Layout&) const = default;
};

Layout layoutFor(const LayoutInputs& in);

}  // namespace columns
