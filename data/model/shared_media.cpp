/*
 * Groups chat messages for the shared-media screen, finds web links in text and checks pinned
 * messages by event id. Text messages depend on linksIn, being grouped as links only when it finds
 * at least one.
 */
#include "data/model/shared_media.h"

#include <algorithm>

using namespace Qt::StringLiterals;

bool PinnedMessages::isPinned(const QString& eventId) const {
    return std::any_of(messages.begin(), messages.end(), [&](const ChatMessage& m) { return m.id == eventId; });
}

namespace shared_media {

std::optional<SharedKind> sharedKindOf(const ChatMessage& message) {
    switch (message.kind) {
    case MessageKind::image:
    case MessageKind::video:
    case MessageKind::roundVideo: return SharedKind::media;
    case MessageKind::gif:
        // A GIF counts as shared media only when it carries an attachment.
        if (message.attachment) return SharedKind::media;
        return std::nullopt;
    case MessageKind::file:
    case MessageKind::audio: return SharedKind::files;
    case MessageKind::voice: return SharedKind::voice;
    case MessageKind::text:
        if (!linksIn(message.text).isEmpty()) return SharedKind::links;
        return std::nullopt;
    default: return std::nullopt;
    }
}

namespace {

// The white space of the pattern dialect the links were defined in: Unicode white space.
bool endsLink(QChar c) {
    return c.isSpace() || c == u'<' || c == u'>' || c == u'"';
}

// Length of "http://" or "https://" at position i (any case), else 0.
qsizetype schemeAt(const QString& text, qsizetype i) {
    for (const auto& scheme : {u"https://"_s, u"http://"_s}) {
        // mid clips the view at the text's end, so a scheme cut off there compares unequal and
        // yields 0.
        if (QStringView(text).mid(i, scheme.size()).compare(scheme, Qt::CaseInsensitive) == 0) return scheme.size();
    }
    return 0;
}

}  // namespace

QStringList linksIn(const QString& text) {
    QStringList links;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype scheme = schemeAt(text, i);
        if (scheme == 0) {
            ++i;
            continue;
        }
        qsizetype end = i + scheme;
        while (end < text.size() && !endsLink(text[end])) ++end;
        links.append(text.mid(i, end - i));
        i = end;
    }
    return links;
}

}  // namespace shared_media
