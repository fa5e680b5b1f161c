/*
 * Declares the colour set as one X-macro table, each entry being a name with a light and a dark
 * AARRGGBB value. The table expands into the fields of RavlenColors, the optional members of
 * RavlenColorsChanges, and each per-field loop in colors.cpp: building, comparing, copying,
 * blending and hashing. Four list fields that the table cannot express sit beside it: the
 * background and outgoing-bubble colour lists, the sender name colours and the avatar gradients.
 * Adding a colour therefore means adding one table line, and every expansion picks it up. The
 * lists, however, have to be added to each of those functions by hand.
 */
#pragma once

// The named colour set every view paints with, in a light and a dark variant, each
// with a desktop twin that differs in five chat-list colours. Views read it through
// RavlenThemeContext::colors (theme_scope.h); notifiers may take the plain sets.

#include "theme/theme_extension.h"

#include <QColor>
#include <QList>
#include <QPointF>

#include <optional>

// Every colour of the set: X(name, light, dark), AARRGGBB, in the set's order.
#define RAVLEN_COLOR_FIELDS(X)                                                                                         \
    /* surfaces, text and accents */                                                                                   \
    X(background, 0xFFFFFFFF, 0xFF1E2632)                                                                              \
    X(groupedBackground, 0xFFF1F1F3, 0xFF181E26)                                                                       \
    X(sheetBackground, 0xFFFFFFFF, 0xFF252D39)                                                                         \
    X(menuBackground, 0xFFFFFFFF, 0xFF2D3746)                                                                          \
    X(menuText, 0xFF1A1D21, 0xFFFFFFFF)                                                                                \
    X(menuIcon, 0xFF8E959B, 0xFF8B9BAA)                                                                                \
    X(divider, 0xFFE6E6E6, 0xFF0D1015)                                                                                 \
    X(splash, 0x0F000000, 0x14E6F7FF)                                                                                  \
    X(sheetBarrier, 0x33000000, 0x33000000)                                                                            \
    X(scrim, 0x80000000, 0x80000000)                                                                                   \
    X(text, 0xFF333333, 0xFFFFFFFF)                                                                                    \
    X(secondaryText, 0xFF808384, 0xFF818A97)                                                                           \
    X(hintText, 0xFFA8A8A8, 0xFF7A838B)                                                                                \
    X(accent, 0xFF229AF0, 0xFF4A98E8)                                                                                  \
    X(accentPressed, 0xFF2288D1, 0xFF4485C9)                                                                           \
    X(onAccent, 0xFFFFFFFF, 0xFFFFFFFF)                                                                                \
    X(accentText, 0xFF238AE3, 0xFF7CB0E5)                                                                              \
    X(accentContainer, 0xFFEBF6FE, 0xFF2A3C50)                                                                         \
    X(sectionHeaderText, 0xFF298ACF, 0xFF8EBFF2)                                                                       \
    X(rowValueText, 0xFF298ACF, 0xFF80ADDB)                                                                            \
    X(onlineText, 0xFF0785D9, 0xFF89B7ED)                                                                              \
    X(danger, 0xFFCC2929, 0xFFEE686F)                                                                                  \
    X(failureMark, 0xFFEB5E5E, 0xFFEB5E5E)                                                                             \
    X(success, 0xFF26972C, 0xFF61BD67)                                                                                 \
    X(rowHoverFill, 0xFFF1F1F1, 0xFF27303D)                                                                            \
    /* headers */                                                                                                      \
    X(headerText, 0xFF333333, 0xFFFFFFFF)                                                                              \
    X(headerIcon, 0xFF404E56, 0xFFFFFFFF)                                                                              \
    X(headerSubtext, 0xFF79817E, 0xFF7D8A96)                                                                           \
    X(headerButtonOverlay, 0x121A1D21, 0x1ED6E6FB)                                                                     \
    /* chat list */                                                                                                    \
    X(chatNameText, 0xFF1A1D21, 0xFFEAEEF3)                                                                            \
    X(chatPreviewText, 0xFF75787A, 0xFF818A97)                                                                         \
    X(chatPreviewSender, 0xFF298ACF, 0xFFEAEEF3)                                                                       \
    X(chatPreviewAccent, 0xFF2E8CCF, 0xFF818C96)                                                                       \
    X(chatTypingText, 0xFF2E8CCF, 0xFF7BABE0)                                                                          \
    X(chatDraftLabel, 0xFFDD4B39, 0xD9FC474A)                                                                          \
    X(chatDraftLabelDesktop, 0xFFDD4B39, 0xFFFF525D)                                                                   \
    X(chatTimeText, 0xFF848688, 0xFF767E89)                                                                            \
    X(chatTimeUnreadText, 0xFF3E96E8, 0xFF7CB0E5)                                                                      \
    X(chatSelectedFill, 0xFF419FD9, 0xFF2B5278)                                                                        \
    X(chatSelectedText, 0xFFFFFFFF, 0xFFFFFFFF)                                                                        \
    X(chatSelectedBadgeFill, 0xFFFFFFFF, 0xFFFFFFFF)                                                                   \
    X(chatSelectedBadgeText, 0xFF419FD9, 0xFF2B5278)                                                                   \
    X(pinnedCapsuleFill, 0xFFF2F2F2, 0xFF28303A)                                                                       \
    X(chatIcon, 0xFF919294, 0xFF5E6C7D)                                                                                \
    X(mutedIcon, 0xFFBDC1C4, 0xFF525D68)                                                                               \
    X(chatTick, 0xFF1A9CEF, 0xFF7CB0E5)                                                                                \
    X(chatSendingIcon, 0xFFCCDBE4, 0xFF505D68)                                                                         \
    X(mentionBadgeFill, 0xFF229AF0, 0xFF4A98E8)                                                                        \
    X(mutedBadgeFill, 0xFF8A9196, 0xFF405060)                                                                          \
    X(badgeText, 0xFFFFFFFF, 0xFFFFFFFF)                                                                               \
    X(onlineDot, 0xFF29A8E7, 0xFF7CB0E5)                                                                               \
    X(savedAvatarTop, 0xFF45B6FF, 0xFF78B6F0)                                                                          \
    X(savedAvatarBottom, 0xFF45B6FF, 0xFF5D9FDC)                                                                       \
    X(archiveAvatarFill, 0xFFB8C2CC, 0xFF384B5A)                                                                       \
    X(swipeAction, 0xFF65A9E0, 0xFF5796CC)                                                                             \
    X(swipeActionIdle, 0xFF9FAAB3, 0xFF2E3E4B)                                                                         \
    /* folders, filter tabs and navigation */                                                                          \
    X(folderBarFill, 0xFF293A4C, 0xFF151B28)                                                                           \
    X(folderSelectedFill, 0xFF17212B, 0xFF2C3545)                                                                      \
    X(folderIcon, 0xFF8897A6, 0xFF768C9E)                                                                              \
    X(folderLabelSelected, 0xFF64B9FA, 0xFF64B9FA)                                                                     \
    X(folderIconSelected, 0xFF5EB5F7, 0xFF5EB5F7)                                                                      \
    X(folderBadgeFill, 0xFF5EB5F7, 0xFF5EB5F7)                                                                         \
    X(filterBarFill, 0xFFFFFFFF, 0xFF25313F)                                                                           \
    X(filterTabSelectedText, 0xFF298ACF, 0xFF7FBBF7)                                                                   \
    X(filterTabText, 0xFF777C7F, 0xFF8C96A0)                                                                           \
    X(filterTabSelectedFill, 0xFFE5F1F9, 0xFF2E3E56)                                                                   \
    X(filterBadgeText, 0xFFFFFFFF, 0xFF242C38)                                                                         \
    X(navBarFill, 0xFFFFFFFF, 0xFF232F3D)                                                                              \
    X(navActive, 0xFF229AF0, 0xFF4A98E8)                                                                               \
    X(navInactive, 0xFF333333, 0xFFFFFFFF)                                                                             \
    /* floating surfaces */                                                                                            \
    X(glassEdgeTop, 0x11000000, 0x06FFFFFF)                                                                            \
    X(glassEdgeBottom, 0x20000000, 0x11FFFFFF)                                                                         \
    X(panelShadow, 0x20000000, 0x04FFFFFF)                                                                             \
    X(fabShadow, 0x40000000, 0x40000000)                                                                               \
    /* chat screen and bubbles */                                                                                      \
    X(wallpaperPattern, 0x131F2A38, 0x1AFFFFFF)                                                                        \
    X(chatBackground, 0xFFDFE5EC, 0xFF182430)                                                                          \
    X(bubbleInFill, 0xFFFFFFFF, 0xFF272E39)                                                                            \
    X(bubbleInFlashFill, 0xFFEAEAEA, 0xFF39495D)                                                                       \
    X(bubbleInText, 0xFF000000, 0xFFFAFAFA)                                                                            \
    X(bubbleInTime, 0xFF939599, 0xFF76808E)                                                                            \
    X(bubbleInInfo, 0xFF8C8E91, 0xFF7D8895)                                                                            \
    X(bubbleInLink, 0xFF3E91E0, 0xFF8EBFF2)                                                                            \
    X(bubbleInQuoteName, 0xFF3186DF, 0xFF8EBFF2)                                                                       \
    X(bubbleInQuoteFill, 0x1A3E91E0, 0x1F8EBFF2)                                                                       \
    X(bubbleInFileFill, 0xFF48A7F6, 0xFF739ACA)                                                                        \
    X(bubbleInTrack, 0xFFBAC0C8, 0xFF626E7D)                                                                           \
    X(bubbleInProgress, 0xFF379BEF, 0xFF7CB0E5)                                                                        \
    X(bubbleOutText, 0xFFFFFFFF, 0xFFFFFFFF)                                                                           \
    X(bubbleOutInfo, 0xE6FFFFFF, 0xFFFFFFFF)                                                                           \
    X(bubbleOutTicks, 0x70FFFFFF, 0xFFFFFFFF)                                                                          \
    X(bubbleOutLink, 0xFFFFFFFF, 0xFFFFFFFF)                                                                           \
    X(bubbleOutQuoteFill, 0x1AFFFFFF, 0x1FFFFFFF)                                                                      \
    X(bubbleOutFileFill, 0xFFFFFFFF, 0xFFFFFFFF)                                                                       \
    X(bubbleOutFileGlyph, 0xFF2D7ED5, 0xFF258DE5)                                                                      \
    X(bubbleOutTrack, 0xFFA5D5FA, 0x4DFFFFFF)                                                                          \
    X(bubbleOutProgress, 0xFFFFFFFF, 0xFFFFFFFF)                                                                       \
    X(bubbleOutFlashOverlay, 0x14FFFFFF, 0x14FFFFFF)                                                                   \
    X(bubbleShadow, 0x00000000, 0x32000000)                                                                            \
    X(messageFlash, 0x280A90F0, 0x2A5F9DE3)                                                                            \
    X(reactionInFill, 0x2848A7F6, 0x28739ACA)                                                                          \
    X(reactionInText, 0xFF1270B2, 0xFFFFFFFF)                                                                          \
    X(reactionInChosenFill, 0xFF4095DB, 0xFF6A93C4)                                                                    \
    X(reactionInChosenText, 0xFFFFFFFF, 0xFFFFFFFF)                                                                    \
    X(reactionOutFill, 0x52000000, 0x26000000)                                                                         \
    X(reactionOutText, 0xFFFFFFFF, 0xFFFFFFFF)                                                                         \
    X(reactionOutChosenFill, 0xFFFFFFFF, 0xFFFFFFFF)                                                                   \
    X(reactionOutChosenText, 0xFF2D7ED5, 0xFF1E2632)                                                                   \
    X(servicePillFill, 0xF4FFFFFF, 0x82354251)                                                                         \
    X(servicePillText, 0xFF383838, 0xFFFFFFFF)                                                                         \
    X(floatingButtonFill, 0xFFFFFFFF, 0xFF252D39)                                                                      \
    X(downCounterFill, 0xFF229AF0, 0xFF4A98E8)                                                                         \
    X(unreadLineFill, 0xFFFFFFFF, 0xFF253442)                                                                          \
    X(unreadLineText, 0xFF5695CC, 0xDAFFFFFF)                                                                          \
    X(unreadLineIcon, 0xFFA2B5C7, 0xFF5A6B7A)                                                                          \
    /* message input and panels */                                                                                     \
    X(composerFill, 0xFFFFFFFF, 0xFF252D39)                                                                            \
    X(inputText, 0xFF000000, 0xFFFFFFFF)                                                                               \
    X(inputHint, 0xFF858A84, 0xFF717C8A)                                                                               \
    X(composerIcon, 0xFF8E959B, 0xFF737D8A)                                                                            \
    X(cursor, 0xFF459DE1, 0xFF6C9DD2)                                                                                  \
    X(composeStripTitle, 0xFF298ACF, 0xFF8EBFF2)                                                                       \
    X(recordingDot, 0xFFF34646, 0xFFED5D54)                                                                            \
    X(recordTimerText, 0xFF8E959B, 0xFFFFFFFF)                                                                         \
    X(slideToCancelText, 0xFF3A95D4, 0xFF87B4E5)                                                                       \
    X(panelFill, 0xFFFFFFFF, 0xFF1E2632)                                                                               \
    X(panelIcon, 0xFF999999, 0xFF787D84)                                                                               \
    X(panelIconActive, 0xFF333333, 0xFFD2D3D6)                                                                         \
    X(panelTabFill, 0x14000000, 0x14FFFFFF)                                                                            \
    X(panelSectionText, 0xFF666666, 0xFFA5A8AD)                                                                        \
    X(panelSearchFill, 0x0F000000, 0x0FFFFFFF)                                                                         \
    X(panelSearchHint, 0xFF8C8C8C, 0xFF83888E)                                                                         \
    /* media and viewers */                                                                                            \
    X(mediaOverlay, 0x99000000, 0x99000000)                                                                            \
    X(onMedia, 0xFFFFFFFF, 0xFFFFFFFF)                                                                                 \
    X(mediaPlaceholder, 0xFFE8ECF0, 0xFF333B48)                                                                        \
    X(viewerBackground, 0xFF000000, 0xFF000000)                                                                        \
    /* dialogs and controls */                                                                                         \
    X(dragHandle, 0xFFE1E4E8, 0x25FFFFFF)                                                                              \
    X(dialogText, 0xFF1A1D21, 0xFFF6F6F6)                                                                              \
    X(dialogCounterText, 0xFF757575, 0xFF818A97)                                                                       \
    X(textButton, 0xFF2A90EC, 0xFF7CB0E5)                                                                              \
    X(textButtonOverlay, 0x0F000000, 0xFF324156)                                                                       \
    X(fieldLine, 0xFFDBDBDB, 0xFF4E5A6C)                                                                               \
    X(fieldLineFocused, 0xFF229AF0, 0xFF83AEE5)                                                                        \
    X(searchFill, 0xFFF2F4F5, 0xFF2A394B)                                                                              \
    X(searchPillRaisedFill, 0xFFFFFFFF, 0xFF2A394B)                                                                    \
    X(searchHint, 0xFF98A0A7, 0xFF7F8892)                                                                              \
    X(searchIcon, 0xFFA1A8AF, 0xFF77808F)                                                                              \
    X(switchTrackOff, 0xFFA6ADB3, 0xFF637281)                                                                          \
    X(switchTrackOn, 0xFF229AF0, 0xFF759FCE)                                                                           \
    X(switchThumb, 0xFFFFFFFF, 0xFF1E2632)                                                                             \
    X(checkFill, 0xFF2FAAF5, 0xFF479AF5)                                                                               \
    X(checkBorder, 0xFFB3B3B3, 0xFF546679)                                                                             \
    X(sliderActive, 0xFF219DF4, 0xFF7CB0E5)                                                                            \
    X(sliderTrack, 0xFFEBEDF0, 0xFF3E4656)                                                                             \
    X(progress, 0xFF3FA5FE, 0xFF7FB2F3)                                                                                \
    X(toastFill, 0xEA272F38, 0xF22C3B4D)                                                                               \
    X(toastText, 0xFFFFFFFF, 0xFFFFFFFF)                                                                               \
    X(toastAction, 0xFF85CAFF, 0xFF85CAFF)                                                                             \
    /* network badges and icon squares */                                                                              \
    X(telegramBadgeFill, 0xFF229ED9, 0xFF229ED9)                                                                       \
    X(telegramBadgeGlyph, 0xFFFFFFFF, 0xFFFFFFFF)                                                                      \
    X(whatsAppBadgeFill, 0xFF1DAA61, 0xFF1DAA61)                                                                       \
    X(whatsAppBadgeGlyph, 0xFFFFFFFF, 0xFFFFFFFF)                                                                      \
    X(instagramBadgeFill, 0xFFE1306C, 0xFFE1306C)                                                                      \
    X(instagramBadgeGlyph, 0xFFFFFFFF, 0xFFFFFFFF)                                                                     \
    X(iconSquareEdge, 0x00000000, 0x4DFFFFFF)                                                                          \
    X(iconSquareEdgeFaint, 0x00000000, 0x1AFFFFFF)

// A linear gradient over a box; begin and end are relative to the box (0..1), no stops,
// clamped ends.
struct LinearGradient {
    // These defaults run straight down through the horizontal centre of the box; vertical() in
    // colors.cpp builds gradients with the same ends.
    QPointF begin{0.5, 0.0};
    QPointF end{0.5, 1.0};
    // No stops are kept, so the colours are meant to be spaced along the line by their position in
    // the list. The count is not fixed, but RavlenColors::lerp blends two gradients only when
    // their lists have the same count.
    QList<QColor> colors;

    // Compares the two ends and the colour list member by member. qHash in colors.cpp mixes in the
    // same members, so gradients that compare equal also hash alike.
    bool operator==(const LinearGradient&) const = default;
};

// The changes of RavlenColors::copyWith: an absent member keeps the field.
struct RavlenColorsChanges {
// Expands to one std::optional<QColor> per table entry, each defaulting to nullopt. A caller can
// then use designated initialisers to name just the colours to replace, as the desktop sets do.
// Because designated initialisers must follow declaration order, the named colours have to appear
// in table order.
#define RAVLEN_COLOR_CHANGE(name, light, dark) std::optional<QColor> name = std::nullopt;
    RAVLEN_COLOR_FIELDS(RAVLEN_COLOR_CHANGE)
#undef RAVLEN_COLOR_CHANGE
    std::optional<QList<QColor>> wallpaperGradient = std::nullopt;
    // A present list replaces the whole list; there is no per-element patch. Changing one colour
    // of it means passing the full list.
    std::optional<QList<QColor>> bubbleOutGradient = std::nullopt;
    std::optional<QList<QColor>> nameColors = std::nullopt;
    // The replacement list may have a different length from the current one. After that, lerp
    // against a set that keeps the old length switches the whole list at t = 0.5 instead of
    // blending.
    std::optional<QList<LinearGradient>> avatarGradients = std::nullopt;
};

// A value type: copying it copies every QColor and list. It derives from ThemeExtension, and lerp
// takes the base pointer and casts back, so only another RavlenColors can be blended with it.
// Worked blend: background goes from light 0xFFFFFFFF to dark 0xFF1E2632. At t = 0.5, red becomes
// 255 + (30 - 255) * 0.5 = 142.5, which rounds to 143. The bubble lists have two entries against
// four, so at t = 0.3 the light pair is kept, and at t = 0.7 the dark four are taken.
struct RavlenColors final : ThemeExtension {
// Each table entry becomes one QColor member, in table order. A default-constructed set holds
// invalid QColors until lightSet, darkSet or lerp assigns every field. For example, the light
// value 0x80000000 of scrim becomes black at alpha 128.
#define RAVLEN_COLOR_FIELD(name, light, dark) QColor name;
    RAVLEN_COLOR_FIELDS(RAVLEN_COLOR_FIELD)
#undef RAVLEN_COLOR_FIELD
    QList<QColor> wallpaperGradient;        // the default chat background, three colours
    QList<QColor> bubbleOutGradient;        // outgoing bubbles: two colours light, four dark
    QList<QColor> nameColors;               // sender names, by the avatar colour index (seven)
    QList<LinearGradient> avatarGradients;  // placeholder avatars, by the same index (seven)

    // Compares field by field through the table, then the four lists. List equality includes
    // length, so two sets that differ only in the length of one list are unequal.
    bool operator==(const RavlenColors& other) const;

    // Returns a copy with each present member of changes applied; absent members keep this set's
    // value. For example, the desktop sets pass five chat-list colours and inherit every other
    // field and all four lists unchanged.
    RavlenColors copyWith(const RavlenColorsChanges& changes) const;

    // Between this set (t = 0) and `other` (t = 1), channel by channel. Lists of unequal
    // length cannot blend and switch at t = 0.5. Anything but a RavlenColors gives this set.
    RavlenColors lerp(const ThemeExtension* other, double t) const;
};

// Mixes into seed, in this order: the rgba of every table colour, then the three colour lists,
// then each avatar gradient's ends and colours. Sets equal under operator== walk the same members
// and so give the same hash. The seed parameter fits the form Qt's hash containers call.
size_t qHash(const RavlenColors& colors, size_t seed = 0);

namespace theme {

// Built on the first call from the light column plus the hand-written lists, then shared. Callers
// get a reference to a static that lives for the rest of the program.
const RavlenColors& lightColors();
// Built on the first call from the dark column and its own lists, then shared like lightColors().
const RavlenColors& darkColors();
// The plain sets with the desktop chat-list colours; built on first use.
const RavlenColors& lightDesktopColors();
// Replaces the same five chat-list fields as lightDesktopColors, but over the dark set. It first
// builds darkColors() if that is not yet built.
const RavlenColors& darkDesktopColors();

// Each channel, alpha included, a + (b - a) * t, rounded to the nearest.
QColor lerpColor(const QColor& a, const QColor& b, double t);

}  // namespace theme
