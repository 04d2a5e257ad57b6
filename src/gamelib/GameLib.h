#pragma once
// The game's application object and the game library's process-wide
// services: resource search over the data archive and loose files.
#include "basalt/src/common/io/DInputStream.h"
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/graphics_common/microedition/lcdui/DImage.h"

class GameLib {
public:
    // Resource search. Candidates are the bare name (a leading "/" dropped),
    // then every resource folder + the name.

    // The archive's first candidate entry, else the first loose file of the
    // program's folder; null when found nowhere. An archive entry that fails
    // to open ends the search with null. Loose names with a ".." segment are
    // never opened.
    static DRef<DInputStream> openResource(DRef<DString> name);
    // The first candidate + ".png", else + ".jpg", in the archive only,
    // decoded; null when missing or undecodable.
    static DRef<DImage> loadImage(DRef<DString> name, bool keepPalette);
    // The archive entry's size, -1 when missing; with no archive mounted the
    // loose file's length (a missing file raises DIOException).
    static int32_t getResourceLength(DRef<DString> name);

    // The resource folders (`PATH`), each ending with "/"; [""] until the
    // resolution pack is read.
    static DRef<DObjectArray> getResourceFolders();
    // Replaces them; null puts back the one empty prefix.
    static void setResourceFolders(DRef<DObjectArray> folders);
};
