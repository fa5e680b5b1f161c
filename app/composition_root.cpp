#include "app/composition_root.h"
#include "app/desktop_parts.h"

#include "app/account_handover.h"
#include "app/desktop_wiring.h"
#include "app/error_log.h"
#include "app/root_view.h"
#include "app/run_watch.h"
#include "app/settings_page.h"
#include "app/token_keeping.h"
#include "data/content/service_accounts.h"
#include "data/matrix/matrix_chat_service.h"
#include "data/model/deployment.h"
#include "data/providers/drafts_controller.h"
#include "data/providers/folder_providers.h"
#include "data/providers/providers.h"
#include "data/providers/settings_controller.h"
#include "data/providers/verified_people.h"
#include "features/desktop/app_tray.h"
#include "features/desktop/autostart.h"
#include "features/desktop/desktop_home.h"
#include "features/desktop/tabbed_section.h"
#include "features/desktop/file_opening.h"
#include "features/desktop/popup_windows.h"
#include "widgets/container_scope.h"
#include "data/stores/composer_memory.h"
#include "data/stores/file_telegram_contacts.h"
#include "data/stores/hidden_pins.h"
#include "data/stores/kept_stores.h"
#include "data/stores/settings_store.h"
#include "platform/matrix/client.h"
#include "platform/matrix/token_keeper.h"
#include "ravlen_net/relay_stores.h"
#include "theme/security_overrides.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

AppRoot::~AppRoot() {
    // A root dropped without dispose() still lets go of its views and container first.
    view_.reset();
    container_.reset();
}

QCoro::Task<void> AppRoot::dispose() {
    if (disposed_) co_return;
    disposed_ = true;
    view_.reset();
    if (container_) container_->dispose();
    // The service disposes the client it was given; a client without a service closes alone.
    if (service_) {
        try {
            co_await service_->dispose();
        } catch (...) {}
    } else if (client_) {
        try {
            co_await client_->dispose();
        } catch (...) {}
    }
    container_.reset();
    service_.reset();
    client_.reset();
}

struct StartBuild {
    static void setClient(AppRoot& root, std::shared_ptr<matrix::Client> c) { root.client_ = std::move(c); }
    static void setService(AppRoot& root, std::shared_ptr<MatrixChatService> s) { root.service_ = std::move(s); }
    static void finish(AppRoot& root, std::unique_ptr<prov::Container> c) {
        root.container_ = std::move(c);
        root.view_ = std::make_unique<RavlenChatApp>(*root.container_);
    }
};

namespace app_main {

DesktopParts desktopParts() {
    DesktopParts parts;
    parts.chatList = desktop_parts::chatListColumn;
    parts.conversation = desktop_parts::conversation;
    parts.folders = desktop_parts::folders;
    parts.thirdColumnShown = desktop_wiring::thirdColumnShown;
    parts.thirdColumn = [](prov::Container& container, QWidget* parent) -> QWidget* {
        return new TabbedSection(container, parent);
    };
    parts.menu.settings = settings_page::build;
    return parts;
}

namespace {

// The kept data is the user's alone: the places' folders are made 0700, and those an older
// version left open to others are closed, with the files at their top (the rest lies inside).
void makePrivate(const AppPlaces& places) {
    for (const QString& folder : {places.base, places.cache, places.outbox, places.media, places.push,
                                  places.wallpapers}) {
        QStringList missing;
        for (QFileInfo at(folder); !at.exists() && !at.filePath().isEmpty() && at.filePath() != u"/";
             at = QFileInfo(at.absolutePath()))
            missing.prepend(at.absoluteFilePath());
        if (!QDir().mkpath(folder)) continue;
        // Only the folders made here and the place itself: a parent the user chose stays theirs.
        missing.append(folder);
        for (const QString& made : missing) ::chmod(QFile::encodeName(made).constData(), 0700);
    }
    for (const QFileInfo& file : QDir(places.base).entryInfoList(QDir::Files | QDir::Hidden))
        ::chmod(QFile::encodeName(file.filePath()).constData(), 0600);
}

QCoro::Task<void> build(StartOptions options, AppRoot& root) {
    const auto step = [&](QStringView name) {
        if (options.checkpoint) options.checkpoint(name);
    };
    const auto& prefs = options.preferences;
    // The kept stores come first: every later step reads its settings from them. They open one
    // after the other because they share one preference file.
    auto settingsStore = co_await SharedPrefsSettingsStore::open(prefs);
    auto composerStore = co_await SharedPrefsComposerStore::open(prefs);
    auto verifiedStore = co_await SharedPrefsVerifiedStore::open(prefs);
    auto adminStore = co_await SharedPrefsAdminStore::open(prefs);
    auto draftStore = co_await SharedPrefsDraftStore::open(prefs);
    step(u"stores");
    // The network entry and VLESS stores open at start so a routed connection can be set up
    // before anything talks to the network; their router and controller are not built yet.
    auto entryStore = co_await SharedPrefsEntryStore::open(prefs);
    auto vlessStore = co_await SharedPrefsVlessStore::open(prefs);
    // The per-account lists the screens read at once: hidden pins, bot chats, Telegram folders
    // and stories.
    auto hiddenPinsStore = co_await SharedPrefsHiddenPinsStore::open(prefs);
    auto botChatStore = co_await SharedPrefsBotChatStore::open(prefs);
    auto foldersStore = co_await SharedPrefsTelegramFoldersStore::open(prefs);
    auto storiesStore = co_await SharedPrefsTelegramStoriesStore::open(prefs);
    step(u"more-stores");
    // The outbox folder before the client, which keeps unsent files there.
    const AppPlaces& places = options.places;
    makePrivate(places);
    if (!QDir().mkpath(places.outbox))
        throw std::runtime_error("cannot create the folder " + places.outbox.toStdString());
    step(u"places");
    // matrix.sqlite and the Matrix client on it; the service needs the client open. The access
    // token stays out of it, in the secret store or a file of its own.
    matrix::ClientSettings settings;
    settings.storePath = places.database;
    settings.outboxFolder = places.outbox;
    settings.tokens = std::make_shared<SystemTokenKeeper>(
        options.secrets ? options.secrets : relay_stores::systemSecrets(),
        std::make_shared<matrix::FileTokenKeeper>(matrix::FileTokenKeeper::besideStore(places.database)));
    settings.homeserver = QUrl(deployment::current().homeserver);
    auto client = co_await matrix::Client::open(MatrixChatService::clientSettings(settings));
    StartBuild::setClient(root, client);
    step(u"client");
    // The Telegram contacts file and the chat service over the client.
    auto telegramContacts = co_await FileTelegramContactsStore::open(places.telegramContacts);
    auto service = std::make_shared<MatrixChatService>(MatrixChatService::Setup{
        client, places.cache, ClientInfo::current(), places.media, telegramContacts, [] { return true; }});
    StartBuild::setService(root, service);
    step(u"service");
    // The service restores the session; from here a failure disposes the service, and with it
    // the client.
    co_await service->init();
    step(u"session");
    // The providers the screens read, the app lock's first so that it covers everything after it.
    std::vector<prov::Override> overrides = co_await security_overrides::securityOverrides(prefs);
    overrides.push_back(providers::chatServiceProvider.overrideWithValue(std::shared_ptr<ChatService>(service)));
    overrides.push_back(app_settings::settingsStoreProvider.overrideWithValue(settingsStore));
    overrides.push_back(verified_people::verifiedStoreProvider.overrideWithValue(verifiedStore));
    // The signed-in user, and the stores of the values kept for the account, behind the hand-over
    // from the account that signed in before.
    auto account = std::make_shared<AccountSetup>(AccountSetup{
        prefs, places.notifications,
        std::make_shared<AccountStores>(AccountStores{composerStore, hiddenPinsStore, draftStore, adminStore,
                                                      botChatStore, foldersStore, storiesStore}),
        [client] { return client->userId(); }});
    for (auto& o : account_handover::overrides(std::move(account))) overrides.push_back(std::move(o));
    // The desktop window and its tray, when the program gave a window; last, because the window's
    // services read the settings and the account above.
    if (options.desktopWindow && options.mainWindow) {
        const auto saved = settingsStore->initial().windowBounds;
        std::optional<QRectF> rect;
        if (saved) rect = QRectF(saved->x, saved->y, saved->width, saved->height);
        WidgetDesktopWindow::Links links;
        links.call = options.callWindow;
        links.badgeImages = desktop_wiring::badgeImages(desktop_wiring::appLogo());
        if (options.runWatch) links.quitHook = [watch = options.runWatch] { return watch->ending(); };
        auto window = WidgetDesktopWindow::start(options.mainWindow, std::move(links), rect, saved && saved->maximized);
        overrides.push_back(
            desktop_window::desktopWindowProvider.overrideWithValue(std::shared_ptr<DesktopWindow>(window)));
        overrides.push_back(
            app_tray::appTrayProvider.overrideWithValue(std::shared_ptr<AppTray>(std::make_shared<SystemAppTray>())));
        overrides.push_back(autostart::autostartProvider.overrideWithValue(
            std::shared_ptr<Autostart>(std::make_shared<XdgAutostart>(QCoreApplication::applicationFilePath()))));
        // Received files open through the program, which knows the desktop's programs.
        if (options.callWindow)
            overrides.push_back(file_opener::fileOpenerProvider.overrideWithValue(std::shared_ptr<FileOpener>(
                std::make_shared<RunnerFileOpener>(desktop_wiring::windowCallOver(options.callWindow)))));
    }
    if (options.runWatch) overrides.push_back(run_watch::runWatchProvider.overrideWithValue(options.runWatch));
    if (options.popupWindows)
        overrides.push_back(popup_windows::popupWindowsProvider.overrideWithValue(options.popupWindows));
    overrides.push_back(desktop_home::desktopPartsProvider.overrideWith([](prov::Ref ref) {
        DesktopParts parts = desktopParts();
        // "Try now" of the connecting pill; there is no entry router yet whose entries it could probe.
        std::weak_ptr<ChatService> chats = ref.read(providers::chatServiceProvider);
        parts.connecting.retry = [chats] {
            if (auto service = chats.lock()) service->retryConnectionNow();
        };
        return parts;
    }));
    for (auto& extra : options.extraOverrides) overrides.push_back(std::move(extra));
    StartBuild::finish(root, std::make_unique<prov::Container>(std::move(overrides)));
    step(u"root");
}

}  // namespace

QCoro::Task<std::unique_ptr<AppRoot>> start(StartOptions options) {
    auto root = std::make_unique<AppRoot>();
    std::exception_ptr failure;
    try {
        co_await build(std::move(options), *root);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Everything built so far goes before the failure is told, so that nothing holds
        // matrix.sqlite when "Sign in again" deletes it.
        co_await root->dispose();
        std::rethrow_exception(failure);
    }
    co_return root;
}

QCoro::Task<void> reset(AppPlaces places) {
    for (const auto& suffix : {u""_s, u"-wal"_s, u"-shm"_s, u"-journal"_s, u"-token"_s}) {
        const QString path = places.database + suffix;
        if (QFile::exists(path) && !QFile::remove(path))
            throw std::runtime_error("cannot delete " + path.toStdString());
    }
    for (const auto& folder : {places.media, places.outbox, places.push}) {
        QDir dir(folder);
        if (dir.exists() && !dir.removeRecursively()) throw std::runtime_error("cannot delete " + folder.toStdString());
    }
    if (QFile::exists(places.notifications) && !QFile::remove(places.notifications))
        throw std::runtime_error("cannot delete " + places.notifications.toStdString());
    co_return;
}

}  // namespace app_main
