#include "features/bubbles/bubble_reactions.h"

#include "theme/colors.h"
#include "theme/typography.h"
#include "widgets/avatar_painters.h"
#include "widgets/avatar_rules.h"
#include "widgets/text_layout.h"

#include <QPainterPath>

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace reactions_row {

// Values follow `ChipLook`'s field order (height, minWidth, left, rightCount, …). The desktop
// minWidth is 0, so no floor applies there, while the mobile look keeps every chip at least 42
// wide.
ChipLook chipLook(bool desktop) {
    if (desktop) return {22, 0, 5, 7, 1, 18, 15.46875, 3, 1, 20, 13, 1, 13};
    return {26, 42, 8, 8, 3, 20, 20, 4, 4, 20, 16, 1.67, 12};
}

// Faces appear only when every sender is listed (count equals senders) and at most 3 reacted. In a
// group, the whole message must also have at most 3 reactions, and senders are shown in reverse.
// Outside a group, the own user comes first and the others keep their order. Example: count 2 with
// 3 senders listed returns empty, so the chip shows "2".
QList<Person> facesOf(const Reaction& reaction, bool inGroup, const QString& ownUserId, int total) {
    if (reaction.count != reaction.senders.size() || reaction.count > 3) return {};
    if (inGroup) {
        if (total > 3) return {};
        QList<Person> reversed = reaction.senders;
        std::reverse(reversed.begin(), reversed.end());
        return reversed;
    }
    QList<Person> own, others;
    for (const auto& p : reaction.senders) (p.userId == ownUserId ? own : others).push_back(p);
    return own + others;
}

// Faces are compared only by how many there are, not by who they are. `Row`'s defaulted equality
// relies on this operator for its chips.
bool operator==(const Chip& a, const Chip& b) {
    return a.box == b.box && a.key == b.key && a.count == b.count && a.mine == b.mine &&
           a.faces.size() == b.faces.size();
}

Row layOut(const QList<Reaction>& reactions, double maxWidth, bool desktop, bool inGroup, const QString& ownUserId,
           const QFont& countFont) {
    const ChipLook k = chipLook(desktop);
    // The sum of all counts feeds the group rule in `facesOf`.
    const int total =
        std::accumulate(reactions.begin(), reactions.end(), 0, [](int n, const Reaction& r) { return n + r.count; });
    Row row;
    double x = 0, y = 0, width = 0;
    for (const auto& r : reactions) {
        Chip chip{QRectF(), r.key, facesOf(r, inGroup, ownUserId, total), QString(), r.isMine};
        // Example on desktop: a count chip is 5 + 18 + 3 + ceil(text width) + 7 wide. A two-face
        // chip is 5 + 18 + 1 + 1·13 + 20 + 1 = 58.
        double w = k.left + k.glyphBox;
        if (chip.faces.isEmpty()) {
            chip.count = QString::number(r.count);
            w += k.gapCount + std::ceil(text_layout::lineWidth(chip.count, countFont)) + k.rightCount;
        } else {
            w += k.gapFaces + (chip.faces.size() - 1) * k.faceStep + k.face + k.rightFaces;
        }
        w = std::max(w, k.minWidth);
        // A chip wraps only when it is not first on its line. A chip wider than maxWidth therefore
        // still gets a line of its own and overflows it.
        if (x > 0 && x + w > maxWidth) {
            x = 0;
            y += k.height + 4;
        }
        chip.box = QRectF(x, y, w, k.height);
        // Tracks the rightmost chip edge over all lines, not counting the trailing 4 gap.
        width = std::max(width, x + w);
        x += w + 4;
        row.chips.push_back(chip);
    }
    // No reactions gives an empty size. Otherwise the height is the last line's top plus one chip
    // height.
    row.size = reactions.isEmpty() ? QSizeF() : QSizeF(width, y + k.height);
    return row;
}

void paint(QPainter& p, QPointF topLeft, const Row& row, bool desktop, const Colors& colors, const QFont& countFont,
           const QFont& glyphFont, const RavlenColors& theme) {
    const ChipLook k = chipLook(desktop);
    p.save();
    p.translate(topLeft);
    p.setRenderHint(QPainter::Antialiasing);
    for (const Chip& chip : row.chips) {
        const QRectF& b = chip.box;
        QPainterPath pill;
        // A corner radius of half the look's height makes both ends fully round.
        pill.addRoundedRect(b, k.height / 2, k.height / 2);
        p.fillPath(pill, chip.mine ? colors.mineFill : colors.fill);
        const QRectF glyph(b.left() + k.left, b.center().y() - k.glyphBox / 2, k.glyphBox, k.glyphBox);
        p.setFont(glyphFont);
        p.setPen(chip.mine ? colors.mineText : colors.text);
        p.drawText(glyph, Qt::AlignCenter, chip.key);
        if (chip.faces.isEmpty()) {
            p.setFont(countFont);
            // The count's rectangle runs from the gap after the glyph to the chip's right edge,
            // and the text is vertically centred in it.
            p.drawText(QRectF(glyph.right() + k.gapCount, b.top(), b.right() - glyph.right(), b.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, chip.count);
            continue;
        }
        const double left = glyph.right() + k.gapFaces;
        TextStyle initials;
        initials.size = 8;
        initials.weight = 600;
        for (qsizetype i = 0; i < chip.faces.size(); ++i) {
            // Faces step right by faceStep, which is smaller than the face size, so each one
            // overlaps the previous one.
            const QRectF face(left + i * k.faceStep, b.center().y() - k.face / 2, k.face, k.face);
            p.save();
            if (i > 0) {
                // Each face lies under the one before it, with a thin ring of gap.
                QPainterPath own, before;
                own.addEllipse(face);
                // The cut-out is the previous face's circle enlarged by the ring width, which
                // leaves that gap between them. The first face is drawn unclipped.
                const double r = k.face / 2 + k.ring;
                before.addEllipse(face.center() - QPointF(k.faceStep, 0), r, r);
                p.setClipPath(own.subtracted(before));
            }
            const Person& person = chip.faces[i];
            // The placeholder colour comes from the user id, and its letter is the display name's
            // first character in upper case.
            avatar_paint::placeholder(p, face, theme, initials, avatar::avatarColorIndex(person.userId),
                                      person.displayName.left(1).toUpper());
            // Restoring drops this face's clip so it does not carry over to the next face.
            p.restore();
        }
    }
    p.restore();
}

}  // namespace reactions_row
