#pragma once

// Files dragged from the file manager onto an open chat: the upper half sends them as
// documents, the lower half as media. While files are over the area two labelled zones
// cover it and the one under the pointer is lit.

#include <QStringList>
#include <QWidget>

#include <functional>

// The rules, free of widgets.
class DropState {
public:
    // The greatest height the area was laid out with.
    void laidOut(double height) { height_ = std::max(height_, height); }
    void setHeight(double height) { height_ = height; }
    // Entered or moved: true when the zones must be drawn again.
    bool moved(double y);
    bool exited();
    // The drop: whether as documents, and the paths to send (empty ones left out).
    std::pair<bool, QStringList> dropped(double y, const QStringList& paths);

    bool hovering() const { return hovering_; }
    bool documents() const { return documents_; }

private:
    bool upper(double y) const { return height_ > 0 && y < height_ / 2; }

    bool hovering_ = false;
    bool documents_ = false;
    double height_ = 0;
};

class ChatDropArea final : public QWidget {
    Q_OBJECT

public:
    using OnDrop = std::function<void(const QStringList& paths, bool asDocuments)>;

    ChatDropArea(OnDrop onDrop, QWidget* child, QWidget* parent = nullptr);

    const DropState& state() const { return state_; }
    QWidget* zones() const { return zones_; }
    int redraws() const { return redraws_; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void redraw();

    OnDrop onDrop_;
    QWidget* child_;
    QWidget* zones_;
    DropState state_;
    int redraws_ = 0;
};
