#pragma once
// Hash table from objects (or plain integers) to objects. Entries live in one
// pool in insertion order; a removal moves the last entry into the hole.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/util/DEnumeration.h"

#include <cstdint>

class DHashtable : public DObject {
public:
    // Capacity 11, load factor 75 %.
    DHashtable();
    // capacity below 0 or loadFactor below 1 raise DIllegalArgumentException.
    DHashtable(int32_t capacity, int32_t loadFactor);
    ~DHashtable() override;

    int32_t size() const noexcept { return count_; }
    int32_t bucketCount() const noexcept { return bucketCount_; }
    int32_t threshold() const noexcept { return threshold_; }
    int32_t poolCapacity() const noexcept { return poolCapacity_; }

    // The value under an equal key, lent; null when none. A null key raises
    // DNullPointerException.
    DObject* get(const DRef<DObject>& key) const;
    // Whether an equal key is stored; a null key raises DNullPointerException.
    bool containsKey(const DRef<DObject>& key) const;
    // Stores the pair; answers the value it replaced, or null. A null key or
    // value raises DNullPointerException and changes nothing.
    DRef<DObject> put(const DRef<DObject>& key, const DRef<DObject>& value);
    // Removes the pair; answers its value, or null when the key is absent.
    DRef<DObject> remove(const DRef<DObject>& key);
    // Drops every pair; pool and buckets keep their sizes.
    void clear();

    // The same with a plain integer as the key and its own hash; no key
    // object is stored, and any entry of that hash is the key's entry.
    DRef<DObject> putByIntKey(int32_t key, const DRef<DObject>& value);
    DObject* getByIntKey(int32_t key) const;

    // Enumerations over the keys or the values in pool order; each keeps the
    // table alive. Integer-keyed entries enumerate a null key.
    DInterfaceRef<DEnumeration> keys();
    DInterfaceRef<DEnumeration> elements();

    // For the enumerations: the key or value of pool entry index, lent;
    // null outside the entries in use.
    DObject* keyAt(int32_t index) const;
    DObject* valueAt(int32_t index) const;

private:
    struct Entry {
        int32_t hash;
        DObject* key;  // counted; null for an integer key
        DObject* value;  // counted, never null
        int32_t next;  // entry number (index + 1) of the next in the chain, 0 at the end
        int32_t back;  // entry number of the previous one, or minus the bucket for a head
    };

    int32_t bucketOf(int32_t hash) const;
    // Entry number of the first match for the object key, 0 when none.
    int32_t find(DObject* key, int32_t hash) const;
    int32_t findByHash(int32_t hash) const;
    // Stores a new entry as the head of its chain (after rehash and pool growth).
    void insert(int32_t hash, DObject* key, DObject* value);
    // Puts key and value into entry number, or into a new entry when it is 0;
    // the value replaced, null for a new entry.
    DRef<DObject> store(int32_t number, int32_t hash, DObject* key, DObject* value);
    void link(int32_t number, int32_t bucket);
    void rehash();
    void computeThreshold();

    Entry* pool_;
    int32_t poolCapacity_;
    int32_t count_;
    int32_t* buckets_;
    int32_t bucketCount_;
    int32_t loadFactor_;
    int32_t threshold_;
};
