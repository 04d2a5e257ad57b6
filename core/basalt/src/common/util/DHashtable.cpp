/*
 * Keeps pairs in a dense pool and chains them per bucket by entry number instead of by pointer, so
 * the pool can be reallocated without touching the chains. Entry numbers are index + 1, which
 * leaves 0 free for "none". Object keys are matched by hash and equals(), integer keys by hash
 * alone; both lookups feed store(), which replaces a value in place or calls insert(). The table
 * holds a counted reference to each stored object, and store() and remove() drop theirs only when
 * the links are consistent, since a destructor may come back to the table.
 */
#include "basalt/src/common/util/DHashtable.h"

#include "basalt/src/common/lang/DSourceModules.h"

#include <algorithm>
#include <new>
#include <limits>

namespace {

constexpr int32_t kInitialPool = 16;
constexpr int32_t kPoolStep = 64;
constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();

// Walks the pool by index; holding the table keeps it alive, and reading only
// below the live count keeps a walk safe while the table changes under it.
class DHashtableEnumeration : public DObject, public DEnumeration {
public:
    DHashtableEnumeration(DHashtable* table, bool values)
        : DEnumeration(this), table_(table), values_(values), index_(0)
    {
    }

    bool hasMoreElements() override { return index_ < table_->size(); }

    DObject* nextElement() override
    {
        if (!hasMoreElements()) {
            return nullptr;
        }
        // If the entry just given is removed, the last entry moves into its place, behind index_,
        // and this walk does not visit it.
        int32_t i = index_++;
        return values_ ? table_->valueAt(i) : table_->keyAt(i);
    }

private:
    DRef<DHashtable> table_;
    bool values_;
    int32_t index_;
};

}  // namespace

DHashtable::DHashtable() : DHashtable(11, 75)
{
}

DHashtable::DHashtable(int32_t capacity, int32_t loadFactor)
    : pool_(nullptr),
      poolCapacity_(0),
      count_(0),
      buckets_(nullptr),
      bucketCount_(0),
      loadFactor_(loadFactor),
      threshold_(0)
{
    if (capacity < 0 || loadFactor < 1) {
        throwException<DIllegalArgumentException>(dmodule::DHashtable, 40);
    }
    // Capacity 0 still gets one bucket, because bucketOf() divides by bucketCount_.
    bucketCount_ = capacity == 0 ? 1 : capacity;
    buckets_ = new int32_t[static_cast<size_t>(bucketCount_)]();
    pool_ = new Entry[kInitialPool]();
    poolCapacity_ = kInitialPool;
    computeThreshold();
}

DHashtable::~DHashtable()
{
    // The arrays hold raw pointers, so the references must be dropped before the arrays go.
    clear();
    delete[] pool_;
    delete[] buckets_;
}

void DHashtable::computeThreshold()
{
    // Worked out in 64 bits, as the product can exceed int32_t. The default table gets 75 * 11 /
    // 100 = 8, so the ninth new entry makes it grow to 23 buckets with threshold 17.
    int64_t t = static_cast<int64_t>(loadFactor_) * bucketCount_ / 100;
    threshold_ = static_cast<int32_t>(std::min<int64_t>(t, kMaxInt));
}

int32_t DHashtable::bucketOf(int32_t hash) const
{
    // Masking the sign bit gives negative hashes a valid index too: -1 becomes 2147483647, which
    // is bucket 1 of 11.
    return static_cast<int32_t>((static_cast<uint32_t>(hash) & 0x7FFFFFFFu) % static_cast<uint32_t>(bucketCount_));
}

int32_t DHashtable::find(DObject* key, int32_t hash) const
{
    for (int32_t n = buckets_[bucketOf(hash)]; n != 0; n = pool_[n - 1].next) {
        const Entry& e = pool_[n - 1];
        // An integer-keyed entry has no key object, and no key equals null.
        if (e.hash == hash && e.key && key->equals(e.key)) {
            return n;
        }
    }
    return 0;
}

int32_t DHashtable::findByHash(int32_t hash) const
{
    for (int32_t n = buckets_[bucketOf(hash)]; n != 0; n = pool_[n - 1].next) {
        if (pool_[n - 1].hash == hash) {
            return n;
        }
    }
    return 0;
}

void DHashtable::link(int32_t number, int32_t bucket)
{
    Entry& e = pool_[number - 1];
    e.next = buckets_[bucket];
    if (e.next != 0) {
        pool_[e.next - 1].back = number;
    }
    // Entry numbers start at 1, so 0 can mark the head of bucket 0. That is why remove() tests
    // back > 0 for a predecessor.
    e.back = -bucket;
    buckets_[bucket] = number;
}

void DHashtable::rehash()
{
    // Beyond this, 2 * bucketCount_ + 1 would overflow int32_t.
    if (bucketCount_ > (kMaxInt - 1) / 2) {
        threshold_ = kMaxInt;  // as large as it gets: stop asking
        return;
    }
    int32_t grown = 2 * bucketCount_ + 1;
    // Allocated before the old array goes, so a failed allocation leaves the table as it was.
    int32_t* fresh = new int32_t[static_cast<size_t>(grown)]();
    delete[] buckets_;
    buckets_ = fresh;
    bucketCount_ = grown;
    computeThreshold();
    // The stored hashes suffice to rebuild the chains without calling any key. The old next and
    // back values are simply overwritten by link().
    for (int32_t i = 0; i < count_; ++i) {
        link(i + 1, bucketOf(pool_[i].hash));
    }
}

void DHashtable::insert(int32_t hash, DObject* key, DObject* value)
{
    // This must come before bucketOf() below, since rehash() changes bucketCount_. A capacity of 1
    // at 75 % has threshold 0 and grows to 3 buckets on the first insert.
    if (count_ >= threshold_) {
        rehash();
    }
    if (count_ >= poolCapacity_) {
        if (poolCapacity_ > kMaxInt - kPoolStep) {
            throw std::bad_alloc();
        }
        int32_t grown = poolCapacity_ + kPoolStep;
        Entry* fresh = new Entry[static_cast<size_t>(grown)]();
        std::copy(pool_, pool_ + count_, fresh);
        delete[] pool_;
        pool_ = fresh;
        poolCapacity_ = grown;
    }
    // References are taken only after the allocations that can fail, so a failure leaks none.
    if (key) {
        key->addRef();
    }
    value->addRef();
    Entry& e = pool_[count_];
    e.hash = hash;
    e.key = key;
    e.value = value;
    // Counting first turns the pool index into the entry number link() expects: the first entry
    // sits at index 0 and is number 1.
    ++count_;
    link(count_, bucketOf(hash));
}

DObject* DHashtable::get(const DRef<DObject>& key) const
{
    DObject* k = key.ptr();
    int32_t n = find(k, k->hashCode());
    return n ? pool_[n - 1].value : nullptr;
}

bool DHashtable::containsKey(const DRef<DObject>& key) const
{
    DObject* k = key.ptr();
    return find(k, k->hashCode()) != 0;
}

DRef<DObject> DHashtable::store(int32_t number, int32_t hash, DObject* key, DObject* value)
{
    if (number == 0) {
        insert(hash, key, value);
        return nullptr;
    }
    Entry& e = pool_[number - 1];
    // Holds a reference of its own, so the replaced value outlives the table's reference and can
    // be answered.
    DRef<DObject> old(e.value);
    DObject* oldKey = e.key;
    // New references are taken before the old ones are dropped, so storing the same object again
    // cannot destroy it in between.
    if (key) {
        key->addRef();
    }
    value->addRef();
    e.key = key;
    e.value = value;
    // The old references go last, when the entry is whole again.
    if (oldKey) {
        oldKey->dropRef();
    }
    old->dropRef();
    return old;
}

DRef<DObject> DHashtable::put(const DRef<DObject>& key, const DRef<DObject>& value)
{
    DObject* k = key.ptr();
    DObject* v = value.ptr();
    int32_t h = k->hashCode();
    return store(find(k, h), h, k, v);
}

DRef<DObject> DHashtable::putByIntKey(int32_t key, const DRef<DObject>& value)
{
    DObject* v = value.ptr();
    // With the null key, an object-keyed entry of the same hash is taken over and loses its key
    // object.
    return store(findByHash(key), key, nullptr, v);
}

DObject* DHashtable::getByIntKey(int32_t key) const
{
    int32_t n = findByHash(key);
    return n ? pool_[n - 1].value : nullptr;
}

DRef<DObject> DHashtable::remove(const DRef<DObject>& key)
{
    DObject* k = key.ptr();
    int32_t n = find(k, k->hashCode());
    if (n == 0) {
        return nullptr;
    }
    // A copy, because the slot may be overwritten below while its links and references are still
    // needed.
    Entry gone = pool_[n - 1];

    // Unlink it from its chain.
    if (gone.back > 0) {
        pool_[gone.back - 1].next = gone.next;
    } else {
        buckets_[-gone.back] = gone.next;
    }
    if (gone.next > 0) {
        pool_[gone.next - 1].back = gone.back;
    }

    // Keep the pool dense: the last entry moves into the hole.
    int32_t last = count_;
    // This works only after the unlinking above: if the last entry was a neighbour in the same
    // chain, its links are already corrected and the move carries them along. Removing entry 2 of
    // 5 makes entry 5 the new number 2, and whatever pointed to 5 is set to 2.
    if (n != last) {
        Entry& moved = pool_[n - 1];
        moved = pool_[last - 1];
        if (moved.back > 0) {
            pool_[moved.back - 1].next = n;
        } else {
            buckets_[-moved.back] = n;
        }
        if (moved.next > 0) {
            pool_[moved.next - 1].back = n;
        }
    }
    pool_[last - 1] = Entry {};
    --count_;

    // References go last, when the table is whole again.
    DRef<DObject> old(gone.value);
    if (gone.key) {
        gone.key->dropRef();
    }
    gone.value->dropRef();
    return old;
}

void DHashtable::clear()
{
    int32_t n = count_;
    // The count and buckets are emptied before any reference is dropped, so a destructor that
    // looks into the table finds it empty.
    count_ = 0;
    std::fill(buckets_, buckets_ + bucketCount_, 0);
    for (int32_t i = 0; i < n; ++i) {
        Entry e = pool_[i];
        pool_[i] = Entry {};
        if (e.key) {
            e.key->dropRef();
        }
        e.value->dropRef();
    }
}

DObject* DHashtable::keyAt(int32_t index) const
{
    return index >= 0 && index < count_ ? pool_[index].key : nullptr;
}

DObject* DHashtable::valueAt(int32_t index) const
{
    return index >= 0 && index < count_ ? pool_[index].value : nullptr;
}

DInterfaceRef<DEnumeration> DHashtable::keys()
{
    return DInterfaceRef<DEnumeration>(new DHashtableEnumeration(this, false));
}

DInterfaceRef<DEnumeration> DHashtable::elements()
{
    return DInterfaceRef<DEnumeration>(new DHashtableEnumeration(this, true));
}
