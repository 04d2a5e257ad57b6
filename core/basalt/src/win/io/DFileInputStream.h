#pragma once
// Reads a file of the program's folder (else of the installed program's
// data folder), or one named by its native path.
#include "basalt/src/common/io/DInputStream.h"
#include "platform/File.h"

#include <mutex>
#include <string>

class DString;

class DFileInputStream : public DInputStream {
public:
    // Opens an existing file named relative to the program's folder ('/' and
    // '\' both separate folders), or, where nothing stands there under that
    // name, the installed program's data folder (dfilepath::resolveRead). A
    // null name raises DNullPointerException; a file that cannot be opened, a
    // folder, or a name with a ".." segment raises DIOException.
    static DRef<DFileInputStream> open(DRef<DString> name);
    // As open, but a file that cannot be opened answers null (after the
    // debug line of open's raise), with the cause in why when given: for
    // files that may well be absent.
    static DRef<DFileInputStream> openIfPresent(DRef<DString> name, platform::file::Refusal* why = nullptr);
    // Opens an existing file by its native path, wherever it lies (the
    // user's own configuration); null when it cannot be opened, with the
    // cause in why when given. Its name is the path.
    static DRef<DFileInputStream> openPathIfPresent(const std::string& path, platform::file::Refusal* why = nullptr);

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
    // readAt that sums the bytes as it copies them out of the view.
    int32_t readAtWithCrc(int64_t position, uint8_t* buffer, int32_t count, uint32_t& crc) override;
    int64_t getPosition() override;
    // The name as given, with '/' made '\'.
    DRef<DString> getName() override;

private:
    DFileInputStream(platform::file::Handle handle, DRef<DString> name);
    static DRef<DFileInputStream> openOrNull(DRef<DString> name, bool raise, platform::file::Refusal* why);

    // Up to count bytes from position, through the view where it vouches for
    // them; the number read, 0 at the end, negative on failure. With crc, the
    // bytes read are carried into it.
    int64_t readRaw(uint8_t* buffer, int32_t count, int64_t position, uint32_t* crc = nullptr);
    // readRaw at the stream's position, which moves past what was read; -1 at
    // the end, a failure raises DIOException naming errorLine.
    int32_t readHere(uint8_t* buffer, int32_t count, int errorLine);
    // readAt's work, with crc as readRaw takes it.
    int32_t readThere(int64_t position, uint8_t* buffer, int32_t count, uint32_t* crc);

    platform::file::Handle handle_;
    DRef<DString> name_;
    // The stream keeps its own position and reads at it, so that reading a
    // few bytes at a time (the data streams' field readers) costs no system
    // call while the view holds them.
    int64_t position_ = 0;
    std::once_flag mapOnce_;
    platform::file::Mapping map_;
};
