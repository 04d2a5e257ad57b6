#include "basalt/src/win/io/DFileInputStream.h"

#include "basalt/src/common/lang/DSourceModules.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/win/io/DFilePath.h"

#include <limits>

namespace pf = platform::file;

namespace {
constexpr const char* kModule = dmodule::DFileInputStream;

[[noreturn]] void ioError(int line)
{
    throwException<DIOException>(kModule, line);
}
} // namespace

DRef<DFileInputStream> DFileInputStream::open(DRef<DString> name)
{
    if (!name) {
        throwException<DNullPointerException>(kModule, 16);
    }
    DRef<DString> normalised = dfilepath::normalise(name);
    auto path = dfilepath::resolve(normalised);
    pf::Handle handle = path ? pf::openRead(*path) : pf::kInvalidFile;
    if (handle == pf::kInvalidFile) {
        ioError(29);
    }
    return DRef<DFileInputStream>(new DFileInputStream(handle, normalised));
}

DFileInputStream::DFileInputStream(pf::Handle handle, DRef<DString> name) : handle_(handle), name_(name) {}

DFileInputStream::~DFileInputStream()
{
    close();
}

void DFileInputStream::finalize()
{
    close();
}

void DFileInputStream::settle()
{
    if (rewindPending_) {
        rewindPending_ = false;
        pf::seek(handle_, 0, pf::Whence::Begin);
    }
}

int32_t DFileInputStream::available()
{
    settle();
    int64_t current = pf::seek(handle_, 0, pf::Whence::Current);
    if (current < 0) {
        ioError(43);
    }
    int64_t end = pf::seek(handle_, 0, pf::Whence::End);
    if (end < 0) {
        ioError(47);
    }
    if (pf::seek(handle_, current, pf::Whence::Begin) < 0) {
        ioError(51);
    }
    int64_t left = end - current;
    if (left < 0) {
        return 0;
    }
    return left > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : int32_t(left);
}

int32_t DFileInputStream::read(uint8_t* buffer, int32_t count)
{
    if (buffer == nullptr) {
        throwException<DNullPointerException>(kModule, 107);
    }
    if (count < 0) {
        throwException<DIndexOutOfBoundsException>(kModule, 109);
    }
    settle();
    int64_t n = pf::read(handle_, buffer, std::size_t(count));
    if (n < 0) {
        ioError(113);
    }
    return n == 0 ? -1 : int32_t(n);
}

int32_t DFileInputStream::readAt(int64_t position, uint8_t* buffer, int32_t count)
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
    if (count > 0 && handle_ != pf::kInvalidFile) {
        std::call_once(mapOnce_, [this] { map_ = pf::map(handle_); });
        if (pf::readMapped(map_, buffer, std::size_t(count), position)) {
            return count;
        }
    }
    int64_t n = pf::readAt(handle_, buffer, std::size_t(count), position);
    if (n < 0) {
        ioError(113);
    }
    return n == 0 ? -1 : int32_t(n);
}

int32_t DFileInputStream::read(DRef<DbyteArray> array, int32_t offset, int32_t count)
{
    checkArrayRange(array, offset, count, kModule, 64, 67);
    if (count == 0) {
        return 0;
    }
    settle();
    int64_t n = pf::read(handle_, array->bytes() + offset, std::size_t(count));
    if (n < 0) {
        ioError(78);
    }
    return n == 0 ? -1 : int32_t(n);
}

int32_t DFileInputStream::read()
{
    settle();
    uint8_t b = 0;
    int64_t n = pf::read(handle_, &b, 1);
    if (n < 0) {
        ioError(94);
    }
    if (n == 0) {
        throwException<DEOFException>(kModule, 96);
    }
    return b;
}

void DFileInputStream::close()
{
    if (handle_ != pf::kInvalidFile) {
        pf::unmap(map_);
        pf::close(handle_);
        handle_ = pf::kInvalidFile;
    }
}

void DFileInputStream::reset()
{
    // Made by the next operation: a reset followed by a skip then costs one
    // seek, which archive readers do for every entry.
    rewindPending_ = true;
}

int64_t DFileInputStream::skip(int64_t count)
{
    // A seek moves by exactly count when it succeeds, so one call is
    // enough; only a failure asks where the file stood.
    pf::Whence from = rewindPending_ ? pf::Whence::Begin : pf::Whence::Current;
    rewindPending_ = false;
    if (pf::seek(handle_, count, from) >= 0) {
        return count;
    }
    if (from == pf::Whence::Begin) {
        pf::seek(handle_, 0, pf::Whence::Begin);
    }
    if (pf::seek(handle_, 0, pf::Whence::Current) < 0) {
        ioError(150);
    }
    ioError(155);
}

int64_t DFileInputStream::getPosition()
{
    settle();
    int64_t pos = pf::seek(handle_, 0, pf::Whence::Current);
    if (pos < 0) {
        ioError(167);
    }
    return pos;
}

DRef<DString> DFileInputStream::getName()
{
    return name_;
}
