/*
 * Checks the per-network auto-download rules: the built-in video size limits, which rule withRule
 * replaces for each network kind, how fromJson reads limits and flags, and that toJson, fromJson
 * and copyWith keep a set limit.
 */
#include "data/stores/auto_download.h"

#include "platform/json/json.h"

#include <gtest/gtest.h>

TEST(AutoDownload, BuiltInVideoLimitsByNetworkKind) {
    const AutoDownload rules;
    // 15728640 is 15 × 1024² bytes for wifi and 10485760 is 10 × 1024² for mobile; with no network
    // the mobile limit applies.
    EXPECT_EQ(rules.videoLimit(NetworkKind::wifi), 15728640);
    EXPECT_EQ(rules.videoLimit(NetworkKind::mobile), 10485760);
    EXPECT_EQ(rules.videoLimit(NetworkKind::none), 10485760);
}

// Only the wifi kind replaces the wifi rule; mobile and none both replace the mobile one.
TEST(AutoDownload, WithRuleReplacesMobileForEveryKindButWifi) {
    const auto off = AutoDownloadRule{}.copyWith(false);
    const struct {
        NetworkKind kind;
        bool mobileOn, wifiOn;
    } cases[] = {
        {NetworkKind::wifi, true, false}, {NetworkKind::mobile, false, true}, {NetworkKind::none, false, true}};
    for (const auto& c : cases) {
        const auto rules = AutoDownload{}.withRule(c.kind, off);
        EXPECT_EQ(rules.mobile.enabled, c.mobileOn) << int(c.kind);
        EXPECT_EQ(rules.wifi.enabled, c.wifiOn) << int(c.kind);
    }
}

TEST(AutoDownload, ReadingVideoLimitsAndFlags) {
    struct Case {
        const char* json;
        std::optional<qint64> limit;
    };
    // Only a positive whole number sets the limit; zero, negatives, fractions and strings leave it
    // unset, and videoLimit then falls back to the built-in wifi value.
    const Case cases[] = {
        {R"({"videoLimit":0})", std::nullopt},
        {R"({"videoLimit":-5})", std::nullopt},
        {R"({"videoLimit":2.5})", std::nullopt},
        {R"({"videoLimit":"9"})", std::nullopt},
        {R"({"videoLimit":1})", 1},
        {R"({"videoLimit":20971520})", 20971520},
    };
    for (const auto& c : cases) {
        const auto rules = AutoDownload::fromJson(*json::parse(std::string(R"({"wifi":)") + c.json + "}"));
        EXPECT_EQ(rules.wifi.videoLimit, c.limit) << c.json;
        EXPECT_EQ(rules.videoLimit(NetworkKind::wifi), c.limit.value_or(15728640)) << c.json;
    }
    // A non-boolean enabled keeps its default of on while the boolean photos is applied; a
    // non-object text gives the default rules.
    const auto odd = AutoDownloadRule::fromJson(*json::parse(R"({"enabled":"no","photos":false})"));
    EXPECT_TRUE(odd.enabled);  // not a bool: on
    EXPECT_FALSE(odd.photos);
    EXPECT_EQ(AutoDownload::fromJson(*json::parse("[1]")), AutoDownload{});
}

TEST(AutoDownload, WritingAndCopyKeepTheLimit) {
    AutoDownloadRule rule;
    // An unset limit is left out, giving four keys; setting it adds a fifth.
    EXPECT_EQ(json::write(rule.toJson()), R"({"enabled":true,"photos":true,"videos":true,"stories":true})");
    rule.videoLimit = 5000;
    EXPECT_EQ(rule.toJson().size(), 5u);

    // copyWith(false) only switches the rule off, keeping the limit and the other flags unchanged.
    const auto off = rule.copyWith(false);
    EXPECT_FALSE(off.enabled);
    EXPECT_EQ(off.videoLimit, 5000);
    EXPECT_EQ(off.copyWith(true), rule);  // switching back restores the earlier choice

    AutoDownload rules;
    rules.mobile = off;
    EXPECT_EQ(AutoDownload::fromJson(rules.toJson()), rules);
}
