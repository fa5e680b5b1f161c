/*
 * Drives the user's rate history requests against a live homeserver, with the test posing as the
 * rates account in a shared room. RatesChat builds the room and the sign-ins, reads back the ask
 * events the service posts, and posts history replies that name an ask by its event id. Each test
 * then checks which reply each pending task takes, or which error it ends with.
 */
#include "service_account.h"

#include "data/model/rates.h"

using namespace servicetest;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

// The chat of a user with the rates account, which the test plays through its own sign-in.
struct RatesChat {
    std::unique_ptr<ServiceAccount> user;
    // Signed in through a JWT login rather than registered, so replies from it carry the rates
    // account as sender.
    Caller rates;
    // A second room member, used to send replies from a sender other than the rates account.
    Caller other;
    QString roomId;

    // The user creates the room and invites both callers, each of them joins, and then the
    // constructor waits up to 20 s for the user's own service to see the join.
    explicit RatesChat(const testsupport::Homeserver& server) {
        useTestServer(server);
        user = signedInService(server, u"investor"_s);
        rates = signInAs(server, u"ravlen=rates"_s);
        const auto mallory = runTask(server.registerUser(u"mallory"_s));
        other = userCaller(server, mallory);
        roomId = userCaller(server, user->user)
                     .createRoom(bj::object{{"invite", bj::array{json::toValue(server.userId(u"ravlen=rates"_s)),
                                                                 json::toValue(mallory.userId)}}});
        rates.join(roomId);
        other.join(roomId);
        user->waitForRoom(roomId, matrix::Membership::join);
    }

    // A non-200 answer is reported but does not stop the test, and an unparseable body leaves the
    // caller with an empty token.
    static Caller signInAs(const testsupport::Homeserver& server, const QString& localpart) {
        http::Request login;
        login.method = "POST";
        login.url = server.url();
        login.url.setPath(u"/_matrix/client/v3/login"_s);
        login.headers = {{"Content-Type", "application/json"}};
        login.body = json::writeBytes(
            bj::object{{"type", "org.matrix.login.jwt"}, {"token", json::toValue(server.jwtFor(localpart))}});
        const auto answer = runTask(http::Client().send(login), 20s);
        EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
        const auto body = json::parseObject(answer.body).value_or(bj::object{});
        return Caller{server.url(), json::readString(body, "access_token").valueOr({}), {}};
    }

    // The events of a type in the chat, oldest first.
    QList<bj::object> events(const QString& type) const {
        // Reads through the rates caller, forward from the room's start, so only the first 100
        // events are seen.
        const auto answer = rates.call("GET", u"/rooms/%1/messages?dir=f&limit=100"_s.arg(roomId));
        QList<bj::object> out;
        if (const auto* chunk = json::readArray(answer, "chunk"))
            for (const auto& e : *chunk)
                if (json::readString(e.as_object(), "type").value == type) out.append(e.as_object());
        return out;
    }
    QList<bj::object> asks(int count) const {
        // The wait's result is ignored: after 20 s the list may hold fewer than count, which each
        // caller checks with ASSERT_EQ.
        spinUntil([&] { return events(u"com.ravlen.widget.history.ask"_s).size() >= count; }, 20s);
        return events(u"com.ravlen.widget.history.ask"_s);
    }
    // The reply points at its ask through the ask's event id under asked; from_ts and to_ts are
    // fixed and no test checks them.
    static void reply(const Caller& from, const QString& roomId, const bj::object& ask, bj::array prices) {
        from.send(roomId, u"com.ravlen.widget.history"_s,
                  bj::object{{"asked", json::toValue(json::readString(ask, "event_id").valueOr({}))},
                             {"prices", std::move(prices)},
                             {"from_ts", 1700000000000},
                             {"to_ts", 1700086400000}});
    }
};

QString rangeOf(const bj::object& ask) {
    // Dereferences content without a check, so it needs an ask event that carries content.
    return json::readString(*json::readObject(ask, "content"), "range").valueOr({});
}

// Only a ChatException gives a real error; a task that completes records a test failure and yields
// unknown.
ChatError errorOf(QCoro::Task<RateHistory> task) {
    try {
        runTask(std::move(task), 30s);
    } catch (const ChatException& e) {
        return e.error();
    }
    ADD_FAILURE() << "no ChatException";
    return ChatError::unknown;
}

}  // namespace

TEST(ServiceRates, EachHistoryRequestGetsItsOwnReply) {
    REQUIRE_HOMESERVER(server);
    RatesChat chat(server);
    auto& service = *chat.user->service;

    // The history asks are made only once a refresh event is seen in the room.
    runTask(service.refreshRatesWidget(chat.roomId), 20s);
    ASSERT_TRUE(spinUntil([&] { return !chat.events(u"com.ravlen.widget.refresh"_s).isEmpty(); }, 20s));

    auto week = service.rateHistory(chat.roomId, u"bitcoin"_s, RateRange::week);
    auto month = service.rateHistory(chat.roomId, u"bitcoin"_s, RateRange::month);
    const auto asks = chat.asks(2);
    ASSERT_EQ(asks.size(), 2);
    // Answered in the other order: each request keeps to its own ask.
    for (auto it = asks.crbegin(); it != asks.crend(); ++it)
        RatesChat::reply(chat.rates, chat.roomId, *it,
                         rangeOf(*it) == u"week"_s ? bj::array{1, 2} : bj::array{3, 4, 5});
    // Each task gets the reply whose range matches its ask, even though the month reply was posted
    // first.
    EXPECT_EQ(runTask(std::move(week), 20s).prices, (QList<double>{1, 2}));
    EXPECT_EQ(runTask(std::move(month), 20s).prices, (QList<double>{3, 4, 5}));
    // Offset 1 puts the key right after the opening brace, so coin is the first member written in
    // the ask's content.
    EXPECT_EQ(json::write(*json::readObject(asks.first(), "content")).find("\"coin\":\"bitcoin\""), 1u);
}

TEST(ServiceRates, ForgedAndBrokenRepliesFail) {
    REQUIRE_HOMESERVER(server);
    RatesChat chat(server);
    auto& service = *chat.user->service;

    // Both asks are posted before either is answered; the year ask gets a one-price reply from the
    // rates account, and the day ask gets a reply from other.
    auto forged = service.rateHistory(chat.roomId, u"bitcoin"_s, RateRange::day);
    auto broken = service.rateHistory(chat.roomId, u"bitcoin"_s, RateRange::year);
    const auto asks = chat.asks(2);
    ASSERT_EQ(asks.size(), 2);
    for (const auto& ask : asks) {
        if (rangeOf(ask) == u"year"_s) RatesChat::reply(chat.rates, chat.roomId, ask, bj::array{7});  // one price only
        else RatesChat::reply(chat.other, chat.roomId, ask, bj::array{1, 2});  // the right ask, the wrong sender
    }
    // broken is awaited first, so forged's wait keeps running while the year error comes in.
    EXPECT_EQ(errorOf(std::move(broken)), ChatError::unknown);
    EXPECT_EQ(errorOf(std::move(forged)), ChatError::network);  // after 10 s
}
