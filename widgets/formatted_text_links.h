#pragma once

// What a tap on a link of a message text does: the narrowest thing the system knows for it,
// and a question before handing an address hidden under other words to the outside.

#include "widgets/message_html.h"

#include <QString>

#include <optional>

namespace formatted_text {

// Which handlers the chat screen put above the text; outside a chat screen there are none.
struct TapHandlers {
    bool user = false;
    bool username = false;
    bool hashtag = false;
    bool command = false;
};

enum class LinkStep { nothing, hashtag, command, user, username, ask, open };

struct LinkTap {
    LinkStep step = LinkStep::nothing;
    QString value;  // the hashtag with "#", the command, the user id, the username or the address
    bool operator==(const LinkTap&) const = default;
};

// The Matrix user id of a user permalink, or nothing.
std::optional<QString> matrixToUser(const QString& link);
// True for a web address under other words (not a permalink): it gets a tooltip and a question.
bool hidesAddress(const QString& link, const QString& shown);
// The step a primary tap takes; `shown` is the link's words in the message, `control` whether
// the Control key is held with a history selection on the desktop look.
LinkTap linkTap(const QString& link, const QString& shown, message_html::LinkRules rules, TapHandlers handlers,
                bool control);

}  // namespace formatted_text
