#pragma once

// The translation of a message's text in a sheet: the pair of languages, the translated
// text (selectable), a ring while the translation runs, or the failure. The translation is
// asked once for the sheet's life, whatever rebuilds it; its answer also goes to the caller.

#include "data/model/translation.h"
#include "data/strings/ui_language.h"

#include <QDialog>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace translation_sheet {

using Translate = std::function<QCoro::Task<Translation>(QString text, QString target)>;

// "Source → Target" when the source was detected, else only the target's name.
QString languageLine(const std::optional<Translation>& answer, const QString& target, UiLanguage language);
// The text of a failed translation: a ChatException's own, anything else as translationFailed.
QString failureText(std::exception_ptr failure, UiLanguage language);

}  // namespace translation_sheet

// The pending translation: started on the first start(), kept for the life of the sheet.
class TranslationSheetState {
public:
    TranslationSheetState(translation_sheet::Translate translate, QString text, QString target,
                          std::function<void(const Translation&)> onAnswer);
    ~TranslationSheetState();

    void start();
    bool started() const { return started_; }
    const std::optional<Translation>& answer() const { return answer_; }
    std::exception_ptr failure() const { return failure_; }
    std::function<void()> onChange;

private:
    QCoro::Task<void> run();

    translation_sheet::Translate translate_;
    QString text_, target_;
    std::function<void(const Translation&)> onAnswer_;
    bool started_ = false;
    std::optional<Translation> answer_;
    std::exception_ptr failure_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class TranslationSheet final : public QDialog {
public:
    TranslationSheet(QWidget* context, translation_sheet::Translate translate, QString text, QString target,
                     std::function<void(const Translation&)> onAnswer, double textSize = 16);

    // Builds the sheet again (for a new text size); the translation is not asked again.
    void rebuild(double textSize);
    TranslationSheetState& state() { return state_; }

private:
    UiLanguage language() const;

    TranslationSheetState state_;
    QString target_;
    double textSize_;
    QLabel* languages_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QWidget* shownBody_ = nullptr;
};

namespace translation_sheet {
// Opens the sheet; completes when it closes.
QCoro::Task<void> showTranslationSheet(QWidget* context, std::function<void(const Translation&)> onAnswer, QString text,
                                       QString target, Translate translate);
}  // namespace translation_sheet
