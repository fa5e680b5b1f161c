/*
 * Checks matrix_chat_service::sameJson on pairs of parsed JSON texts. Objects match by their keys
 * whatever the order, and arrays match position by position. Numbers compare by value, so 50
 * equals 50.0, while an object never equals an array and a string never equals a number. A failing
 * case prints both texts.
 */
#include "data/matrix/groups.h"
#include "platform/json/json.h"

#include <gtest/gtest.h>

TEST(SameJson, MapsByKeysListsByOrderNumbersByValue) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {R"({"users": {"@a:x": 100}, "events": [1, 2]})", R"({"events": [1, 2], "users": {"@a:x": 100}})", true},
        {R"({"a": 1})", R"({"a": 1, "b": 2})", false},  // a key more
        {R"({"a": 1, "b": 2})", R"({"a": 1})", false},
        {R"([1, 2])", R"([2, 1])", false},         // lists keep their order
        {R"({"a": 50})", R"({"a": 50.0})", true},  // numbers compare by value
        {R"({"a": {}})", R"({"a": []})", false},   // a map is never a list
        {R"({"a": [{"b": "c"}]})", R"({"a": [{"b": "c"}]})", true},
        {R"({"a": "1"})", R"({"a": 1})", false},
    };
    for (const auto& c : cases) {
        const auto a = boost::json::parse(c.a);
        const auto b = boost::json::parse(c.b);
        EXPECT_EQ(matrix_chat_service::sameJson(a, b), c.same) << c.a << " vs " << c.b;
    }
}
