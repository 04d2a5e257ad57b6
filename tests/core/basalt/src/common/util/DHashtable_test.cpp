/*
 * Exercises the hash table through its public calls: how buckets and the entry pool grow, which
 * arguments raise, who holds a key or value after a change, and the order an enumeration gives.
 * The helpers turn keys and values into plain strings so that whole walks can be compared at once.
 * Tracked objects raise a shared counter when they die, which is how the tests see a reference
 * being dropped. One test replays a fixed pseudo-random run against a std::map as the model.
 */
#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/common/util/DHashtable.h"
#include "tests/support/Raises.h"
#include "tests/support/Values.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using testsupport::codeOf;
using testsupport::str;
using testsupport::Tracked;

// A key whose hash code the test chooses, to build long chains on purpose.
struct Key : DObject {
    Key(int32_t i, int32_t h) : id(i), hash(h) {}
    int32_t hashCode() override { return hash; }
    // Equality looks at the id alone, so two keys with one hash but different ids must stay
    // separate entries. The cast gives null for null or another type, which then counts as
    // unequal.
    bool equals(DObject* other) override
    {
        auto* k = dynamic_cast<Key*>(other);
        return k && k->id == id;
    }
    int32_t id;
    int32_t hash;
};

std::u16string text(DObject* o)
{
    return o ? std::u16string(static_cast<DString*>(o)->view()) : u"<null>";
}

std::vector<std::u16string> walk(DInterfaceRef<DEnumeration> e)
{
    std::vector<std::u16string> out;
    while (e->hasMoreElements()) {
        out.push_back(text(e->nextElement()));
    }
    return out;
}

TEST(DHashtableTest, RehashAndPoolGrowth)
{
    DRef<DHashtable> t(new DHashtable());
    EXPECT_EQ(t->bucketCount(), 11);
    EXPECT_EQ(t->threshold(), 8);
    struct Step {
        int keys;
        int32_t buckets, threshold, pool;
    };
    // Nine keys exceed the threshold of 8, so the buckets go from 11 to 2 * 11 + 1 = 23 and the
    // threshold to 23 * 75 / 100 = 17; the eighteenth key gives 47 and 35. The pool grows
    // separately, from 16 to 80 at the seventeenth entry.
    const Step steps[] = {{8, 11, 8, 16}, {9, 23, 17, 16}, {16, 23, 17, 16}, {17, 23, 17, 80}, {18, 47, 35, 80}};
    int added = 0;
    for (const Step& s : steps) {
        for (; added < s.keys; ++added) {
            t->put(DRef<DInteger>(new DInteger(added)), str(u"v"));
        }
        EXPECT_EQ(t->bucketCount(), s.buckets) << s.keys;
        EXPECT_EQ(t->threshold(), s.threshold) << s.keys;
        EXPECT_EQ(t->poolCapacity(), s.pool) << s.keys;
    }
    for (int i = 0; i < added; ++i) {
        EXPECT_NE(t->get(DRef<DInteger>(new DInteger(i))), nullptr) << i;
    }

    // Capacity 0 becomes one bucket, and 1 * 75 / 100 truncates to a threshold of 0, so the very
    // first put rehashes to 3 buckets and threshold 2.
    DRef<DHashtable> zero(new DHashtable(0, 75));
    EXPECT_EQ(zero->bucketCount(), 1);
    EXPECT_EQ(zero->threshold(), 0);
    zero->put(str(u"k"), str(u"v"));
    EXPECT_EQ(zero->bucketCount(), 3);
    EXPECT_EQ(zero->threshold(), 2);
    EXPECT_EQ(text(zero->get(str(u"k"))), u"v");
}

TEST(DHashtableTest, BadArgumentsRaiseAndChangeNothing)
{
    EXPECT_EQ(codeOf([] { DHashtable(-1, 75); }), DIllegalArgumentException::CODE);
    EXPECT_EQ(codeOf([] { DHashtable(11, 0); }), DIllegalArgumentException::CODE);

    DRef<DHashtable> t(new DHashtable());
    t->put(str(u"k"), str(u"v"));
    EXPECT_EQ(codeOf([&] { t->put(nullptr, str(u"v")); }), DNullPointerException::CODE);
    EXPECT_EQ(codeOf([&] { t->put(str(u"k"), nullptr); }), DNullPointerException::CODE);
    EXPECT_EQ(codeOf([&] { t->putByIntKey(1, nullptr); }), DNullPointerException::CODE);
    EXPECT_EQ(codeOf([&] { t->get(nullptr); }), DNullPointerException::CODE);
    EXPECT_EQ(codeOf([&] { t->containsKey(nullptr); }), DNullPointerException::CODE);
    EXPECT_EQ(codeOf([&] { t->remove(nullptr); }), DNullPointerException::CODE);
    EXPECT_EQ(t->size(), 1);
    EXPECT_EQ(text(t->get(str(u"k"))), u"v");
}

TEST(DHashtableTest, PutReplacesUnderAnEqualKey)
{
    int deaths = 0;
    DRef<DHashtable> t(new DHashtable());
    DRef<DObject> first(new Tracked(&deaths));
    EXPECT_TRUE(t->put(str(u"k"), first).isNull());
    // The replaced value comes back as a reference. Both old and first must be let go before the
    // counter can move; the second object stays in the table.
    DRef<DObject> old = t->put(str(u"k"), new Tracked(&deaths));
    EXPECT_EQ(old.get(), first.get());
    EXPECT_EQ(t->size(), 1);
    EXPECT_TRUE(t->containsKey(str(u"k")));
    EXPECT_FALSE(t->containsKey(str(u"K")));
    old = nullptr;
    first = nullptr;
    EXPECT_EQ(deaths, 1);  // the table no longer held it

    DRef<DObject> removed = t->remove(str(u"k"));
    EXPECT_NE(removed.get(), nullptr);
    EXPECT_EQ(t->size(), 0);
    EXPECT_TRUE(t->remove(str(u"k")).isNull());
    removed = nullptr;
    EXPECT_EQ(deaths, 2);
}

TEST(DHashtableTest, EnumerationIsPoolOrderAndRemovalMovesTheLastEntry)
{
    DRef<DHashtable> t(new DHashtable());
    t->put(str(u"a"), str(u"1"));
    t->put(str(u"b"), str(u"2"));
    t->put(str(u"c"), str(u"3"));
    EXPECT_EQ(walk(t->keys()), (std::vector<std::u16string> {u"a", u"b", u"c"}));
    // The last entry fills the hole at index 0, so a, b, c turns into c, b and not b, c.
    t->remove(str(u"a"));
    EXPECT_EQ(walk(t->keys()), (std::vector<std::u16string> {u"c", u"b"}));
    EXPECT_EQ(walk(t->elements()), (std::vector<std::u16string> {u"3", u"2"}));
}

TEST(DHashtableTest, IntegerKeysUseTheirValueAsHash)
{
    DRef<DHashtable> t(new DHashtable());
    t->putByIntKey(5, str(u"v"));
    EXPECT_EQ(text(t->getByIntKey(5)), u"v");
    EXPECT_EQ(t->getByIntKey(-5), nullptr);
    t->putByIntKey(-5, str(u"neg"));  // bucket of -5 AND 0x7FFFFFFF
    EXPECT_EQ(text(t->getByIntKey(-5)), u"neg");
    EXPECT_EQ(text(t->putByIntKey(5, str(u"w")).get()), u"v");
    EXPECT_EQ(t->size(), 2);
    EXPECT_EQ(walk(t->keys()), (std::vector<std::u16string> {u"<null>", u"<null>"}));
    // An object key never matches an entry that has no key object.
    EXPECT_EQ(t->get(new Key(1, 5)), nullptr);
}

// Random puts, removals and lookups over keys that share few hash codes
// (negative ones included), checked against a map after every step.
TEST(DHashtableTest, ChainsStayConsistentUnderRandomChanges)
{
    DRef<DHashtable> t(new DHashtable(0, 75));
    std::map<int32_t, int32_t> model;
    uint32_t state = 12345;
    auto rnd = [&](uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % n;
    };
    // Only id % 5 counts, so sixty ids share five hash codes, twelve ids each. Remainder 0 gives
    // -7 and remainder 4 wraps round to 4 - 7 = -3; unsigned arithmetic keeps that wrap well
    // defined.
    auto hashOf = [](int32_t id) { return static_cast<int32_t>(static_cast<uint32_t>(id % 5) * 0x40000001u - 7u); };
    for (int step = 0; step < 3000; ++step) {
        int32_t id = static_cast<int32_t>(rnd(60));
        DRef<DObject> key(new Key(id, hashOf(id)));
        if (rnd(3) == 0) {
            DRef<DObject> gone = t->remove(key);
            auto it = model.find(id);
            ASSERT_EQ(gone.isNull(), it == model.end());
            if (it != model.end()) {
                EXPECT_EQ(static_cast<DInteger*>(gone.get())->value, it->second);
                model.erase(it);
            }
        } else {
            t->put(key, new DInteger(step));
            model[id] = step;
        }
        ASSERT_EQ(t->size(), static_cast<int32_t>(model.size()));
        // The full probe also asks for absent ids, which shows an entry wrongly lost or kept even
        // when the size is right.
        if (step % 50 == 0) {
            for (int32_t probe = 0; probe < 60; ++probe) {
                DObject* v = t->get(new Key(probe, hashOf(probe)));
                auto it = model.find(probe);
                ASSERT_EQ(v == nullptr, it == model.end()) << probe;
                if (v) {
                    EXPECT_EQ(static_cast<DInteger*>(v)->value, it->second);
                }
            }
        }
    }
}

TEST(DHashtableTest, ClearAndDestructionDropEveryReference)
{
    int deaths = 0;
    DRef<DHashtable> t(new DHashtable());
    // Each of the 20 entries holds a tracked key and a tracked value, hence 40 deaths below; clear
    // keeps the grown buckets and pool.
    for (int i = 0; i < 20; ++i) {
        t->put(new Tracked(&deaths), new Tracked(&deaths));
    }
    int32_t buckets = t->bucketCount();
    t->clear();
    EXPECT_EQ(deaths, 40);
    EXPECT_EQ(t->size(), 0);
    EXPECT_EQ(t->bucketCount(), buckets);
    EXPECT_EQ(t->poolCapacity(), 80);

    // The text key and the integer key are not tracked, so these two entries add two deaths, not
    // four.
    t->put(str(u"k"), new Tracked(&deaths));
    t->putByIntKey(3, new Tracked(&deaths));
    t = nullptr;
    EXPECT_EQ(deaths, 42);
}

// Shows what removal during a walk does: the walk stands at index 1 when the size drops to 1, so
// it ends and "b" is never returned. Past the end nextElement gives null and does not raise.
TEST(DHashtableTest, EnumerationKeepsTheTableAndReadsOnlyLiveEntries)
{
    DRef<DHashtable> t(new DHashtable());
    t->put(str(u"a"), str(u"1"));
    t->put(str(u"b"), str(u"2"));
    DInterfaceRef<DEnumeration> e = t->elements();
    EXPECT_EQ(text(e->nextElement()), u"1");
    t->remove(str(u"a"));  // "b" moves to index 0, behind the walk
    t = nullptr;  // the enumeration still holds the table
    EXPECT_FALSE(e->hasMoreElements());
    EXPECT_EQ(e->nextElement(), nullptr);
}

}  // namespace
