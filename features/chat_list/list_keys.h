#pragma once

// The desktop list's window-wide shortcuts as a rule: a key press and what the list knows
// at that moment give the action and whether the key is taken. No widgets.

#include <QString>
#include <QStringList>

struct ListKey {
    int key = 0;
    bool control = false, alt = false, shift = false;
    bool repeat = false;
    bool keypad = false;
};

struct ListKeyContext {
    QStringList tabIds;
    QString tab;
    int pinnedCount = 0;
    bool archiveExists = false;
    bool hovered = false;
    bool passcodeSet = false;
    bool locked = false;
};

struct ListKeyAction {
    enum class Kind { none, step, selectTab, readHovered, contacts, lock, openSaved, openArchive, openPinned };
    Kind kind = Kind::none;
    int value = 0;  // the step, or the pinned chat's index
    QString tab;
    bool handled = false;

    bool operator==(const ListKeyAction&) const = default;
};

namespace list_keys {
ListKeyAction decide(const ListKey& key, const ListKeyContext& context);
}
