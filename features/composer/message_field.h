#pragma once

// The text field of the message input: a text edit that mirrors the composer's text model.
// Every change typed, pasted or cut goes to the model as a new value; the model's own
// changes (formatting, mentions, undo, restore) come back into the field. The formatting,
// name mentions and custom emoji are drawn from the model; undo, redo and backspace are the
// model's, so that the ranges come back with the text and a joined emoji goes as a whole.

#include "features/composer/composer_controller.h"

#include <QPointer>
#include <QTextEdit>

#include <functional>

class QSyntaxHighlighter;

// The desktop metrics: a 13 px font on 18 px lines, up to 24 lines before it scrolls.
struct FieldMetrics {
    double fontSize = 13;
    double lineHeight = 18;
    int maxLines = 24;
    QMargins inset{4, 14, 4, 14};
};

class MessageField final : public QTextEdit {
    Q_OBJECT

public:
    using Metrics = FieldMetrics;

    explicit MessageField(ComposerController* composer, QWidget* parent = nullptr, Metrics metrics = {});
    ~MessageField() override;

    // Keys go here first (the input's key map); true when handled.
    std::function<bool(QKeyEvent*)> onKey;
    // A change typed into the field (not the model's own changes).
    std::function<void(const QString&)> onTyped;
    // Ctrl+V with files or a picture: handled there when it returns true.
    std::function<bool(const QMimeData*)> onPasteData;
    // The selection menu's link action.
    std::function<void(TextSelection)> onMakeLink;

    // The field's text as the model counts it (line breaks as "\n").
    QString fieldText() const;
    // Where a character is drawn, for the custom emoji painted over it.
    QRectF charBox(int position) const;
    // Inserts plain text at the selection, as a paste does.
    void pasteText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    QMimeData* createMimeDataFromSelection() const override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void fromDocument();
    void fromModel();
    void applyLook();
    void growToContent();

    QPointer<ComposerController> composer_;
    Metrics metrics_;
    QSyntaxHighlighter* highlighter_ = nullptr;
    int listener_ = -1;
    bool syncing_ = false;
};
