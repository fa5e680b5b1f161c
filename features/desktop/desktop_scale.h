#pragma once

// The interface scale on the desktop, applied app-wide, and the desktop family's extra faces.

#include <QByteArray>
#include <QString>

class QWidget;

namespace desktop_scale {

// The screen's device pixel ratio under the view (1 without a screen).
double systemRatioOf(const QWidget* view);

// Window units per app pixel for the setting on the view's screen.
double windowPixelsPerAppPixel(const QWidget* view, int percent);

// Makes the setting the factor every view lays out and paints with (sizes and text). True
// when the factor changed: the window then builds its content again so that every view
// takes its sizes anew.
bool apply(int percent, double systemRatio);

}  // namespace desktop_scale

namespace desktop_fonts {

// A copy of an OpenType/TrueType file whose OS/2 weight class is `weight`; a file without an
// OS/2 table, or too short to hold the one it names, comes back unchanged.
QByteArray withWeightClass(const QByteArray& font, quint16 weight = 500);

// Adds the semi-bold faces of Open Sans from the folder once more with weight 500, so that
// text set in 500 is drawn with the semi-bold shapes instead of a synthesised bold. Answers
// how many faces were added; a face that cannot be read is skipped.
int loadDesktopFonts(const QString& folder);

}  // namespace desktop_fonts
