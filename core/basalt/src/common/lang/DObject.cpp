/*
 * Supplies the default identity behaviour of objects and the storage of the reference array. The
 * default text is built from the virtual hashCode(), so a class that overrides the hash changes
 * its text too. The array owns a block of holders, and the free function objectArrayAt() reaches
 * an element through the array's own index check.
 */
#include "basalt/src/common/lang/DObject.h"

#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/DSourceModules.h"
#include "basalt/src/common/lang/DString.h"

#include <cstring>

void DObject::finalize()
{
}

const char* DObject::className() const
{
    return "DObject";
}

DObject::~DObject() = default;

DRef<DString> DObject::toString()
{
    return concatLiteral(u"DObject@", DInteger::toHexString(hashCode()));
}

int32_t DObject::hashCode()
{
    // Keeps the low 31 bits, so the result is never negative: an address ending in 0x80001234
    // gives 0x00001234.
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(this) & 0x7FFFFFFFu);
}

bool DObject::equals(DObject* other)
{
    return other == this;
}

bool DObject::instanceOf(const char*) const
{
    return false;
}

bool isInstanceByName(const DRef<DObject>& object, const DRef<DString>& name)
{
    if (!object || !name) {
        return false;
    }
    DRef<DString> own = DString::fromNarrow(object.get()->className());
    // Compares exact names, so a base class name does not match.
    return own->compareTo(name) == 0;
}

DObjectArray::DObjectArray(int32_t len) : length(len), elements_(nullptr)
{
    if (len > 0) {
        elements_ = new DRef<DObject>[static_cast<size_t>(len)];
    }
}

DObjectArray::~DObjectArray()
{
    for (int32_t i = 0; i < length; ++i) {
        // Each holder is emptied before its object is dropped, while the block still exists.
        elements_[i].release();
    }
    delete[] elements_;
}

const char* DObjectArray::className() const
{
    if (length < 1) {
        return "DObjectArray";
    }
    DObject* first = elements_[0].get();
    if (!first) {
        throwNullPointer(&elements_[0]);
    }
    static char buffer[256];
    const char* name = first->className();
    // Leave room for "Array" and the terminating zero.
    size_t n = std::min(std::strlen(name), sizeof(buffer) - 6);
    std::memcpy(buffer, name, n);
    // Six bytes include the terminating zero: "DString" gives n = 7 and "DStringArray".
    std::memcpy(buffer + n, "Array", 6);
    return buffer;
}

DRef<DObject>& DObjectArray::at(int32_t index)
{
    if (index < 0 || index >= length) {
        throwException<DIndexOutOfBoundsException>(dmodule::DObjectArray, 38);
    }
    return elements_[index];
}

const DRef<DObject>& DObjectArray::at(int32_t index) const
{
    return const_cast<DObjectArray*>(this)->at(index);
}

DRef<DObject>& objectArrayAt(const DRef<DObjectArray>& array, int32_t index)
{
    return array->at(index);
}
