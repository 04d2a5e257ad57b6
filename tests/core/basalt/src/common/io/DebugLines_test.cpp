// The debug line of every raise that streams, data streams and the record
// store can be brought to without a failing platform: module, line and class
// are a contract with whoever reads the logs.
#include "basalt/src/common/io/DByteArrayInputStream.h"
#include "basalt/src/common/io/DDataInputStream.h"
#include "basalt/src/common/lang/DExceptionBase.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/win/io/DFileInputStream.h"
#include "basalt/src/win/io/DFileOutputStream.h"
#include "basalt/src/win/lang/EngineHooks.h"
#include "basalt/src/win/microedition/rms/DRecordStore.h"

#include "support/DebugCapture.h"
#include "support/FakeSystem.h"
#include "support/TempRegistry.h"
#include "support/Values.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

namespace {

using testsupport::byteArray;
using testsupport::str;

// One expected raise: `raise` triggers it, and the other three fields are joined into the text the
// debug output must hold. The comparison is exact, so a changed line number in a module means a
// changed entry here.
struct RaiseCase {
    const char* module;
    int line;
    const char* exception;
    std::function<void()> raise;
};

DRef<DByteArrayInputStream> bytes(const char* content = "ab")
{
    return newRef<DByteArrayInputStream>(byteArray(content));
}

// With no bytes at all, a read of any width raises at its first byte.
DRef<DDataInputStream> empty()
{
    return newRef<DDataInputStream>(bytes(""));
}

// Needs data.bin to exist, so it may run only after the test has written that file. The object
// stays alive after `close`, so calls on it reach the checks for a closed stream.
DRef<DFileInputStream> closedIn()
{
    DRef<DFileInputStream> in = DFileInputStream::open(str(u"data.bin"));
    in->close();
    return in;
}

DRef<DFileOutputStream> closedOut()
{
    DRef<DFileOutputStream> out = newRef<DFileOutputStream>(str(u"out.bin"));
    out->close();
    return out;
}

// Passing true creates the store when it is missing; the "none" case below passes false and gets a
// not-found exception. All callers share the one store named "lines", and no case manages to add a
// record to it.
DRef<DRecordStore> store()
{
    return DRecordStore::openRecordStore(str(u"lines"), true);
}

DRef<DRecordStore> closedStore()
{
    DRef<DRecordStore> rs = store();
    rs->closeRecordStore();
    return rs;
}

TEST(DebugLines, StreamsDataStreamsAndRecordStore)
{
    // Locals are destroyed in reverse order, so the folder outlives the scope object that makes it
    // the program folder.
    testsupport::TempFolder program;
    testsupport::ScopedProgramFolder scoped {program.path().string()};
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before any case opens it. Its single byte matters to the end-of-file case, where the
    // first read succeeds and the second raises.
    std::ofstream(program.path() / "data.bin") << "x";
    testsupport::TempRegistry registry;
    // Opening a record store needs an application name; the last check of this test shows the
    // raise that an empty one causes.
    engineHooks().applicationName = u"Varno";
    // The pointer overloads read into this buffer. The lambdas capture it by reference, which
    // holds because they run before the test returns.
    uint8_t raw[4];

    // Each module string starts with "src\" once the escapes are resolved; the search for the last
    // debug line depends on that prefix.
    const char* byteArrayIn = "src\\common\\io\\DByteArrayInputStream";
    const char* fileIn = "src\\win\\io\\DFileInputStream";
    const char* fileOut = "src\\win\\io\\DFileOutputStream";
    const char* data = "src\\common\\io\\DDataInputStream";
    const char* records = "src\\win\\microedition\\rms\\DRecordStore";
    // Every entry must break just the rule it names, or break it before any other. Offset 1 plus
    // length 2 is 3, past the two bytes of "xy". The `setRecord` entries with a null array or a
    // bad range use id 1, which does not exist either, so they also pin that the arguments are
    // checked before the id. A null array gives a null pointer exception when reading from a file
    // but an I/O exception when writing to one.
    const RaiseCase cases[] = {
        {byteArrayIn, 80, "DNullPointerException", [] { bytes()->read(nullptr, 0, 1); }},
        {byteArrayIn, 83, "DIndexOutOfBoundsException", [] { bytes()->read(byteArray("xy"), 1, 2); }},
        {byteArrayIn, 102, "DNullPointerException", [] { bytes()->read(nullptr, 1); }},
        {byteArrayIn, 105, "DIndexOutOfBoundsException", [&] { bytes()->read(raw, -1); }},

        {fileIn, 16, "DNullPointerException", [] { DFileInputStream::open(nullptr); }},
        {fileIn, 29, "DIOException", [] { DFileInputStream::open(str(u"missing.bin")); }},
        {fileIn, 43, "DIOException", [] { closedIn()->available(); }},
        {fileIn, 64, "DNullPointerException", [] { DFileInputStream::open(str(u"data.bin"))->read(nullptr, 0, 1); }},
        {fileIn, 67, "DIndexOutOfBoundsException",
            [] { DFileInputStream::open(str(u"data.bin"))->read(byteArray("x"), 0, 2); }},
        {fileIn, 78, "DIOException", [] { closedIn()->read(byteArray("x"), 0, 1); }},
        {fileIn, 94, "DIOException", [] { closedIn()->read(); }},
        {fileIn, 96, "DEOFException",
            [] {
                DRef<DFileInputStream> in = DFileInputStream::open(str(u"data.bin"));
                // Takes the only byte in data.bin, so that the next read meets the end.
                in->read();
                in->read();
            }},
        {fileIn, 107, "DNullPointerException", [] { DFileInputStream::open(str(u"data.bin"))->read(nullptr, 1); }},
        {fileIn, 109, "DIndexOutOfBoundsException", [&] { DFileInputStream::open(str(u"data.bin"))->read(raw, -1); }},
        {fileIn, 113, "DIOException", [&] { closedIn()->read(raw, 1); }},
        {fileIn, 150, "DIOException", [] { closedIn()->skip(1); }},
        {fileIn, 167, "DIOException", [] { closedIn()->getPosition(); }},

        {fileOut, 16, "DNullPointerException", [] { newRef<DFileOutputStream>(nullptr); }},
        {fileOut, 30, "DIOException", [] { newRef<DFileOutputStream>(str(u"no/such/folder/out.bin")); }},
        {fileOut, 48, "DIOException", [] { newRef<DFileOutputStream>(str(u"out.bin"))->write(nullptr, 0, 1); }},
        {fileOut, 58, "DIOException", [] { closedOut()->write(byteArray("x"), 0, 1); }},
        {fileOut, 69, "DIOException", [] { closedOut()->write(1); }},
        {fileOut, 87, "DIOException", [] { closedOut()->flush(); }},

        {data, 65, "DEOFException", [] { empty()->readShort(); }},
        {data, 82, "DEOFException", [] { empty()->readUnsignedShort(); }},
        {data, 94, "DEOFException", [] { empty()->readInt(); }},
        {data, 121, "DEOFException", [] { empty()->readFully(byteArray("xy"), 2); }},
        {data, 133, "DEOFException", [] { empty()->readByte(); }},
        {data, 168, "DEOFException", [] { empty()->readShortLE(); }},
        {data, 176, "DEOFException", [] { empty()->readUnsignedShortLE(); }},
        {data, 188, "DEOFException", [] { empty()->readIntLE(); }},
        {data, 200, "DEOFException", [] { empty()->readUnsignedIntLE(); }},

        {records, 66, "DIllegalArgumentException", [] { DRecordStore::openRecordStore(str(u"a\\\\b"), true); }},
        {records, 94, "DIllegalArgumentException", [] { DRecordStore::openRecordStore(nullptr, true); }},
        {records, 132, "DRecordStoreNotFoundException", [] { DRecordStore::openRecordStore(str(u"none"), false); }},
        {records, 270, "DRecordStoreNotFoundException", [] { DRecordStore::deleteRecordStore(str(u"none")); }},
        {records, 310, "DRecordStoreNotOpenException", [] { closedStore()->getNumRecords(); }},
        {records, 325, "DRecordStoreNotOpenException", [] { closedStore()->addRecord(byteArray("x"), 0, 1); }},
        {records, 328, "DRecordStoreException", [] { store()->addRecord(byteArray("x"), 2, 1); }},
        {records, 364, "DRecordStoreNotOpenException", [] { closedStore()->setRecord(1, byteArray("x"), 0, 1); }},
        {records, 365, "DNullPointerException", [] { store()->setRecord(1, nullptr, 0, 1); }},
        {records, 367, "DRecordStoreException", [] { store()->setRecord(1, byteArray("x"), 2, 1); }},
        {records, 377, "DInvalidRecordIDException", [] { store()->setRecord(99, byteArray("x"), 0, 1); }},
        {records, 419, "DRecordStoreNotOpenException", [] { closedStore()->getRecordSize(1); }},
        {records, 423, "DRecordStoreException", [] { store()->getRecordSize(99); }},
    };
    for (const RaiseCase& c : cases) {
        // For the first `readShort` entry this gives "src\common\io\DDataInputStream(65) :
        // Exception DEOFException".
        const std::string want = std::string(c.module) + "(" + std::to_string(c.line) + ") : Exception " + c.exception;
        // A new capture for each case keeps the output of earlier cases out of `text`.
        DebugCapture debug;
        // Separates "nothing was raised" from "raised with another text". Both checks are EXPECT,
        // so one bad entry does not hide the rest of the table.
        bool raised = false;
        try {
            c.raise();
        } catch (DExceptionBase&) {
            raised = true;
        }
        EXPECT_TRUE(raised) << want;
        const std::string text = debug.text();
        // The raise's own line is the last one written.
        const size_t start = text.rfind("src\\");
        // Cutting to the length of `want` ignores whatever follows the class name. Without any
        // "src\" the whole text is compared, since `substr` with `npos` would throw; the failure
        // then shows what was really written.
        EXPECT_EQ(want, start == std::string::npos ? text : text.substr(start, want.size())) << text;
    }
    // Leaves the global hook empty after the test and at the same time sets up the last check: a
    // valid store name, but no application to own it.
    engineHooks().applicationName.clear();
    DebugCapture debug;
    EXPECT_THROW(DRecordStore::openRecordStore(str(u"lines"), true), DExceptionBase);
    // Position 0 means this raise must be the first thing written, whereas the loop above looks at
    // the last line.
    EXPECT_EQ(0u, debug.text().find(std::string(records) + "(60) : Exception DNullPointerException")) << debug.text();
}

}  // namespace
