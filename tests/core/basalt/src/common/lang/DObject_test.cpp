/*
 * Checks the object model: counted holders, class names, object arrays, exceptions and interface
 * parts. An object starts with a count of 0, holders raise and lower it, and the object is
 * destroyed when the last one lets go. Probe and Walker report their destruction through a pointer
 * to an int in the test, which must outlive them. Where the debug line of an exception is checked,
 * the DebugCapture is made before the exception is raised.
 */
#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/DInterface.h"
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DString.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/Raises.h"

#include <gtest/gtest.h>

namespace {

using testsupport::expectRaises;

// Counts destructions and records what a holder looked like while it ran.
struct Probe : DObject {
    // The two optional pointers belong together: the destructor writes through sawNull whenever a
    // watched holder is given.
    explicit Probe(int* deathCount, DRef<Probe>* watchedRef = nullptr, bool* sawNull = nullptr)
        : deaths(deathCount), watched(watchedRef), seenNull(sawNull)
    {
    }
    ~Probe() override
    {
        ++*deaths;
        if (watched) {
            *seenNull = watched->isNull();
        }
    }
    int* deaths;
    DRef<Probe>* watched;
    bool* seenNull;
};

TEST(DObjectTest, CountingRules)
{
    int deaths = 0;
    auto* p = new Probe(&deaths);
    // Creating an object does not count as holding it; the first holder brings the count to 1.
    EXPECT_EQ(p->refcount, 0);
    {
        DRef<Probe> a(p);
        EXPECT_EQ(p->refcount, 1);
        DRef<Probe> b = a;
        EXPECT_EQ(p->refcount, 2);
        b.release();
        EXPECT_EQ(p->refcount, 1);
        // Assigning the object a holder already holds keeps it alive.
        a = p;
        // A second name for the same holder makes this a true self-assignment. With a count of 1,
        // dropping the old object before adding the new reference would destroy it midway.
        DRef<Probe>& same = a;
        a = same;
        EXPECT_EQ(p->refcount, 1);
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);

    // An uncounted object survives a drop; its maker deletes it.
    auto* q = new Probe(&deaths);
    // At a count of 0 the drop neither deletes the object nor takes the count to -1, so the
    // explicit delete below is the only destruction.
    q->dropRef();
    EXPECT_EQ(q->refcount, 0);
    EXPECT_EQ(deaths, 1);
    delete q;
    EXPECT_EQ(deaths, 2);
}

// Not a DObject: only the two counting calls, under a lock of its own in real use.
struct LockCounted {
    // Reaching zero only sets a flag and frees nothing, so an instance can live on the stack and
    // be inspected after its last holder is gone.
    int count = 0;
    bool* gone;
    void addRef() { ++count; }
    void dropRef()
    {
        if (--count == 0) {
            *gone = true;
        }
    }
};

TEST(DObjectTest, HolderCountsAnyTypeWithTheCountingCalls)
{
    bool gone = false;
    LockCounted reader {0, &gone};
    {
        DRef<LockCounted> a(&reader);
        DRef<LockCounted> b = a;
        EXPECT_EQ(2, reader.count);
        // A move hands over the reference without counting, so the total stays 2. The source must
        // end up empty: if it still held the object, the count would fall below 0 at the end of
        // the scope.
        DRef<LockCounted> c = std::move(b);
        EXPECT_EQ(2, reader.count);
        EXPECT_TRUE(a == c);
        c.release();
        EXPECT_EQ(1, reader.count);
        EXPECT_FALSE(gone);
    }
    EXPECT_TRUE(gone);
    EXPECT_EQ(0, reader.count);
}

TEST(DObjectTest, ReleaseEmptiesHolderBeforeDestroying)
{
    int deaths = 0;
    DRef<Probe> holder;
    bool seenNull = false;
    // The probe gets the address of the very holder that owns it, so its destructor can look at
    // that holder while release is still running. If release destroyed the object before clearing
    // itself, seenNull would stay false.
    holder = new Probe(&deaths, &holder, &seenNull);
    holder.release();
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(seenNull);
}

TEST(DObjectTest, NullHolderRaisesNullPointerNamingObjectModelLine72)
{
    DebugCapture capture;
    DRef<DString> empty;
    try {
        // The arrow operator checks for null itself and raises, so length is not entered.
        empty->length();
        FAIL() << "no exception";
    } catch (DExceptionBase& e) {
        EXPECT_EQ(e.code, DNullPointerException::CODE);
        EXPECT_EQ(e.message[0], 0);
    }
    // Stops the test here if nothing was written, since the next line indexes the first entry.
    ASSERT_EQ(capture.writes().size(), 1u);
    EXPECT_EQ(capture.writes()[0], "src\\common\\lang\\DObject(72) : Exception DNullPointerException(0x5000080)\r\n");
}

TEST(DObjectTest, ToStringAndHashCode)
{
    DRef<DObject> o(new DObject());
    // The hash is the low 32 bits of the address with the top bit cleared, which keeps it
    // non-negative: an address ending in 90001234 hex gives 10001234.
    auto addr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(o.get()));
    EXPECT_EQ(static_cast<uint32_t>(o->hashCode()), addr & 0x7FFFFFFFu);
    char expected[32];
    std::snprintf(expected, sizeof expected, "DObject@%x", addr & 0x7FFFFFFFu);
    EXPECT_EQ(o->toString()->toPlatformText(), expected);
    EXPECT_STREQ(o->className(), "DObject");
    EXPECT_TRUE(o->equals(o.get()));
    DRef<DObject> other(new DObject());
    EXPECT_FALSE(o->equals(other.get()));
}

TEST(DObjectTest, InstanceOfMatchesWholeName)
{
    DRef<DString> s = DString::fromLiteral(u"x");
    EXPECT_TRUE(s->instanceOf("DString"));
    // One letter too few or too many must fail, so a prefix comparison would not do.
    EXPECT_FALSE(s->instanceOf("DStrin"));
    EXPECT_FALSE(s->instanceOf("DStrings"));
    // A plain DObject answers no even to its own class name, although className returns exactly
    // that text.
    EXPECT_FALSE(DRef<DObject>(new DObject())->instanceOf("DObject"));

    DRef<DObject> i(new DInteger(3));
    EXPECT_TRUE(isInstanceByName(i, DString::fromLiteral(u"DInteger")));
    EXPECT_FALSE(isInstanceByName(i, DString::fromLiteral(u"DIntege")));
    // A null object or a null name gives false and raises nothing.
    EXPECT_FALSE(isInstanceByName(nullptr, DString::fromLiteral(u"DInteger")));
    EXPECT_FALSE(isInstanceByName(i, nullptr));
}

TEST(DObjectTest, ObjectArrayClassNameAndBounds)
{
    EXPECT_STREQ(DRef<DObjectArray>(new DObjectArray(0))->className(), "DObjectArray");
    EXPECT_STREQ(DRef<DObjectArray>(new DObjectArray(-3))->className(), "DObjectArray");

    DRef<DObjectArray> a(new DObjectArray(2));
    // A non-empty array takes its name from its first element, so with that slot still null there
    // is nothing to ask and the call raises. Arrays of length 0 or less skip this and use a fixed
    // name.
    EXPECT_THROW(a->className(), DExceptionBase);
    // objectArrayAt returns the slot itself, so assigning a new object makes the array its holder.
    objectArrayAt(a, 0) = new DInteger(1);
    EXPECT_STREQ(a->className(), "DIntegerArray");

    for (int32_t bad : {-1, 2}) {
        SCOPED_TRACE(bad);
        expectRaises<DIndexOutOfBoundsException>([&] { objectArrayAt(a, bad); });
    }
    // The holder is checked before the index, so a null array raises the null pointer exception
    // and not the bounds one.
    expectRaises<DNullPointerException>([] { objectArrayAt(DRef<DObjectArray>(), 0); });
}

TEST(DObjectTest, ObjectArrayDropsItsElements)
{
    int deaths = 0;
    {
        DRef<DObjectArray> a(new DObjectArray(3));
        objectArrayAt(a, 0) = new Probe(&deaths);
        // Slot 1 stays null on purpose: destroying the array must pass over it and still drop both
        // probes.
        objectArrayAt(a, 2) = new Probe(&deaths);
    }
    EXPECT_EQ(deaths, 2);
}

TEST(DExceptionTest, FamilyTests)
{
    DebugCapture capture;
    try {
        throwException<DEOFException>("src\\common\\io\\DDataInputStream", 65);
    } catch (DExceptionBase& e) {
        // An exception matches its own class and the wider families it belongs to, here
        // DIOException and ORDINARY, but not an unrelated class.
        EXPECT_TRUE(e.is<DEOFException>());
        EXPECT_TRUE(e.is(DExceptionBase::ORDINARY));
        EXPECT_TRUE(e.is<DIOException>());
        EXPECT_FALSE(e.is<DStringIndexOutOfBoundsException>());
    }
    EXPECT_EQ(capture.text(), "src\\common\\io\\DDataInputStream(65) : Exception DEOFException(0x6000002)\r\n");
}

TEST(DExceptionTest, WithFormat)
{
    struct Case {
        const char16_t* format;
        std::u16string expected;
    };
    DebugCapture capture;
    auto e = DExceptionBase::withFormat(0x4000000, u"Failed send SMS - error code %xh", 0x1F);
    EXPECT_EQ(e.getMessage(), u"Failed send SMS - error code 1fh");
    EXPECT_EQ(DExceptionBase::withFormat(1, u"a%%b").getMessage(), u"a%b");
    // An unknown conversion letter disappears together with its percent sign, and a percent sign
    // at the very end is dropped too.
    EXPECT_EQ(DExceptionBase::withFormat(1, u"a%qb").getMessage(), u"ab");
    EXPECT_EQ(DExceptionBase::withFormat(1, u"50%").getMessage(), u"50");
    EXPECT_EQ(DExceptionBase::withFormat(1, u"%s=%d %c", u"k", -7, u'Z').getMessage(), u"k=-7 Z");
    // Missing arguments write nothing instead of reading garbage.
    EXPECT_EQ(DExceptionBase::withFormat(1, u"[%d]").getMessage(), u"[]");
    // Long messages are cut inside the field.
    std::u16string longText(300, u'y');
    auto cut = DExceptionBase::withFormat(1, u"%s", longText.c_str());
    // Of the 300 characters, 123 remain.
    EXPECT_EQ(cut.getMessage().size(), 123u);
    // Building an exception writes nothing to the debug output; throwException in the test above
    // does write a line.
    EXPECT_TRUE(capture.writes().empty());
}

// An object handing out an interface part of itself.
struct Walker : DObject {
    struct Part : DInterface {
        using DInterface::DInterface;
        int answer() { return 42; }
    };
    // The part is given the Walker as its owner, which is how a holder of the part can count the
    // whole object.
    explicit Walker(int* deathCount) : part(this), deaths(deathCount) {}
    ~Walker() override { ++*deaths; }
    Part part;
    int* deaths;
};

TEST(DInterfaceTest, HolderCountsTheOwner)
{
    int deaths = 0;
    auto* w = new Walker(&deaths);
    {
        DInterfaceRef<Walker::Part> r(&w->part);
        EXPECT_EQ(w->refcount, 1);
        DInterfaceRef<Walker::Part> copy = r;
        EXPECT_EQ(w->refcount, 2);
        EXPECT_EQ(copy->answer(), 42);
    }
    // Dropping the last interface holder deletes the Walker along with the part inside it, so w
    // must not be used from here on.
    EXPECT_EQ(deaths, 1);

    DebugCapture capture;
    DInterfaceRef<Walker::Part> none;
    EXPECT_THROW(none->answer(), DExceptionBase);
    // The interface holder has its own null check, which reports a different place from the one
    // DRef reports.
    EXPECT_EQ(capture.text(), "src\\common\\lang\\dinterface(157) : Exception DNullPointerException(0x5000080)\r\n");
}

}  // namespace
