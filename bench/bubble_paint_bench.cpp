// The bubble budget: painting a screen of bubbles takes under 8 ms. The screen is a group chat
// with the usual mix (texts, replies, reactions, links, a quotation, a spoiler, large emoji),
// painted once with its bubbles kept and once building every bubble afresh (a new width or
// theme).

#include "features/message_list/message_list_view.h"
#include "widgets/custom_emoji_files.h"
#include "l10n/localization_scope.h"
#include "tests/features/bubbles/bubble_mix.h"
#include "tests/support/fake_chat_service.h"
#include "theme/fonts.h"
#include "theme/theme_scope.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// The one chat id, used both to seed the service's message watch and to open the view, so the
// seeded history is what the view shows.
const QString kChat = u"!group:x"_s;

// Animated custom emoji, cached already: in every fifth text, and alone in every eleventh message.
std::shared_ptr<CustomEmojiFiles> withPlayingEmoji(QList<ChatMessage>& history) {
    // The same animation bytes are stored under the lottie-media key of every emoji address the
    // lambda below hands out.
    const QByteArray sliding =
        R"({"v":"5.7.4","fr":60,"ip":0,"op":60,"w":100,"h":100,"layers":[{"ty":4,"ind":1,"ip":0,"op":60,"st":0,)"
        R"("ks":{"o":{"a":0,"k":100},"p":{"a":1,"k":[{"t":0,"s":[20,50,0],"e":[80,50,0],"i":{"x":[1],"y":[1]},)"
        R"("o":{"x":[0],"y":[0]}},{"t":60}]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]},)"
        R"("r":{"a":1,"k":[{"t":0,"s":[0],"e":[360],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":60}]}},)"
        R"("shapes":[{"ty":"el","p":{"a":0,"k":[0,0]},"s":{"a":0,"k":[40,40]}},)"
        R"({"ty":"fl","c":{"a":0,"k":[1,0.6,0,1]},"o":{"a":0,"k":100}}]}]})";
    // The cache is handed to the files object at the end, so every put made here is already in
    // place when the view first asks for an emoji.
    auto cache = std::make_shared<ByteCache>(byte_cache::kStickerBudget);
    // Only six addresses exist, from n % 6: for example, n = 13 gives e1, so later calls overwrite
    // the same six cache entries rather than adding new ones.
    const auto emoji = [&](int n) -> QString {
        const QString address = u"mxc://s/e"_s + QString::number(n % 6);
        cache->put(u"media:"_s + address, QByteArray("\x1f\x8b\x08\x00", 4));
        cache->put(u"lottie-media:"_s + address, sliding);
        return u"<img data-mx-emoticon src=\""_s + address + u"\" alt=\":e:\">"_s;
    };
    // The every-eleventh test runs first, so it wins when both hold. For example, i = 3 is an
    // emoji alone, i = 1 is text plus two emoji, and i = 36 (36 % 11 = 3, 36 % 5 = 1) is an emoji
    // alone. The text is HTML-escaped before the emoji markup is appended to it.
    for (int i = 0; i < history.size(); ++i) {
        ChatMessage& m = history[i];
        if (i % 11 == 3) m.formattedText = emoji(i);
        else if (i % 5 == 1) m.formattedText = m.text.toHtmlEscaped() + u" "_s + emoji(i) + emoji(i + 1);
    }
    // The fetcher always yields nothing, so the cache filled above is the only source of emoji
    // files.
    return std::make_shared<CustomEmojiFiles>(
        [](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; }, cache);
}

// Owns everything one painted screen needs. The constructor paints once, so the timed loops start
// from bubbles that are already built.
struct Screen {
    std::shared_ptr<testsupport::FakeChatService> service = std::make_shared<testsupport::FakeChatService>();
    QWidget root;
    ManualFrameClock clock;
    std::unique_ptr<MessageListView> view;
    // Same size as the root, the view and its viewport, so a render fills the image exactly.
    QImage image{720, 1000, QImage::Format_ARGB32_Premultiplied};

    explicit Screen(bool dark, bool customEmoji = false) {
        fonts::loadAppFonts(QStringLiteral(RAVLEN_BUILD_DIR "/data/fonts"));
        ThemeScope::of(&root)->setTheme(dark ? theme::darkTheme(true) : theme::lightTheme(true));
        LocalizationScope::of(&root)->setTable(l10n::tableFor(AppLanguage::en));
        auto history = bubblemix::history(300);
        std::shared_ptr<CustomEmojiFiles> files;
        // Must run before the seed, because it edits the history in place.
        if (customEmoji) files = withPlayingEmoji(history);
        service->seed(u"watchMessages"_s, kChat, history);
        service->alwaysReturn(u"loadOlder"_s, OlderMessages::end);
        root.resize(720, 1000);
        // The view runs on the manual clock, so its frames advance only on frame() or pump().
        view = std::make_unique<MessageListView>(kChat, service, &root, &clock);
        if (files) view->setEmojiFiles(files);
        view->bubbles().setGroup(true);
        view->resize(720, 1000);
        view->state().setViewport(720, 1000);
        if (customEmoji) root.show();  // emoji play only in a shown list
        // This first frame and render build every bubble; the timed loops then repaint kept
        // bubbles unless they clear them.
        clock.frame();
        view->render(&image);
    }
};

// Arg 0 paints in the light theme and arg 1 in the dark theme.
void BM_PaintScreenOfBubbles(benchmark::State& s) {
    Screen screen(s.range(0) != 0);
    for (auto _ : s) {
        screen.view->render(&screen.image);
        // Touching the pixels keeps the render from being optimised away.
        benchmark::DoNotOptimize(screen.image.bits());
    }
}
BENCHMARK(BM_PaintScreenOfBubbles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BuildAndPaintScreenOfBubbles(benchmark::State& s) {
    Screen screen(false);
    for (auto _ : s) {
        // Clearing the bubbles before each render forces every bubble to be built again inside the
        // timed part.
        screen.view->bubbles().clear();
        screen.view->render(&screen.image);
        benchmark::DoNotOptimize(screen.image.bits());
    }
}
BENCHMARK(BM_BuildAndPaintScreenOfBubbles)->Unit(benchmark::kMillisecond);

// A frame of a screen whose custom emoji play: each one renders its next frame.
void BM_PaintScreenWithPlayingEmoji(benchmark::State& s) {
    Screen screen(false, true);
    for (auto _ : s) {
        // Advances the manual clock by 17 before each paint, so the playing emoji move on between
        // iterations.
        screen.clock.pump(17);
        screen.view->render(&screen.image);
        benchmark::DoNotOptimize(screen.image.bits());
    }
}
BENCHMARK(BM_PaintScreenWithPlayingEmoji)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Set before the QApplication exists, because the platform plugin is chosen when the
    // application is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
