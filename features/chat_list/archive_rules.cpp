/*
 * Widget-free rules for the archive page. It filters the chat list, tracks when the page should
 * close itself, lists the more-menu entries and gives the help sheet's explanation, with English
 * and Russian text chosen by a flag.
 */
#include "features/chat_list/archive_rules.h"

using namespace Qt::StringLiterals;

namespace archive_rules {

// A null list is replaced by one shared empty list. The archive chats of the folder then lose the
// leaving rows and get the pending pin order.
ShownChats shownChats(const std::shared_ptr<const QList<ChatSummary>>& chats, const std::optional<ChatFolder>& folder,
                      QSet<QString>& leaving, const std::optional<QStringList>& pinOrder) {
    static const auto none = std::make_shared<const QList<ChatSummary>>();
    const ShownChats archived = chat_list::archiveChats(chats ? chats : none, folder);
    return chat_list::withPinOrder(chat_list::withoutLeaving(archived, leaving), pinOrder);
}

// Example: builds with anyShown true, false, false return false, true, false. A page that starts
// empty never closes, because hadChats only becomes true after a build that shows chats.
bool closesNow(Closing& state, bool anyShown) {
    const bool closes = !anyShown && state.hadChats && !state.closing;
    if (closes) state.closing = true;
    state.hadChats = anyShown;
    return closes;
}

// False with no folder, and false for a folder of any network other than Telegram.
bool showsTelegramStories(const std::optional<ChatFolder>& folder) {
    return folder && chat_folders::folderNetwork(*folder) == ChatNetwork::telegram;
}

QList<MoreEntry> moreEntries(bool russian) {
    return {
        {ArchiveMore::settings, u"tune"_s, u"archive-settings"_s,
         russian ? u"Настройки архива"_s : u"Archive Settings"_s},
        {ArchiveMore::help, u"help_outline"_s, u"archive-help"_s,
         russian ? u"Как это работает?"_s : u"How does it work?"_s},
    };
}

// The text depends on the keepArchivedUnmuted option: either every archived chat stays, or only
// muted ones stay.
QString helpExplanation(bool russian, bool keepArchivedUnmuted) {
    if (keepArchivedUnmuted)
        return russian ? u"Чаты остаются в архиве, когда приходят новые сообщения."_s
                       : u"Archived chats will remain in the Archive when you receive a new message."_s;
    return russian ? u"Когда приходят новые сообщения, чаты без уведомлений остаются в архиве, а с включёнными "
                     u"уведомлениями — переносятся в «Чаты»."_s
                   : u"When you receive a new message, muted chats will remain in the Archive, while unmuted chats "
                     u"will be moved to Chats."_s;
}

}  // namespace archive_rules
