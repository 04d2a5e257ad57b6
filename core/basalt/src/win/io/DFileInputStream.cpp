/*
 * Reads files by explicit offset: the stream keeps its own position_ and passes it with each read,
 * so the platform handle's file pointer plays no part in reading. Sequential reads go through
 * readHere, which advances position_; reads at a given place go through readThere, which leaves it
 * alone. Both end in readRaw, which tries a memory-mapped view first and falls back to an ordinary
 * positioned read. Closing drops the view and the handle, after which readRaw no longer touches
 * the view.
 */
#include "basalt/src/win/io/DFileInputStream.h"

#include "basalt/src/common/io/Crc32.h"
#include "basalt/src/common/lang/DSourceModules.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/win/io/DFilePath.h"
#include "platform/System.h"

#include <limits>

namespace pf = platform::file;

namespace {
constexpr const char* kModule = dmodule::DFileInputStream;

[[noreturn]] void ioError(int line)
{
    throwException<DIOException>(kModule, line);
}
}  // namespace

// A null name throws even when raise is false; that flag only decides whether a failed open throws
// or is reported and answered with null. The stream keeps the normalised name, not the one passed
// in.
DRef<DFileInputStream> DFileInputStream::openOrNull(DRef<DString> name, bool raise, pf::Refusal* why)
{
    if (!name) {
        throwException<DNullPointerException>(kModule, 16);
    }
    DRef<DString> normalised = dfilepath::normalise(name);
    auto path = dfilepath::resolveRead(normalised);
    if (why != nullptr) {
        // A name that cannot be resolved (it climbs out) names no file there.
        *why = pf::Refusal::Missing;
    }
    pf::Handle handle = path ? pf::openRead(*path, why) : pf::kInvalidFile;
    if (handle == pf::kInvalidFile) {
        if (raise) {
            throwFormatted<DIOException>(kModule, 29, u"missing, unreadable or not a file");
        }
        reportException<DIOException>(kModule, 29);
        return nullptr;
    }
    return DRef<DFileInputStream>(new DFileInputStream(handle, normalised));
}

DRef<DFileInputStream> DFileInputStream::open(DRef<DString> name)
{
    return openOrNull(name, true, nullptr);
}

DRef<DFileInputStream> DFileInputStream::openIfPresent(DRef<DString> name, pf::Refusal* why)
{
    return openOrNull(name, false, why);
}

// Takes a platform path as it is, without the normalising and resolving done for names, and
// reports no exception on failure; the caller has just the null result and whatever openRead puts
// in why.
DRef<DFileInputStream> DFileInputStream::openPathIfPresent(const std::string& path, pf::Refusal* why)
{
    pf::Handle handle = pf::openRead(path, why);
    if (handle == pf::kInvalidFile) {
        return nullptr;
    }
    const std::u16string name = platform::pathToUtf16(path);
    return DRef<DFileInputStream>(new DFileInputStream(handle, DString::fromUnits(name.data(), int32_t(name.size()))));
}

DFileInputStream::DFileInputStream(pf::Handle handle, DRef<DString> name) : handle_(handle), name_(name)
{
}

DFileInputStream::~DFileInputStream()
{
    close();
}

void DFileInputStream::finalize()
{
    close();
}

int32_t DFileInputStream::available()
{
    if (handle_ == pf::kInvalidFile) {
        ioError(43);
    }
    // The end is looked up on every call, so a change in the file's size is noticed. Moving the
    // handle's pointer here does not disturb later reads.
    int64_t end = pf::seek(handle_, 0, pf::Whence::End);
    if (end < 0) {
        ioError(47);
    }
    int64_t left = end - position_;
    // A skip may have gone past the end: at position 150 in a 100-byte file, left is -50 and the
    // answer is 0.
    if (left < 0) {
        return 0;
    }
    return left > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : int32_t(left);
}

// Returns the bytes read, 0 at the end or a negative value on failure, without touching position_.
// A given crc is a running sum that is continued over exactly the bytes delivered.
int64_t DFileInputStream::readRaw(uint8_t* buffer, int32_t count, int64_t position, uint32_t* crc)
{
    if (count > 0 && handle_ != pf::kInvalidFile) {
        // The view is made at the first non-empty read, and once only even if several threads read
        // at the same time.
        std::call_once(mapOnce_, [this] { map_ = pf::map(handle_); });
        if (crc == nullptr) {
            if (pf::readMapped(map_, buffer, std::size_t(count), position)) {
                // The view either supplies the whole count or is not used; a shorter result can
                // come only from the read below.
                return count;
            }
        } else {
            // The sum is kept only when the view vouched for every byte.
            uint32_t sum = *crc;
            // Copies and sums in one pass. It works on a local sum, since a copy that fails midway
            // would otherwise leave part of its bytes in the caller's value and the fallback would
            // count them again.
            const pf::MappedCopy summing {[](void* context, void* target, const unsigned char* source, std::size_t n) {
                                              auto* s = static_cast<uint32_t*>(context);
                                              *s = crc32Copy(*s, static_cast<uint8_t*>(target), source, n);
                                          },
                &sum};
            if (pf::readMapped(map_, buffer, std::size_t(count), position, summing)) {
                *crc = sum;
                return count;
            }
        }
    }
    const int64_t n = pf::readAt(handle_, buffer, std::size_t(count), position);
    if (crc != nullptr && n > 0) {
        *crc = crc32Of(*crc, buffer, std::size_t(n));
    }
    return n;
}

// With 10 bytes left, a request for 20 returns 10 and moves position_ by 10; the next call returns
// -1 and moves nothing.
int32_t DFileInputStream::readHere(uint8_t* buffer, int32_t count, int errorLine)
{
    int64_t n = readRaw(buffer, count, position_);
    if (n < 0) {
        ioError(errorLine);
    }
    position_ += n;
    return n == 0 ? -1 : int32_t(n);
}

int32_t DFileInputStream::read(uint8_t* buffer, int32_t count)
{
    if (buffer == nullptr) {
        throwException<DNullPointerException>(kModule, 107);
    }
    if (count < 0) {
        throwException<DIndexOutOfBoundsException>(kModule, 109);
    }
    return readHere(buffer, count, 113);
}

int32_t DFileInputStream::readAt(int64_t position, uint8_t* buffer, int32_t count)
{
    return readThere(position, buffer, count, nullptr);
}

// Passing the resulting crc into the next call continues the sum, so a range can be checked in
// consecutive pieces. At the end of the file it stays unchanged.
int32_t DFileInputStream::readAtWithCrc(int64_t position, uint8_t* buffer, int32_t count, uint32_t& crc)
{
    return readThere(position, buffer, count, &crc);
}

int32_t DFileInputStream::readThere(int64_t position, uint8_t* buffer, int32_t count, uint32_t* crc)
{
    if (buffer == nullptr) {
        throwException<DNullPointerException>(kModule, 107);
    }
    if (count < 0) {
        throwException<DIndexOutOfBoundsException>(kModule, 109);
    }
    if (position < 0) {
        ioError(113);
    }
    int64_t n = readRaw(buffer, count, position, crc);
    if (n < 0) {
        ioError(113);
    }
    return n == 0 ? -1 : int32_t(n);
}

int32_t DFileInputStream::read(DRef<DbyteArray> array, int32_t offset, int32_t count)
{
    checkArrayRange(array, offset, count, kModule, 64, 67);
    // Answered before readHere, which turns a result of 0 into the end-of-file value -1.
    if (count == 0) {
        return 0;
    }
    return readHere(array->bytes() + offset, count, 78);
}

int32_t DFileInputStream::read()
{
    uint8_t b = 0;
    // Unlike the block reads, the end of the file is an exception here, not -1.
    if (readHere(&b, 1, 94) < 0) {
        throwException<DEOFException>(kModule, 96);
    }
    return b;
}

void DFileInputStream::close()
{
    // The handle doubles as the open flag, so finalize, the destructor and explicit calls can all
    // close in turn and only the first has an effect.
    if (handle_ != pf::kInvalidFile) {
        pf::unmap(map_);
        pf::close(handle_);
        handle_ = pf::kInvalidFile;
    }
}

void DFileInputStream::reset()
{
    position_ = 0;
}

int64_t DFileInputStream::skip(int64_t count)
{
    // Only the position moves (reads are positioned), so the failures are
    // those a seek would meet: a closed file, or a place before the start.
    if (handle_ == pf::kInvalidFile) {
        ioError(150);
    }
    // Both limits are tested before adding, so position_ never turns negative or overflows. At
    // position 10, -10 is accepted and -11 refused; a place past the end is allowed.
    if (count < -position_ || count > std::numeric_limits<int64_t>::max() - position_) {
        ioError(155);
    }
    position_ += count;
    return count;
}

int64_t DFileInputStream::getPosition()
{
    if (handle_ == pf::kInvalidFile) {
        ioError(167);
    }
    return position_;
}

DRef<DString> DFileInputStream::getName()
{
    return name_;
}
