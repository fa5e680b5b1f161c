#pragma once

// The 67 named text styles of the application in the phone look ("Roboto") and the
// desktop look ("Open Sans"), coloured from a colour set. Views read them through
// RavlenThemeContext::textStyles (theme_scope.h) and change only colour or size.

#include "theme/colors.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

// One text style; every open member is inherited from the surrounding text.
struct TextStyle {
    std::optional<QString> family;
    QStringList fallback;                 // families tried after `family`
    std::optional<double> size;           // logical pixels
    std::optional<int> weight;            // 100..900
    std::optional<double> height;         // line height as a multiple of the size
    std::optional<double> letterSpacing;  // logical pixels
    std::optional<QColor> color;
    QStringList features;  // OpenType feature tags, "tnum" for tabular figures

    bool operator==(const TextStyle&) const = default;

    TextStyle withColor(const QColor& c) const;
    TextStyle withSize(double s) const;
    TextStyle withWeight(int w) const;

    // The style over `base`: every member this style leaves open comes from `base`.
    TextStyle over(const TextStyle& base) const;
    // A font for painting: families with the fallback, the size (logical pixels at 96 per
    // inch), weight and letter spacing; open members keep QFont's defaults.
    QFont font() const;
    // The height of one line in logical pixels; the font's own line spacing when open.
    double lineHeight() const;

    // Numbers blend, colours blend by channel, the weight to the nearest hundred; a member
    // open on either side, the families and the features switch at t = 0.5.
    static TextStyle lerp(const TextStyle& a, const TextStyle& b, double t);
};

size_t qHash(const TextStyle& style, size_t seed = 0);

inline constexpr double kNoSize = -1;  // in the table: the style has no size of its own

// Every style: X(name, size, weight, height, letterSpacing, colour field or none, feature), the
// phone look, in the fixed order that RavlenText::map visits.
#define RAVLEN_TEXT_STYLES(X)                                                                                          \
    X(brandTitle, 22, 700, 1.0, -0.4, headerText, none)                                                                \
    X(brandByline, 15, 500, 1.0, 0, headerSubtext, none)                                                               \
    X(headerTitle, 20, 500, 1.2, 0, headerText, none)                                                                  \
    X(headerTitleWithSubtitle, 18, 500, 1.2, 0, headerText, none)                                                      \
    X(headerSubtitle, 14, 400, 1.2, 0, headerSubtext, none)                                                            \
    X(chatHeaderTitle, 17.5, 500, 1.2, 0, headerText, none)                                                            \
    X(chatHeaderStatus, 13.5, 400, 1.2, 0, headerSubtext, none)                                                        \
    X(filterTab, 14, 500, 1.0, 0, filterTabSelectedText, none)                                                         \
    X(filterBadge, 11, 500, 1.0, 0, filterBadgeText, none)                                                             \
    X(chatName, 16, 500, 1.2, 0, chatNameText, none)                                                                   \
    X(chatPreview, 15, 400, 1.2, 0, chatPreviewText, none)                                                             \
    X(chatTime, 12, 400, 1.0, 0, chatTimeText, none)                                                                   \
    X(chatTimeUnread, 12, 500, 1.0, 0, chatTimeUnreadText, none)                                                       \
    X(badge, 13, 500, 1.0, 0, badgeText, none)                                                                         \
    X(navLabel, 12, 500, 1.0, 0, navInactive, none)                                                                    \
    X(navLabelActive, 12, 700, 1.0, 0, navActive, none)                                                                \
    X(navBadge, 10, 500, 1.0, 0, badgeText, none)                                                                      \
    X(avatarInitials, kNoSize, 500, 1.0, 0, onAccent, none)                                                            \
    X(bubbleText, 16, 400, 1.171875, 0, bubbleInText, none)                                                            \
    X(bubbleSender, 14, 500, 1.2, 0, none, none)                                                                       \
    X(bubbleTime, 12, 400, 1.0, 0, bubbleInTime, none)                                                                 \
    X(bubbleFileName, 15, 500, 1.2, 0, bubbleInText, none)                                                             \
    X(bubbleInfo, 13, 400, 1.2, 0, bubbleInInfo, none)                                                                 \
    X(quoteName, 14, 500, 1.2, 0, bubbleInQuoteName, none)                                                             \
    X(quoteText, 14, 400, 1.2, 0, text, none)                                                                          \
    X(reactionCount, 12, 500, 1.0, 0, none, none)                                                                      \
    X(datePill, 14, 500, 1.2, 0, servicePillText, none)                                                                \
    X(inputField, 18, 400, 1.25, 0, inputText, none)                                                                   \
    X(recordTimer, 16, 400, 1.0, 0, recordTimerText, tabular)                                                          \
    X(sectionHeader, 14, 500, 1.2, 0, sectionHeaderText, none)                                                         \
    X(rowTitle, 16, 400, 1.2, 0, text, none)                                                                           \
    X(rowSubtitle, 13, 400, 1.2, 0, secondaryText, none)                                                               \
    X(rowValue, 16, 400, 1.2, 0, rowValueText, none)                                                                   \
    X(sectionNote, 14, 400, 1.3, 0, secondaryText, none)                                                               \
    X(profileName, 22, 500, 1.2, 0, text, none)                                                                        \
    X(profileSubtitle, 13, 400, 1.2, 0, secondaryText, none)                                                           \
    X(actionButtonLabel, 12, 500, 1.0, 0, accentText, none)                                                            \
    X(contactName, 16, 500, 1.2, 0, text, none)                                                                        \
    X(contactStatus, 15, 400, 1.2, 0, secondaryText, none)                                                             \
    X(dialogTitle, 20, 500, 1.2, 0, dialogText, none)                                                                  \
    X(dialogBody, 16, 400, 1.3, 0, dialogText, none)                                                                   \
    X(dialogButton, 16, 500, 1.0, 0, textButton, none)                                                                 \
    X(menuItem, 16, 400, 1.2, 0, menuText, none)                                                                       \
    X(attachLabel, 12, 400, 1.0, 0, secondaryText, none)                                                               \
    X(attachTileTime, 12, 700, 1.0, 0, onMedia, none)                                                                  \
    X(attachCheck, 14, 700, 1.0, 0, onMedia, none)                                                                     \
    X(attachTab, 11, 700, 1.0, 0, secondaryText, none)                                                                 \
    X(loginTitle, 22, 700, 1.0, -0.4, text, none)                                                                      \
    X(body, 15, 400, 1.3, 0, secondaryText, none)                                                                      \
    X(toast, 14, 400, 1.3, 0, toastText, none)                                                                         \
    X(rowTitleAccent, 16, 500, 1.2, 0, accentText, none)                                                               \
    X(roleLabel, 13, 400, 1.2, 0, accentText, none)                                                                    \
    X(statValue, 17, 700, 1.2, 0, text, none)                                                                          \
    X(chipName, 14, 400, 1.0, 0, text, none)                                                                           \
    X(fieldText, 18, 400, 1.25, 0, text, none)                                                                         \
    X(buttonLabel, 16, 500, 1.0, 0, onAccent, none)                                                                    \
    X(dialogCounter, 12, 400, 1.0, 0, dialogCounterText, none)                                                         \
    X(searchText, 15, 400, 1.2, 0, text, none)                                                                         \
    X(slideToCancel, 15, 400, 1.0, 0, slideToCancelText, none)                                                         \
    X(scrollCounter, 13, 500, 1.0, 0, badgeText, none)                                                                 \
    X(toastAction, 14, 500, 1.3, 0, toastAction, none)                                                                 \
    X(mediaTime, 12, 400, 1.0, 0, onMedia, none)                                                                       \
    X(serviceTitle, 16, 500, 1.2, 0, servicePillText, none)                                                            \
    X(serviceText, 15, 400, 1.2, 0, servicePillText, none)                                                             \
    X(viewerTime, 14, 400, 1.2, 0, onMedia, none)                                                                      \
    X(composerSection, 15, 500, 1.2, 0, panelSectionText, none)                                                        \
    X(composerEmoji, 28, 400, 1.15, 0, text, none)

struct RavlenText final : ThemeExtension {
#define RAVLEN_TEXT_FIELD(name, size, weight, height, spacing, colour, feature) TextStyle name;
    RAVLEN_TEXT_STYLES(RAVLEN_TEXT_FIELD)
#undef RAVLEN_TEXT_FIELD

    bool operator==(const RavlenText& other) const;

    // The phone look for a colour set.
    static RavlenText withColors(const RavlenColors& colors);
    // The desktop look for a colour set.
    static RavlenText desktop(const RavlenColors& colors);

    // A new set whose every style is f(name, style), called once per style in table order.
    RavlenText map(const std::function<TextStyle(QStringView name, const TextStyle& style)>& f) const;
    // Style by style towards `other`; anything but a RavlenText gives this set.
    RavlenText lerp(const ThemeExtension* other, double t) const;

    // The style of that name, or none.
    const TextStyle* find(QStringView name) const;
};

size_t qHash(const RavlenText& text, size_t seed = 0);

namespace typography {

// The desktop size of a style outside the desktop table: 14 when open; from 24 up
// × 0.8 rounded half away from zero; from 18 up 15; from 13 up 13; below 13 unchanged.
double desktopSize(std::optional<double> size);
// w400 below w500 (open counts as w400), w600 from w500 up.
int desktopWeight(std::optional<int> weight);

// The common line height of the dense desktop layout, exactly 2789/2048.
inline constexpr double kDesktopHeight = 1.36181640625;

}  // namespace typography
