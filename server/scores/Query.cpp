#include "server/scores/Query.h"

#include <array>

namespace scores {

namespace {

// RFC 3986's query characters, '&' among them, but for '%', which must begin
// a percent-encoded byte: pchar / "/" / "?", where pchar is unreserved /
// pct-encoded / sub-delims / ":" / "@".
constexpr std::array<bool, 256> kQueryChars = [] {
    std::array<bool, 256> table {};
    for (const unsigned char c : std::string_view("-._~!$&'()*+,;=:@/?")) {
        table[c] = true;
    }
    for (int c = '0'; c <= '9'; ++c) {
        table[size_t(c)] = true;
    }
    for (int c = 'a'; c <= 'z'; ++c) {
        table[size_t(c)] = true;
        table[size_t(c - 'a' + 'A')] = true;
    }
    return table;
}();

// A hexadecimal digit's value, -1 for any other byte.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

bool parseQuery(std::string_view query, std::string& decoded, std::vector<Parameter>& parameters)
{
    const size_t before = parameters.size();
    // Decoded text is never longer: sized once, the views stay put.
    decoded.resize(query.size());
    char* out = decoded.data();
    // The parameter under way: its key from here, and its value from its
    // first '=' on (none yet: a parameter without one has an empty value).
    char* key = out;
    char* value = nullptr;
    const auto ended = [&] {
        parameters.emplace_back(std::string_view(key, size_t((value ? value : out) - key)),
            value ? std::string_view(value, size_t(out - value)) : std::string_view());
        key = out;
        value = nullptr;
    };
    for (size_t i = 0; i < query.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(query[i]);
        if (c == '&') {
            ended();
        } else if (c == '=' && !value) {
            value = out;
        } else if (c == '%') {
            const int high = i + 2 < query.size() ? hexValue(query[i + 1]) : -1;
            const int low = high >= 0 ? hexValue(query[i + 2]) : -1;
            if (low < 0) {
                parameters.resize(before);
                return false;
            }
            *out++ = char(high << 4 | low);
            i += 2;
        } else if (kQueryChars[c]) {
            *out++ = c == '+' ? ' ' : char(c);
        } else {
            parameters.resize(before);
            return false;
        }
    }
    // An empty query has no parameter; otherwise each '&' ends one, an
    // empty one too.
    if (!query.empty()) {
        ended();
    }
    return true;
}

}  // namespace scores
