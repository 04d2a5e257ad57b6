/*
 * Runs the file streams against real files in temporary folders, one of which stands in for the
 * program's folder. The tests cover how names are resolved and refused, the fallback to installed
 * data, reading, skipping and resetting, positioned reads with and without a checksum, and what is
 * left of a stream after it is closed. Where memory or wrapping streams offer the same reads, they
 * are held to the same answers. Several cases also compare the debug text written when an
 * exception is raised.
 */
#include "basalt/src/common/io/DByteArrayInputStream.h"
#include "basalt/src/common/io/DDataInputStream.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/win/io/DFileInputStream.h"
#include "basalt/src/win/io/DFileOutputStream.h"

#include "support/DebugCapture.h"
#include "support/FakeSystem.h"
#include "support/Raises.h"
#include "support/Values.h"
#include "support/TempRegistry.h"
#include "support/ThrowCount.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using testsupport::expectRaises;
using testsupport::str;

// Members are built in order and destroyed in reverse: the program folder must exist before scoped
// takes its path, and scoped goes away before the folder does.
class FileStreams : public ::testing::Test {
protected:
    testsupport::TempFolder program;
    testsupport::TempFolder outside;
    testsupport::ScopedProgramFolder scoped {program.path().string()};

    // Missing parent folders are made first, and binary mode keeps line ends as given. The
    // temporary stream closes at the end of its statement, so the content is on disk when put
    // returns.
    void put(const std::string& relative, const std::string& content)
    {
        auto path = program.path() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    // A file that can't be opened gives an empty string, the same as an empty file.
    std::string contents(const std::string& relative)
    {
        std::ifstream in(program.path() / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(FileStreams, NamesAreRelativeToTheProgramFolderWithEitherSeparator)
{
    put("img/x.bin", "xyz");
    struct Case {
        const char16_t* name;
        const char16_t* reported;
    } cases[] = {
        {u"img/x.bin", u"img\\x.bin"},
        {u"img\\x.bin", u"img\\x.bin"},
        {u"/img/x.bin", u"\\img\\x.bin"},
    };
    // The reported name has backslashes throughout and keeps a leading separator, although the
    // lookup still starts at the program folder.
    for (const auto& c : cases) {
        DRef<DFileInputStream> in = DFileInputStream::open(str(c.name));
        EXPECT_EQ(in->getName()->view(), std::u16string_view(c.reported));
        EXPECT_EQ(in->read(), 'x');
    }
}

TEST_F(FileStreams, NamesOutsideTheFolderFoldersAndMissingFilesAreRefused)
{
    std::ofstream(outside.path() / "secret") << "no";
    put("sub/a", "a");
    // Climbs out of the program folder and down into its neighbour, which works because both
    // temporary folders share a parent.
    std::string escape = "../" + outside.path().filename().string() + "/secret";
    std::u16string escape16(escape.begin(), escape.end());
    // The second name first enters sub and then climbs twice. The third ends up at an existing
    // file inside the folder and is refused all the same for its parent step. The last has an
    // explicit length of 6 so that its NUL is part of the name; without it the name would be the
    // valid sub/a.
    for (std::u16string name : {escape16, u"sub/../../" + escape16.substr(3), std::u16string(u"sub\\..\\sub\\a"),
             std::u16string(u"sub"), std::u16string(u""), std::u16string(u"sub/a\0", 6)}) {
        // Built from a pointer and a length, since a terminated string would end at the NUL.
        DRef<DString> n = DString::fromUnits(name.data(), int32_t(name.size()));
        expectRaises<DIOException>([&] { DFileInputStream::open(n); });
        expectRaises<DIOException>([&] { DFileOutputStream out(n); });
    }
    expectRaises<DIOException>([&] { DFileInputStream::open(str(u"missing")); });
    // For files that may well be absent: null, with open's debug line and no raise.
    {
        DebugCapture capture;
        // The null result must come without a throw, not from one caught inside, hence the count.
        EXPECT_EQ(0, testsupport::throwsDuring([] { EXPECT_FALSE(DFileInputStream::openIfPresent(str(u"missing"))); }));
        EXPECT_EQ(capture.text(), "src\\win\\io\\DFileInputStream(29) : Exception DIOException(0x6000000)\r\n");
    }
    // Reading 'a' also shows that the refused output streams above did not truncate the file.
    EXPECT_EQ(DFileInputStream::openIfPresent(str(u"sub/a"))->read(), 'a');
    EXPECT_EQ(std::ifstream(outside.path() / "secret").get(), 'n') << "nothing outside was touched";
    expectRaises<DNullPointerException>([] { DFileInputStream::open(nullptr); });
    expectRaises<DNullPointerException>([] { DFileOutputStream out(nullptr); });
}

// A name that stands nowhere beside the program is read from the installed
// program's data folder ("../share/cubematch" from the program's); one that
// stands beside it wins, also when it is no file (it is refused, not passed
// over), and files are written beside the program alone.
TEST_F(FileStreams, ReadsFallBackToTheInstalledDataFolder)
{
    namespace fs = std::filesystem;
    const fs::path games = program.path() / "usr" / "games";
    const fs::path data = program.path() / "usr" / "share" / "cubematch";
    fs::create_directories(games / "folder");
    fs::create_directories(data / "img");
    // The single letters tell which copy was read: i for installed, b for beside the program.
    std::ofstream(data / "img" / "x.bin") << "i";
    std::ofstream(data / "both") << "i";
    std::ofstream(games / "both") << "b";
    // A readable file behind a folder of the same name: falling through to it would return 'i'
    // instead of raising.
    std::ofstream(data / "folder") << "i";
    // Replaces the fixture's program folder until the end of this test.
    testsupport::ScopedProgramFolder installed(games.string());
    EXPECT_EQ(DFileInputStream::open(str(u"img/x.bin"))->read(), 'i');
    EXPECT_EQ(DFileInputStream::open(str(u"/img\\x.bin"))->read(), 'i');
    EXPECT_EQ(DFileInputStream::open(str(u"both"))->read(), 'b');
    expectRaises<DIOException>([] { DFileInputStream::open(str(u"folder")); });
    expectRaises<DIOException>([] { DFileInputStream::open(str(u"missing")); });
    // The temporary stream is destroyed at the end of the statement, so the written byte can be
    // read back at once.
    DFileOutputStream(str(u"both")).write('w');
    EXPECT_EQ(std::ifstream(games / "both").get(), 'w');
    EXPECT_EQ(std::ifstream(data / "both").get(), 'i');
}

TEST_F(FileStreams, ReadsSkipsAndEndOfFile)
{
    put("f", "0123456789");
    DRef<DFileInputStream> in = DFileInputStream::open(str(u"f"));
    EXPECT_EQ(in->available(), 10);
    DRef<DbyteArray> buf(new DbyteArray(4));
    // Three bytes land in places 1 to 3 of the array, so the last holds '2' and the position is 3;
    // the skip of 5 then leads to 8, with 2 bytes left.
    EXPECT_EQ(in->read(buf, 1, 3), 3);
    EXPECT_EQ(buf->bytes()[3], '2');
    EXPECT_EQ(in->skip(5), 5);
    EXPECT_EQ(in->getPosition(), 8);
    EXPECT_EQ(in->available(), 2);
    uint8_t raw[8];
    // A block read gives what remains, then -1 once nothing does. A request for 0 bytes answers 0
    // even at the end.
    EXPECT_EQ(in->read(raw, 8), 2);
    EXPECT_EQ(in->read(raw, 8), -1);
    EXPECT_EQ(in->read(buf, 0, 4), -1);
    EXPECT_EQ(in->read(buf, 0, 0), 0);
    {
        DebugCapture capture;
        // A single-byte read has no -1 answer: at the end it raises.
        expectRaises<DEOFException>([&] { in->read(); });
        EXPECT_EQ(capture.text(), "src\\win\\io\\DFileInputStream(96) : Exception DEOFException(0x6000002)\r\n");
    }
    EXPECT_EQ(in->skip(100), 100) << "skipping past the end is allowed";
    in->reset();
    EXPECT_EQ(in->read(), '0');
    expectRaises<DIndexOutOfBoundsException>([&] { in->read(buf, 2, 3); });
    // Offset plus count exceeds the 32-bit range here, so a check that simply added them could
    // wrap to a negative sum and let the read through.
    expectRaises<DIndexOutOfBoundsException>([&] { in->read(buf, 1, INT32_MAX); });
    expectRaises<DIndexOutOfBoundsException>([&] { in->read(raw, -1); });
    expectRaises<DNullPointerException>([&] { in->read(DRef<DbyteArray>(), 0, 1); });
}

// A positioned read leaves the stream where it stood, after a reset too, and
// ends at the end of the file; a memory stream answers the same by seeking.
TEST_F(FileStreams, PositionedReadsLeaveThePositionAlone)
{
    put("f", "0123456789");
    DRef<DFileInputStream> file = DFileInputStream::open(str(u"f"));
    DRef<DbyteArray> bytes(new DbyteArray(10));
    std::memcpy(bytes->bytes(), "0123456789", 10);
    DRef<DInputStream> memory(new DByteArrayInputStream(bytes));
    uint8_t raw[8] = {};
    EXPECT_EQ(file->skip(2), 2);
    // Only 4 bytes stand between position 6 and the end, and the next read still finds '2' at
    // position 2.
    EXPECT_EQ(file->readAt(6, raw, 8), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), 4), "6789");
    EXPECT_EQ(file->read(), '2');
    file->reset();
    EXPECT_EQ(file->readAt(1, raw, 2), 2);
    EXPECT_EQ(file->read(), '0') << "the reset still holds";
    // A start exactly at the end is no error but an end of file, unlike the negative position
    // below.
    EXPECT_EQ(file->readAt(10, raw, 8), -1);
    EXPECT_EQ(memory->readAt(6, raw, 8), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), 4), "6789");
    {
        DebugCapture capture;
        expectRaises<DIOException>([&] { file->readAt(-1, raw, 1); });
        EXPECT_EQ(capture.text(), "src\\win\\io\\DFileInputStream(113) : Exception DIOException(0x6000000)\r\n");
    }
    expectRaises<DIndexOutOfBoundsException>([&] { file->readAt(0, raw, -1); });
    expectRaises<DNullPointerException>([&] { file->readAt(0, nullptr, 1); });
}

// A positioned read that sums what it reads gives the bytes of readAt and
// carries the sum over them as zlib's crc32 would: from a file through its
// view and past it (its last page, a file cut after it was mapped), from
// memory, and through a stream that has only readAt. The end and a refused
// read leave the sum alone.
TEST_F(FileStreams, PositionedReadsCarryTheSumOfWhatTheyRead)
{
    std::string content(5 * 4096 + 300, '\0');
    for (size_t i = 0; i < content.size(); i++) {
        // The page number is added because 4096 * 131 is a multiple of 256: without it all pages
        // would hold the same bytes, and a read from the wrong page would pass unnoticed.
        content[i] = char(i * 131 + i / 4096);
    }
    put("f", content);
    DRef<DbyteArray> held(new DbyteArray(int32_t(content.size())));
    std::memcpy(held->bytes(), content.data(), content.size());
    DRef<DInputStream> streams[] = {DFileInputStream::open(str(u"f")), newRef<DByteArrayInputStream>(held),
        newRef<DDataInputStream>(newRef<DByteArrayInputStream>(held))};
    // The reference sum, continued by zlib from the given start over the original content, which
    // stays whole when the file is cut later.
    const auto sumOf = [&](uint32_t crc, size_t at, size_t n) {
        return uint32_t(crc32_z(crc, reinterpret_cast<const Bytef*>(content.data()) + at, n));
    };
    const int32_t length = int32_t(content.size());
    struct Case {
        // The first case runs from 100 to 9100 and so crosses the page borders at 4096 and 8192.
        // The others take the whole file, the tail exactly, 5 bytes of a request for 10, and
        // nothing at the end.
        int32_t position, count, read;
    } cases[] = {{100, 9000, 9000}, {0, length, length}, {length - 10, 10, 10}, {length - 5, 10, 5}, {length, 10, -1}};
    for (DRef<DInputStream>& in : streams) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.position) + "+" + std::to_string(c.count));
            std::vector<uint8_t> got(size_t(c.count) + 1);
            // A start other than 0 shows that the sum is carried on rather than begun afresh.
            uint32_t crc = 0x12345678;
            EXPECT_EQ(in->readAtWithCrc(c.position, got.data(), c.count, crc), c.read);
            // For the -1 at the end n becomes 0, and the expected sum is the start value itself.
            const size_t n = size_t(std::max(c.read, 0));
            EXPECT_EQ(crc, sumOf(0x12345678, size_t(c.position), n));
            EXPECT_EQ(std::string(got.begin(), got.begin() + long(n)), content.substr(size_t(c.position), n));
        }
    }
    uint32_t crc = 7;
    uint8_t raw[4];
    expectRaises<DIOException>([&] { streams[0]->readAtWithCrc(-1, raw, 1, crc); });
    expectRaises<DNullPointerException>([&] { streams[0]->readAtWithCrc(0, nullptr, 1, crc); });
    expectRaises<DIndexOutOfBoundsException>([&] { streams[1]->readAtWithCrc(0, raw, -1, crc); });
    EXPECT_EQ(crc, 7u);

    // Cut after the view was made: only the bytes still there are read and summed.
    const int32_t cut = 2 * 4096 + 50;
    std::filesystem::resize_file(program.path() / "f", std::uintmax_t(cut));
    std::vector<uint8_t> got(3 * 4096);
    crc = 0;
    // Asks for bytes 4096 to 16383 of a file that now ends at 8242, so 4146 come back. Touching a
    // mapped page that lies wholly past the new end would fault, so the length known at opening
    // can't be relied on.
    EXPECT_EQ(streams[0]->readAtWithCrc(4096, got.data(), 3 * 4096, crc), cut - 4096);
    EXPECT_EQ(crc, sumOf(0, 4096, size_t(cut - 4096)));
}

// Every operation after a reset works from the first byte, and a skip that
// fails after a reset leaves the stream there.
TEST_F(FileStreams, ResetHoldsForTheNextOperation)
{
    put("f", "0123456789");
    DRef<DFileInputStream> in = DFileInputStream::open(str(u"f"));
    DRef<DbyteArray> buf(new DbyteArray(2));
    uint8_t raw[2];
    // Moves to 7 first, so that an operation ignoring the reset would be seen working from there.
    auto fromStart = [&](auto op) {
        in->skip(7);
        in->reset();
        return op();
    };
    EXPECT_EQ(fromStart([&] { return int64_t(in->available()); }), 10);
    EXPECT_EQ(fromStart([&] { return in->getPosition(); }), 0);
    EXPECT_EQ(fromStart([&] { return int64_t(in->read()); }), '0');
    EXPECT_EQ(fromStart([&] { return int64_t(in->read(raw, 2)) * 1000 + raw[1]; }), 2000 + '1');
    EXPECT_EQ(fromStart([&] { return int64_t(in->read(buf, 0, 2)) * 1000 + buf->bytes()[1]; }), 2000 + '1');
    EXPECT_EQ(fromStart([&] { return in->skip(3) * 1000 + in->getPosition(); }), 3003);
    {
        DebugCapture capture;
        expectRaises<DIOException>([&] { fromStart([&] { return in->skip(-1); }); });
        EXPECT_EQ(capture.text(), "src\\win\\io\\DFileInputStream(155) : Exception DIOException(0x6000000)\r\n");
    }
    EXPECT_EQ(in->getPosition(), 0);
    in->skip(4);
    // 4 - 5 would land before the first byte; the skip is refused as a whole and not shortened to
    // reach 0.
    expectRaises<DIOException>([&] { in->skip(-5); });
    EXPECT_EQ(in->getPosition(), 4);
    in->close();
    DebugCapture capture;
    expectRaises<DIOException>([&] { in->skip(1); });
    // The number differs from the 155 above: a closed stream is refused at another place than a
    // skip below zero.
    EXPECT_EQ(capture.text(), "src\\win\\io\\DFileInputStream(150) : Exception DIOException(0x6000000)\r\n");
}

TEST_F(FileStreams, LinesOfAFileEndAtItsEnd)
{
    // A pair of CR and LF counts as one line end, a lone CR as another, and the last line needs
    // none. After it a null string marks the end, where an empty line would be a string.
    put("t.txt", "a\r\nb\rc");
    DRef<DDataInputStream> in(new DDataInputStream(DRef<DInputStream>(DFileInputStream::open(str(u"t.txt")))));
    EXPECT_EQ(in->readLine(0)->view(), u"a");
    EXPECT_EQ(in->readLine(0)->view(), u"b");
    EXPECT_EQ(in->readLine(0)->view(), u"c");
    EXPECT_FALSE(in->readLine(0));
}

TEST_F(FileStreams, OutputTruncatesWritesAndChecksRanges)
{
    put("out.bin", "old content");
    DRef<DFileOutputStream> out(new DFileOutputStream(str(u"/out.bin")));
    // Opening alone empties the file, before anything is written.
    EXPECT_EQ(contents("out.bin"), "");
    DRef<DbyteArray> data(new DbyteArray(3));
    data->bytes()[0] = 'a';
    data->bytes()[1] = 'b';
    data->bytes()[2] = 'c';
    // The writes add "bc", then nothing (an empty range may start at the array's end), then 'd' as
    // the low byte of 0x164, then "abc".
    out->write(data, 1, 2);
    out->write(data, 3, 0);
    out->write(0x164);
    out->write(data);
    out->flush();
    EXPECT_EQ(contents("out.bin"), "bcdabc");
    // Bad ranges and a null array raise the I/O exception on output, where the input stream has
    // separate ones for them. The null array is refused even for 0 bytes.
    expectRaises<DIOException>([&] { out->write(data, 2, 2); });
    expectRaises<DIOException>([&] { out->write(data, -1, 1); });
    expectRaises<DIOException>([&] { out->write(DRef<DbyteArray>(), 0, 0); });
}

TEST_F(FileStreams, ClosedStreamsCloseOnceAndFailAfterwards)
{
    put("f", "abc");
    DRef<DFileInputStream> in = DFileInputStream::open(str(u"f"));
    in->close();
    // A second close must be harmless: closing the same descriptor number again could hit a file
    // opened in between.
    in->close();
    // A descriptor opened meanwhile must not be reachable through the closed stream.
    DRef<DFileInputStream> other = DFileInputStream::open(str(u"f"));
    expectRaises<DIOException>([&] { in->read(); });
    expectRaises<DIOException>([&] { in->available(); });
    expectRaises<DIOException>([&] { in->skip(1); });
    expectRaises<DIOException>([&] { in->getPosition(); });
    // Reset is the one call here that a closed stream takes without raising.
    in->reset();
    // The other stream still stands at its first byte, so none of the calls above moved it.
    EXPECT_EQ(other->read(), 'a');

    DRef<DFileOutputStream> out(new DFileOutputStream(str(u"g")));
    // Finalizing closes the file too, and the close after it does nothing more.
    out->finalize();
    out->close();
    expectRaises<DIOException>([&] { out->write(1); });
    expectRaises<DIOException>([&] { out->flush(); });
}

}  // namespace
