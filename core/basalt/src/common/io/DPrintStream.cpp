/*
 * Passes stream calls on to the target and turns text into bytes for it. Both println forms go
 * through print, which deals with a missing target and a null text for them.
 */
#include "basalt/src/common/io/DPrintStream.h"

#include "basalt/src/common/lang/DString.h"

DPrintStream::DPrintStream(DRef<DOutputStream> target) : target_(target)
{
}

void DPrintStream::finalize()
{
    close();
}

void DPrintStream::write(DRef<DbyteArray> array, int32_t offset, int32_t count)
{
    if (target_) {
        target_->write(array, offset, count);
    }
}

void DPrintStream::write(DRef<DbyteArray> array)
{
    if (target_) {
        target_->write(array);
    }
}

void DPrintStream::write(int32_t value)
{
    if (target_) {
        target_->write(value);
    }
}

void DPrintStream::flush()
{
    if (target_) {
        target_->flush();
    }
}

void DPrintStream::close()
{
    if (target_) {
        target_->close();
    }
}

void DPrintStream::print(DRef<DString> text)
{
    if (!target_) {
        return;
    }
    // Replaced before the conversion below, which needs a string to work on.
    if (!text) {
        text = DString::fromLiteral(u"null");
    }
    target_->write(text->getBytesUtf8());
}

void DPrintStream::println()
{
    print(DString::fromLiteral(u"\r\n"));
}

void DPrintStream::println(DRef<DString> text)
{
    // The text and its line end reach the target as two separate writes.
    print(text);
    println();
}
