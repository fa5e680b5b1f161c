// The bubble budget: painting a screen of bubbles takes under 8 ms. The screen is a group chat
// with the usual mix (texts, replies, reactions, links, a quotation, a spoiler, large emoji),
// painted once with its bubbles kept and once building every bubble afresh (a new width or
// theme).

#include "features/chat/message_list_view.h"
#include "l10n/localization_scope.h"
#include "tests/features/chat/bubble_mix.h"
#include "tests/support/fake_chat_service.h"
#include "theme/fonts.h"
#include "theme/theme_scope.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

const QString kChat = u"!group:x"_s;

struct Screen {
    std::shared_ptr<testsupport::FakeChatService> service = std::make_shared<testsupport::FakeChatService>();
    QWidget root;
    ManualFrameClock clock;
    std::unique_ptr<MessageListView> view;
    QImage image{720, 1000, QImage::Format_ARGB32_Premultiplied};

    explicit Screen(bool dark) {
        fonts::loadAppFonts(QStringLiteral(RAVLEN_BUILD_DIR "/data/fonts"));
        ThemeScope::of(&root)->setTheme(dark ? theme::darkTheme(true) : theme::lightTheme(true));
        LocalizationScope::of(&root)->setTable(l10n::tableFor(AppLanguage::en));
        service->seed(u"watchMessages"_s, kChat, bubblemix::history(300));
        service->alwaysReturn(u"loadOlder"_s, OlderMessages::end);
        root.resize(720, 1000);
        view = std::make_unique<MessageListView>(kChat, service, &root, &clock);
        view->bubbles().setGroup(true);
        view->resize(720, 1000);
        view->state().setViewport(720, 1000);
        clock.frame();
        view->render(&image);
    }
};

void BM_PaintScreenOfBubbles(benchmark::State& s) {
    Screen screen(s.range(0) != 0);
    for (auto _ : s) {
        screen.view->render(&screen.image);
        benchmark::DoNotOptimize(screen.image.bits());
    }
}
BENCHMARK(BM_PaintScreenOfBubbles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BuildAndPaintScreenOfBubbles(benchmark::State& s) {
    Screen screen(false);
    for (auto _ : s) {
        screen.view->bubbles().clear();
        screen.view->render(&screen.image);
        benchmark::DoNotOptimize(screen.image.bits());
    }
}
BENCHMARK(BM_BuildAndPaintScreenOfBubbles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
