#include "basalt/src/common/io/DArchive.h"

#include "basalt/src/common/io/D7zipArchive.h"
#include "basalt/src/common/io/DZipArchive.h"
#include "basalt/src/common/io/SevenZipDatabase.h"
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
        // Data without the 7z signature would fail there at once: it goes
        // straight to the zip reader, with the 7z reader's debug line.
        uint8_t head[kSevenZipSignatureSize];
        const bool sevenZipData = ordinaryOr(
            [&] {
                return stream->readAt(0, head, sizeof head) == static_cast<int32_t>(sizeof head)
                       && hasSevenZipSignature(head, sizeof head);
            },
            false);
        if (!sevenZipData) {
            reportException<DIOException>(dmodule::D7zipArchive, 62);
        } else if (ordinary([&] { sevenZip->open(stream, password); })) {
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
