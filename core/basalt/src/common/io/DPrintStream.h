#pragma once
// Text output as UTF-8 with CR LF line ends. Without a target every call
// does nothing.
#include "basalt/src/common/io/DOutputStream.h"

class DString;

class DPrintStream : public DOutputStream {
public:
    // Keeps the target, which may be null.
    explicit DPrintStream(DRef<DOutputStream> target);

    // Closes the target.
    void finalize() override;

    void write(DRef<DbyteArray> array, int32_t offset, int32_t count) override;
    // The target's own whole-array write.
    void write(DRef<DbyteArray> array) override;
    void write(int32_t value) override;
    void flush() override;
    void close() override;

    // The text in modified UTF-8; a null text prints "null".
    void print(DRef<DString> text);
    // CR LF.
    void println();
    // The text, then CR LF.
    void println(DRef<DString> text);

private:
    DRef<DOutputStream> target_;
};
