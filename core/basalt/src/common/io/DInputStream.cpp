/*
 * Builds the convenience reads on the virtuals each stream supplies: the whole-array read on the
 * ranged one, and positioned reads on reset, skip and read. The remaining defaults report that
 * position, data or name is not available.
 */
#include "basalt/src/common/io/DInputStream.h"

#include "basalt/src/common/io/Crc32.h"
#include "basalt/src/common/lang/DExceptionBase.h"
#include "basalt/src/common/lang/DString.h"

int32_t DInputStream::read(DRef<DbyteArray> array)
{
    int32_t length = array->length;
    return read(array, 0, length);
}

void DInputStream::reset()
{
}

int64_t DInputStream::skip(int64_t)
{
    return 0;
}

int32_t DInputStream::readAt(int64_t position, uint8_t* buffer, int32_t count)
{
    // skip counts from the current position, so the reset has to come first.
    reset();
    skip(position);
    return read(buffer, count);
}

int32_t DInputStream::readAtWithCrc(int64_t position, uint8_t* buffer, int32_t count, uint32_t& crc)
{
    const int32_t n = readAt(position, buffer, count);
    // At the end, or with nothing read, crc keeps its value; a short read carries it over just the
    // n bytes delivered.
    if (n > 0) {
        crc = crc32Of(crc, buffer, size_t(n));
    }
    return n;
}

int64_t DInputStream::getPosition()
{
    return -1;
}

uint8_t* DInputStream::getData()
{
    return nullptr;
}

int32_t DInputStream::getDataLength()
{
    return 0;
}

DRef<DString> DInputStream::getName()
{
    return DString::fromLiteral(u"");
}

void DInputStream::checkArrayRange(
    const DRef<DbyteArray>& array, int32_t offset, int32_t count, const char* module, int nullLine, int rangeLine)
{
    if (!array) {
        throwException<DNullPointerException>(module, nullLine);
    }
    // Added in 64 bits, since a large offset plus count could overflow int32_t. Offset 4 with
    // count 0 fits an array of 4.
    if (offset < 0 || count < 0 || int64_t(offset) + count > int64_t(array->size())) {
        throwException<DIndexOutOfBoundsException>(module, rangeLine);
    }
}
