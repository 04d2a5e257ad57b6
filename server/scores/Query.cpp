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

// Appends text percent-decoded, '+' as a space; the query was checked.
void decode(std::string_view text, std::string& out)
{
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            out += char(hexValue(text[i + 1]) << 4 | hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c == '+' ? ' ' : c;
        }
    }
}

}  // namespace

bool parseQuery(std::string_view query, std::vector<Parameter>& parameters)
{
    for (size_t i = 0; i < query.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(query[i]);
        if (c == '%') {
            if (i + 2 >= query.size() || hexValue(query[i + 1]) < 0 || hexValue(query[i + 2]) < 0) {
                return false;
            }
            i += 2;
        } else if (!kQueryChars[c]) {
            return false;
        }
    }
    // An empty query has no parameter; otherwise each '&' ends one, an
    // empty one too, and a parameter without '=' has an empty value.
    for (size_t start = 0; !query.empty() && start <= query.size();) {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos) {
            end = query.size();
        }
        const std::string_view parameter = query.substr(start, end - start);
        const size_t equals = parameter.find('=');
        Parameter& p = parameters.emplace_back();
        decode(parameter.substr(0, equals), p.first);
        if (equals != std::string_view::npos) {
            decode(parameter.substr(equals + 1), p.second);
        }
        start = end + 1;
    }
    return true;
}

}  // namespace scores
