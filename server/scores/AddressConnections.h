#pragma once
// The connections each client address holds open, against a cap per
// address, so that one address cannot take every connection the server
// has; and, for a full server, the connection to drop for a new one: the
// crowd's, never a lone slow player's. Addresses count by
// RateLimiter::keyOf (IPv6 by its /64 network).
//
// The choice costs no scan: each address lists its connections waiting for
// their client in the order their waits began, and the addresses with one
// waiting are listed by how many connections they hold, each count's in
// the order they came to it.
#include <boost/intrusive/list.hpp>

#include <string>
#include <unordered_map>
#include <vector>

namespace scores {

class AddressConnections {
    // Links that a member or an address leaves on its own, wherever it is
    // listed.
    using Hook = boost::intrusive::list_member_hook<boost::intrusive::link_mode<boost::intrusive::auto_unlink>>;
    struct Address;

public:
    // What a connection holds to be counted with its address.
    class Member {
    private:
        friend class AddressConnections;
        Hook waiting_;
        Address* address_ = nullptr;
    };

    // cap 0: no limit.
    explicit AddressConnections(unsigned cap) : cap_(cap) {}
    AddressConnections(const AddressConnections&) = delete;
    AddressConnections& operator=(const AddressConnections&) = delete;

    // Whether the address may open one more.
    bool admits(const std::string& key) const;
    // The member's connection, of the address, opened; closed (its wait
    // ends with it).
    void opened(Member& member, const std::string& key);
    void closed(Member& member);
    // The member waits for its client from now on, after its address's
    // other waits (a wait under way starts again); its wait ends. Members
    // never opened are ignored.
    void waiting(Member& member);
    void notWaiting(Member& member);

    // The connection to drop for a new one: among the addresses with a
    // connection waiting, the one holding the most connections (of those
    // holding as many, the first to come to that count), and of its waits
    // the one that began first; null when none waits.
    Member* crowded();

    // The addresses holding a connection now.
    size_t addresses() const { return open_.size(); }

private:
    using WaitList = boost::intrusive::list<Member, boost::intrusive::member_hook<Member, Hook, &Member::waiting_>,
        boost::intrusive::constant_time_size<false>>;
    struct Address {
        const std::string* key = nullptr;
        unsigned open = 0;
        WaitList waiting;
        Hook listed;
    };
    using AddressList = boost::intrusive::list<Address, boost::intrusive::member_hook<Address, Hook, &Address::listed>,
        boost::intrusive::constant_time_size<false>>;

    // Lists the address by its count when one of its connections waits.
    void place(Address& address);

    unsigned cap_;
    std::unordered_map<std::string, Address> open_;
    // The addresses with a connection waiting, by the connections they hold.
    std::vector<AddressList> byCount_;
    // No list above this one holds an address.
    size_t top_ = 0;
};

}  // namespace scores
