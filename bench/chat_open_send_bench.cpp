// The two waits a user feels most in a chat, on the desktop home with the program's own columns
// (its chat list and its conversation screen) over the chat service test double, offscreen:
// - a click on a chat row of the list to the chat's first screen of messages painted;
// - Enter in the input to the local echo painted (budget: the next frame, under 16 ms).
// Each ends when the paint that shows it has run. The service answers at once, so the numbers
// are the screens' own work, without the store or the network.
#include "app/desktop_parts.h"
#include "features/chat_list/chat_list_canvas.h"
#include "features/message_list/message_list_view.h"
#include "tests/features/desktop/desktop_fixture.h"
#include "theme/fonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using namespace desktoptest;

namespace {

constexpr int kRooms = 20;

QString roomId(int r) {
    return u"!room%1:x"_s.arg(r);
}

ChatMessage line(int room, int i, bool mine, const QString& text) {
    ChatMessage m;
    m.id = u"$e%1_%2"_s.arg(room).arg(i);
    m.senderId = mine ? u"@me:x"_s : u"@ann:x"_s;
    m.senderName = mine ? QString() : u"Ann"_s;
    m.isMine = mine;
    m.text = text;
    m.time = QDateTime(QDate(2024, 5, 6), QTime(9, 0)).addSecs(i * 97);
    return m;
}

QList<ChatMessage> history(int room) {
    QList<ChatMessage> out;
    for (int i = 30; i >= 1; --i) out.append(line(room, i, i % 3 == 0, u"A line of an ordinary chat, number %1"_s.arg(i)));
    return out;
}

// Notes each paint of a message list: which view, how many rows it had laid out and how many
// items it shows in all.
struct PaintWatch : QObject {
    QPointer<QWidget> view;
    qsizetype rows = 0;
    qsizetype shown = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            if (auto* list = dynamic_cast<MessageListView*>(watched)) {
                view = list;
                rows = list->state().rows().size();
                shown = list->state().shown().size();
            }
        return false;
    }
};

// Spins the loop until `done`; the paint that made it true has run by then.
template <typename Done>
bool spinUntil(Done done, int limitMs = 10000) {
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

void settle(int ms) {
    spinUntil([] { return false; }, ms);
}

std::vector<prov::Override> programColumns() {
    return {desktop_home::desktopPartsProvider.overrideWith([](prov::Ref) {
        DesktopParts parts;
        parts.chatList = desktop_parts::chatListColumn;
        parts.conversation = desktop_parts::conversation;
        return parts;
    })};
}

struct Home : Desk {
    DesktopHome* home = nullptr;
    ChatListCanvas* list = nullptr;
    PaintWatch watch;
    QList<QList<ChatMessage>> messages;

    Home() : Desk(false, AppLanguage::en, programColumns()) {
        service->seed(u"connectionStatus"_s, QString(), ConnectionStatus::connected);
        QList<ChatSummary> summaries;
        for (int r = 0; r < kRooms; ++r) {
            ChatSummary c = chat(roomId(r), u"Room %1"_s.arg(r));
            c.isDirect = true;
            c.canSend = true;
            c.partnerId = u"@ann:x"_s;
            summaries.append(c);
            messages.append(history(r));
            service->seed(u"watchMessages"_s, roomId(r), messages.last());
        }
        service->alwaysReturn(u"loadOlder"_s, OlderMessages::end);
        // The local echo: the sent text shows as the newest message, still being sent.
        service->alwaysAnswer(u"sendText"_s, [this](const testsupport::FakeCall& call) {
            const QString id = call.arg<QString>(0);
            const int r = id.mid(5).section(u':', 0, 0).toInt();
            ChatMessage m = line(r, 1000 + int(messages[r].size()), true, call.arg<QString>(1));
            m.status = MessageStatus::sending;
            messages[r].prepend(m);
            service->push(u"watchMessages"_s, id, messages[r]);
        });
        home = new DesktopHome(*container, &root);
        root.resize(1000, 700);
        home->resize(1000, 700);
        root.show();
        chats(summaries);
        qApp->installEventFilter(&watch);
        spinUntil([&] {
            for (auto* canvas : root.findChildren<ChatListCanvas*>())
                if (canvas->isVisible() && canvas->rows().size() >= kRooms) list = canvas;
            return list != nullptr;
        });
    }
    ~Home() { qApp->removeEventFilter(&watch); }

    void clickRow(int row) { QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(row).center().toPoint()); }
};

// Made in main, after the application and before the benchmarks, and ended before the application.
Home* theHome = nullptr;

void BM_ClickOnChatToFirstScreen(benchmark::State& state) {
    Home& h = *theHome;
    if (!h.list) return state.SkipWithError("the chat list did not show");
    int row = 0;
    for (auto _ : state) {
        const QPointer<QWidget> before = h.watch.view;
        QElapsedTimer timer;
        timer.start();
        h.clickRow(row);
        const bool shown = spinUntil([&] { return h.watch.view && h.watch.view != before && h.watch.rows > 0; });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!shown) return state.SkipWithError("the chat's messages were not painted");
        row = (row + 1) % kRooms;
        state.PauseTiming();
        settle(100);  // the opening settles before the next click
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ClickOnChatToFirstScreen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void BM_EnterToLocalEchoPainted(benchmark::State& state) {
    Home& h = *theHome;
    if (!h.list) return state.SkipWithError("the chat list did not show");
    h.clickRow(0);
    settle(300);
    // A click into the input, as the user gives it the focus.
    QWidget* input = nullptr;
    for (auto* w : h.root.findChildren<QWidget*>(u"chat-input"_s))
        if (w->isVisible()) input = w;
    if (!input) return state.SkipWithError("no input in the chat");
    QWidget* inside = input->childAt(input->rect().center());
    QTest::mouseClick(inside ? inside : input, Qt::LeftButton, {},
                      (inside ? inside : input)->mapFrom(input, input->rect().center()));
    settle(100);
    auto* field = QApplication::focusWidget();
    if (!field) return state.SkipWithError("the input has no focus");
    const int sent = int(h.service->callsOf(u"sendText"_s).size());
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTest::keyClicks(field, u"A message from the benchmark %1"_s.arg(++n));
        settle(30);
        const qsizetype shownBefore = h.watch.shown;
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(field, Qt::Key_Return);
        const bool echoed = spinUntil([&] { return h.watch.shown > shownBefore; });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!echoed) {
            qWarning() << "focus" << field << "sent" << h.service->callsOf(u"sendText"_s).size() - sent;
            return state.SkipWithError("the local echo was not painted");
        }
        state.PauseTiming();
        settle(100);  // the row's entrance ends before the next message
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EnterToLocalEchoPainted)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    fonts::loadAppFonts(QStringLiteral(RAVLEN_BUILD_DIR "/data/fonts"));
    benchmark::Initialize(&argc, argv);
    auto home = std::make_unique<Home>();
    theHome = home.get();
    benchmark::RunSpecifiedBenchmarks();
    home.reset();
    benchmark::Shutdown();
    return 0;
}
