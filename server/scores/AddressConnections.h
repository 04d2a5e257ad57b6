#pragma once
// The connections each client address holds open, against a cap per
// address, so that one address cannot take every connection the server
// has. Addresses count by RateLimiter::keyOf (IPv6 by its /64 network).
#include <string>
#include <unordered_map>

namespace scores {

class AddressConnections {
public:
    // cap 0: no limit.
    explicit AddressConnections(unsigned cap) : cap_(cap) {}

    // Whether the address may open one more.
    bool admits(const std::string& key) const;
    // A connection of the address opened, and closed.
    void opened(const std::string& key);
    void closed(const std::string& key);

    // The addresses holding a connection now.
    size_t addresses() const { return open_.size(); }

private:
    unsigned cap_;
    std::unordered_map<std::string, unsigned> open_;
};

}  // namespace scores
