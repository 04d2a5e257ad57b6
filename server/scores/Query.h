#pragma once
// A request target's query as parameters, each key and value
// percent-decoded ('+' a space, as forms encode one).
#include "server/scores/Submission.h"

#include <string_view>
#include <vector>

namespace scores {

// The parameters of query (the target after its '?'); false when it is not
// a query as RFC 3986 writes one (a '%' without two hexadecimal digits).
bool parseQuery(std::string_view query, std::vector<Parameter>& parameters);

}  // namespace scores
