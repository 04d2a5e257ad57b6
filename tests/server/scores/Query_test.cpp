// A query as RFC 3986 writes one, decoded into its parameters: each '&'
// ends one (an empty one too), '+' is a space, and a '%' without two
// hexadecimal digits or a character a query cannot hold refuses it whole.
#include <gtest/gtest.h>

#include "server/scores/Query.h"

#include <string>
#include <vector>

namespace {

using scores::Parameter;

TEST(QueryTest, DecodesEachParameterOrRefusesTheQuery)
{
    const struct {
        std::string query;
        bool ok;
        std::vector<Parameter> parameters;
    } cases[] = {
        {"", true, {}},
        {"id=27&n0=%61%62c&s0=120", true, {{"id", "27"}, {"n0", "abc"}, {"s0", "120"}}},
        {"n0=a+b%2B%2f", true, {{"n0", "a b+/"}}},
        {"key", true, {{"key", ""}}},
        {"a=1&&b=", true, {{"a", "1"}, {"", ""}, {"b", ""}}},
        {"a=1&", true, {{"a", "1"}, {"", ""}}},
        {"a=b=c&k%3D=%26", true, {{"a", "b=c"}, {"k=", "&"}}},
        {"x=-._~!$'()*,;:@/?", true, {{"x", "-._~!$'()*,;:@/?"}}},
        {"n0=%00", true, {{"n0", std::string_view("\0", 1)}}},
        {"n0=%", false, {}},
        {"n0=%4", false, {}},
        {"n0=%zz", false, {}},
        {"n0=a b", false, {}},
        {"n0=a#b", false, {}},
        {"n0=\"a\"", false, {}},
        {"n0=[a]", false, {}},
        {"n0=\xC3\xA9", false, {}},
    };
    for (const auto& c : cases) {
        std::string decoded = "left from before";
        std::vector<Parameter> parameters;
        EXPECT_EQ(c.ok, scores::parseQuery(c.query, decoded, parameters)) << c.query;
        if (c.ok) {
            EXPECT_EQ(c.parameters, parameters) << c.query;
        }
    }
}

}  // namespace
