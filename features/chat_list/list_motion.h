#pragma once

// The chat list's motion on a frame clock, without widgets: the slide of the pages between
// tabs (drag, release, settle, catch, slide on a tap), the pull past the top that brings a
// hidden archive row into view, and the roll of the All tab's network sections as they fold.

#include "widgets/frame_clock.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One eased run of a value; `curve` maps 0..1 of the time to 0..1 of the way.
struct Tween {
    double from = 0;
    double to = 0;
    double startMs = 0;
    double durationMs = 0;
    double (*curve)(double) = nullptr;
    double at(double nowMs) const;
    bool doneAt(double nowMs) const { return nowMs - startMs >= durationMs; }
};

class TabSlider {
public:
    explicit TabSlider(FrameClock& clock) : clock_(clock) {}
    ~TabSlider();
    TabSlider(const TabSlider&) = delete;
    TabSlider& operator=(const TabSlider&) = delete;

    // The current page's offset in logical pixels: negative towards the next tab.
    double value() const { return value_; }
    const std::optional<QString>& target() const { return target_; }
    bool autoSliding() const { return autoSliding_; }
    bool caught() const { return caught_; }
    bool animating() const { return ticker_ != 0; }

    double pageWidth = 1;
    double ratio = 1;  // device pixel ratio
    std::function<void()> onChange;
    // The slide ended on `target`; `select` when the pages switched to it.
    std::function<void(const QString& target, bool select)> onSlid;

    // A tap on a tab: straight to it, whatever lies between.
    void slideTo(const QString& id, const QStringList& tabIds, const QString& current);
    void down();
    void drag(double dx, const QStringList& tabIds, const QString& current);
    // `velocity` in logical px/s, 0 when none.
    void end(double velocity);
    void cancel();
    // Back to rest at once, without telling.
    void reset();

private:
    void animate(double to, double ms, double (*curve)(double), std::function<void()> done);
    void stop();
    void slid(const QString& id, bool select);

    FrameClock& clock_;
    double value_ = 0;
    std::optional<QString> target_;
    bool autoSliding_ = false;
    bool caught_ = false;
    Tween tween_;
    FrameClock::Id ticker_ = 0;
};

namespace archive_pull {

// The pull that reveals the hidden archive row; also the cap of the hint band.
inline constexpr double threshold = 70;

struct Pull {
    double distance = 0;
    bool revealed = false;
    bool operator==(const Pull&) const = default;
};

struct Scroll {
    enum class Kind { overscrollByDrag, end, update, updateByDrag } kind = Kind::update;
    double overscroll = 0;  // how far a drag pulled past the top, positive
    double offset = 0;      // the list's scroll offset after an update
};

// One scroll notification of the current page; `active` while the archive is hidden, exists
// and nothing is selected.
Pull follow(const Pull& pull, const Scroll& scroll, bool active);
double hintHeight(double distance);
QString hintText(double distance, bool russian);

}  // namespace archive_pull

// The fold of the network sections: a 200 ms run of each section between open (1) and
// folded (0), shown through the ease-out curve.
class SectionFolds {
public:
    static constexpr double durationMs = 200;
    // Rows assumed 48 px high to tell how many fill the screen while rolling.
    static int rowsWhileRolling(int rowCount, double screenHeight);

    explicit SectionFolds(FrameClock& clock) : clock_(clock) {}
    ~SectionFolds();
    SectionFolds(const SectionFolds&) = delete;
    SectionFolds& operator=(const SectionFolds&) = delete;

    // The section's folded flag as a pass gives it; a change rolls the rows when motion is on.
    void follow(const QString& id, bool folded, bool motion);
    // The eased height (0 folded .. 1 open) of a section rolling now; none when still.
    std::optional<double> rolling(const QString& id) const;
    std::function<void()> onChange;

private:
    struct Fold {
        bool folded = false;
        double shown = 1;
        std::optional<Tween> run;
    };
    void tick(double nowMs);

    FrameClock& clock_;
    QHash<QString, Fold> folds_;
    FrameClock::Id ticker_ = 0;
};
