/*
 * Shows the chat picker for one side of a folder: an optional section of chat kinds and a section
 * of single chats, both backed by a FolderPickState copy that taps toggle. The search pill sits
 * fixed at the top. Everything below it is rebuilt from the chats provider whenever the chats
 * change or the trimmed search changes, while a tap only swaps the tapped row's avatar. Done hands
 * state_.pick() to onClose_ and back hands none; the owner decides what to close.
 */
#include "features/folders/folder_chats_screen.h"

#include "data/providers/folder_providers.h"
#include "data/strings/chat_text.h"
#include "features/folders/folder_text.h"
#include "features/folders/folder_views.h"
#include "l10n/localization_scope.h"
#include "widgets/avatars.h"
#include "widgets/interface_scale.h"
#include "widgets/search_pill.h"
#include "widgets/sections.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The English table, made once, stands in when no LocalizationScope is found.
const AppLocalizations& tableOf(const QWidget* view) {
    static const auto english = l10n::tableFor(AppLanguage::en);
    const LocalizationScope* scope = LocalizationScope::nearest(view);
    return scope ? scope->table() : *english;
}

// One chat kind as a row: key names it in the state and in object names, name is the shown label,
// and look picks its avatar.
struct Kind {
    QString key;
    QString name;
    KindLook look;
};

// The include side offers every chat type and the exclude side every exclusion, in folder_text's
// order and in the given language.
QList<Kind> kindsOf(FolderSide side, const AppLocalizations& l) {
    QList<Kind> kinds;
    if (side == FolderSide::include)
        for (auto type : folder_text::allChatTypes())
            kinds << Kind{chat_folders::key(type), folder_text::chatTypeName(l, type), folder_text::kindLook(type)};
    else
        for (auto exclusion : folder_text::allExclusions())
            kinds << Kind{chat_folders::key(exclusion), folder_text::exclusionName(l, exclusion),
                          folder_text::kindLook(exclusion)};
    return kinds;
}

}  // namespace

FolderChatsScreen::FolderChatsScreen(prov::Container& container, FolderSide side, QSet<QString> kinds,
                                     QStringList chats, std::function<void(std::optional<FolderPick>)> onClose,
                                     QWidget* parent)
    : QWidget(parent), container_(container), side_(side), state_(std::move(kinds), std::move(chats)),
      onClose_(std::move(onClose)) {
    setObjectName(u"folder-chats"_s);
    setAutoFillBackground(false);
    // scrollBody fills content_ and column_, which rebuild and the toggles use to add and find
    // rows.
    QWidget* body = folder_views::scrollBody(this, &content_, &column_);
    body->setObjectName(u"picker-list"_s);
    column_->setContentsMargins(0, ui_scale::pxi(8), 0, ui_scale::pxi(8));
    auto* done = folder_views::barButton(this, u"check"_s, text(u"Done"_s, u"Готово"_s), u"picker-done"_s,
                                         [this] { this->done(); });
    page_ = new GroupedScaffold({side == FolderSide::include ? text(u"Include Chats"_s, u"Чаты в папке"_s)
                                                             : text(u"Exclude Chats"_s, u"Чаты не в папке"_s),
                                 body,
                                 {done},
                                 false,
                                 false,
                                 [this] { back(); }},
                                this);
    // The search field stays through every rebuild.
    searchPill_ =
        new SearchPill({.placeholder = text(u"Search for people and groups..."_s, u"Поиск пользователей и групп..."_s),
                        .onChanged = [this](const QString& typed) { setSearch(typed); }});
    searchPill_->setObjectName(u"picker-search"_s);
    // The search row goes into this throwaway list rather than built_, so clearRows in rebuild
    // never removes it.
    QList<QPointer<QWidget>> fixed;
    auto* searchRow = new QWidget;
    auto* searchLine = new QHBoxLayout(searchRow);
    searchLine->setContentsMargins(ui_scale::pxi(12), 0, ui_scale::pxi(12), 0);
    searchLine->addWidget(searchPill_);
    folder_views::addRows(column_, fixed, {searchRow});
    // Any change of the chats list rebuilds the rows; the subscription is held in chats_.
    chats_ = container_.listen(providers::chatsProvider, [this](const auto&) { rebuild(); });
    rebuild();
}

QString FolderChatsScreen::text(const QString& en, const QString& ru) const {
    return folder_views::choose(this, en, ru);
}

void FolderChatsScreen::resizeEvent(QResizeEvent*) {
    page_->setGeometry(rect());
}

void FolderChatsScreen::setSearch(const QString& typed) {
    // Only the trimmed text counts: typing "ann " after "ann" keeps the same search and does no
    // rebuild.
    const QString trimmed = typed.trimmed();
    if (trimmed == search_) return;
    search_ = trimmed;
    rebuild();
}

// A tap changes one row's mark only; the list is not built again.
void FolderChatsScreen::toggleKind(const QString& key) {
    state_.toggleKind(key);
    // Rows are found by the object name rebuild gave them; without the row, a full rebuild draws
    // the new mark instead.
    auto* row = content_->findChild<PersonRowFrame*>(u"picker-type-"_s + key);
    if (!row) return rebuild();
    // The kind's avatar is made afresh and, when the kind is now picked, wrapped in the picked
    // overlay.
    for (const Kind& kind : kindsOf(side_, tableOf(this)))
        if (kind.key == key) {
            QWidget* avatar = folder_views::kindAvatar(kind.look);
            row->setLeading(state_.kindPicked(key) ? folder_views::pickedOver(avatar, u"picker-type-picked-"_s + key)
                                                   : avatar);
        }
}

void FolderChatsScreen::toggleChat(const QString& id) {
    state_.toggleChat(id);
    auto* row = content_->findChild<PersonRowFrame*>(u"picker-chat-"_s + id);
    // Chats that have not settled read as an empty list, so the chat is not found and the whole
    // list is rebuilt.
    const auto chats = container_.read(providers::chatsProvider).settled().value_or(QList<ChatSummary>{});
    const auto found = std::find_if(chats.begin(), chats.end(), [&](const ChatSummary& c) { return c.id == id; });
    if (!row || found == chats.end()) return rebuild();
    // Same avatar size and flag as rebuild uses, so the swapped avatar matches the rest of the
    // rows.
    QWidget* avatar = new ChatAvatar(*found, 46, false);
    row->setLeading(state_.chatPicked(id) ? folder_views::pickedOver(avatar, u"picker-chat-picked-"_s + id) : avatar);
}

void FolderChatsScreen::done() {
    // Without an onClose_ handler, both Done and back do nothing.
    if (onClose_) onClose_(state_.pick());
}

void FolderChatsScreen::back() {
    if (onClose_) onClose_(std::nullopt);
}

void FolderChatsScreen::rebuild() {
    // Old rows go first; on a disposed container the list is left empty below the search.
    folder_views::clearRows(column_, built_);
    if (container_.isDisposed()) return;
    const auto& l = tableOf(this);
    const UiLanguage language = l.isRussian() ? UiLanguage::russian : UiLanguage::english;
    QList<QWidget*> rows;
    // The chat kinds section appears only while the search is empty; a search shows the chats
    // section alone.
    if (search_.isEmpty()) {
        rows << new SectionHeader(text(u"Chat types"_s, u"Типы чатов"_s));
        QList<QWidget*> kinds;
        for (const Kind& kind : kindsOf(side_, l)) {
            QWidget* avatar = folder_views::kindAvatar(kind.look);
            if (state_.kindPicked(kind.key))
                avatar = folder_views::pickedOver(avatar, u"picker-type-picked-"_s + kind.key);
            kinds << folder_views::keyed(
                new PersonRowFrame({avatar, kind.name, nullptr, [this, key = kind.key] { toggleKind(key); }}),
                u"picker-type-"_s + kind.key);
        }
        rows << new SectionCard(kinds, 72);
    }
    rows << new SectionHeader(text(u"Chats"_s, u"Чаты"_s));
    const QList<ChatSummary> all = container_.read(providers::chatsProvider).settled().value_or(QList<ChatSummary>{});
    // folder_rules::pickerChats picks the offered chats from all chats, the stored folders and the
    // search, using each chat's title in the page language.
    const auto offered =
        folder_rules::pickerChats(all, container_.read(providers::foldersProvider), search_,
                                  [language](const ChatSummary& c) { return chat_text::chatTitle(language, c); });
    QList<QWidget*> chats;
    for (const ChatSummary& chat : offered) {
        QWidget* avatar = new ChatAvatar(chat, 46, false);
        if (state_.chatPicked(chat.id)) avatar = folder_views::pickedOver(avatar, u"picker-chat-picked-"_s + chat.id);
        chats << folder_views::keyed(new PersonRowFrame({avatar, chat_text::chatTitle(language, chat), nullptr,
                                                         [this, id = chat.id] { toggleChat(id); }}),
                                     u"picker-chat-"_s + chat.id);
    }
    // With nothing offered, only the Chats header is shown, with no empty card.
    if (!chats.isEmpty()) rows << new SectionCard(chats, 72);
    // New rows are recorded in built_ so the next rebuild can remove them.
    folder_views::addRows(column_, built_, rows);
}
