/*
 * Keeps a plain-text editor and the composer's text model in step in both directions, and draws
 * the model's styling on top of the text. Document edits, caret moves and selection changes run
 * fromDocument, which pushes an EditingValue into the model. The model's listener runs fromModel,
 * which rewrites the document text and caret only where they differ. The shared syncing_ flag
 * stops each direction from re-entering the other while it writes. A syntax highlighter paints
 * formatting runs and hides custom emoji characters, and paintEvent then draws each emoji's alt
 * text into the box that charBox measures.
 */
#include "features/composer/message_field.h"

#include "features/composer/format_menu.h"
#include "features/composer/input_rules.h"
#include "l10n/localization_scope.h"
#include "theme/theme_scope.h"
#include "widgets/interface_scale.h"
#include "widgets/text_layout.h"
#include "widgets/popup_menu.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>

using namespace Qt::StringLiterals;
using ui_scale::px;
using ui_scale::pxi;

namespace {

// Draws the model's runs over each block of the document.
class FieldHighlighter final : public QSyntaxHighlighter {
public:
    // The field supplies the font and theme colours, and the composer supplies the runs. The
    // composer is held through a QPointer, so once it is deleted highlightBlock draws nothing.
    FieldHighlighter(QTextDocument* document, MessageField* field, ComposerController* composer)
        : QSyntaxHighlighter(document), field_(field), composer_(composer) {}

    void highlightBlock(const QString& text) override {
        if (!composer_) return;
        const auto& colors = RavlenThemeContext::colors(field_);
        // Runs use document positions, but setFormat takes offsets within the block, so each run
        // is clipped to [base, end) and shifted by base. For example, a run 5..12 over a block
        // starting at 8 with 10 characters gives a=8 and b=12, which is setFormat(0, 4).
        const int base = currentBlock().position();
        const int end = base + int(text.size());
        for (const auto& run : composer_->text().fieldRuns()) {
            const int a = std::max(run.start, base);
            const int b = std::min(run.end, end);
            if (a >= b) continue;
            // Each run builds a fresh format, so where two runs overlap in a block, the later
            // setFormat replaces the earlier one for the characters they share.
            QTextCharFormat f;
            if (run.look.bold) f.setFontWeight(QFont::Medium);
            if (run.look.italic) f.setFontItalic(true);
            if (run.look.mono) f.setFontFamilies({u"monospace"_s});
            if (run.look.underline) f.setFontUnderline(true);
            if (run.look.strike) f.setFontStrikeOut(true);
            if (run.look.accent) f.setForeground(colors.accent);
            // A spoiler wins over a quote: a run that has both gets only the faded spoiler
            // background.
            if (run.look.spoiler) {
                QColor c = colors.secondaryText;
                c.setAlphaF(0.3f);
                f.setBackground(c);
            } else if (run.look.quote) {
                QColor c = colors.accent;
                c.setAlphaF(0.12f);
                f.setBackground(c);
            }
            setFormat(a - base, b - a, f);
        }
        // A custom emoji's character is hidden and given the emoji's room; its picture (for
        // now its alt text) is painted over it.
        const QFontMetricsF metrics(field_->font());
        // Each custom emoji character is given a room of 1.40625 times the pixel size, so a 13 px
        // font gives about 18.3 px. charBox falls back to the same width.
        const double room = field_->font().pixelSize() * 1.40625;
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            // Only characters that are in the emoji range and that the model maps to a custom
            // emoji are changed.
            if (!mention_text::isEmojiChar(c) || !composer_->text().emojiAt(c)) continue;
            // This starts from the format the run loop left, so bold text or a background stays.
            // The glyph is then made invisible, and its advance is padded with letter spacing up
            // to room, clamped at zero when the glyph is already wider.
            QTextCharFormat f = format(i);
            f.setForeground(Qt::transparent);
            f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            f.setFontLetterSpacing(std::max(0.0, room - metrics.horizontalAdvance(c)));
            setFormat(i, 1, f);
        }
    }

private:
    // Raw pointer to the field that creates this highlighter, used for its font and theme colours.
    MessageField* field_;
    QPointer<ComposerController> composer_;
};

}  // namespace

// Rich text and the editor's own undo are turned off because the model owns the styling and the
// history. Three signals feed fromDocument, and content changes also re-measure the height.
MessageField::MessageField(ComposerController* composer, QWidget* parent, Metrics metrics)
    : QTextEdit(parent), composer_(composer), metrics_(metrics) {
    setObjectName(u"message-input"_s);
    setAcceptRichText(false);
    // The undo history lives in the model, and keyPressEvent routes Undo and Redo there.
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    // The document margin is zero and the inset goes into viewport margins instead; sizeHint adds
    // those insets back explicitly.
    document()->setDocumentMargin(0);
    setViewportMargins(pxi(metrics_.inset.left()), pxi(metrics_.inset.top()), pxi(metrics_.inset.right()),
                       pxi(metrics_.inset.bottom()));
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setPlaceholderText(l10n::choose(this, u"Write a message..."_s, u"Сообщение..."_s));
    // The highlighter must exist before applyLook and fromModel, since both call rehighlight on
    // it.
    highlighter_ = new FieldHighlighter(document(), this, composer);
    applyLook();
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        fromDocument();
        growToContent();
    });
    // Caret and selection moves alone also reach the model, so its selection follows the editor
    // even when the text does not change.
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] { fromDocument(); });
    connect(this, &QTextEdit::selectionChanged, this, [this] { fromDocument(); });
    // The listener id is kept so the destructor can remove the listener.
    listener_ = composer_->text().addListener([this] { fromModel(); });
    // The composer drives focus through this callback; the callback captures this, so the
    // destructor clears it.
    composer_->onFocus = [this](bool on) {
        if (on) setFocus(Qt::OtherFocusReason);
        else clearFocus();
    };
    // Loads the model's current text and selection into the empty document.
    fromModel();
}

// The listener and onFocus both capture this, so they are detached while the composer still
// exists. A composer that is already gone needs nothing.
MessageField::~MessageField() {
    if (composer_) {
        composer_->text().removeListener(listener_);
        composer_->onFocus = nullptr;
    }
}

// Takes the font, palette and fixed line height from the theme and the metrics. When changeEvent
// calls this, syncing_ is already true, so the font and palette set here do not start another
// round.
void MessageField::applyLook() {
    QFont font = text_layout::fontOf(RavlenThemeContext::textStyles(this).inputField);
    font.setPixelSize(pxi(metrics_.fontSize));
    setFont(font);
    document()->setDefaultFont(font);
    const auto& colors = RavlenThemeContext::colors(this);
    QPalette pal = palette();
    pal.setColor(QPalette::Text, colors.inputText);
    pal.setColor(QPalette::PlaceholderText, colors.inputHint);
    pal.setColor(QPalette::Base, Qt::transparent);
    // The theme's see-through selection keeps the text readable in the dark theme too.
    pal.setColor(QPalette::Highlight, RavlenThemeContext::theme(this).selection.selection);
    pal.setColor(QPalette::HighlightedText, colors.inputText);
    setPalette(pal);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    QTextBlockFormat block;
    // Every block gets the fixed line height from the metrics; sizeHint uses that same value as
    // its one-line floor and its per-line cap.
    block.setLineHeight(px(metrics_.lineHeight), QTextBlockFormat::FixedHeight);
    // std::exchange keeps the caller's flag, so an outer syncing_ = true survives. The merge
    // changes the document, and with syncing_ set, fromDocument ignores the contentsChanged it
    // fires.
    const bool was = std::exchange(syncing_, true);
    all.mergeBlockFormat(block);
    highlighter_->rehighlight();
    syncing_ = was;
}

void MessageField::changeEvent(QEvent* e) {
    // Theme or font changes from outside reapply the look. The syncing_ guard stops applyLook's
    // own setFont and setPalette from re-entering here.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::FontChange) {
        if (!syncing_) {
            syncing_ = true;
            applyLook();
            syncing_ = false;
        }
    }
    if (e->type() == QEvent::LanguageChange)
        setPlaceholderText(l10n::choose(this, u"Write a message..."_s, u"Сообщение..."_s));
    QTextEdit::changeEvent(e);
}

// QTextDocument's raw text marks line breaks with Unicode separators. Both kinds become '\n', so
// text and positions match the model's count of one character per break.
QString MessageField::fieldText() const {
    QString t = document()->toRawText();
    t.replace(QChar::ParagraphSeparator, u'\n');
    t.replace(QChar::LineSeparator, u'\n');
    return t;
}

void MessageField::fromDocument() {
    // Skipped while syncing_ is set, so the document edits made by fromModel and applyLook are not
    // echoed back into the model.
    if (syncing_ || !composer_) return;
    const QTextCursor c = textCursor();
    // The anchor becomes base and the position becomes extent, so a backwards selection keeps its
    // direction.
    EditingValue next{fieldText(), TextSelection{c.anchor(), c.position()}, -1, -1};
    // The text is compared before setValue, so onTyped fires for text changes but not for caret or
    // selection moves.
    const bool textChanged = next.text != composer_->text().text();
    // setValue notifies listeners, including this field's fromModel, and syncing_ makes that call
    // return at once.
    syncing_ = true;
    composer_->text().setValue(next);
    // The model may have restyled (a paste of a styled copy): draw it.
    highlighter_->rehighlight();
    syncing_ = false;
    // onTyped runs after syncing_ is cleared, so a handler that changes the model is mirrored back
    // into the field.
    if (textChanged && onTyped) onTyped(next.text);
}

void MessageField::fromModel() {
    if (syncing_ || !composer_) return;
    syncing_ = true;
    const auto& value = composer_->text().value();
    // Comparing first avoids rewriting an unchanged document, which would reset the caret and fire
    // contentsChanged for nothing. The fixed line height is merged again onto the blocks the
    // insertion creates.
    if (fieldText() != value.text) {
        QTextCursor c(document());
        c.select(QTextCursor::Document);
        c.insertText(value.text);
        QTextCursor all(document());
        all.select(QTextCursor::Document);
        QTextBlockFormat block;
        block.setLineHeight(px(metrics_.lineHeight), QTextBlockFormat::FixedHeight);
        all.mergeBlockFormat(block);
    }
    const int n = int(value.text.size());
    // The selection is clamped into 0..n, so a model selection of 3..40 over 10 characters becomes
    // 3..10. An invalid selection leaves the caret wherever the text replacement put it.
    if (value.selection.valid()) {
        QTextCursor c(document());
        c.setPosition(std::clamp(value.selection.base, 0, n));
        c.setPosition(std::clamp(value.selection.extent, 0, n), QTextCursor::KeepAnchor);
        setTextCursor(c);
    }
    highlighter_->rehighlight();
    syncing_ = false;
    // This runs after syncing_ is cleared, because the document height may have changed with the
    // text.
    growToContent();
    viewport()->update();
}

// Only asks the layout to query sizeHint again; the line cap itself lives in sizeHint.
void MessageField::growToContent() {
    updateGeometry();
}

// The height is the document height, at least one line and at most maxLines lines, plus the
// vertical insets; past that cap the vertical scroll bar takes over. Where px and pxi return their
// input, a 3-line document of 54 px gives 54 + 28 = 82, and 30 lines are capped at 18 × 24 = 432 +
// 28.
QSize MessageField::sizeHint() const {
    const double line = px(metrics_.lineHeight);
    const double content = std::max(line, document()->size().height());
    const double shown = std::min(content, line * metrics_.maxLines);
    return {pxi(200), int(std::ceil(shown)) + pxi(metrics_.inset.top() + metrics_.inset.bottom())};
}

// One line plus the insets: 18 + 14 + 14 = 46 with the default metrics.
QSize MessageField::minimumSizeHint() const {
    return {pxi(60), pxi(metrics_.lineHeight + metrics_.inset.top() + metrics_.inset.bottom())};
}

// Edits the model, not the document. The selected range is replaced through input_rules::replaced
// and the caret is set where that function says. The model's listener then writes the result into
// the editor through fromModel. Empty text is ignored, so pasting nothing leaves the selection in
// place.
void MessageField::pasteText(const QString& text) {
    if (!composer_ || text.isEmpty()) return;
    const auto s = composer_->text().selection();
    const auto [next, caret] = input_rules::replaced(composer_->text().text(), s.start(), s.end(), text);
    composer_->text().setValue(EditingValue{next, TextSelection::caret(caret), -1, -1});
    // onTyped is called here because the change reaches the document through fromModel, and
    // fromDocument returns early while syncing_ is set.
    if (onTyped) onTyped(next);
}

bool MessageField::event(QEvent* e) {
    // Tab would move the focus before the key map sees it; the mention panel picks with it.
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        // Only Tab and Backtab are offered to onKey here, since with tabChangesFocus on they would
        // move the focus before keyPressEvent. If onKey declines, they go on to the base class.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && onKey && onKey(key)) {
            e->accept();
            return true;
        }
    }
    return QTextEdit::event(e);
}

void MessageField::keyPressEvent(QKeyEvent* e) {
    // onKey gets each key first. After it come the model's undo, redo and backspace, and then the
    // editor's default handling.
    if (onKey && onKey(e)) {
        e->accept();
        return;
    }
    // A read-only field, or one without a composer, uses the editor's own key handling.
    if (!composer_ || isReadOnly()) {
        QTextEdit::keyPressEvent(e);
        return;
    }
    if (e->matches(QKeySequence::Undo)) {
        composer_->text().undo();
        // The model changes its text through its listener, which does not call onTyped, so the
        // change is reported here.
        if (onTyped) onTyped(composer_->text().text());
        return e->accept();
    }
    if (e->matches(QKeySequence::Redo)) {
        composer_->text().redo();
        if (onTyped) onTyped(composer_->text().text());
        return e->accept();
    }
    // Only a bare Backspace goes to the model. With modifiers, such as Ctrl+Backspace, the
    // editor's own deletion runs and fromDocument reports it.
    if (e->key() == Qt::Key_Backspace && e->modifiers() == Qt::NoModifier) {
        // By user-perceived character: a flag or a joined emoji goes as a whole.
        composer_->backspace();
        return e->accept();
    }
    QTextEdit::keyPressEvent(e);
}

bool MessageField::canInsertFromMimeData(const QMimeData* source) const {
    // Accepts text, URLs or images, so that drops and pastes of files or pictures reach
    // insertFromMimeData.
    return source->hasText() || source->hasUrls() || source->hasImage();
}

void MessageField::insertFromMimeData(const QMimeData* source) {
    // onPasteData gets the first look. When it declines, only the text part is inserted, through
    // pasteText, so the edit goes through the model.
    if (onPasteData && onPasteData(source)) return;
    if (source->hasText()) pasteText(source->text());
}

// Copies plain text only, with paragraph separators turned into '\n'; Qt takes ownership of the
// returned object.
QMimeData* MessageField::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    QString selected = textCursor().selectedText();
    selected.replace(QChar::ParagraphSeparator, u'\n');
    data->setText(selected);
    return data;
}

void MessageField::contextMenuEvent(QContextMenuEvent* e) {
    // The toolkit's entries (undo, cut, copy, paste ...) in the app's own menu.
    PopupMenu* menu = popup_menu::fromToolkitMenu(createStandardContextMenu(e->pos()), this);
    if (composer_) {
        const auto selection = composer_->text().selection();
        const auto items = format_menu::formatMenuItems(composer_->text(), {}, l10n::of(this), onMakeLink, selection);
        if (!items.isEmpty()) menu->addSeparator();
        for (const auto& item : items) {
            QAction* action = menu->addAction(item.label);
            action->setObjectName(item.key);
            // The item's action is copied into the lambda, so it outlives the items list.
            connect(action, &QAction::triggered, this, [act = item.action] { act(); });
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

// Measures a character as the gap between the caret rectangles before and after it. When the two
// carets are on different rows, the width falls back to 1.40625 times the pixel size, the same
// room the highlighter gives an emoji.
QRectF MessageField::charBox(int position) const {
    QTextCursor c(document());
    c.setPosition(position);
    const QRect left = cursorRect(c);
    c.setPosition(position + 1);
    const QRect right = cursorRect(c);
    const double w = right.top() == left.top() ? right.left() - left.left() : font().pixelSize() * 1.40625;
    return QRectF(left.left(), left.top(), w, left.height());
}

void MessageField::paintEvent(QPaintEvent* e) {
    // Runs after the editor has painted, so the alt text lands over the transparent emoji
    // characters.
    QTextEdit::paintEvent(e);
    if (!composer_) return;
    const auto emoji = composer_->text().customEmoji();
    if (emoji.isEmpty()) return;
    QPainter p(viewport());
    p.setRenderHint(QPainter::TextAntialiasing);
    const QString& t = composer_->text().text();
    QFont font = this->font();
    font.setFamilies({u"Noto Color Emoji"_s});
    font.setPixelSize(int(this->font().pixelSize() * 1.1));
    p.setFont(font);
    // Model indices are passed to charBox as document positions, which relies on the two texts
    // being kept equal. Each character is looked up in the customEmoji list by linear search, and
    // the alt text is centred in a colour emoji font at 1.1 times the field's pixel size.
    for (int i = 0; i < t.size(); ++i) {
        const auto found =
            std::find_if(emoji.begin(), emoji.end(), [&](const auto& entry) { return entry.first == t.at(i); });
        if (found == emoji.end()) continue;
        p.drawText(charBox(i), Qt::AlignCenter, found->second.alt);
    }
}
