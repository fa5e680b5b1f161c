#include "data/web/web_api_call.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(WebApiAddress, EachSegmentStaysOneSegment) {
    struct Case {
        const char* base;
        QStringList segments;
        web_api::Query query;
        const char* expected;
    };
    const Case cases[] = {
        {"https://api.ravlen.test/api/v1", {u"bots"_s, u"a/b?c"_s}, {}, "https://api.ravlen.test/api/v1/bots/a%2Fb%3Fc"},
        {"https://api.ravlen.test//api//v1/?x=1", {u"t"_s}, {}, "https://api.ravlen.test/api/v1/t"},   // base query dropped
        {"https://api.ravlen.test", {u"a b"_s}, {{u"q"_s, u"x&y=z"_s}, {u"page"_s, u"2"_s}},
         "https://api.ravlen.test/a%20b?q=x%26y%3Dz&page=2"},
        {"https://h.test/translate_a/single", {}, {{u"tl"_s, u"ru"_s}, {u"q"_s, u"привет"_s}},
         "https://h.test/translate_a/single?tl=ru&q=%D0%BF%D1%80%D0%B8%D0%B2%D0%B5%D1%82"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(web_api::address(QUrl(QString::fromUtf8(c.base)), c.segments, c.query).toString(QUrl::FullyEncoded),
                  QString::fromUtf8(c.expected))
            << c.base;
}

TEST(WebApiAddress, SecretsAndRetryAfter) {
    EXPECT_EQ(web_api::withoutSecret(u"GET /api/v1/KEY123/gifs failed: KEY123"_s, u"KEY123"_s),
              u"GET /api/v1/***/gifs failed: ***"_s);
    EXPECT_EQ(web_api::withoutSecret(u"text"_s, QString()), u"text"_s);

    struct Case {
        const char* header;
        std::optional<std::chrono::milliseconds> wait;
    };
    const auto year = std::chrono::hours(24 * 365);
    const Case cases[] = {{"30", std::chrono::seconds(30)}, {"0", {}}, {"-5", {}}, {"soon", {}}, {"1.5", {}}, {nullptr, {}},
                          // Beyond a year the wait is a year, not a product that overflows.
                          {"31536000", year}, {"31536001", year}, {"9300000000000000", year},
                          {"9223372036854775807", year}};
    for (const auto& c : cases) {
        http::Response response;
        if (c.header) response.headers.append({QByteArray("Retry-After"), QByteArray(c.header)});
        EXPECT_EQ(web_api::retryAfterHeader(response), c.wait) << (c.header ? c.header : "none");
    }
}
