#pragma once
// The connections that wait for their client: for a request head (the
// first, or a kept connection's next), for the client to read an answer, or
// to close after a refusal. All wait under one time limit, so the list is
// in the order of their deadlines: the one that has waited longest comes
// first, which is the one a time-out ends next. Adding and removing take
// constant time and no memory: the links are in the connection.
#include <chrono>
#include <cstddef>

namespace scores {

class ClientWaits {
public:
    using Clock = std::chrono::steady_clock;

    // What a connection holds to be listed.
    class Entry {
    public:
        bool listed() const { return listed_; }
        Clock::time_point since() const { return since_; }

    private:
        friend class ClientWaits;
        Entry* previous_ = nullptr;
        Entry* next_ = nullptr;
        Clock::time_point since_ {};
        bool listed_ = false;
    };

    explicit ClientWaits(Clock::duration limit) : limit_(limit) {}
    ClientWaits(const ClientWaits&) = delete;
    ClientWaits& operator=(const ClientWaits&) = delete;

    // Lists the entry from now on (its wait starts at now), last; an entry
    // listed already starts again.
    void add(Entry& entry, Clock::time_point now)
    {
        remove(entry);
        entry.since_ = now;
        entry.previous_ = last_;
        entry.next_ = nullptr;
        (last_ ? last_->next_ : first_) = &entry;
        last_ = &entry;
        entry.listed_ = true;
        ++size_;
    }

    // Takes the entry off the list, if it is on it.
    void remove(Entry& entry)
    {
        if (!entry.listed_) {
            return;
        }
        (entry.previous_ ? entry.previous_->next_ : first_) = entry.next_;
        (entry.next_ ? entry.next_->previous_ : last_) = entry.previous_;
        entry.previous_ = entry.next_ = nullptr;
        entry.listed_ = false;
        --size_;
    }

    // The oldest entry when its time is up at now, else null.
    Entry* expired(Clock::time_point now) const { return first_ && first_->since_ + limit_ <= now ? first_ : nullptr; }
    // When the oldest entry's time is up (valid while one waits).
    Clock::time_point nextDeadline() const { return first_->since_ + limit_; }
    Clock::duration limit() const { return limit_; }
    size_t size() const { return size_; }

    // Visits each entry, oldest first; visit may remove the entry it gets.
    template <typename Visit>
    void forEach(Visit visit)
    {
        for (Entry* e = first_; e;) {
            Entry* next = e->next_;
            visit(*e);
            e = next;
        }
    }

private:
    const Clock::duration limit_;
    Entry* first_ = nullptr;
    Entry* last_ = nullptr;
    size_t size_ = 0;
};

}  // namespace scores
