#include "server/scores/Query.h"

#include <boost/url/parse_query.hpp>

#include <string>

namespace scores {

bool parseQuery(std::string_view query, std::vector<Parameter>& parameters)
{
    // Boost 1.81's parse_query takes the view's end from a NUL after it (and
    // decodes what follows into the last value): a copy has one.
    const std::string terminated(query);
    const auto encoded = boost::urls::parse_query(terminated);
    if (!encoded) {
        return false;
    }
    boost::urls::encoding_opts options;
    options.space_as_plus = true;
    for (const boost::urls::param_pct_view p : *encoded) {
        parameters.emplace_back(p.key.decode(options), p.value.decode(options));
    }
    return true;
}

}  // namespace scores
