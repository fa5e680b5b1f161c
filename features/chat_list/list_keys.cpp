/*
 * Maps one key press and the list's state to an action. The checks run in a fixed order and the
 * first match wins. A result with handled false leaves the key free, while Kind::none with handled
 * true swallows it.
 */
#include "features/chat_list/list_keys.h"

#include <Qt>

namespace list_keys {

ListKeyAction decide(const ListKey& k, const ListKeyContext& c) {
    using Kind = ListKeyAction::Kind;
    const auto taken = [](Kind kind, int value = 0, QString tab = {}) { return ListKeyAction{kind, value, tab, true}; };
    // Stepping checks neither shift nor repeat, so a held key keeps stepping.
    if ((k.alt && !k.control && k.key == Qt::Key_Down) || (k.control && !k.alt && k.key == Qt::Key_PageDown))
        return taken(Kind::step, 1);
    if ((k.alt && !k.control && k.key == Qt::Key_Up) || (k.control && !k.alt && k.key == Qt::Key_PageUp))
        return taken(Kind::step, -1);
    if (k.control && k.shift && !k.alt && (k.key == Qt::Key_Down || k.key == Qt::Key_Up)) {
        const int at = int(c.tabIds.indexOf(c.tab));
        const int next = at + (k.key == Qt::Key_Down ? 1 : -1);
        // At either end, or when the current tab is not in the list, the key is not taken.
        if (at < 0 || next < 0 || next >= c.tabIds.size()) return {};
        return taken(Kind::selectTab, 0, c.tabIds[next]);
    }
    // The remaining shortcuts need Control alone and no auto-repeat.
    if (!k.control || k.alt || k.shift || k.repeat) return {};
    switch (k.key) {
    case Qt::Key_R: return c.hovered ? taken(Kind::readHovered) : ListKeyAction{};
    case Qt::Key_J: return taken(Kind::contacts);
    case Qt::Key_L: return c.passcodeSet && !c.locked ? taken(Kind::lock) : ListKeyAction{};
    default: break;
    }
    // Only the digit row counts; keypad digits are not taken.
    if (k.keypad || k.key < Qt::Key_0 || k.key > Qt::Key_9) return {};
    const int digit = k.key - Qt::Key_0;
    if (digit == 0) return taken(Kind::openSaved);
    // Ctrl+9 is taken even without an archive, and it never selects a tab.
    if (digit == 9) return c.archiveExists ? taken(Kind::openArchive) : taken(Kind::none);
    // With one tab or none, digits open pinned chats: Ctrl+3 opens the third pinned chat when at
    // least three exist.
    if (c.tabIds.size() <= 1) return digit <= c.pinnedCount ? taken(Kind::openPinned, digit - 1) : taken(Kind::none);
    // With tabs [all, work, home], Ctrl+2 selects work, Ctrl+8 selects home as the last tab, and
    // Ctrl+5 is swallowed.
    if (digit == 8) return taken(Kind::selectTab, 0, c.tabIds.last());
    if (digit > c.tabIds.size()) return taken(Kind::none);
    return taken(Kind::selectTab, 0, c.tabIds[digit - 1]);
}

}  // namespace list_keys
