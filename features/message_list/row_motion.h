#pragma once

// The row motion of the message list: layout jumps to the final geometry at once and every
// motion is a paint-time shift of row positions that decays to zero (open gaps), so an
// animation frame repaints rows but lays nothing out. Also the planning rules: which rows
// arrive or leave with an animation, the ghosts of leaving rows, the slide of arrivals.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace chat_motion {

// The ease every gap and the slide follow.
double motionCurve(double t);

// Arriving rows at the newest end (1 to 4), only when nothing left at the same time.
QSet<QString> arrivingRows(const QList<QString>& newKeys, bool allowed, const QList<QString>& oldKeys, bool motion,
                           bool ready);
// Leaving rows (1 to 4), only when nothing arrived at the same time.
QSet<QString> leavingRows(const QList<QString>& newKeys, const QList<QString>& oldKeys, bool motion, bool ready);

// The list to show: the new keys with the ghosts kept directly under their older surviving
// neighbour. Indexes point into `previous` (ghosts) or `next`.
struct Shown {
    bool fromNext = true;
    int index = 0;
    bool operator==(const Shown&) const = default;
};
QList<Shown> withGhosts(const QList<QString>& previous, const QList<QString>& next, const QSet<QString>& ghosts);

// One batch's slide: clamp(enter height + start shift, 0, 250) × (1 − curve(t)).
double batchSlide(double enterHeight, double startShift, double t);

// Flights never start with the desktop look, from more than 10 lines, or over a full list height.
bool fliesFromField(bool desktopLook, int lineCount, double listHeight, double travel);
double flightAcross(double x);
double flightAlpha(double x);

}  // namespace chat_motion

// The open gaps of one list. Segment 0 is the newer segment (below the anchor line,
// growing down), 1 the anchor segment (growing up); a row's place in its segment is its
// distance from the anchor line in rows.
class RowShifts {
public:
    struct Gap {
        int id = 0;
        QString key;
        int segment = 0;
        double extent = 0;
        std::function<double()> fraction;
        bool lower = false;
        double shift() const { return extent * fraction(); }
    };

    int open(QString key, int segment, double extent, std::function<double()> fraction, bool lower);
    void close(int id);
    bool isEmpty() const { return gaps_.isEmpty(); }
    const QList<Gap>& gaps() const { return gaps_; }

    // Sum of the shifts of the segment's gaps nearer the anchor line than `place`;
    // `placeOf` gives a key's place (−1 when it is not laid out).
    double before(int segment, int place, const std::function<int(const QString&)>& placeOf) const;
    double lower() const;

private:
    int nextId_ = 1;
    QList<Gap> gaps_;
};
