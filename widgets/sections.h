#pragma once

// The frame of settings-like pages: rounded cards of rows with a header above and a note
// below, fixed gaps between groups, and the page with its app bar.

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class Hairline;
class QVBoxLayout;

// An empty box 12 high.
class SectionGap final : public QWidget {
public:
    explicit SectionGap(QWidget* parent = nullptr);
};

// 40 high with 7 above; the title at the bottom start in sectionHeader, one line.
class SectionHeader final : public QWidget {
public:
    explicit SectionHeader(QString title, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
};

// Any number of lines in sectionNote, inset 21, 10, 21, 16.
class SectionNote final : public QWidget {
public:
    explicit SectionNote(QString text, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QString text_;
};

// Rows on a card (background, radius 16) with side margins of 12. With a divider indent
// every row but the last gets a hairline over its bottom edge from the indent to the end.
class SectionCard final : public QWidget {
public:
    SectionCard(QList<QWidget*> rows, std::optional<double> dividerIndent, QWidget* parent = nullptr);
    QList<Hairline*> dividers() const { return dividers_; }
    QRectF card() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void placeDividers();

    QList<QWidget*> rows_;
    std::optional<double> dividerIndent_;
    QList<Hairline*> dividers_;
};

// A page on groupedBackground with its app bar: the title, a back button unless it is a
// root page, the actions at the end, and while busy a 2-high progress line under the bar.
class GroupedScaffold final : public QWidget {
public:
    struct Spec {
        QString title;
        QWidget* body = nullptr;
        QList<QWidget*> actions;
        bool isRoot = false;
        bool busy = false;
        std::function<void()> onBack;
    };
    explicit GroupedScaffold(Spec spec, QWidget* parent = nullptr);

    void setBusy(bool busy);
    int appBarHeight() const;
    QWidget* body() const { return spec_.body; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void place();

    Spec spec_;
    QWidget* back_ = nullptr;
    QWidget* progress_ = nullptr;
};
