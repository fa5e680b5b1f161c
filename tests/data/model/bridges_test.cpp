/*
 * Tests the bridges table and its helpers. They recognise ghost and bot ids of the Telegram,
 * WhatsApp and Instagram bridges on the deployment's server domain, and accept a bridge room's
 * state only when the bot both made the room and wrote the state. They also read forum keys,
 * direct chat partners and saved-message rooms from portal ids, order a user's logins, and map
 * bridge status events and error codes to a login state.
 */
#include "data/model/bridges.h"
#include "data/model/deployment.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Read once when the tests start. Every id built by on gets this domain, so ids on other servers
// can be checked against it.
const QString domain = deployment::current().serverDomain;
QString on(const char* local) {
    return QString::fromUtf8(local) + u':' + domain;
}

// Builds bridge state content from a protocol id and a channel object. The room type key is added
// only when one is given.
boost::json::object bridgeContent(const char* protocol, boost::json::object channel = {},
                                  const char* roomType = nullptr) {
    boost::json::object o{{"protocol", {{"id", protocol}}}, {"channel", channel}};
    if (roomType) o["com.beeper.room_type"] = roomType;
    return o;
}

BridgeRoom room(ChatNetwork network, const char* portal, std::optional<QString> receiver = std::nullopt) {
    return BridgeRoom{network, QString::fromUtf8(portal), std::move(receiver), false};
}

}  // namespace

TEST(Bridges, GhostsAreRecognisedByPrefixPatternAndDomain) {
    struct Case {
        QString id;
        std::optional<ChatNetwork> network;
    };
    // A ghost needs the bridge's prefix, an accepted local part and the deployment's domain.
    // @telegram=_5 on another server is no ghost, and among these cases the channel- form is
    // accepted for Telegram only.
    const Case cases[] = {
        {on("@telegram=_channel-5"), ChatNetwork::telegram},
        {on("@telegram=_5"), ChatNetwork::telegram},
        {on("@telegram=_abc"), std::nullopt},
        {on("@telegram=_5\n"), std::nullopt},  // a final line feed is part of the id
        {u"@telegram=_5:elsewhere.test"_s, std::nullopt},
        {on("@whatsapp=_lid-77"), ChatNetwork::whatsapp},
        {on("@whatsapp=_bot-77"), ChatNetwork::whatsapp},
        {on("@whatsapp=_lid-"), std::nullopt},
        {on("@whatsapp=_٣٣"), std::nullopt},  // non-ASCII digits are no ghost id
        {on("@instagram=_123"), ChatNetwork::instagram},
        {on("@instagram=_channel-1"), std::nullopt},
        {on("@telegram=bot"), std::nullopt},
    };
    for (const auto& c : cases) {
        const Bridge* row = bridges::bridgeOfGhost(c.id);
        // An unmatched id gives a null row, compared here as nullopt.
        EXPECT_EQ(row ? std::optional(row->network) : std::nullopt, c.network) << c.id.toStdString();
    }
}

TEST(Bridges, BotsMatchExactly) {
    EXPECT_EQ(bridges::bridgeOfBot(on("@instagram=bot"))->network, ChatNetwork::instagram);
    // Bots must match the full id, so the same local part on another server gives nullptr. The own
    // network has no bridge at all.
    EXPECT_EQ(bridges::bridgeOfBot(u"@instagram=bot:elsewhere.test"_s), nullptr);
    EXPECT_EQ(bridges::bridgeOf(ChatNetwork::ravlen), nullptr);
    EXPECT_EQ(bridges::bridgeOf(ChatNetwork::telegram)->stateKey, domain + u"/telegram"_s);
}

TEST(Bridges, OnlyTheBotsOwnRoomsAreTrusted) {
    const Bridge& instagram = *bridges::bridgeOf(ChatNetwork::instagram);
    const QString bot = instagram.botUser;
    // Content with a string channel id and a receiver, as the bot would write it.
    const auto content = bridgeContent("instagramgo", {{"id", "9"}, {"fi.mau.receiver", "42"}}, "dm");
    EXPECT_EQ(bridges::trustedBridgeRoom(instagram, &content, bot, bot),
              (BridgeRoom{ChatNetwork::instagram, u"9"_s, u"42"_s, true}));
    EXPECT_FALSE(bridges::trustedBridgeRoom(instagram, &content, bot, on("@anna")));  // someone else made the room
    EXPECT_FALSE(bridges::trustedBridgeRoom(instagram, &content, on("@anna"), bot));  // someone else wrote the state
    EXPECT_FALSE(bridges::trustedBridgeRoom(instagram, nullptr, bot, bot));
    // The protocol id must match the bridge's exactly: instagram is refused where instagramgo is
    // accepted.
    const auto wrongProtocol = bridgeContent("instagram");
    EXPECT_FALSE(bridges::trustedBridgeRoom(instagram, &wrongProtocol, bot, bot));

    // A numeric channel id and an empty receiver still give a trusted room, but with an empty
    // portal id and no receiver. From that neither an own ghost nor saved messages can be derived.
    const auto numericChannel = bridgeContent("instagramgo", {{"id", 9}, {"fi.mau.receiver", ""}});
    const auto odd = bridges::trustedBridgeRoom(instagram, &numericChannel, bot, bot);
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->portalId, QString());
    EXPECT_FALSE(odd->receiver);
    EXPECT_FALSE(odd->ownGhost());
    EXPECT_FALSE(odd->isSaved());
}

TEST(Bridges, ForumKeys) {
    using Key = std::optional<std::pair<qint64, qint64>>;
    struct Case {
        ChatNetwork network;
        const char* portal;
        Key key;
    };
    // Only Telegram portals of the channel form give a key: the number after channel:, plus a
    // topic after a second colon. The topic is 0 when absent or too big for qint64. A channel
    // number too big, a non-number topic or a trailing line feed gives no key.
    const Case cases[] = {
        {ChatNetwork::telegram, "channel:42", std::pair<qint64, qint64>{42, 0}},
        {ChatNetwork::telegram, "channel:42:7", std::pair<qint64, qint64>{42, 7}},
        {ChatNetwork::telegram, "channel:42:-1", std::pair<qint64, qint64>{42, -1}},
        {ChatNetwork::telegram, "channel:42:99999999999999999999", std::pair<qint64, qint64>{42, 0}},
        {ChatNetwork::telegram, "channel:99999999999999999999", std::nullopt},  // too big for a forum
        {ChatNetwork::telegram, "channel:42:x", std::nullopt},
        {ChatNetwork::telegram, "channel:42\n", std::nullopt},
        {ChatNetwork::telegram, "channel:42:7\n", std::nullopt},
        {ChatNetwork::telegram, "chat:42", std::nullopt},
        {ChatNetwork::whatsapp, "channel:42", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(room(c.network, c.portal).forumKey(), c.key) << c.portal;
}

TEST(Bridges, DirectChatPartners) {
    struct Case {
        ChatNetwork network;
        const char* portal;
        std::optional<QString> partner;
    };
    // Telegram user portals and WhatsApp ids ending in @lid or @s.whatsapp.net map to the
    // partner's ghost, with lid- kept for @lid. Ids ending in @g.us and Instagram portals give no
    // partner.
    const Case cases[] = {
        {ChatNetwork::telegram, "user:123", on("@telegram=_123")},
        {ChatNetwork::telegram, "user:", std::nullopt},
        {ChatNetwork::telegram, "user:12x", std::nullopt},
        {ChatNetwork::whatsapp, "123@lid", on("@whatsapp=_lid-123")},
        {ChatNetwork::whatsapp, "123@s.whatsapp.net", on("@whatsapp=_123")},
        {ChatNetwork::whatsapp, "12a@lid", std::nullopt},
        {ChatNetwork::whatsapp, "@lid", std::nullopt},
        {ChatNetwork::whatsapp, "1203630@g.us", std::nullopt},
        {ChatNetwork::instagram, "user:1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(room(c.network, c.portal).dmPartner(), c.partner) << c.portal;
}

TEST(Bridges, SavedMessagesAndOwnGhost) {
    // A Telegram user portal counts as saved messages when its number equals the receiver.
    EXPECT_TRUE(room(ChatNetwork::telegram, "user:77", u"77"_s).isSaved());
    EXPECT_FALSE(room(ChatNetwork::telegram, "user:78", u"77"_s).isSaved());
    // The own ghost is built from the receiver, not from the portal.
    EXPECT_EQ(room(ChatNetwork::whatsapp, "1@lid", u"5"_s).ownGhost(), on("@whatsapp=_5"));
}

TEST(Bridges, LoginOrderAndLookup) {
    const BridgeLogin a{u"a"_s, {}, {}, {}, {}, BridgeLoginState::connected};
    const BridgeLogin b{u"b"_s, {}, {}, {}, {}, BridgeLoginState::offline};
    // The connected login becomes primary even when listed last, and empty slots are dropped.
    const auto [primary, others] = bridges::orderedLogins({b, std::nullopt, a});
    EXPECT_EQ(primary, a);
    EXPECT_EQ(others, QList<BridgeLogin>{b});
    const auto [none, empty] = bridges::orderedLogins({});
    EXPECT_FALSE(none);
    EXPECT_TRUE(empty.isEmpty());

    const BridgeStatus one{true, false, a, {}, false};
    const BridgeStatus two{true, false, a, {b}, false};
    EXPECT_EQ(one.loginFor(u"zzz"_s), a);             // the only login stands in
    EXPECT_EQ(two.loginFor(u"zzz"_s), std::nullopt);  // ambiguous with two
    EXPECT_EQ(two.loginFor(u"b"_s), b);
}

TEST(Bridges, LoginStateTable) {
    struct Case {
        const char* event;
        const char* error;
        BridgeLoginState state;
    };
    // The error code decides before the event, so a phone-offline code wins over CONNECTED. An
    // unknown code with an error event gives error, and no event and no code counts as connecting.
    const Case cases[] = {
        {"CONNECTED", "wa-phone-offline", BridgeLoginState::phoneOffline},  // the error code comes first
        {nullptr, "ig-challenge-required", BridgeLoginState::confirm},
        {nullptr, "meta-cookie-removed", BridgeLoginState::ended},
        {"BACKFILLING", nullptr, BridgeLoginState::connected},
        {"BRIDGE_UNREACHABLE", nullptr, BridgeLoginState::offline},
        {"LOGGED_OUT", nullptr, BridgeLoginState::ended},
        {"UNKNOWN_ERROR", "something-else", BridgeLoginState::error},
        {"STARTING", nullptr, BridgeLoginState::connecting},
        {nullptr, nullptr, BridgeLoginState::connecting},
    };
    const auto opt = [](const char* s) { return s ? std::optional(QString::fromUtf8(s)) : std::nullopt; };
    for (const auto& c : cases)
        EXPECT_EQ(bridges::bridgeLoginState(opt(c.event), opt(c.error)), c.state) << (c.event ? c.event : "-");
}
