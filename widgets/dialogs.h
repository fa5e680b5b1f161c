#pragma once

// The shared dialogs: the upper-case dialog button, the yes-or-no confirmation and the
// one-field text prompt. They hold no data; callers give every text, and the two texts of
// their own ("Cancel", "Save") follow the language of the calling view.

#include <QDialog>
#include <QPushButton>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QLabel;

// A flat text button whose caption is the label in upper case; destructive ones take the
// `danger` colour. Without a press action it is disabled.
class DialogButton final : public QPushButton {
public:
    DialogButton(const QString& label, std::function<void()> onPressed, bool destructive, QWidget* parent = nullptr);

    bool destructive() const { return destructive_; }
    QColor textColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool destructive_;
};

namespace dialogs {

struct ButtonOptions {
    bool destructive = false;
    QString key;  // object name, for automation
};
DialogButton* dialogButton(QWidget* context, const QString& label, std::function<void()> onPressed,
                           ButtonOptions options = {});
// The look of the shared dialogs (background, font, least width), for dialogs made elsewhere;
// it also hosts the dialog inside the window.
void styleDialog(QDialog* dialog);
// Shows the dialog inside its parent's window, centred over a barrier that dismisses it
// when pressed, instead of as a window of its own (when that window is shown). Call it
// before the dialog shows.
void hostInWindow(QDialog* dialog);
// A title line in the dialogs' title style.
QLabel* dialogTitle(QDialog* dialog, const QString& text);

struct ConfirmOptions {
    QString confirmKey = QStringLiteral("confirm");
    bool destructive = false;
    std::optional<QString> detail;
};

struct PromptOptions {
    QString initial;
    std::optional<QString> hint;
    int maxLength = 64;
    int maxLines = 1;
    bool allowEmpty = false;
};

}  // namespace dialogs

// The confirmation: without a detail the question is the body and there is no title;
// with one the question is the title. Cancel (false) first, then the action (true).
class ConfirmDialog final : public QDialog {
    Q_OBJECT

public:
    ConfirmDialog(QWidget* context, const QString& action, const QString& question,
                  const dialogs::ConfirmOptions& options);

    QString titleText() const;
    QString bodyText() const;
    DialogButton* cancelButton() const { return cancel_; }
    DialogButton* actionButton() const { return action_; }

private:
    QLabel* title_ = nullptr;
    QLabel* body_ = nullptr;
    DialogButton* cancel_ = nullptr;
    DialogButton* action_ = nullptr;
};

// The one-field prompt. Saving closes it with the trimmed text; it can be saved only
// while valid.
class TextPrompt final : public QDialog {
    Q_OBJECT

public:
    TextPrompt(QWidget* context, const QString& title, const dialogs::PromptOptions& options);

    // The text now in the field.
    QString text() const;
    void setText(const QString& text);
    // allowEmpty, or the trimmed text is not empty.
    bool valid() const;
    // Closes with the trimmed text when valid; otherwise nothing.
    void save();
    // The text it closed with; none when cancelled or dismissed.
    std::optional<QString> result() const { return result_; }

    QWidget* field() const;
    DialogButton* saveButton() const { return save_; }
    DialogButton* cancelButton() const { return cancel_; }
    QString counterText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void changed();

    dialogs::PromptOptions options_;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* lines_ = nullptr;
    QLabel* counter_ = nullptr;
    DialogButton* cancel_ = nullptr;
    DialogButton* save_ = nullptr;
    std::optional<QString> result_;
};

namespace dialogs {

// True when the user chose the action; false on cancel or dismissal.
QCoro::Task<bool> confirm(QWidget* context, QString action, QString question, ConfirmOptions options = {});
// The saved text; none when cancelled or dismissed.
QCoro::Task<std::optional<QString>> promptText(QWidget* context, QString title, PromptOptions options = {});

}  // namespace dialogs
