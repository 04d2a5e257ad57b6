#include "server/scores/AddressConnections.h"

namespace scores {

bool AddressConnections::admits(const std::string& key) const
{
    if (cap_ == 0) {
        return true;
    }
    const auto it = open_.find(key);
    return it == open_.end() || it->second < cap_;
}

void AddressConnections::opened(const std::string& key)
{
    if (cap_ > 0) {
        ++open_[key];
    }
}

void AddressConnections::closed(const std::string& key)
{
    const auto it = open_.find(key);
    if (it != open_.end() && --it->second == 0) {
        open_.erase(it);
    }
}

}  // namespace scores
