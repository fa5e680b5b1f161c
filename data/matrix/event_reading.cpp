/*
 * Reads Matrix timeline events into the message model the chat screens show. The free functions in
 * matrix_chat_service read one event's content through type-checked JSON lookups and derive its
 * kind, shown text, attachment, link preview, geo URI and call line. EventReader adds the timeline
 * on top of them. edits collects the sender's own replacements, displayed swaps in the newest one
 * that did not fail, and message merges that shown event with status facts, a reply preview,
 * reactions and service lines into one ChatMessage. A reply preview may start an unawaited fetch
 * into the caller's QuotedEvents cache, and onQuoted tells the caller when it lands.
 */
#include "data/matrix/event_reading.h"

#include "data/content/instagram.h"
#include "data/content/message_content.h"
#include "data/content/rates_widget.h"
#include "data/content/service_accounts.h"
#include "data/content/timed_mute.h"
#include "data/content/trusted_update.h"
#include "data/content/whatsapp.h"
#include "data/matrix/call_facts.h"
#include "data/matrix/classification.h"
#include "data/matrix/core.h"
#include "data/model/places.h"
#include "data/model/shared_contact.h"
#include "data/text/link_preview.h"
#include "data/text/spoiler_text.h"
#include "platform/json/json.h"
#include "platform/matrix/timeline.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace matrix_chat_service {

namespace {

const bj::object* objectAt(const bj::object& o, std::string_view key) {
    return json::readObject(o, key);
}

std::optional<QString> textAt(const bj::object& o, std::string_view key) {
    return json::readString(o, key).value;
}

bool trueAt(const bj::object* o, std::string_view key) {
    return o && json::readBool(*o, key).value == true;
}

// A null map reads as none, so callers can pass an objectAt result straight in. Any JSON number
// kind is accepted and converted to double, and non-finite values read as none.
std::optional<double> numberAt(const bj::object* o, std::string_view key) {
    if (!o) return std::nullopt;
    const auto it = o->find(key);
    if (it == o->end() || !it->value().is_number()) return std::nullopt;
    const double v = it->value().to_number<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// A reply is any event whose relation names an event it answers. text uses this to decide whether
// the reply fallback quote is stripped.
bool isReply(const matrix::Event& event) {
    return event.relation && !event.relation->inReplyTo.isEmpty();
}

}  // namespace

// Only an m.replace relation swaps the content. An edit whose m.new_content is missing or is not
// an object shows its own top-level content.
const bj::object& shownContent(const matrix::Event& event) {
    if (event.relation && event.relation->relType == u"m.replace"_s)
        if (const auto* inner = objectAt(event.content(), "m.new_content")) return *inner;
    return event.content();
}

// The bridge network sets at most one BridgedTo flag, and without a bridge all flags keep their
// defaults. The kind is read from the shown content, so an edit's new content decides it.
MessageKind kind(const matrix::Event& event, const std::optional<BridgeRoom>& bridge) {
    message_content::BridgedTo to;
    if (bridge) {
        to.instagram = bridge->network == ChatNetwork::instagram;
        to.telegram = bridge->network == ChatNetwork::telegram;
        to.whatsapp = bridge->network == ChatNetwork::whatsapp;
    }
    return message_content::messageKindOf(event.type, shownContent(event), to);
}

// Values beyond ±9e15 are refused, which keeps llround inside the range where doubles still hold
// whole numbers exactly and inside qint64. Examples: 1234.6 gives 1235, -0.4 gives 0, and 1e16
// gives none.
std::optional<qint64> intOf(const bj::object* map, std::string_view key) {
    const auto v = numberAt(map, key);
    if (!v || std::abs(*v) > 9.0e15) return std::nullopt;
    return qint64(std::llround(*v));
}

// Four markers count, checked in order: the msc4193 flag, an msc3725 content warning whose type is
// the spoiler type, and the Telegram flag either at top level or inside info. The flags count only
// when they read as a boolean true.
bool isSpoiler(const bj::object& content) {
    if (trueAt(&content, "page.codeberg.everypizza.msc4193.spoiler")) return true;
    if (const auto* warning = objectAt(content, "town.robin.msc3725.content_warning"))
        if (textAt(*warning, "type") == u"town.robin.msc3725.spoiler"_s) return true;
    if (trueAt(&content, "fi.mau.telegram.spoiler")) return true;
    return trueAt(objectAt(content, "info"), "fi.mau.telegram.spoiler");
}

// The name prefers filename, then body, then empty. Width and height are clamped to 0..2^30 so
// negative or huge values still fit an int. The duration prefers the msc1767 audio block over info
// and is taken as milliseconds. A thumbnail counts when thumbnail_url is a string or
// thumbnail_file is an object.
Attachment attachment(const matrix::Event& event) {
    const bj::object& content = event.content();
    const bj::object* info = objectAt(content, "info");
    const bj::object* audio = objectAt(content, "org.matrix.msc1767.audio");
    Attachment a;
    a.name = textAt(content, "filename").value_or(textAt(content, "body").value_or(QString()));
    a.size = intOf(info, "size");
    if (info)
        if (auto mime = textAt(*info, "mimetype"); mime && !mime->isEmpty()) a.mimeType = *mime;
    const auto w = intOf(info, "w"), h = intOf(info, "h");
    if (w) a.width = int(std::clamp<qint64>(*w, 0, 1 << 30));
    if (h) a.height = int(std::clamp<qint64>(*h, 0, 1 << 30));
    auto duration = intOf(audio, "duration");
    if (!duration) duration = intOf(info, "duration");
    if (duration) a.duration = std::chrono::milliseconds(*duration);
    if (audio)
        if (const auto it = audio->find("waveform"); it != audio->end()) a.waveform = models::waveformOf(it->value());
    a.hasThumbnail = info && (textAt(*info, "thumbnail_url") || objectAt(*info, "thumbnail_file"));
    a.isSpoiler = isSpoiler(content);
    return a;
}

// When splitForward finds forwarded inner content that differs from the outer content, the text
// comes from that inner content. Such a forward yields empty text unless it has a string body or a
// shared contact. Otherwise the outer body is used. The reply quote is then removed against the
// event's own content, even when hideEdit took the body from m.new_content.
QString plainText(const matrix::Event& event, bool hideReplyFallback, bool hideEdit) {
    const bj::object& content = hideEdit ? shownContent(event) : event.content();
    if (const auto forward = message_content::splitForward(content); forward && forward->content != content) {
        if (!textAt(forward->content, "body") && !SharedContact::of(forward->content)) return {};
        return message_content::textWithoutReply(event.type, forward->content);
    }
    const QString body = textAt(content, "body").value_or(QString());
    return hideReplyFallback ? message_content::withoutReplyQuote(body, event.content()) : body;
}

// A shared contact's body wins over the body field. The reply fallback is stripped only for events
// that are replies.
QString text(const matrix::Event& event) {
    if (const auto contact = SharedContact::of(event.content())) return shared_contact::contactBody(*contact);
    return plainText(event, isReply(event));
}

// The sticker case is handled before the file check, so a sticker shows its body and not a
// caption. Every other file kind shows its caption, and the remaining kinds go through text.
QString shownText(const matrix::Event& event, MessageKind k) {
    switch (k) {
    case MessageKind::encrypted:
    case MessageKind::telegramService:
    case MessageKind::location: return {};
    case MessageKind::sticker: return textAt(event.content(), "body").value_or(QString());
    default: break;
    }
    if (message_content::kindHasFile(k)) return message_content::captionOf(event.content());
    return text(event);
}

// The key is returned only when m.relates_to is an object and its key is a string. reactions skips
// annotations without one.
std::optional<QString> reactionKey(const matrix::Event& event) {
    const auto* relation = objectAt(event.content(), "m.relates_to");
    return relation ? textAt(*relation, "key") : std::nullopt;
}

// Only 1:1 invitations count. Any conf_id key excludes the event, and a string call_id is required
// because callServiceOf looks the call up by it. Redacted invites are excluded as well.
bool isCallInvite(const matrix::Event& event) {
    if (event.type != u"m.call.invite"_s || event.redacted) return false;
    const bj::object& content = event.content();
    return !content.contains("conf_id") && textAt(content, "call_id").has_value();
}

bool isShown(const matrix::Event& event) {
    return isMessage(event) || isCallInvite(event);
}

// The URI is read from the shown content, so an edited location uses its new URI. Values that do
// not start with geo: are dropped, so no other scheme reaches the caller.
std::optional<QString> geoUri(const matrix::Event& event, MessageKind k) {
    if (k != MessageKind::location) return std::nullopt;
    auto uri = textAt(shownContent(event), "geo_uri");
    if (!uri || !uri->startsWith(u"geo:"_s)) return std::nullopt;
    return uri;
}

// The result holds either a bridged preview or a link to fetch, never both. In a bridged room the
// bridge's preview is used and no link is extracted, even when the preview is absent. In other
// rooms the sender's no-preview flag or a non-string body gives nothing. Otherwise the result is
// the first link of the text with the reply fallback removed.
std::pair<std::optional<LinkPreview>, std::optional<QString>> linkPreviewOf(const matrix::Event& event, MessageKind k,
                                                                            const std::optional<BridgeRoom>& bridge) {
    if (k != MessageKind::text || event.type != u"m.room.message"_s) return {};
    const bj::object& content = event.content();
    if (bridge) return {link_preview::bridgedLinkPreviewOf(content), std::nullopt};
    if (trueAt(&content, message_content::noPreviewKey)) return {};
    if (!textAt(content, "body")) return {};
    return {std::nullopt, link_preview::firstLinkOf(message_content::textWithoutReply(event.type, content))};
}

// The original time is used only when it is positive and earlier than the server time. With server
// time 1000: an original of 800 gives 800, 1200 gives 1000, and a missing value gives 1000.
qint64 originalTime(const bj::object& content, qint64 serverTime) {
    const auto original = json::readInt(content, "com.ravlen.original_ts").value;
    return original && *original > 0 && *original < serverTime ? *original : serverTime;
}

// Facts are looked up by room and call id, and an unknown call reads as default facts. The
// lifetime defaults to 60000 ms. Unanswered calls: ended by someone other than the caller with a
// rejection or user_busy reads as busy; any other end, or an age past the lifetime, reads as
// missed; otherwise no callEnd is set and the call is still ringing. Answered calls: answered at
// 10000 and ended at 70000 gives a duration of 60000 ms.
TelegramService callServiceOf(const matrix::Event& invite, const QString& me, qint64 nowMs) {
    const bj::object& content = invite.content();
    const QString callId = textAt(content, "call_id").value_or(QString());
    const CallFacts facts = callFacts().value(callKey(invite.roomId, callId));
    const qint64 lifetime = json::readInt(content, "lifetime").valueOr(60000);
    const qint64 age = nowMs - invite.originServerTs;
    TelegramService line;
    line.kind = TelegramServiceKind::call;
    line.network = ChatNetwork::ravlen;
    line.outgoing = invite.sender == me;
    line.video = message_content::callInviteIsVideo(content);
    if (!facts.answeredAt) {
        const bool ended = facts.endedAt.has_value();
        if (ended && facts.endedBy != invite.sender && (facts.rejected || facts.reason == u"user_busy"_s))
            line.callEnd = TelegramCallEnd::busy;
        else if (ended || age > lifetime) line.callEnd = TelegramCallEnd::missed;
    } else if (facts.endedAt && *facts.endedAt >= *facts.answeredAt) {
        line.duration = std::chrono::milliseconds(*facts.endedAt - *facts.answeredAt);
    }
    return line;
}

}  // namespace matrix_chat_service

using namespace matrix_chat_service;

// The lookup uses txnOrEventId, so a local echo known only by its transaction id also matches.
bool EventReader::takenBack(const matrix::Event& event) const {
    return core_.takenBack.contains(event.txnOrEventId());
}

// Only the original sender's m.room.message replacements count, and redacted or taken-back ones
// are skipped. The stable sort keeps timeline order among equal timestamps, so the later of two
// ties is the newer one.
QList<matrix::EventPtr> EventReader::edits(const matrix::Event& event, const matrix::Timeline* timeline) const {
    if (!timeline || event.eventId.isEmpty()) return {};
    QList<matrix::EventPtr> out;
    for (const auto& edit : timeline->edits(event.eventId)) {
        if (edit->sender != event.sender || edit->type != u"m.room.message"_s || edit->redacted || takenBack(*edit))
            continue;
        out.append(edit);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a->originServerTs < b->originServerTs; });
    return out;
}

namespace {

// The scan runs from the newest replacement back and skips failed sends, so a failed edit does not
// hide the last good text. The result is nullptr when there is no replacement or every one failed.
matrix::EventPtr newestGood(const QList<matrix::EventPtr>& replacements) {
    for (auto it = replacements.crbegin(); it != replacements.crend(); ++it)
        if ((*it)->sendStatus != matrix::SendStatus::error) return *it;
    return nullptr;
}

}  // namespace

// The shown event is rebuilt from the replacement's full JSON with its content swapped for
// m.new_content. The send status and timestamp are copied from the replacement, so status and
// editedAt reflect the edit. A redacted original stays as it is whatever its edits. The result
// differs from event only when a replacement was applied, and message relies on that pointer
// comparison to mark an edit.
matrix::EventPtr EventReader::displayed(const matrix::EventPtr& event,
                                        const QList<matrix::EventPtr>& replacements) const {
    const auto good = newestGood(replacements);
    if (event->redacted || !good) return event;
    const auto* inner = json::readObject(good->content(), "m.new_content");
    if (!inner) return event;
    bj::object copy = good->json;
    copy["content"] = *inner;
    auto shownEvent = matrix::Event::fromJson(std::move(copy), event->roomId);
    if (!shownEvent) return event;
    auto adjusted = std::make_shared<matrix::Event>(*shownEvent);
    adjusted->sendStatus = good->sendStatus;
    adjusted->originServerTs = good->originServerTs;
    return adjusted;
}

// Without a timeline there are no edits to find, so the event is returned unchanged.
matrix::EventPtr EventReader::shown(const matrix::EventPtr& event, const matrix::Timeline* timeline) const {
    if (!timeline) return event;
    return displayed(event, edits(*event, timeline));
}

// Annotations are sorted by time. Keys keep the order of their first appearance, and each sender
// is counted once per key; redacted and failed reactions are ignored. Example: A 👍, B 👍, A 👍
// again, then B ❤ gives 👍 with count 2 followed by ❤ with count 1. If core_.me() throws, isMine
// stays false for every key.
QList<Reaction> EventReader::reactions(const matrix::Event& event, const matrix::Timeline* timeline,
                                       const matrix::RoomSnapshot& room) {
    static const QList<Reaction> none;
    if (!timeline || event.eventId.isEmpty()) return none;
    auto related = timeline->relations(event.eventId, u"m.annotation"_s);
    std::stable_sort(related.begin(), related.end(),
                     [](const auto& a, const auto& b) { return a->originServerTs < b->originServerTs; });
    QList<QString> keys;
    QHash<QString, QStringList> senders;
    for (const auto& r : related) {
        if (r->redacted || r->sendStatus == matrix::SendStatus::error) continue;
        const auto key = reactionKey(*r);
        if (!key) continue;
        auto& list = senders[*key];
        if (list.isEmpty()) keys.append(*key);
        if (!list.contains(r->sender)) list.append(r->sender);
    }
    if (keys.isEmpty()) return none;
    QString me;
    try {
        me = core_.me();
    } catch (...) {}
    QList<Reaction> out;
    for (const auto& key : keys) {
        Reaction reaction;
        reaction.key = key;
        const auto& who = senders[key];
        reaction.count = int(who.size());
        reaction.isMine = !me.isEmpty() && who.contains(me);
        for (const auto& id : who) {
            const auto member = room.member(id);
            Person person;
            // An empty sender id is shown as unknownUserId rather than an empty name.
            person.userId = id.isEmpty() ? unknownUserId : id;
            person.displayName = core_.nameOf(room, person.userId);
            if (member)
                if (auto url = json::readString(member->content(), "avatar_url").value)
                    person.avatar = avatarRef(QUrl(*url));
            reaction.senders.append(person);
        }
        out.append(reaction);
    }
    return out;
}

// A call invitation gets a call line in any room. Other service lines need an m.room.message in a
// bridged room. The chat counts as direct when the bridge marks it a DM or Core knows a direct
// partner for the room.
std::optional<TelegramService> EventReader::service(const matrix::Event& event, const matrix::RoomSnapshot& room,
                                                    const std::optional<BridgeRoom>& bridge) {
    if (event.type == u"m.call.invite"_s)
        return callServiceOf(event, core_.client->userId(), core_.now().toMSecsSinceEpoch());
    if (event.type != u"m.room.message"_s || !bridge) return std::nullopt;
    const bool direct = bridge->isDm || core_.directOf(room).has_value();
    switch (bridge->network) {
    case ChatNetwork::whatsapp: return whatsapp::whatsappServiceOf(shownContent(event), direct);
    case ChatNetwork::instagram: return instagram::instagramServiceOf(shownContent(event));
    default: return std::nullopt;  // Telegram's service lines come with its own reader
    }
}

// The quoted event is looked up in the loaded timeline first, and a result with a different id is
// dropped. On a cache miss a null placeholder goes in before the fetch starts, so later reads see
// a fetch under way and do not start another. Until the fetch lands there is no preview. A
// redacted quoted event gives no preview. The preview uses the quoted event's edited version, and
// text kinds get their spoilers masked using the formatted HTML.
std::optional<ReplyPreview> EventReader::replyPreview(const matrix::Event& event, const matrix::RoomSnapshot& room,
                                                      const Inputs& in) {
    if (!event.relation || event.relation->inReplyTo.isEmpty()) return std::nullopt;
    const QString id = event.relation->inReplyTo;
    matrix::EventPtr quotedEvent = in.timeline ? in.timeline->loadedEvent(id) : nullptr;
    if (quotedEvent && quotedEvent->eventId != id) quotedEvent = nullptr;
    if (!quotedEvent && in.quoted) {
        if (!in.quoted->contains(id)) {
            in.quoted->insert(id, nullptr);
            auto roomPtr = core_.client->room(room.roomId);
            if (roomPtr) {
                // The lambda captures nothing and takes every argument by value, because coroutine
                // parameters are copied into the coroutine frame while captures would die with the
                // temporary lambda. The weak Core makes the fetch end quietly once the service is
                // gone.
                auto fetch = [](std::weak_ptr<Core> weak, matrix::RoomPtr room, QString id, QuotedEvents quoted,
                                std::function<void()> onQuoted) -> QCoro::Task<void> {
                    try {
                        const auto core = weak.lock();
                        if (!core) co_return;
                        auto found = co_await core->findEvent(room, id);
                        if (!found) co_return;
                        quoted->insert(id, found);
                        if (onQuoted) onQuoted();
                    } catch (...) {
                        // The preview stays away; the id is not fetched again while the cache lives.
                    }
                };
                // The returned task is not awaited, so the message is built without waiting for
                // the fetch. onQuoted is how the caller learns it should rebuild.
                fetch(core_.weak_from_this(), roomPtr, id, in.quoted, in.onQuoted);
            }
        }
        quotedEvent = in.quoted->value(id);
    }
    if (!quotedEvent || quotedEvent->redacted) return std::nullopt;
    const auto s = shown(quotedEvent, in.timeline.get());
    const MessageKind k = kind(*s, in.bridge);
    ReplyPreview preview;
    preview.eventId = id;
    preview.senderId = quotedEvent->sender;
    preview.senderName = core_.nameOf(room, quotedEvent->sender);
    preview.kind = k;
    preview.text = k == MessageKind::text
                       ? spoiler_text::maskSpoilers(shownText(*s, k), message_content::formattedHtmlOf(s->content()))
                       : shownText(*s, k);
    if (k == MessageKind::telegramService) preview.telegramService = service(*s, room, in.bridge);
    return preview;
}

// Replacements come from Inputs.edits when given, else from the timeline. Messages from the
// bridge's own ghost count as the user's own. Relations such as the reply, reactions and mentions
// are read from the original event, while kind, text and attachments come from the shown, possibly
// edited, one.
ChatMessage EventReader::message(const matrix::EventPtr& event, const matrix::RoomSnapshot& room, const Inputs& in) {
    const matrix::Timeline* timeline = in.timeline.get();
    const QList<matrix::EventPtr> replacements = in.edits ? *in.edits : edits(*event, timeline);
    const auto s = displayed(event, replacements);
    const bj::object& content = s->content();
    const QString me = core_.client->userId();
    const auto ghost = in.bridge ? in.bridge->ownGhost() : std::nullopt;
    const bool fromMe = (!me.isEmpty() && event->sender == me) || (ghost && event->sender == *ghost);

    ChatMessage m;
    m.id = event->eventId;
    m.localId = event->txnOrEventId();
    m.senderId = event->sender;
    m.senderName = core_.nameOf(room, event->sender);
    if (const auto member = room.member(event->sender))
        if (auto url = json::readString(member->content(), "avatar_url").value) m.senderAvatar = avatarRef(QUrl(*url));
    qint64 time = event->originServerTs;
    // Only the user's own messages in bridged rooms take com.ravlen.original_ts, and the ghost's
    // messages keep the server time.
    if (in.bridge && !me.isEmpty() && event->sender == me) time = originalTime(event->content(), time);
    m.time = QDateTime::fromMSecsSinceEpoch(time, Qt::UTC);
    m.isMine = fromMe;

    StatusFacts facts;
    facts.sendFailed = event->sendStatus == matrix::SendStatus::error;
    facts.sending = event->sendStatus == matrix::SendStatus::sending;
    // Any replacement that failed or is still sending marks the edit state, not only the newest
    // one.
    for (const auto& r : replacements) {
        facts.editFailed |= r->sendStatus == matrix::SendStatus::error;
        facts.editSending |= r->sendStatus == matrix::SendStatus::sending;
    }
    facts.deliveryFailed = in.delivery == TelegramDelivery::failed;
    facts.deliveryPending = in.delivery == TelegramDelivery::pending;
    facts.read = in.read;
    m.status = models::statusOf(facts);

    const MessageKind k = kind(*s, in.bridge);
    m.kind = k;
    m.text = shownText(*s, k);
    if (k == MessageKind::text) m.formattedText = message_content::formattedHtmlOf(content);
    else if (k != MessageKind::sticker && message_content::kindHasFile(k))
        m.formattedText = message_content::captionHtmlOf(content);
    if (k == MessageKind::text) m.update = update_announcement::trustedUpdate(event->sender, content);
    if (k == MessageKind::gif) m.gif = message_content::webGifOf(content);
    if (message_content::kindHasFile(k) && !m.gif) m.attachment = matrix_chat_service::attachment(*s);
    if (k == MessageKind::sticker) m.sticker = message_content::stickerRefOf(content);
    if (k == MessageKind::image || k == MessageKind::video) m.album = message_content::albumOf(content);

    const auto good = newestGood(replacements);
    // The message is marked edited only when a replacement was actually applied and the newest
    // good one does not carry com.beeper.dont_render_edited. editedAt is that replacement's server
    // time.
    if (s != event && good && !trueAt(&good->content(), "com.beeper.dont_render_edited")) {
        m.edited = true;
        m.editedAt = QDateTime::fromMSecsSinceEpoch(s->originServerTs, Qt::UTC);
    }
    m.forwardedFrom = message_content::forwardOf(content);
    m.replyPreview = replyPreview(*event, room, in);
    m.reactions = reactions(*event, timeline, room);
    // The domain is everything after the first colon of the user id. "@a:example.org" gives
    // "example.org", "@a:host:8448" gives "host:8448", and an id without a colon gives an empty
    // string.
    const QString domain = me.contains(u':') ? me.section(u':', 1) : QString();
    m.buttons = rates_widget::messageButtonsOf(event->sender, domain, content);
    if (k == MessageKind::telegramService) m.telegramService = service(*s, room, in.bridge);
    m.isLine = (k == MessageKind::text && service_accounts::agentPill(event->sender, content)) ||
               (m.telegramService && m.telegramService->isLine());
    m.mentionsMe = !me.isEmpty() && !fromMe && timed_mute::mentionsUser(event->content(), me);
    m.geoUri = geoUri(*s, k);
    if (k == MessageKind::location) {
        m.venue = Venue::of(content);
        m.isLiveLocation = places::isLiveLocation(content);
    }
    if (k == MessageKind::text) m.contact = SharedContact::of(content);
    auto [preview, link] = linkPreviewOf(*s, k, in.bridge);
    if (preview) m.linkPreview = std::make_shared<const LinkPreview>(std::move(*preview));
    m.previewLink = link;
    // Only image messages in Instagram-bridged rooms are checked for an unresolved reel.
    m.unresolvedReel = k == MessageKind::image && in.bridge && in.bridge->network == ChatNetwork::instagram &&
                       instagram::unresolvedReelOf(content);
    return m;
}
