// The timeline budgets: opening a room with 10,000 messages shows its first screen in under
// 50 ms; painting a screen of rows takes under 8 ms. The messages come from the chat
// service test double, so the store's own read is not part of this measure.

#include "features/message_list/message_list_view.h"
#include "l10n/localization_scope.h"
#include "tests/support/fake_chat_service.h"
#include "theme/fonts.h"
#include "theme/theme_scope.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

const QString kChat = u"!bench:x"_s;

// Builds count messages, newest first: i runs from count down to 1, so the list opens with
// "$e<count>" at start + count·97 s. When i % 4 == 0 the message is the own user's; when i % 7 ==
// 0 it gets the long wrapping text. For example, i = 28 is both mine and long, and i = 5 is Bob's
// short line.
QList<ChatMessage> history(int count) {
    QList<ChatMessage> out;
    const QDateTime start(QDate(2024, 1, 1), QTime(9, 0));
    for (int i = count; i >= 1; --i) {
        ChatMessage m;
        m.id = u"$e"_s + QString::number(i);
        m.senderId = i % 4 ? u"@bob:x"_s : u"@me:x"_s;
        m.isMine = i % 4 == 0;
        m.senderName = u"Bob"_s;
        m.time = start.addSecs(i * 97);
        m.text =
            i % 7
                ? u"A message of the history, number "_s + QString::number(i)
                : u"A longer message that wraps over more than one line of the bubble in a window of usual width, number "_s +
                      QString::number(i);
        out.append(m);
    }
    return out;
}

// Fonts, theme and localization are set on root before any view is built on it, and the fake
// service is seeded once, so neither cost falls inside a timed loop.
struct Room {
    std::shared_ptr<testsupport::FakeChatService> service = std::make_shared<testsupport::FakeChatService>();
    QWidget root;
    ManualFrameClock clock;
    Room() {
        fonts::loadAppFonts(QStringLiteral(RAVLEN_BUILD_DIR "/data/fonts"));
        ThemeScope::of(&root)->setTheme(theme::lightTheme(true));
        LocalizationScope::of(&root)->setTable(l10n::tableFor(AppLanguage::en));
        service->seed(u"watchMessages"_s, kChat, history(10000));
        // Asking for older messages always reports the end of history, so no extra pages arrive
        // while a benchmark runs.
        service->alwaysReturn(u"loadOlder"_s, OlderMessages::end);
    }
};

// Every iteration builds a fresh view, sizes the widget and its state's viewport, then ticks the
// manual clock once. The measured span therefore runs from construction to the first frame's rows.
void BM_OpenRoomToFirstScreen(benchmark::State& s) {
    Room room;
    for (auto _ : s) {
        MessageListView view(kChat, room.service, &room.root, &room.clock);
        view.resize(480, 800);
        view.state().setViewport(480, 800);
        room.clock.frame();
        benchmark::DoNotOptimize(view.state().rows().size());
    }
}
BENCHMARK(BM_OpenRoomToFirstScreen)->Unit(benchmark::kMillisecond);

// Argument 1: a group, whose rows carry sender names and avatars.
void BM_PaintOneScreen(benchmark::State& s) {
    // Everything up to the loop is untimed setup. Only render into the reused image is measured;
    // range 0 is a one-to-one room and 1 is a group.
    Room room;
    MessageListView view(kChat, room.service, &room.root, &room.clock);
    view.setInGroup(s.range(0) == 1);
    view.resize(480, 800);
    view.state().setViewport(480, 800);
    room.clock.frame();
    QImage image(480, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : s) {
        view.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_PaintOneScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The platform has to be set before QApplication is constructed, because the application picks
    // its platform then. Offscreen lets the benchmark run with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
