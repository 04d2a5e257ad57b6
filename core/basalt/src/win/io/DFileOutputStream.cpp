/*
 * Passes stream writes straight to one native file handle, with no buffer of its own. The
 * constructor either obtains that handle or raises, and close swaps it for kInvalidFile, so
 * finalize, the destructor and the caller may each run close.
 */
#include "basalt/src/win/io/DFileOutputStream.h"

#include "basalt/src/common/lang/DSourceModules.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/win/io/DFilePath.h"

namespace pf = platform::file;

namespace {
constexpr const char* kModule = dmodule::DFileOutputStream;

[[noreturn]] void ioError(int line)
{
    throwException<DIOException>(kModule, line);
}
}  // namespace

DFileOutputStream::DFileOutputStream(DRef<DString> name) : handle_(pf::kInvalidFile)
{
    if (!name) {
        throwException<DNullPointerException>(kModule, 16);
    }
    // A name that resolve refuses leaves handle_ at kInvalidFile, so it ends in the same
    // DIOException as a file that could not be created.
    auto path = dfilepath::resolve(dfilepath::normalise(name));
    if (path) {
        handle_ = pf::createWrite(*path);
    }
    if (handle_ == pf::kInvalidFile) {
        ioError(30);
    }
}

DFileOutputStream::~DFileOutputStream()
{
    close();
}

void DFileOutputStream::finalize()
{
    close();
}

void DFileOutputStream::write(DRef<DbyteArray> array, int32_t offset, int32_t count)
{
    // The end is summed in 64 bits, since offset 2147483647 plus count 1 would overflow int32_t.
    if (!array || offset < 0 || count < 0 || int64_t(offset) + count > int64_t(array->size())) {
        ioError(48);
    }
    if (count == 0) {
        return;
    }
    if (!pf::write(handle_, array->bytes() + offset, std::size_t(count))) {
        ioError(58);
    }
}

void DFileOutputStream::write(int32_t value)
{
    // Keeps the low 8 bits: 256 is written as 0 and -1 as 255.
    uint8_t b = uint8_t(value);
    if (!pf::write(handle_, &b, 1)) {
        ioError(69);
    }
}

void DFileOutputStream::flush()
{
    if (!pf::flush(handle_)) {
        ioError(87);
    }
}

void DFileOutputStream::close()
{
    if (handle_ != pf::kInvalidFile) {
        pf::close(handle_);
        handle_ = pf::kInvalidFile;
    }
}
