#pragma once
// Shared helpers of the archive tests: archives over memory, whole-entry
// reads and checks of a raise with its debug line.
#include "basalt/src/common/io/DByteArrayInputStream.h"
#include "basalt/src/common/lang/DString.h"
#include "support/BuildPaths.h"
#include "support/DebugCapture.h"
#include "support/Values.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace archivetest {

using testsupport::str;

inline DRef<DInputStream> memoryStream(const std::vector<uint8_t>& bytes)
{
    DRef<DbyteArray> array = newRef<DbyteArray>(static_cast<int32_t>(bytes.size()));
    if (!bytes.empty()) {
        std::memcpy(array->bytes(), bytes.data(), bytes.size());
    }
    return newRef<DByteArrayInputStream>(array);
}

inline std::vector<uint8_t> fixture(const std::string& name)
{
    std::ifstream in(testsupport::testData() / "archive" / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Rewrites both checksums of a 7z signature header so that a changed
// archive still reaches the header parser.
inline void fixSevenZipChecksums(std::vector<uint8_t>& a)
{
    auto le64 = [&](size_t at) {
        uint64_t v = 0;
        for (int i = 7; i >= 0; i--) {
            v = v << 8 | a[at + i];
        }
        return v;
    };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) {
            a[at + i] = uint8_t(v >> (8 * i));
        }
    };
    if (a.size() < 32) {
        return;
    }
    uint64_t offset = le64(12), size = le64(20);
    if (offset <= a.size() - 32 && size <= a.size() - 32 - offset) {
        put32(28, static_cast<uint32_t>(crc32(0, a.data() + 32 + offset, static_cast<uInt>(size))));
    }
    put32(8, static_cast<uint32_t>(crc32(0, a.data() + 12, 20)));
}

// Everything the stream still holds, read through its plain read.
inline std::string readAll(const DRef<DInputStream>& s)
{
    std::string out;
    uint8_t buf[700];
    for (int32_t n; (n = s->read(buf, sizeof buf)) > 0;) {
        out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    }
    return out;
}

// The message of the IO exception f raises; empty when it raises none.
template <class F>
std::string messageOf(F&& f)
{
    DebugCapture quiet;
    try {
        f();
    } catch (DExceptionBase& e) {
        EXPECT_TRUE(e.is<DIOException>());
        return std::string(e.getMessage().begin(), e.getMessage().end());
    }
    return "";
}

// Runs f, which must raise the given class; the debug output must hold the
// line of the given module and line.
template <class F>
void expectRaise(F&& f, int32_t code, const char* module, int line)
{
    DebugCapture capture;
    try {
        f();
        ADD_FAILURE() << "nothing raised; expected " << module << "(" << line << ")";
    } catch (DExceptionBase& e) {
        EXPECT_EQ(code, e.code);
        std::string expected = std::string(module) + "(" + std::to_string(line) + ") : Exception ";
        EXPECT_NE(std::string::npos, capture.text().find(expected)) << "debug output: " << capture.text();
    }
}

}  // namespace archivetest
