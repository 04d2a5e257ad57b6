#pragma once
// Reads a file of the program's folder.
#include "basalt/src/common/io/DInputStream.h"
#include "platform/File.h"

#include <mutex>

class DString;

class DFileInputStream : public DInputStream {
public:
    // Opens an existing file named relative to the program's folder ('/' and
    // '\' both separate folders). A null name raises DNullPointerException; a
    // file that cannot be opened, a folder, or a name with a ".." segment
    // raises DIOException.
    static DRef<DFileInputStream> open(DRef<DString> name);

    ~DFileInputStream() override;
    // Closes the file.
    void finalize() override;

    using DInputStream::read;
    int32_t available() override;
    int32_t read(uint8_t* buffer, int32_t count) override;
    int32_t read(DRef<DbyteArray> array, int32_t offset, int32_t count) override;
    // At the end of the file raises DEOFException instead of answering -1.
    int32_t read() override;
    // Closes the file once; later calls do nothing.
    void close() override;
    void reset() override;
    // Moves by count from the current position, also past the end.
    int64_t skip(int64_t count) override;
    // One positioned file read; the stream's own position does not move.
    // Served from a view of the file wherever that can vouch for the bytes,
    // which spares a system call a read.
    int32_t readAt(int64_t position, uint8_t* buffer, int32_t count) override;
    int64_t getPosition() override;
    // The name as given, with '/' made '\'.
    DRef<DString> getName() override;

private:
    DFileInputStream(platform::file::Handle handle, DRef<DString> name);

    // Makes a pending reset.
    void settle();

    platform::file::Handle handle_;
    DRef<DString> name_;
    bool rewindPending_ = false;
    std::once_flag mapOnce_;
    platform::file::Mapping map_;
};
