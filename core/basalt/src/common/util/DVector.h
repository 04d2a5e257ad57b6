#pragma once
// Growable array of object references; elements are never null.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/util/DEnumeration.h"

#include <cstdint>

class DVector : public DObject {
public:
    // Capacity 16.
    DVector();
    // The given capacity; a negative one raises DIllegalArgumentException.
    explicit DVector(int32_t capacity);
    ~DVector() override;

    // A new vector of the given capacity.
    static DRef<DVector> withCapacity(int32_t capacity);

    int32_t size() const noexcept { return count_; }
    int32_t capacity() const noexcept { return capacity_; }

    // The element, lent; an index outside raises DArrayIndexOutOfBoundsException.
    DObject* elementAt(int32_t index) const;
    // Appends; a null object raises DNullPointerException (after the growth).
    void addElement(const DRef<DObject>& object);
    // Drops the element and moves the later ones down; bad index as elementAt.
    void removeElementAt(int32_t index);
    // Drops every element; the capacity stays.
    void removeAllElements();
    // Whether some element e answers e.equals(object).
    bool contains(const DRef<DObject>& object) const;
    // Index of the first such element, -1 when none.
    int32_t indexOf(const DRef<DObject>& object) const;
    // Removes the first such element; true when one was removed.
    bool removeElement(const DRef<DObject>& object);
    // Copies elements into the array while both have them; a null array
    // raises DNullPointerException unless the vector is empty.
    void copyInto(const DRef<DObjectArray>& array) const;
    // Drops the elements from n on, or makes room for n; never adds elements.
    // A negative n raises DArrayIndexOutOfBoundsException.
    void setSize(int32_t n);
    // An enumeration over the live vector; it keeps the vector alive.
    DInterfaceRef<DEnumeration> elements();

private:
    void ensureCapacity(int64_t need);

    int32_t capacity_;
    int32_t count_;
    DObject** elements_;
};
