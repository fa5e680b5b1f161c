/*
 * Shows dialogs inside their window instead of as separate windows, along with themed text buttons
 * and two ready-made dialogs. styleDialog themes a dialog and calls hostInWindow; when the
 * parent's ground is visible, that wraps the dialog in a DialogLayer. The layer reparents the
 * dialog as a child widget and follows its show and hide events. It also centres the dialog,
 * paints the barrier and rounded card behind it, rejects it on outside presses, and moves focus in
 * and back out. ConfirmDialog and TextPrompt build on this, and confirm and promptText open one,
 * await its finished or destroyed signal, then schedule its deletion.
 */
#include "widgets/dialogs.h"

#include "l10n/localization_scope.h"
#include "platform/async/promise.h"
#include "theme/theme_scope.h"
#include "widgets/interface_scale.h"
#include "widgets/text_layout.h"
#include "widgets/scroll_bars.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Null outside any theme scope; callers then fall back to the widget's own palette or font, or a
// default TextStyle.
const ThemeData* themeNear(const QWidget* view) {
    const ThemeScope* scope = ThemeScope::nearest(view);
    return scope ? &scope->theme() : nullptr;
}

QLabel* styledLabel(const TextStyle& style, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(text_layout::fontOf(style));
    QPalette palette = label->palette();
    // Set only when the style carries a colour; otherwise the inherited palette colour stays.
    if (style.color) palette.setColor(QPalette::WindowText, *style.color);
    label->setPalette(palette);
    return label;
}

QHBoxLayout* buttonRow(DialogButton* first, DialogButton* second) {
    auto* row = new QHBoxLayout;
    // The stretch pushes both buttons to the right edge, the first to the left of the second.
    row->addStretch(1);
    row->addWidget(first);
    row->addWidget(second);
    return row;
}

}  // namespace

// The label is shown upper-cased. Without a callback the button stays disabled and nothing is
// connected, so an empty function gives a visible but inert button.
DialogButton::DialogButton(const QString& label, std::function<void()> onPressed, bool destructive, QWidget* parent)
    : QPushButton(label.toUpper(), parent), destructive_(destructive) {
    setFlat(true);
    // Enter in a dialog's field must not press a button by itself.
    setAutoDefault(false);
    setDefault(false);
    setCursor(Qt::PointingHandCursor);
    setEnabled(bool(onPressed));
    if (onPressed) connect(this, &QPushButton::clicked, this, [onPressed = std::move(onPressed)] { onPressed(); });
}

QColor DialogButton::textColor() const {
    const ThemeData* theme = themeNear(this);
    // Without a theme the palette colour is used and destructive has no effect.
    if (!theme) return palette().color(QPalette::ButtonText);
    if (destructive_) return theme->colors.danger;
    return theme->textButtons.foreground;
}

// Measures with the same font paintEvent draws with, so the label fits: its width plus 24 scaled
// pixels of padding, by 40 scaled pixels tall.
QSize DialogButton::sizeHint() const {
    const ThemeData* theme = themeNear(this);
    const QFont f = theme ? text_layout::fontOf(theme->textStyles.dialogButton) : font();
    const double w = text_layout::lineWidth(text(), f);
    return {int(std::ceil(w + ui_scale::px(24))), ui_scale::pxi(40)};
}

void DialogButton::paintEvent(QPaintEvent*) {
    const ThemeData* theme = themeNear(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The overlay is a pill with a radius of half the height. It appears only on hover or press,
    // and only when the button is enabled and themed.
    if (theme && (underMouse() || isDown()) && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme->colors.textButtonOverlay);
        const double r = height() / 2.0;
        p.drawRoundedRect(QRectF(rect()), r, r);
    }
    QColor color = textColor();
    // A disabled button draws its text at 38% of the colour's opacity.
    if (!isEnabled()) color.setAlphaF(color.alphaF() * 0.38);
    p.setPen(color);
    p.setFont(theme ? text_layout::fontOf(theme->textStyles.dialogButton) : font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

namespace {

// The ground of a dialog inside the window: the barrier over the whole ground, and the
// dialog's rounded card centred on it. A press on the barrier dismisses the dialog.
class DialogLayer final : public QWidget {
public:
    // The layer stays hidden until the dialog shows. Reparenting with Qt::Widget turns the dialog
    // from a window into a child of the layer. Its background fill is switched off so the card
    // painted by the layer shows rounded corners. Destroying the dialog hides the layer and
    // schedules its deletion, and the ground owns the layer as its parent.
    DialogLayer(QWidget* ground, QDialog* dialog) : QWidget(ground), ground_(ground), dialog_(dialog) {
        setObjectName(u"dialog-layer"_s);
        hide();
        dialog->setParent(this, Qt::Widget);
        dialog->setAutoFillBackground(false);
        dialog->installEventFilter(this);
        ground->installEventFilter(this);
        connect(dialog, &QObject::destroyed, this, [this] {
            hide();
            deleteLater();
        });
    }

protected:
    // Always returns false, so the dialog and the ground still receive every event watched here.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == dialog_) {
            switch (event->type()) {
            // The dialog's own show and hide: the layer goes with it (the dialog cannot show
            // inside a hidden layer).
            case QEvent::ShowToParent:
                // Placed before showing so the first paint has the right geometry; raised above
                // the ground's other children.
                place();
                show();
                raise();
                takeFocus();
                break;
            case QEvent::HideToParent:
                hide();
                // focusBefore_ is a guarded pointer, so a widget destroyed while the dialog was
                // open is skipped.
                if (focusBefore_ && focusBefore_->isVisible()) focusBefore_->setFocus(Qt::OtherFocusReason);
                break;
            // The dialog's content asked for a new size, so it is centred again.
            case QEvent::LayoutRequest: place(); break;
            default: break;
            }
        } else if (watched == ground_ && event->type() == QEvent::Resize) {
            place();
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        const ThemeData* theme = themeNear(this);
        if (!theme || !dialog_) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The barrier covers the whole layer. The card is then filled at the dialog's geometry
        // with the theme's radius, beneath the dialog's own children.
        p.fillRect(rect(), theme->dialogs.barrier);
        const double r = ui_scale::px(theme->dialogs.radius);
        QPainterPath card;
        card.addRoundedRect(QRectF(dialog_->geometry()), r, r);
        p.fillPath(card, theme->dialogs.background);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // A press outside the card rejects the dialog, which finishes it with code 0.
        if (dialog_ && !dialog_->geometry().contains(e->position().toPoint())) dialog_->reject();
    }
    // Accepting stops the key from propagating to the ground, the layer's parent.
    void keyPressEvent(QKeyEvent* e) override {
        // Keys stay in the dialog's layer: the views under it must not act on them.
        e->accept();
    }

private:
    // The dialog is not a window of its own, so the toolkit does not move the focus into it.
    void takeFocus() {
        QWidget* focus = QApplication::focusWidget();
        // Returns before overwriting focusBefore_, so a second show keeps the widget to return to.
        if (focus && dialog_->isAncestorOf(focus)) return;
        focusBefore_ = focus;
        // Preference order: the dialog's remembered focus widget if visible, else the first
        // visible, enabled, tab-focusable descendant along the focus chain. Failing both, the
        // dialog itself takes StrongFocus so keys still land inside the layer.
        QWidget* first = dialog_->focusWidget();
        if (!first || !first->isVisible()) {
            first = nullptr;
            // The focus chain is circular; the walk ends on returning to the dialog or on a null
            // link.
            for (QWidget* w = dialog_->nextInFocusChain(); w && w != dialog_; w = w->nextInFocusChain())
                if (dialog_->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                    first = w;
                    break;
                }
        }
        if (!first) {
            dialog_->setFocusPolicy(Qt::StrongFocus);
            first = dialog_;
        }
        first->setFocus(Qt::PopupFocusReason);
    }
    // The size is the largest of the hint, minimum hint and minimum size, then bounded by the
    // ground less 16 scaled pixels a side and by the maximum size, so margins win over minimums.
    // On an 800×600 ground a 320×180 dialog sits at (240, 210). On a 300-wide ground it shrinks to
    // 268 wide.
    void place() {
        if (!ground_ || !dialog_) return;
        setGeometry(ground_->rect());
        const int margin = ui_scale::pxi(16);
        QSize size = dialog_->sizeHint().expandedTo(dialog_->minimumSizeHint()).expandedTo(dialog_->minimumSize());
        size = size.boundedTo(QSize(width() - 2 * margin, height() - 2 * margin)).boundedTo(dialog_->maximumSize());
        dialog_->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
        // Repaints the card at the new geometry.
        update();
    }

    // Guarded pointers: place and paintEvent return early once the ground or dialog is gone.
    QPointer<QWidget> ground_;
    QPointer<QDialog> dialog_;
    QPointer<QWidget> focusBefore_;
};

}  // namespace

namespace dialogs {

// Theme colours apply only inside a theme scope. hostInWindow must come last: a layer it creates
// turns background filling back off, so only a dialog left as a window fills its own background.
void styleDialog(QDialog* dialog) {
    if (const ThemeData* theme = themeNear(dialog)) {
        QPalette palette = theme->palette();
        palette.setColor(QPalette::Window, theme->dialogs.background);
        dialog->setPalette(palette);
        dialog->setFont(theme->defaultFont());
    }
    dialog->setAutoFillBackground(true);
    dialog->setMinimumWidth(ui_scale::pxi(320));
    hostInWindow(dialog);
}

void hostInWindow(QDialog* dialog) {
    // Only a dialog that is still a window and has a parent is hosted; the ground it finds owns
    // the new layer.
    if (!dialog->isWindow() || !dialog->parentWidget()) return;
    // Over a window that is not shown the dialog keeps a window of its own: it must be seen.
    QWidget* ground = ThemeScope::ground(dialog->parentWidget());
    if (ground && ground->isVisible()) new DialogLayer(ground, dialog);
}

// Parented to the dialog but added to no layout; the caller places it.
QLabel* dialogTitle(QDialog* dialog, const QString& text) {
    const ThemeData* theme = themeNear(dialog);
    auto* label = styledLabel(theme ? theme->textStyles.dialogTitle : TextStyle{}, text, dialog);
    label->setObjectName(u"dialog-title"_s);
    return label;
}

DialogButton* dialogButton(QWidget* context, const QString& label, std::function<void()> onPressed,
                           ButtonOptions options) {
    auto* button = new DialogButton(label, std::move(onPressed), options.destructive, context);
    // The key becomes the object name so the button can be found by name; an empty key leaves it
    // unnamed.
    if (!options.key.isEmpty()) button->setObjectName(options.key);
    return button;
}

}  // namespace dialogs

// Parented to the themed ground so styleDialog finds a scope and hostInWindow a ground. With a
// detail, the question becomes the title and the detail the body. Without one there is no title
// label and the question is the body.
ConfirmDialog::ConfirmDialog(QWidget* context, const QString& action, const QString& question,
                             const dialogs::ConfirmOptions& options)
    : QDialog(ThemeScope::ground(context)) {
    dialogs::styleDialog(this);
    const ThemeData* theme = themeNear(this);
    const TextStyle titleStyle = theme ? theme->textStyles.dialogTitle : TextStyle{};
    const TextStyle bodyStyle = theme ? theme->textStyles.dialogBody : TextStyle{};
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(ui_scale::pxi(24), ui_scale::pxi(20), ui_scale::pxi(16), ui_scale::pxi(12));
    column->setSpacing(ui_scale::pxi(12));
    if (options.detail) {
        title_ = styledLabel(titleStyle, question, this);
        title_->setObjectName(u"dialog-title"_s);
        column->addWidget(title_);
    }
    body_ = styledLabel(bodyStyle, options.detail.value_or(question), this);
    body_->setObjectName(u"dialog-body"_s);
    column->addWidget(body_);
    // The cancel label's language is the caller's, taken now.
    const QString cancel = context ? l10n::choose(context, u"Cancel"_s, u"Отмена"_s) : u"Cancel"_s;
    // Cancel finishes with 0 and the action with 1; confirm treats only 1 as yes.
    cancel_ = dialogs::dialogButton(this, cancel, [this] { done(0); }, {false, u"cancel"_s});
    action_ = dialogs::dialogButton(this, action, [this] { done(1); }, {options.destructive, options.confirmKey});
    column->addLayout(buttonRow(cancel_, action_));
}

QString ConfirmDialog::titleText() const {
    // Empty when the dialog was built without a detail, since no title label exists then.
    return title_ ? title_->text() : QString();
}
QString ConfirmDialog::bodyText() const {
    return body_->text();
}

// maxLines decides the field. One line or fewer gives a QLineEdit where Enter saves; more gives a
// QPlainTextEdit that grows with its lines. The final changed() fills the counter and sets the
// save button's state before the first show.
TextPrompt::TextPrompt(QWidget* context, const QString& title, const dialogs::PromptOptions& options)
    : QDialog(ThemeScope::ground(context)), options_(options) {
    dialogs::styleDialog(this);
    setWindowTitle(title);
    const ThemeData* theme = themeNear(this);
    const TextStyle titleStyle = theme ? theme->textStyles.dialogTitle : TextStyle{};
    const TextStyle bodyStyle = theme ? theme->textStyles.dialogBody : TextStyle{};
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(ui_scale::pxi(24), ui_scale::pxi(20), ui_scale::pxi(16), ui_scale::pxi(12));
    column->setSpacing(ui_scale::pxi(8));
    auto* heading = styledLabel(titleStyle, title, this);
    heading->setObjectName(u"dialog-title"_s);
    column->addWidget(heading);

    QPalette fieldPalette = palette();
    if (theme) fieldPalette.setColor(QPalette::PlaceholderText, theme->colors.hintText);
    if (options_.maxLines <= 1) {
        line_ = new QLineEdit(this);
        // QLineEdit enforces the length itself.
        line_->setMaxLength(options_.maxLength);
        line_->setText(options_.initial);
        if (options_.hint) line_->setPlaceholderText(*options_.hint);
        line_->setFont(text_layout::fontOf(bodyStyle));
        line_->setPalette(fieldPalette);
        line_->setObjectName(u"prompt-field"_s);
        connect(line_, &QLineEdit::textChanged, this, [this] { changed(); });
        connect(line_, &QLineEdit::returnPressed, this, [this] { save(); });
        column->addWidget(line_);
    } else {
        lines_ = new QPlainTextEdit(this);
        scroll_bars::style(lines_);
        // The plain-text field has no limit of its own: its initial text is cut here and later
        // input in changed.
        lines_->setPlainText(options_.initial.left(options_.maxLength));
        if (options_.hint) lines_->setPlaceholderText(*options_.hint);
        lines_->setFont(text_layout::fontOf(bodyStyle));
        lines_->setPalette(fieldPalette);
        lines_->setObjectName(u"prompt-field"_s);
        // With no scroll bar, changed sizes the field to its line count instead.
        lines_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Routes key presses through eventFilter to cap the number of lines.
        lines_->installEventFilter(this);
        connect(lines_, &QPlainTextEdit::textChanged, this, [this] { changed(); });
        column->addWidget(lines_);
    }
    counter_ = styledLabel(theme ? theme->textStyles.dialogCounter : TextStyle{}, QString(), this);
    counter_->setAlignment(Qt::AlignRight);
    column->addWidget(counter_);

    cancel_ = dialogs::dialogButton(this, l10n::choose(this, u"Cancel"_s, u"Отмена"_s), [this] { done(0); },
                                    {false, u"cancel"_s});
    save_ = dialogs::dialogButton(this, l10n::choose(this, u"Save"_s, u"Сохранить"_s), [this] { save(); },
                                  {false, u"prompt-save"_s});
    column->addLayout(buttonRow(cancel_, save_));
    changed();
    field()->setFocus();
}

QWidget* TextPrompt::field() const {
    // Exactly one of the two fields exists, chosen in the constructor.
    return line_ ? static_cast<QWidget*>(line_) : lines_;
}

QString TextPrompt::text() const {
    return line_ ? line_->text() : lines_->toPlainText();
}

void TextPrompt::setText(const QString& text) {
    if (line_) line_->setText(text);
    else lines_->setPlainText(text);
}

bool TextPrompt::valid() const {
    // Whitespace alone counts as empty unless allowEmpty is set.
    return options_.allowEmpty || !text().trimmed().isEmpty();
}

void TextPrompt::save() {
    // Enter on invalid text does nothing. The stored result is trimmed, while the counter counts
    // untrimmed units.
    if (!valid()) return;
    result_ = text().trimmed();
    done(1);
}

QString TextPrompt::counterText() const {
    return counter_->text();
}

void TextPrompt::changed() {
    if (lines_) {
        // The limit counts UTF-16 units; a cut never splits a surrogate pair.
        QString t = lines_->toPlainText();
        if (t.size() > options_.maxLength) {
            // With maxLength 5 and a high surrogate at index 4, the cut keeps 4 units so the pair
            // is dropped whole.
            int keep = options_.maxLength;
            if (keep > 0 && t.at(keep - 1).isHighSurrogate()) --keep;
            // setPlainText would emit textChanged and re-enter changed.
            const QSignalBlocker block(lines_);
            lines_->setPlainText(t.left(keep));
            lines_->moveCursor(QTextCursor::End);
        }
        // Blocks are paragraphs, so wrapped lines do not raise the count. With 3 blocks, maxLines
        // 5, line spacing 20, document margin 4 and frame 1, the height is ceil(60 + 8 + 2) = 70.
        const int count = std::clamp(lines_->document()->blockCount(), 1, options_.maxLines);
        const QFontMetricsF metrics(lines_->font());
        lines_->setFixedHeight(int(std::ceil(count * metrics.lineSpacing() + 2 * lines_->document()->documentMargin() +
                                             2 * lines_->frameWidth())));
    }
    // Reads like "12/280": units typed over the limit.
    counter_->setText(QString::number(text().size()) + u'/' + QString::number(options_.maxLength));
    save_->setEnabled(valid());
}

bool TextPrompt::eventFilter(QObject* watched, QEvent* event) {
    // More than one line: Enter starts a new one, but not past the line limit.
    if (watched == lines_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // With maxLines 3 and three lines already present, Return and Enter are swallowed; other
        // keys pass on.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            lines_->document()->blockCount() >= options_.maxLines)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

namespace dialogs {

namespace {

// Resolves with the dialog's result code when it finishes, or 0 when it is destroyed first.
QCoro::Task<int> shown(QDialog* dialog) {
    // open shows the dialog without blocking, which sends the show event the layer follows.
    async::Promise<int> finished;
    QObject::connect(dialog, &QDialog::finished, dialog, [finished](int code) mutable { finished.resolve(code); });
    // Destruction resolves with 0, so an awaiting caller is not left waiting when the dialog is
    // deleted before it finishes.
    QObject::connect(dialog, &QObject::destroyed, [finished]() mutable { finished.resolve(0); });
    dialog->open();
    const int code = co_await finished;
    co_return code;
}

}  // namespace

QCoro::Task<bool> confirm(QWidget* context, QString action, QString question, ConfirmOptions options) {
    // The guarded pointer turns null if the dialog is destroyed during the wait; that case
    // resolves with 0 and counts as declined.
    QPointer<ConfirmDialog> dialog = new ConfirmDialog(context, action, question, options);
    auto showing = shown(dialog);
    const int code = co_await showing;
    if (dialog) dialog->deleteLater();
    co_return code == 1;
}

QCoro::Task<std::optional<QString>> promptText(QWidget* context, QString title, PromptOptions options) {
    QPointer<TextPrompt> dialog = new TextPrompt(context, title, options);
    auto showing = shown(dialog);
    co_await showing;
    std::optional<QString> result;
    // Stays none when the dialog was destroyed during the wait. Otherwise the result is read
    // before the deferred deletion.
    if (dialog) result = dialog->result();
    if (dialog) dialog->deleteLater();
    co_return result;
}

}  // namespace dialogs
