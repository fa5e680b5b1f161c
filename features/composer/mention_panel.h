#pragma once

// The short list of people above the message input while an "@" query is typed: painted rows
// of a mark (avatar, everyone or GIF circle), the name and the username with the typed head
// in the accent colour on desktop. It only shows and reports; the keys and the pick are the
// composer's.

#include "data/text/mentions.h"

#include <QScrollArea>
#include <QWidget>

#include <functional>

namespace mention_panel {

double rowHeight(bool desktop);
// min(rows, 4.5 on desktop or 3.5) × row height: half a row shows when there is more.
double panelHeight(int rows, bool desktop);
// The scroll offset that keeps the selected row in view.
double scrollFor(int selected, double offset, double viewport, bool desktop);
QString rowKey(const MentionCandidate& candidate);
// The username's head that matches the query, drawn in the accent colour.
int matchedHead(const QString& username, const QString& query);

}  // namespace mention_panel

class MentionPanel final : public QWidget {
    Q_OBJECT

public:
    explicit MentionPanel(bool desktop, QWidget* parent = nullptr);

    void set(QList<MentionCandidate> candidates, QString query, int selected);
    const QList<MentionCandidate>& candidates() const { return candidates_; }
    int selected() const { return selected_; }
    double offset() const { return offset_; }
    int rowAt(QPoint point) const;

    std::function<void(const MentionCandidate&)> onPick;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    bool desktop_;
    QList<MentionCandidate> candidates_;
    QString query_;
    int selected_ = 0;
    double offset_ = 0;
};
