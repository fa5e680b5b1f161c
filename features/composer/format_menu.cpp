/*
 * Wires formatting actions onto MentionTextController. formatByKey maps Ctrl shortcuts to toggles.
 * formatMenuItems builds labelled menu entries bound to the selection they were made for.
 * makeSelectionLink runs the link flow: it prefills from an existing link, awaits the dialog
 * through the replaceable showLinkDialog hook, normalises the typed address and applies a link
 * style. LinkDialog keeps its field text only when accepted, so Cancel yields none.
 */
#include "features/composer/format_menu.h"

#include "data/text/message_markup.h"
#include "features/composer/composer_controller.h"
#include "l10n/localization_scope.h"
#include "platform/async/promise.h"
#include "theme/theme_scope.h"
#include "widgets/dialogs.h"
#include "widgets/interface_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The dialog's parent is the context's themed ground, not the context widget itself.
LinkDialog::LinkDialog(QWidget* context, const QString& initial) : QDialog(ThemeScope::ground(context)) {
    dialogs::styleDialog(this);
    const QString title = l10n::choose(context, u"Create Link"_s, u"Добавить ссылку"_s);
    setWindowTitle(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(ui_scale::pxi(24), ui_scale::pxi(20), ui_scale::pxi(16), ui_scale::pxi(12));
    column->setSpacing(ui_scale::pxi(12));
    column->addWidget(dialogs::dialogTitle(this, title));
    field_ = new QLineEdit(initial, this);
    field_->setObjectName(u"link-url"_s);
    field_->setPlaceholderText(u"URL"_s);
    field_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoPredictiveText);
    // Return in the field takes the same path as OK, so the text is recorded.
    connect(field_, &QLineEdit::returnPressed, this, &LinkDialog::accept);
    column->addWidget(field_);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(dialogs::dialogButton(this, l10n::choose(context, u"Cancel"_s, u"Отмена"_s), [this] { reject(); },
                                         {false, u"link-cancel"_s}));
    row->addWidget(dialogs::dialogButton(this, u"OK"_s, [this] { accept(); }, {false, u"link-save"_s}));
    column->addLayout(row);
    field_->setFocus();
}

// result_ is set before the base accept emits finished, so listeners already see it.
void LinkDialog::accept() {
    result_ = field_->text();
    QDialog::accept();
}

namespace format_menu {

// An empty or invalid selection returns false, so the key goes on to normal handling. Ctrl+K
// reports handled even when no link action is given.
bool formatByKey(MentionTextController& text, int key, const std::function<void()>& makeLink, bool shift) {
    const auto s = text.selection();
    if (!s.valid() || s.collapsed()) return false;
    if (!shift) {
        switch (key) {
        case Qt::Key_B: text.toggle(StyleKind::bold); return true;
        case Qt::Key_I: text.toggle(StyleKind::italic); return true;
        case Qt::Key_U: text.toggle(StyleKind::underline); return true;
        case Qt::Key_E: text.toggle(StyleKind::mono); return true;
        case Qt::Key_K:
            if (makeLink) makeLink();
            return true;
        default: return false;
        }
    }
    // With Shift, X and S both toggle strike, and Period and Greater both quote; other keys are
    // not handled.
    switch (key) {
    case Qt::Key_X:
    case Qt::Key_S: text.toggle(StyleKind::strike); return true;
    case Qt::Key_M: text.toggle(StyleKind::mono); return true;
    case Qt::Key_P: text.toggle(StyleKind::spoiler); return true;
    case Qt::Key_Period:
    case Qt::Key_Greater: text.quote(); return true;
    case Qt::Key_N: text.regular(); return true;
    default: return false;
    }
}

QList<FormatMenuItem> formatMenuItems(MentionTextController& text, const std::function<void()>& hideToolbar,
                                      const AppLocalizations& table, const std::function<void(TextSelection)>& makeLink,
                                      TextSelection selection) {
    if (!selection.valid() || selection.collapsed()) return {};
    MentionTextController* model = &text;
    // Wraps an action so the toolbar hides before the action runs.
    const auto first = [hideToolbar](std::function<void()> act) {
        return [hideToolbar, act = std::move(act)] {
            if (hideToolbar) hideToolbar();
            act();
        };
    };
    // The selection is captured by value, so an entry formats the range it was built for; the
    // controller must outlive the entries.
    const auto style = [&](StyleKind kind) {
        return first([model, kind, selection] { model->format(kind, selection); });
    };
    const auto say = [&table](const char16_t* en, const char16_t* ru) {
        return l10n::choose(table, QString::fromUtf16(en), QString::fromUtf16(ru));
    };
    // Quote and Regular call controller methods that take no selection; the others use the
    // captured one.
    return {
        {say(u"Quote", u"Цитата"), u"format-quote"_s, first([model] { model->quote(); })},
        {say(u"Spoiler", u"Спойлер"), u"format-spoiler"_s, style(StyleKind::spoiler)},
        {say(u"Bold", u"Жирный"), u"format-bold"_s, style(StyleKind::bold)},
        {say(u"Italic", u"Курсив"), u"format-italic"_s, style(StyleKind::italic)},
        {say(u"Mono", u"Моно"), u"format-mono"_s, style(StyleKind::mono)},
        {say(u"Strikethrough", u"Зачёркнутый"), u"format-strike"_s, style(StyleKind::strike)},
        {say(u"Underline", u"Подчёркнутый"), u"format-underline"_s, style(StyleKind::underline)},
        {say(u"Create Link", u"Добавить ссылку"), u"format-link"_s, first([makeLink, selection] {
             if (makeLink) makeLink(selection);
         })},
        {say(u"Regular", u"Обычный"), u"format-regular"_s, first([model] { model->regular(); })},
    };
}

std::optional<QString> linkAddressTyped(const QString& typed) {
    QString t = typed.trimmed();
    if (t.isEmpty() || t == u"http://" || t == u"https://") return std::nullopt;
    static const QRegularExpression scheme(u"^[a-zA-Z][a-zA-Z0-9+.-]*:"_s);
    if (!scheme.match(t).hasMatch()) t.prepend(u"http://"_s);
    return message_markup::linkAddressOf(t);
}

namespace {

// The promise resolves either on finished or, with code 0, on destruction, so the await ends even
// if the dialog is deleted; the QPointer then shows whether a result can still be read.
QCoro::Task<std::optional<QString>> openLinkDialog(QWidget* context, QString initial) {
    QPointer<LinkDialog> dialog = new LinkDialog(context, initial);
    async::Promise<int> finished;
    QObject::connect(dialog, &QDialog::finished, dialog, [finished](int code) mutable { finished.resolve(code); });
    QObject::connect(dialog, &QObject::destroyed, [finished]() mutable { finished.resolve(0); });
    dialog->open();
    co_await finished;
    std::optional<QString> result;
    if (dialog) {
        result = dialog->result();
        dialog->deleteLater();
    }
    co_return result;
}

}  // namespace

// A function-local static, so a replacement assigned here serves every later call.
std::function<QCoro::Task<std::optional<QString>>(QWidget*, QString)>& showLinkDialog() {
    static std::function<QCoro::Task<std::optional<QString>>(QWidget*, QString)> hook = openLinkDialog;
    return hook;
}

// The composer is rechecked after the await because it may be destroyed while the dialog is open.
QCoro::Task<void> makeSelectionLink(QWidget* context, QPointer<ComposerController> composer, TextSelection selection) {
    if (!composer || !selection.valid() || selection.collapsed()) co_return;
    const QString initial = composer->text().linkAt(selection).value_or(u"http://"_s);
    auto asking = showLinkDialog()(context, initial);
    const auto typed = co_await std::move(asking);
    if (!typed || !composer) co_return;
    const auto address = linkAddressTyped(*typed);
    if (!address) co_return;
    // The text may have shrunk while the dialog was open; a selection that now runs past the end
    // is dropped.
    if (composer->text().text().size() < selection.end()) co_return;
    composer->text().format(StyleKind::link, selection, *address);
}

}  // namespace format_menu
