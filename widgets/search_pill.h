#pragma once

// The rounded search field of the chat list, people searches, pickers and settings: a box
// 40 high, radius 20, with a magnifier, the field and, while the field holds text, a clear
// button. Every edit calls onChanged with the text.

#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class SearchPill final : public QWidget {
    Q_OBJECT

public:
    struct Spec {
        QString placeholder;
        std::function<void(const QString&)> onChanged;
        bool autofocus = false;
        QString clearKey;
        std::optional<QColor> fillColor;
    };

    // `field` is the page's own field (its controller) or none; the pill makes and owns
    // one when none is given.
    SearchPill(Spec spec, QLineEdit* field = nullptr, QWidget* parent = nullptr);

    // Swaps to the page's field (none: the pill's own), listening to the new one only.
    void setField(QLineEdit* field);
    QLineEdit* field() const { return field_; }
    QToolButton* clearButton() const { return clear_; }
    bool clearShown() const { return !clear_->isHidden(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void restyle();
    void place();
    void textChanged(const QString& text);

    Spec spec_;
    QPointer<QLineEdit> field_;
    QLineEdit* own_ = nullptr;
    QToolButton* clear_ = nullptr;
    QMetaObject::Connection listening_;
};
