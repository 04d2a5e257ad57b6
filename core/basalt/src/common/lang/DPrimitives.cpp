/*
 * Holds the raising helpers of the number arrays, the list constructor of the character array and
 * element access through holders. Each accessor checks the holder first, then leaves the index
 * check to at().
 */
#include "basalt/src/common/lang/DPrimitives.h"

#include "basalt/src/common/lang/DSourceModules.h"

namespace dprimitives_detail {

void throwIndex()
{
    throwException<DArrayIndexOutOfBoundsException>(dmodule::DPrimitives, 56);
}

void throwNull(int line)
{
    throwException<DNullPointerException>(dmodule::DPrimitives, line);
}

}  // namespace dprimitives_detail

DcharArray::DcharArray(std::initializer_list<int32_t> values) : DPrimitiveArray(static_cast<int32_t>(values.size()))
{
    int32_t i = 0;
    for (int32_t v : values) {
        // Masking wraps instead of clamping: 0x12345 is stored as 0x2345 and -1 as 0xFFFF.
        data()[i++] = static_cast<char16_t>(v & 0xFFFF);
    }
}

int8_t& byteArrayAt(const DRef<DbyteArray>& array, int32_t index)
{
    // Tested here rather than through the holder's operator->, so the exception carries this
    // module's name and the accessor's own number.
    if (!array) {
        dprimitives_detail::throwNull(101);
    }
    return array.get()->at(index);
}

char16_t& charArrayAt(const DRef<DcharArray>& array, int32_t index)
{
    if (!array) {
        dprimitives_detail::throwNull(109);
    }
    return array.get()->at(index);
}

int16_t& shortArrayAt(const DRef<DshortArray>& array, int32_t index)
{
    if (!array) {
        dprimitives_detail::throwNull(117);
    }
    return array.get()->at(index);
}

int32_t& intArrayAt(const DRef<DintArray>& array, int32_t index)
{
    if (!array) {
        dprimitives_detail::throwNull(125);
    }
    return array.get()->at(index);
}
