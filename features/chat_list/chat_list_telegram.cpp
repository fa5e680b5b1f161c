// The chat list's Telegram row: a Telegram network folder whose account has Telegram folders
// shows them as a second tab row; a chosen Telegram folder lists its chats of the account,
// with the pull row above them while the folder names chats the list lacks.

#include "data/providers/providers.h"
#include "data/providers/telegram_folders_provider.h"
#include "data/strings/error_text.h"
#include "features/chat_list/chat_list_view.h"
#include "features/chat_list/telegram_tabs.h"
#include "platform/async/detach.h"
#include "widgets/interface_scale.h"

using namespace Qt::StringLiterals;

void ChatListView::setUpTelegram() {
    telegramTabs_ = new FolderTabs(this);
    telegramTabs_->setObjectName(u"telegram-folder-tabs"_s);
    telegramTabs_->hide();
    telegramTabs_->onSelect = [this](const QString& id) { selectTelegramTab(id); };
    TelegramPullState::Links links;
    links.service = container_.read(providers::chatServiceProvider);
    links.refreshNow = [this] {
        if (telegramAccount_)
            async::detach(container_.notifier(providers::telegramFoldersProvider(*telegramAccount_))->refresh(true));
    };
    links.showError = [this](const ChatException& e) {
        snack(error_text::chatErrorText(language(), e.error(), e.retryAfter()), u"chat-error"_s, {}, {});
    };
    links.scheduler = timerScheduler(this);
    telegramPull_ = new TelegramPullRow(std::move(links), this);
    telegramPull_->hide();
}

void ChatListView::selectTelegramTab(const QString& id) {
    if (!telegramAccount_) return;
    telegramTabByAccount_[telegramAccount_->value_or(QString())] = id;
    pinOrder_.reset();
    canvas_->scrollTo(0);
    rebuild();  // at once, without a slide
}

void ChatListView::applyTelegram() {
    const bool network = telegram_tabs::isTelegramFolder(pass_.folder);
    if (!network) {
        telegramAccount_.reset();
        telegramListening_ = {};
        telegram_ = {};
    } else if (const std::optional<QString> account = pass_.folder->account;
               !telegramAccount_ || *telegramAccount_ != account) {
        // Entering the folder loads the account's Telegram folders (the load limits itself by time).
        telegramAccount_ = account;
        const auto provider = providers::telegramFoldersProvider(account);
        telegram_ = container_.read(provider);
        telegramListening_ = container_.listen(provider, [this](const TelegramFolders& folders) {
            telegram_ = folders;
            rebuild();
        });
        async::detach(container_.notifier(provider)->refresh());
    }
    const bool row = telegram_tabs::hasTelegramRow(pass_.folder, telegram_);
    std::optional<ChatFolder> chosen;
    if (row) {
        const QString key = telegramAccount_->value_or(QString());
        // A remembered folder that Telegram no longer has shows "All Chats".
        const QString kept =
            telegram_tabs::keptTab(telegram_, telegramTabByAccount_.value(key, telegram_tabs::allChatsTab));
        if (kept == telegram_tabs::allChatsTab) telegramTabByAccount_.remove(key);
        chosen = telegram_tabs::chosenFolder(pass_.folder, telegram_, kept);
        const auto order = folders_ ? folders_->telegramOrder(*telegramAccount_) : std::nullopt;
        // The strip scrolls the chosen tab into view by its width: give it the page's first.
        telegramTabs_->resize(width(), int(std::ceil(ui_scale::px(FolderTabs::stripHeight))));
        telegramTabs_->setTabs(
            telegram_tabs::rowTabs(language() == UiLanguage::russian, allChats(), *pass_.folder, telegram_, order),
            kept);
    }
    telegramTabs_->setVisible(row && !searchOpen_);
    if (chosen) {
        // The Telegram folder's chats of the account; its pins are Telegram's and stay put.
        const TabChats tab = telegram_tabs::tab(telegram_, telegram_tabs::ofAccount(allChats(), pass_.folder), *chosen);
        ShownChats shown;
        shown.source = std::make_shared<const QList<ChatSummary>>(tab.all());
        for (int i = 0; i < tab.length(); ++i) (i < tab.pinned.size() ? shown.pinned : shown.others) << i;
        QSet<QString> leaving = selection_.leavingIds;
        pass_.shownChats = chat_list::withoutLeaving(shown, leaving);
        pass_.place.telegramFolder = chosen;
        pass_.archiveRowShown = false;
    }
    const int missing = chosen ? telegram_tabs::missingIn(telegram_, chosen->id) : 0;
    if (chosen && missing > 0) telegramPull_->setTarget(chosen->id, missing, *telegramAccount_);
    telegramPull_->setVisible(missing > 0 && !searchOpen_);
}

int ChatListView::layOutTelegram(int top) {
    if (telegramTabs_->isVisible()) {
        const int h = int(std::ceil(ui_scale::px(FolderTabs::stripHeight)));
        telegramTabs_->setGeometry(0, top, width(), h);
        top += h;
    }
    if (telegramPull_->isVisible()) {
        const int h = ui_scale::pxi(TelegramPullRow::rowHeight);
        telegramPull_->setGeometry(0, top, width(), h);
        top += h;
    }
    return top;
}
