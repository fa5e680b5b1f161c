#pragma once

// What a bubble keeps from one build to the next and the rules around it: the outline of
// its place in the run (a tail change cross-fades over 250 ms while on screen), the corner
// radii of pictures inside it, and a tap that waits 300 ms for a second one.

#include "data/model/models.h"
#include "features/bubbles/bubble_shape.h"
#include "widgets/frame_clock.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <optional>

namespace bubble_state {

inline constexpr double kMorphMs = 250;
inline constexpr double kDoubleTapMs = 300;

struct Corners {
    double topLeft = 0, topRight = 0, bottomLeft = 0, bottomRight = 0;
    bool operator==(const Corners&) const = default;
};

// A captionless picture of the mobile look fills its bubble, which then has no tail.
bool mediaBackground(const ChatMessage& message, bool mobileLook, int albumSize = 1);
BubbleShape shapeOf(bool mine, bool firstInRun, bool lastInRun, bool mediaBackground, double radius);
// A single picture on the mobile look.
Corners photoRadius(double radius, bool mine, bool firstInRun, bool lastInRun, bool atBottom, bool hasCaption,
                    bool atTop);
// A picture on the desktop look, and the pictures of an album.
Corners pictureRadius(double radius, bool mine, bool firstInRun, bool atBottom, bool atTop);
// The cross-fade's easing of a 0..1 progress.
double morphEase(double t);

}  // namespace bubble_state

// The cross-fades of the bubbles of one list, by message id.
class BubbleMorphs {
public:
    explicit BubbleMorphs(FrameClock& clock) : clock_(clock) {}
    // A bubble built again: when its tail place changed and chat motion is on, the old
    // outline fades out while on screen; off screen (or without motion) it changes at once.
    void built(const QString& id, const BubbleShape& shape, bool motion);
    // After each frame, with the bubbles it painted: a morph of a bubble that was not on
    // screen is dropped, one that was runs from its first frame.
    void frameDone(const QSet<QString>& painted);
    struct Fade {
        BubbleShape from;
        double t = 0;  // eased
    };
    std::optional<Fade> fadeOf(const QString& id) const;
    bool running() const;

private:
    struct Kept {
        BubbleShape shape;
        std::optional<BubbleShape> from;
        double start = -1;  // the first frame on screen starts the clock
    };
    FrameClock& clock_;
    QHash<QString, Kept> kept_;
};

// One bubble's tap: the menu at once without a double-tap action, else after 300 ms unless
// a second tap comes first and takes the double-tap action.
class BubbleTaps {
public:
    explicit BubbleTaps(FrameClock& clock) : clock_(clock) {}
    ~BubbleTaps();
    void tapped(const std::function<void()>& onMenu, const std::function<void()>& onDoubleTap);

private:
    FrameClock& clock_;
    std::optional<FrameClock::Id> timer_;
};
