/*
 * Reduces the whole-array write to the ranged write that subclasses supply.
 */
#include "basalt/src/common/io/DOutputStream.h"

void DOutputStream::write(DRef<DbyteArray> array)
{
    int32_t length = array->length;
    write(array, 0, length);
}
