#pragma once

// Three ways to format the selected text of the composer: the Ctrl shortcuts, the entries
// of the field's selection menu and the link flow with its dialog. Nothing here keeps
// state beyond the open dialog.

#include "features/composer/mention_text.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppLocalizations;
class ComposerController;
class QLineEdit;

struct FormatMenuItem {
    QString label;
    QString key;  // object name, for automation
    std::function<void()> action;
};

// The "Create Link" dialog: one address field, Cancel and OK.
class LinkDialog final : public QDialog {
    Q_OBJECT

public:
    LinkDialog(QWidget* context, const QString& initial);

    QLineEdit* field() const { return field_; }
    // The field's text as typed when OK closed it; none otherwise.
    std::optional<QString> result() const { return result_; }
    void accept() override;

private:
    QLineEdit* field_ = nullptr;
    std::optional<QString> result_;
};

namespace format_menu {

// Ctrl held (and Alt not): a format shortcut over a non-empty selection; true when handled.
bool formatByKey(MentionTextController& text, int key, const std::function<void()>& makeLink, bool shift);

// The selection menu's format entries; empty for an invalid or collapsed selection.
QList<FormatMenuItem> formatMenuItems(MentionTextController& text, const std::function<void()>& hideToolbar,
                                      const AppLocalizations& table, const std::function<void(TextSelection)>& makeLink,
                                      TextSelection selection);

// What the link dialog's text becomes: a normalised http, https, mailto or tg address.
std::optional<QString> linkAddressTyped(const QString& typed);

// Opens the dialog; the typed text, or none when cancelled. Replaceable for tests.
std::function<QCoro::Task<std::optional<QString>>(QWidget*, QString)>& showLinkDialog();

// Asks for an address and makes the selection a link to it.
QCoro::Task<void> makeSelectionLink(QWidget* context, QPointer<ComposerController> composer, TextSelection selection);

}  // namespace format_menu
