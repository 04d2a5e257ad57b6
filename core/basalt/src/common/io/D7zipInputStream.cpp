// The process-wide current archive.
#include "basalt/src/common/io/DArchive.h"
#include "basalt/src/common/lang/DSourceModules.h"
#include "basalt/src/common/lang/DString.h"

namespace {

DRef<DArchive>& current()
{
    // Built on the first call, so it is ready whichever file's static initialisers run first.
    static DRef<DArchive> archive;
    return archive;
}

}  // namespace

void setCurrentArchive(DRef<DArchive> archive)
{
    current() = archive;
}

DRef<DArchive> getCurrentArchive()
{
    return current();
}

void open7zipArchive(DRef<DString> name, DRef<DString> password)
{
    // Checked before the file is touched, so a refused second mount leaves the current archive in
    // place.
    if (current()) {
        throwException<DIOException>(dmodule::D7zipInputStream, 12);
    }
    // When openArchive raises, nothing is assigned and no archive is mounted.
    setCurrentArchive(openArchive(name, password));
}

void close7zipArchive()
{
    setCurrentArchive(nullptr);
}

DRef<DInputStream> open7zipEntry(DRef<DString> name)
{
    // The local reference keeps the archive alive through the call, even if it is unmounted
    // meanwhile.
    DRef<DArchive> archive = current();
    if (!archive) {
        throwException<DIOException>(dmodule::D7zipInputStream, 25);
    }
    return archive->openEntry(name);
}

int32_t get7zipEntrySize(DRef<DString> name)
{
    DRef<DArchive> archive = current();
    if (!archive) {
        throwException<DIOException>(dmodule::D7zipInputStream, 32);
    }
    return archive->getEntrySize(name);
}
