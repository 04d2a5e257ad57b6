#include "basalt/src/win/microedition/midlet/LogStreams.h"

#include "basalt/src/common/io/DPrintStream.h"
#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/win/io/DFileInputStream.h"
#include "basalt/src/win/io/DFileOutputStream.h"
#include "basalt/src/win/lang/DSystem.h"
#include "platform/Debug.h"

namespace {

void writeByteOrderMark(DOutputStream& out)
{
    out.write(0xEF);
    out.write(0xBB);
    out.write(0xBF);
}

// A print stream over a new log file that begins with the UTF-8 byte-order mark.
DRef<DPrintStream> logFile(const char16_t* name)
{
    DRef<DFileOutputStream> file = newRef<DFileOutputStream>(DString::fromLiteral(name));
    writeByteOrderMark(*file);
    return newRef<DPrintStream>(file);
}

}  // namespace

bool openLogStreams()
{
    return ordinary<DExceptionBase::IO>([&] {
        // The marker file beside the program turns the log files on.
        if (DRef<DFileInputStream> marker = DFileInputStream::openIfPresent(DString::fromLiteral(u"\\uselog.txt"))) {
            marker->close();
            DSystem::out() = logFile(u"/doutput.txt");
            DSystem::err() = logFile(u"/derror.txt");
            platform::setDebugLogging(true);
        } else {
            DSystem::out() = newRef<DPrintStream>(nullptr);
            DSystem::err() = newRef<DPrintStream>(nullptr);
        }
    });
}

void closeLogStreams()
{
    DSystem::out().release();
    DSystem::err().release();
    platform::setDebugLogging(false);
}
