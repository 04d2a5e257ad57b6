#pragma once
// Writes a file of the program's folder, replacing any file of that name.
#include "basalt/src/common/io/DOutputStream.h"
#include "platform/File.h"

class DString;

class DFileOutputStream : public DOutputStream {
public:
    // Creates the file named relative to the program's folder. A null name
    // raises DNullPointerException; a file that cannot be created, a folder,
    // or a name with a ".." segment raises DIOException.
    explicit DFileOutputStream(DRef<DString> name);
    ~DFileOutputStream() override;
    // Closes the file.
    void finalize() override;

    using DOutputStream::write;
    // A null array or a range outside it raises DIOException.
    void write(DRef<DbyteArray> array, int32_t offset, int32_t count) override;
    void write(int32_t value) override;
    void flush() override;
    // Closes the file once; later calls do nothing.
    void close() override;

private:
    platform::file::Handle handle_;
};
