/*
 * Checks the vector's growth, its errors, the references it holds and the live view an enumeration
 * gives of it. Many checks pair a call with the size and capacity it leaves, since a call that
 * raises may still have grown the storage. Tracked elements count their own deaths, so a test can
 * tell exactly when the vector lets go of one.
 */
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/common/util/DVector.h"
#include "tests/support/Raises.h"
#include "tests/support/Values.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using testsupport::codeOf;
using testsupport::str;
using testsupport::Tracked;

std::u16string textAt(const DRef<DVector>& v, int32_t i)
{
    return std::u16string(static_cast<DString*>(v->elementAt(i))->view());
}

TEST(DVectorTest, GrowthDoublesOrTakesWhatIsNeeded)
{
    DRef<DVector> v(new DVector());
    EXPECT_EQ(v->capacity(), 16);
    for (int i = 0; i < 16; ++i) {
        v->addElement(str(u"x"));
    }
    EXPECT_EQ(v->capacity(), 16);
    v->addElement(str(u"x"));
    EXPECT_EQ(v->capacity(), 32);
    EXPECT_EQ(v->size(), 17);

    // Growth takes the larger of twice the capacity and the room needed: twice 0 is still 0, so
    // the first add takes 1, then come 2, 4, 4 and 8.
    DRef<DVector> z = DVector::withCapacity(0);
    std::vector<int32_t> caps;
    for (int i = 0; i < 5; ++i) {
        z->addElement(str(u"x"));
        caps.push_back(z->capacity());
    }
    EXPECT_EQ(caps, (std::vector<int32_t> {1, 2, 4, 4, 8}));

    EXPECT_EQ(codeOf([] { DVector::withCapacity(-1); }), DIllegalArgumentException::CODE);
}

TEST(DVectorTest, NullElementsAndBadIndexesRaiseAndChangeNothing)
{
    DRef<DVector> v = DVector::withCapacity(0);
    EXPECT_EQ(codeOf([&] { v->addElement(nullptr); }), DNullPointerException::CODE);
    EXPECT_EQ(v->size(), 0);
    EXPECT_EQ(v->capacity(), 1);  // growth comes before the null test

    v->addElement(str(u"a"));
    // With one element stored only index 0 is valid, so these are the nearest bad indexes on
    // either side.
    for (int32_t bad : {-1, 1}) {
        EXPECT_EQ(codeOf([&] { v->elementAt(bad); }), DArrayIndexOutOfBoundsException::CODE);
        EXPECT_EQ(codeOf([&] { v->removeElementAt(bad); }), DArrayIndexOutOfBoundsException::CODE);
    }
    EXPECT_EQ(codeOf([&] { v->setSize(-1); }), DArrayIndexOutOfBoundsException::CODE);
    EXPECT_EQ(v->size(), 1);
    EXPECT_EQ(textAt(v, 0), u"a");
}

TEST(DVectorTest, RemovalShiftsAndDropsReferences)
{
    int deaths = 0;
    DRef<DVector> v(new DVector());
    for (int i = 0; i < 3; ++i) {
        v->addElement(new Tracked(&deaths));
    }
    // A raw pointer that holds no reference, kept to compare identity after the shift.
    DObject* third = v->elementAt(2);
    v->removeElementAt(0);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(v->size(), 2);
    EXPECT_EQ(v->elementAt(1), third);

    // Two elements are left after the removal and this makes three; cutting to one lets two go, so
    // the count rises from 1 to 3.
    v->addElement(new Tracked(&deaths));
    v->setSize(1);  // drops the two behind index 0
    EXPECT_EQ(deaths, 3);
    EXPECT_EQ(v->size(), 1);
    EXPECT_EQ(v->capacity(), 16);

    // Doubling 16 would give only 32, so the requested 40 is taken as it is.
    v->setSize(40);  // room only, no elements
    EXPECT_EQ(v->capacity(), 40);
    EXPECT_EQ(v->size(), 1);

    v->removeAllElements();
    EXPECT_EQ(deaths, 4);
    EXPECT_EQ(v->capacity(), 40);

    v->addElement(new Tracked(&deaths));
    v = nullptr;  // the destructor drops what is left
    EXPECT_EQ(deaths, 5);
}

TEST(DVectorTest, SearchUsesTheElementsEquals)
{
    DRef<DVector> v(new DVector());
    v->addElement(str(u"a"));
    v->addElement(str(u"b"));
    v->addElement(str(u"a"));
    DRef<DString> probe = str(u"a");  // equal text, another object
    EXPECT_TRUE(v->contains(probe));
    EXPECT_EQ(v->indexOf(probe), 0);
    EXPECT_EQ(v->indexOf(str(u"z")), -1);
    EXPECT_FALSE(v->contains(nullptr));

    EXPECT_TRUE(v->removeElement(probe));  // only the first of the two
    ASSERT_EQ(v->size(), 2);
    EXPECT_EQ(textAt(v, 0), u"b");
    EXPECT_EQ(textAt(v, 1), u"a");
    EXPECT_FALSE(v->removeElement(str(u"z")));
}

TEST(DVectorTest, CopyIntoStopsAtTheShorterAndReplacesReferences)
{
    int deaths = 0;
    DRef<DVector> v(new DVector());
    for (const char16_t* t : {u"a", u"b", u"c"}) {
        v->addElement(str(t));
    }
    DRef<DObjectArray> a(new DObjectArray(2));
    // A tracked object placed in the slot beforehand shows that the copy releases what it
    // overwrites.
    a->at(0) = new Tracked(&deaths);
    v->copyInto(a);
    EXPECT_EQ(deaths, 1);  // the element it replaced was dropped
    EXPECT_EQ(a->at(0).get(), v->elementAt(0));
    EXPECT_EQ(a->at(1).get(), v->elementAt(1));

    DRef<DObjectArray> wide(new DObjectArray(5));
    v->copyInto(wide);
    EXPECT_EQ(wide->at(2).get(), v->elementAt(2));
    EXPECT_TRUE(wide->at(3).isNull());

    EXPECT_EQ(codeOf([&] { v->copyInto(nullptr); }), DNullPointerException::CODE);
    // An empty vector has nothing to copy, and here a null target raises nothing.
    DRef<DVector> empty(new DVector());
    EXPECT_EQ(codeOf([&] { empty->copyInto(nullptr); }), 0);
}

TEST(DVectorTest, EnumerationReadsTheLiveVectorAndKeepsItAlive)
{
    DRef<DVector> empty(new DVector());
    DInterfaceRef<DEnumeration> none = empty->elements();
    EXPECT_FALSE(none->hasMoreElements());
    EXPECT_EQ(none->nextElement(), nullptr);

    int deaths = 0;
    DRef<DVector> v(new DVector());
    v->addElement(str(u"a"));
    v->addElement(str(u"b"));
    v->addElement(new Tracked(&deaths));
    DInterfaceRef<DEnumeration> e = v->elements();
    EXPECT_EQ(static_cast<DString*>(e->nextElement())->view(), u"a");
    v->removeElementAt(0);  // "b" moves to index 0, which the walk has passed
    v = nullptr;  // the enumeration still holds the vector
    EXPECT_EQ(deaths, 0);
    EXPECT_TRUE(e->hasMoreElements());
    // After the removal the tracked object sits at index 1, where the walk stands, so "b" is
    // skipped.
    EXPECT_NE(dynamic_cast<Tracked*>(e->nextElement()), nullptr);
    EXPECT_FALSE(e->hasMoreElements());
    EXPECT_EQ(e->nextElement(), nullptr);
    // The enumeration is the vector's last holder here, so releasing it destroys the vector and
    // with it the element.
    e.release();
    EXPECT_EQ(deaths, 1);
}

}  // namespace
