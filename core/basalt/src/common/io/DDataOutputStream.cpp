/*
 * Writes integers and UTF strings to a wrapped stream, high byte first, the order in which readInt
 * and readUTF of DDataInputStream take them back. It holds no buffer of its own.
 */
#include "basalt/src/common/io/DDataOutputStream.h"

#include "basalt/src/common/lang/DSourceModules.h"
#include "basalt/src/common/lang/DString.h"

DDataOutputStream::DDataOutputStream(DRef<DOutputStream> out) : out_(out)
{
}

void DDataOutputStream::write(DRef<DbyteArray> array, int32_t offset, int32_t count)
{
    out_->write(array, offset, count);
}

void DDataOutputStream::write(int32_t value)
{
    out_->write(value);
}

void DDataOutputStream::flush()
{
    out_->flush();
}

void DDataOutputStream::close()
{
    out_->close();
}

void DDataOutputStream::writeByte(int32_t value)
{
    write(value);
}

void DDataOutputStream::writeInt(int32_t value)
{
    // No masks: the wrapped stream is relied on to keep the low eight bits, as
    // DByteArrayOutputStream does.
    write(value >> 24);
    write(value >> 16);
    write(value >> 8);
    write(value);
}

void DDataOutputStream::writeUTF(DRef<DString> text)
{
    DRef<DbyteArray> bytes = text->getBytesUtf8();
    int32_t n = bytes->size();
    if (n > kMaxUtfBytes) {
        // The count field cannot hold it; a cut record would corrupt what follows.
        throwException<DUTFDataFormatException>(dmodule::DDataOutputStream, 62);
    }
    // A text of 300 bytes gives the count bytes 1 and 44.
    write(n >> 8);
    write(n);
    write(bytes);
}
