/*
 * Shows a modal sheet that asks an injected Translate once, then shows a turning ring, the
 * translated text, or an error line. TranslationSheetState owns the request: start() runs it
 * detached at most once and keeps the answer or the exception. It passes the answer to onAnswer
 * and then calls onChange. The dialog sets onChange to rebuild, which swaps the one body widget to
 * match the state. showTranslationSheet opens the dialog and completes when it finishes or is
 * destroyed. The alive_ flag keeps the detached coroutine from writing into a destroyed state.
 */
#include "features/bubbles/translation_sheet.h"

#include "data/model/chat_error.h"
#include "data/strings/chat_languages.h"
#include "data/strings/error_text.h"
#include "l10n/localization_scope.h"
#include "platform/async/detach.h"
#include "platform/async/promise.h"
#include "theme/theme_scope.h"
#include "widgets/dialogs.h"
#include "widgets/text_layout.h"
#include "widgets/scroll_bars.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Any language other than Russian gets English names.
QString languageCode(UiLanguage language) {
    return language == UiLanguage::russian ? u"ru"_s : u"en"_s;
}

// A turning ring of 24 with a stroke of 2.5, while the translation runs.
class LoadingRing final : public QWidget {
public:
    explicit LoadingRing(QColor color, QWidget* parent) : QWidget(parent), color_(color) {
        setFixedSize(24, 24);
        // Each 16 ms tick adds 6°, so one turn takes 60 ticks, about 0.96 s.
        timer_.setInterval(16);
        connect(&timer_, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 6) % 360;
            update();
        });
        timer_.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color_, 2.5, Qt::SolidLine, Qt::RoundCap));
        // The 1.25 inset is half the 2.5 pen, so the stroke fills the 24×24 box exactly. Qt angles
        // are in sixteenths of a degree and positive runs counter-clockwise, so the negated angle
        // turns the 270° arc clockwise.
        p.drawArc(QRectF(1.25, 1.25, 21.5, 21.5), -angle_ * 16, 270 * 16);
    }

private:
    QColor color_;
    QTimer timer_;
    int angle_ = 0;
};

}  // namespace

namespace translation_sheet {

QString languageLine(const std::optional<Translation>& answer, const QString& target, UiLanguage language) {
    const QString to = languages::languageName(languageCode(language), target);
    // Without an answer, or when the source language is missing or empty, only the target's name
    // is shown.
    if (!answer || !answer->from || answer->from->isEmpty()) return to;
    return languages::languageName(languageCode(language), *answer->from) + u" → "_s + to;
}

QString failureText(std::exception_ptr failure, UiLanguage language) {
    try {
        // A null failure falls through to the generic translationFailed text, as does anything
        // that is not a ChatException.
        if (failure) std::rethrow_exception(failure);
    } catch (const ChatException& e) {
        return error_text::chatErrorText(language, e.error(), e.retryAfter());
    } catch (...) {}
    return error_text::chatErrorText(language, ChatError::translationFailed);
}

}  // namespace translation_sheet

TranslationSheetState::TranslationSheetState(translation_sheet::Translate translate, QString text, QString target,
                                             std::function<void(const Translation&)> onAnswer)
    : translate_(std::move(translate)), text_(std::move(text)), target_(std::move(target)),
      onAnswer_(std::move(onAnswer)) {}

TranslationSheetState::~TranslationSheetState() {
    *alive_ = false;
}

void TranslationSheetState::start() {
    // Guards against a second request, since rebuild and other callers may call start again.
    if (started_) return;
    started_ = true;
    async::detach(run());
}

QCoro::Task<void> TranslationSheetState::run() {
    // Copied before the await; after resuming, *alive is false if the state was destroyed
    // meanwhile.
    const auto alive = alive_;
    try {
        Translation t = co_await translate_(text_, target_);
        if (!*alive) co_return;
        answer_ = t;
        // onAnswer runs before onChange, so the caller sees the answer before the sheet redraws.
        if (onAnswer_) onAnswer_(t);
    } catch (...) {
        if (!*alive) co_return;
        // Any exception, not only ChatException, is kept and later turned into text by
        // failureText.
        failure_ = std::current_exception();
    }
    if (*alive && onChange) onChange();
}

TranslationSheet::TranslationSheet(QWidget* context, translation_sheet::Translate translate, QString text,
                                   QString target, std::function<void(const Translation&)> onAnswer, double textSize)
    : QDialog(context), state_(std::move(translate), std::move(text), target, std::move(onAnswer)), target_(target),
      textSize_(textSize) {
    setObjectName(u"translation-sheet"_s);
    dialogs::styleDialog(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 8);
    column->setSpacing(4);
    column->addWidget(dialogs::dialogTitle(this, l10n::choose(context, u"Translation"_s, u"Перевод"_s)));
    languages_ = new QLabel(this);
    languages_->setObjectName(u"translation-languages"_s);
    column->addWidget(languages_);
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 12, 0, 4);
    column->addLayout(body_, 1);
    auto* close = dialogs::dialogButton(this, l10n::choose(context, u"Close"_s, u"Закрыть"_s), [this] { accept(); },
                                        {false, u"translation-close"_s});
    close->setMinimumHeight(48);
    column->addWidget(close, 0, Qt::AlignRight);
    // Set before start(), so an answer that arrives at once still rebuilds the body; the first
    // rebuild runs first so the ring is in place before the request.
    state_.onChange = [this] { rebuild(textSize_); };
    rebuild(textSize);
    state_.start();
}

UiLanguage TranslationSheet::language() const {
    // Looks for the nearest localization scope from the parent, or from the sheet when it has no
    // parent; English unless that scope's table is Russian.
    const auto* scope = LocalizationScope::nearest(parentWidget() ? parentWidget() : this);
    return scope && scope->table().isRussian() ? UiLanguage::russian : UiLanguage::english;
}

void TranslationSheet::rebuild(double textSize) {
    textSize_ = textSize;
    const ThemeData& theme = RavlenThemeContext::theme(this);
    const UiLanguage lang = language();
    languages_->setText(translation_sheet::languageLine(state_.answer(), target_, lang));
    QPalette secondary = languages_->palette();
    secondary.setColor(QPalette::WindowText, theme.colors.secondaryText);
    languages_->setPalette(secondary);
    // The old body is removed and deleted before a new one is added, so the column never holds two
    // bodies.
    if (shownBody_) {
        body_->removeWidget(shownBody_);
        delete shownBody_;
    }
    // An answer wins over a failure; with neither, the request is still running and the ring
    // shows.
    if (const auto& answer = state_.answer()) {
        auto* scroll = new QScrollArea(this);
        scroll_bars::style(scroll);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setMinimumHeight(44);
        auto* label = new QLabel(answer->text);
        label->setObjectName(u"translation-text"_s);
        label->setWordWrap(true);
        label->setMinimumSize(1, 1);  // a wrapped label's own least size is for a narrow column
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        TextStyle style = theme.textStyles.bubbleText;
        style.size = textSize;
        label->setFont(text_layout::fontOf(style));
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, theme.colors.dialogText);
        label->setPalette(pal);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        scroll->setWidget(label);
        // As high as the text needs, up to most of the window; the rest scrolls.
        const int room = std::max(44, (window() ? window()->height() : 600) * 3 / 5);
        scroll->setMinimumHeight(std::clamp(label->heightForWidth(std::max(100, width() - 44)) + 4, 44, room));
        scroll->viewport()->setAutoFillBackground(false);
        label->setAutoFillBackground(false);
        shownBody_ = scroll;
    } else if (state_.failure()) {
        auto* label = new QLabel(translation_sheet::failureText(state_.failure(), lang), this);
        label->setObjectName(u"translation-error"_s);
        label->setWordWrap(true);
        label->setMinimumHeight(44);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, theme.colors.danger);
        label->setPalette(pal);
        shownBody_ = label;
    } else {
        auto* box = new QWidget(this);
        box->setObjectName(u"translation-loading"_s);
        box->setMinimumHeight(44);
        auto* centre = new QVBoxLayout(box);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addWidget(new LoadingRing(theme.colors.accent, box), 0, Qt::AlignCenter);
        shownBody_ = box;
    }
    body_->addWidget(shownBody_);
}

namespace translation_sheet {

QCoro::Task<void> showTranslationSheet(QWidget* context, std::function<void(const Translation&)> onAnswer, QString text,
                                       QString target, Translate translate) {
    // The QPointer becomes null if the sheet is destroyed while the coroutine waits, so it is
    // checked before deleteLater.
    QPointer<TranslationSheet> sheet =
        new TranslationSheet(context, std::move(translate), std::move(text), std::move(target), std::move(onAnswer));
    async::Promise<int> finished;
    // Resolves on any close result; the destroyed hookup also resolves if the sheet is deleted
    // without finishing, so the await cannot hang.
    QObject::connect(sheet, &QDialog::finished, sheet, [finished](int code) mutable { finished.resolve(code); });
    QObject::connect(sheet, &QObject::destroyed, [finished]() mutable { finished.resolve(0); });
    sheet->open();
    co_await finished;
    if (sheet) sheet->deleteLater();
}

}  // namespace translation_sheet
