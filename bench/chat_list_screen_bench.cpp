// The chat list screen's build pass over 5,000 chats after one chat changed (budget: 2 ms).
// The changed list is made before the timing starts; each iteration times the pass that
// follows it, handed the previous pass.
#include "data/model/chat_folders.h"
#include "features/chat_list/chat_list_canvas.h"
#include "features/chat_list/chat_list_pass.h"
#include "l10n/localization_scope.h"
#include "theme/fonts.h"
#include "theme/theme_data.h"
#include "theme/theme_scope.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

ChatSummary chatAt(int i, const QDateTime& base) {
    ChatSummary c;
    c.id = u"!room%1:bench.test"_s.arg(i);
    c.title = u"Room %1"_s.arg(i);
    c.isDirect = i % 3 == 0;
    c.lastActivity = base.addSecs(-i * 60);
    c.lastMessage = LastMessage{.senderName = u"Someone"_s, .text = u"hello there"_s};
    c.unreadCount = i % 7 == 0 ? i % 5 + 1 : 0;
    c.isMuted = i % 11 == 0;
    c.isPinned = i < 8;
    if (c.isPinned) c.pinOrder = 0.1 * (i + 1);
    c.isLowPriority = i % 13 == 0;
    c.network = i % 4 == 1 ? ChatNetwork::telegram : ChatNetwork::ravlen;
    c.canSend = true;
    return c;
}

ChatFolders defaultFolders() {
    ChatFolders folders;
    for (auto preset : {FolderPreset::personal, FolderPreset::groups, FolderPreset::unread, FolderPreset::telegram})
        folders.folders << chat_folders::presetFolder(preset);
    return folders;
}

void BM_ChatListScreenPassAfterOneChatChanged(benchmark::State& state) {
    const int count = int(state.range(0));
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);  // as the chat service gives them
    QList<ChatSummary> chats;
    chats.reserve(count);
    for (int i = 0; i < count; ++i) chats << chatAt(i, base);
    ChatListInputs in;
    in.state = ChatsState::data;
    in.folders = std::make_shared<const ChatFolders>(defaultFolders());
    in.chats = std::make_shared<const QList<ChatSummary>>(chats);
    ChatListScreenPass pass = chat_list::build(in);
    int step = 1;
    for (auto _ : state) {
        state.PauseTiming();
        // One chat gets a new message: it moves to the top with one more unread.
        const int at = (step * 37) % count;
        auto changed = chats;
        changed[at].lastActivity = base.addSecs(step++);
        changed[at].unreadCount += 1;
        chats = changed;
        in.chats = std::make_shared<const QList<ChatSummary>>(std::move(changed));
        state.ResumeTiming();
        pass = chat_list::build(in, &pass);
        benchmark::DoNotOptimize(pass);
    }
}

// One screen of tiles (380 by 900) painted into an image, each iteration one screen further
// down the list, so every tile is laid out anew from reused slots.
void BM_PaintOneScreenOfTiles(benchmark::State& state) {
    fonts::loadAppFonts(QStringLiteral(RAVLEN_BUILD_DIR "/data/fonts"));
    QWidget root;
    ThemeScope::of(&root)->setTheme(theme::lightTheme(true));
    LocalizationScope::of(&root)->setTable(l10n::tableFor(AppLanguage::en));
    auto* canvas = new ChatListCanvas(&root);
    canvas->resize(380, 900);
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    auto chats = std::make_shared<QList<ChatSummary>>();
    for (int i = 0; i < 5000; ++i) {
        ChatSummary c = chatAt(i, base);
        c.lastMessage->text = u"The build is green again, shipping tonight with the new list"_s;
        *chats << c;
    }
    QList<ListRow> rows;
    for (const auto& c : *chats) {
        ListRow r;
        r.key = c.id;
        r.chat = &c;
        r.options.pinned = c.isPinned;
        rows << r;
    }
    canvas->setRows(rows, {chats}, base, UiLanguage::english);
    QImage image(canvas->size() * canvas->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    double offset = 0;
    for (auto _ : state) {
        state.PauseTiming();
        offset += 900;
        if (offset > 62 * 4900) offset = 0;
        canvas->scrollTo(offset);
        state.ResumeTiming();
        canvas->render(&image);
    }
    state.counters["tiles"] = canvas->paintedTiles();
}

}  // namespace

BENCHMARK(BM_ChatListScreenPassAfterOneChatChanged)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintOneScreenOfTiles)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
