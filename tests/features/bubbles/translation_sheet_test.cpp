/*
 * Tests the translation sheet: the helpers for the language line and the failure text,
 * TranslationSheetState's guard against asking twice, and the TranslationSheet widget drawn in its
 * text, loading and error states in both themes. Each state is saved as a screenshot under the
 * build folder. Translation requests are coroutines passed in, so each test decides whether an
 * answer comes, fails or never arrives.
 */
#include "data/model/chat_error.h"
#include "data/strings/error_text.h"
#include "features/bubbles/translation_sheet.h"
#include "tests/widgets/widget_fixture.h"

#include <QDir>
#include <qcoro/qcorotimer.h>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(TranslationSheetRules, LanguageLineAndFailures) {
    struct Line {
        const char* name;
        std::optional<Translation> answer;
        UiLanguage language;
        QString line;
    };
    // With no answer, or no detected source, the line names only the target language. With a
    // detected source it reads "source → target".
    const Line lines[] = {
        {"no answer yet", std::nullopt, UiLanguage::english, u"English"_s},
        {"source not detected", Translation{u"Hi"_s, u"en"_s, std::nullopt}, UiLanguage::english, u"English"_s},
        {"source detected", Translation{u"Hi"_s, u"en"_s, u"de"_s}, UiLanguage::english, u"German → English"_s},
    };
    for (const auto& c : lines)
        EXPECT_EQ(translation_sheet::languageLine(c.answer, u"en"_s, c.language), c.line) << c.name;

    const auto text = [](ChatError e) { return error_text::chatErrorText(UiLanguage::english, e); };
    // A ChatException maps to its error's own text, and any other exception to the
    // translationFailed text.
    EXPECT_EQ(
        translation_sheet::failureText(std::make_exception_ptr(ChatException(ChatError::network)), UiLanguage::english),
        text(ChatError::network));
    EXPECT_EQ(translation_sheet::failureText(std::make_exception_ptr(std::runtime_error("boom")), UiLanguage::english),
              text(ChatError::translationFailed));
}

TEST(TranslationSheetState, AsksOnceAndHandsTheAnswerOn) {
    struct Case {
        const char* name;
        bool fails;
        int answers;  // calls of the caller's callback
    };
    // A failing request gives no callback call and sets failure; a successful one calls back once
    // and keeps the answer.
    for (const auto& c : {Case{"answer", false, 1}, Case{"failure", true, 0}}) {
        int asked = 0, answers = 0;
        TranslationSheetState state(
            [&](QString text, QString to) -> QCoro::Task<Translation> {
                ++asked;
                if (c.fails) throw ChatException(ChatError::translationFailed);
                co_return Translation{text.toUpper(), to, u"de"_s};
            },
            u"hallo"_s, u"en"_s, [&](const Translation&) { ++answers; });
        state.start();
        // A second start neither asks again nor calls the callback again, so asked stays 1.
        state.start();  // a rebuild
        EXPECT_EQ(asked, 1) << c.name;
        EXPECT_EQ(answers, c.answers) << c.name;
        EXPECT_EQ(bool(state.failure()), c.fails) << c.name;
        EXPECT_EQ(state.answer().has_value(), !c.fails) << c.name;
    }
}

TEST(TranslationSheetLook, ThreeStatesInBothThemes) {
    // RAVLEN_BUILD_DIR is a build-time string macro, joined to the literal at compile time.
    const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
    QDir().mkpath(folder);
    for (const bool dark : {false, true})
        for (const char* kind : {"text", "loading", "error"}) {
            QWidget root;
            widgettest::place(&root, dark);
            root.resize(600, 500);
            const QString k = QString::fromLatin1(kind);
            TranslationSheet sheet(&root,
                                   [k](QString, QString to) -> QCoro::Task<Translation> {
                                       // The loading request sleeps for an hour, so the sheet
                                       // stays in its loading state for the whole test.
                                       if (k == u"loading") co_await QCoro::sleepFor(std::chrono::hours(1));
                                       if (k == u"error") throw std::runtime_error("boom");
                                       co_return Translation{
                                           u"Good morning! The meeting moved to Thursday at ten, in the big room."_s,
                                           to, u"de"_s};
                                   },
                                   u"Guten Morgen!"_s, u"en"_s, {});
            sheet.resize(420, 240);
            sheet.show();
            QCoreApplication::processEvents();
            // The sheet names the child for its current state "translation-" plus the kind, which
            // shows which state was built.
            EXPECT_TRUE(sheet.findChild<QWidget*>(u"translation-"_s + k)) << kind;
            sheet.rebuild(18);  // a new text size builds again without a new request
            QCoreApplication::processEvents();
            EXPECT_TRUE(sheet.grab().toImage().save(folder + u"/translation-"_s + k +
                                                    (dark ? u"-dark.png"_s : u"-light.png"_s)));
        }
}
