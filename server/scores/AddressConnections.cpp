/*
 * Counts the open connections of each address key and files the addresses that have a wait under
 * their count, so the fullest is found from the top. opened and closed change the count, waiting
 * and notWaiting the address's wait list, and place refiles the address. A member must be opened
 * before its waits register.
 */
#include "server/scores/AddressConnections.h"

#include <algorithm>

namespace scores {

bool AddressConnections::admits(const std::string& key) const
{
    if (cap_ == 0) {
        return true;
    }
    const auto it = open_.find(key);
    return it == open_.end() || it->second.open < cap_;
}

void AddressConnections::opened(Member& member, const std::string& key)
{
    const auto [it, added] = open_.try_emplace(key);
    Address& address = it->second;
    if (added) {
        // Elements of an unordered_map stay put when it rehashes, so this pointer and the member's
        // remain valid until the erase.
        address.key = &it->first;
    }
    ++address.open;
    member.address_ = &address;
    place(address);
}

void AddressConnections::closed(Member& member)
{
    Address* address = member.address_;
    if (!address) {
        return;
    }
    // Comes before address_ is cleared, because notWaiting reads it.
    notWaiting(member);
    member.address_ = nullptr;
    if (--address->open == 0) {
        open_.erase(*address->key);
    } else {
        place(*address);
    }
}

void AddressConnections::waiting(Member& member)
{
    if (!member.address_) {
        return;
    }
    member.waiting_.unlink();
    member.address_->waiting.push_back(member);
    // An address already listed keeps its turn among those of the same count.
    if (!member.address_->listed.is_linked()) {
        place(*member.address_);
    }
}

void AddressConnections::notWaiting(Member& member)
{
    if (!member.waiting_.is_linked()) {
        return;
    }
    member.waiting_.unlink();
    if (member.address_->waiting.empty()) {
        member.address_->listed.unlink();
    }
}

AddressConnections::Member* AddressConnections::crowded()
{
    // top_ is only an upper bound; empty lists are skipped here, when an answer is needed.
    while (top_ > 0 && byCount_[top_].empty()) {
        --top_;
    }
    if (top_ == 0) {
        return nullptr;
    }
    return &byCount_[top_].front().waiting.front();
}

void AddressConnections::place(Address& address)
{
    address.listed.unlink();
    if (address.waiting.empty()) {
        return;
    }
    if (address.open >= byCount_.size()) {
        byCount_.resize(address.open + 1);
    }
    byCount_[address.open].push_back(address);
    top_ = std::max<size_t>(top_, address.open);
}

}  // namespace scores
