#pragma once
// Abstract byte sink: files, byte arrays and connections.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DPrimitives.h"

#include <cstdint>

class DOutputStream : public DObject {
public:
    // Writes count bytes of array from offset on.
    virtual void write(DRef<DbyteArray> array, int32_t offset, int32_t count) = 0;
    // Writes the whole array; a null array raises DNullPointerException.
    virtual void write(DRef<DbyteArray> array);
    // Writes the low 8 bits of value as one byte.
    virtual void write(int32_t value) = 0;
    // Pushes buffered bytes to the target.
    virtual void flush() = 0;
    // Releases the target.
    virtual void close() = 0;
};
