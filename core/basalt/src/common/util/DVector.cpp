/*
 * Keeps a growable array of counted object pointers. No live element is null, and slots from
 * count_ up are null. addElement() makes room through ensureCapacity(), removeElementAt() closes
 * the gap, and setSize() cuts elements off the end. Searches go through indexOf(), and
 * enumerations read the live vector instead of a copy.
 */
#include "basalt/src/common/util/DVector.h"

#include "basalt/src/common/lang/DSourceModules.h"

#include <algorithm>
#include <new>
#include <limits>

namespace {

[[noreturn]] void throwIndex(int line)
{
    throwException<DArrayIndexOutOfBoundsException>(dmodule::DVector, line);
}

// Walks the live vector by index; holding the vector keeps it alive.
class DVectorEnumeration : public DObject, public DEnumeration {
public:
    explicit DVectorEnumeration(DVector* vector) : DEnumeration(this), vector_(vector), index_(0) {}

    bool hasMoreElements() override { return index_ < vector_->size(); }

    DObject* nextElement() override
    {
        if (!hasMoreElements()) {
            return nullptr;
        }
        // The size is checked anew at each step, so elements added during a walk are visited.
        // Removing one already given shifts the rest down, and the walk then passes over one
        // element.
        return vector_->elementAt(index_++);
    }

private:
    DRef<DVector> vector_;
    int32_t index_;
};

}  // namespace

DVector::DVector() : DVector(16)
{
}

DVector::DVector(int32_t capacity) : capacity_(0), count_(0), elements_(nullptr)
{
    if (capacity < 0) {
        throwException<DIllegalArgumentException>(dmodule::DVector, 31);
    }
    // With capacity 0 the array stays null until the first element needs room.
    if (capacity > 0) {
        elements_ = new DObject*[static_cast<size_t>(capacity)]();
    }
    capacity_ = capacity;
}

DVector::~DVector()
{
    removeAllElements();
    delete[] elements_;
}

DRef<DVector> DVector::withCapacity(int32_t capacity)
{
    return DRef<DVector>(new DVector(capacity));
}

void DVector::ensureCapacity(int64_t need)
{
    if (capacity_ >= need) {
        return;
    }
    // At least doubles: a full vector of 16 grows to 32, while from capacity 0 the need of 1
    // decides. The result is capped at the largest int32_t, and a need beyond that raises
    // bad_alloc.
    int64_t grown = std::max<int64_t>(need, 2 * static_cast<int64_t>(capacity_));
    grown = std::min<int64_t>(grown, std::numeric_limits<int32_t>::max());
    if (grown < need) {
        throw std::bad_alloc();
    }
    DObject** fresh = new DObject*[static_cast<size_t>(grown)]();
    std::copy(elements_, elements_ + count_, fresh);
    delete[] elements_;
    elements_ = fresh;
    capacity_ = static_cast<int32_t>(grown);
}

DObject* DVector::elementAt(int32_t index) const
{
    if (index < 0 || index >= count_) {
        throwIndex(56);
    }
    return elements_[index];
}

void DVector::addElement(const DRef<DObject>& object)
{
    ensureCapacity(static_cast<int64_t>(count_) + 1);
    DObject* p = object.get();
    // Raised before count_ changes, so a null leaves the elements as they were; only the capacity
    // may have grown.
    if (!p) {
        throwNullPointer(&object);
    }
    p->addRef();
    elements_[count_++] = p;
}

void DVector::removeElementAt(int32_t index)
{
    if (index < 0 || index >= count_) {
        throwIndex(98);
    }
    DObject* gone = elements_[index];
    // Copying front to back is right for moving the tail down over itself: removing index 1 of 4
    // moves elements 2 and 3 to 1 and 2.
    std::copy(elements_ + index + 1, elements_ + count_, elements_ + index);
    elements_[--count_] = nullptr;
    // Dropped last: its destructor may look at this vector, which is consistent by now.
    gone->dropRef();
}

void DVector::removeAllElements()
{
    setSize(0);
}

int32_t DVector::indexOf(const DRef<DObject>& object) const
{
    DObject* p = object.get();
    if (!p) {
        return -1;  // no element is null, and nothing equals null
    }
    // The match is by equals(), asked of the stored element, so removeElement() may take out a
    // different but equal object, the first one found.
    for (int32_t i = 0; i < count_; ++i) {
        if (elements_[i]->equals(p)) {
            return i;
        }
    }
    return -1;
}

bool DVector::contains(const DRef<DObject>& object) const
{
    return indexOf(object) >= 0;
}

bool DVector::removeElement(const DRef<DObject>& object)
{
    int32_t i = indexOf(object);
    if (i < 0) {
        return false;
    }
    removeElementAt(i);
    return true;
}

void DVector::copyInto(const DRef<DObjectArray>& array) const
{
    // Returns before the array is touched, so with an empty vector even a null array passes.
    if (count_ == 0) {
        return;
    }
    DObjectArray* a = array.ptr();
    // Stops at the shorter of the two; array slots beyond the copied elements keep what they held.
    for (int32_t i = 0; i < count_ && i < a->length; ++i) {
        a->at(i) = elements_[i];
    }
}

void DVector::setSize(int32_t n)
{
    if (n < 0) {
        throwIndex(146);
    }
    while (count_ > n) {
        // The slot is cleared and the count lowered before the reference goes, so a destructor
        // that looks at the vector no longer finds the element.
        DObject* gone = elements_[--count_];
        elements_[count_] = nullptr;
        gone->dropRef();
    }
    if (n > capacity_) {
        ensureCapacity(n);
    }
}

DInterfaceRef<DEnumeration> DVector::elements()
{
    DVectorEnumeration* e = new DVectorEnumeration(this);
    return DInterfaceRef<DEnumeration>(e);
}
