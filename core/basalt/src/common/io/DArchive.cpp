#include "basalt/src/common/io/DArchive.h"

#include "basalt/src/common/io/D7zipArchive.h"
#include "basalt/src/common/io/DZipArchive.h"
#include "basalt/src/common/lang/DSourceModules.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/win/io/DFileInputStream.h"

DRef<DString> DArchive::getName()
{
    return name;
}

DRef<DArchive> DArchive::load(DRef<DInputStream> stream, DRef<DString> password)
{
    if (!stream) {
        throwException<DNullPointerException>(dmodule::DArchive, 22);
    }
    {
        DRef<D7zipArchive> sevenZip = newRef<D7zipArchive>();
        if (ordinary([&] { sevenZip->open(stream, password); })) {
            return sevenZip;
        }
        // The failed attempt only drops its reference: the stream stays
        // open for the zip reader.
    }
    stream->reset();
    DRef<DZipArchive> zip = newRef<DZipArchive>();
    zip->open(stream, password);
    return zip;
}

DRef<DArchive> openArchive(DRef<DString> name, DRef<DString> password)
{
    DRef<DInputStream> file = DFileInputStream::open(name);
    DRef<DArchive> archive = DArchive::load(file, password);
    archive->name = name;
    return archive;
}
