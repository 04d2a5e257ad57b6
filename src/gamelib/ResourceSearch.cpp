// Resource search of the game library.
#include "src/gamelib/GameLib.h"

#include "basalt/src/common/io/DArchive.h"
#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/graphics_common/microedition/lcdui/DImageFactory.h"
#include "basalt/src/win/io/DFileInputStream.h"
#include "src/gamelib/GameLibModules.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// Null until getResourceFolders or setResourceFolders first fills it; read it through
// getResourceFolders, which puts the default list in place of null.
DRef<DObjectArray>& folderList()
{
    static DRef<DObjectArray> list;
    return list;
}

DRef<DObjectArray> rootOnly()
{
    DRef<DObjectArray> list(new DObjectArray(1));
    list->at(0) = DString::fromLiteral(u"").get();
    return list;
}

DRef<DString> withoutLeadingSlash(const DRef<DString>& name)
{
    // At most one slash goes: "/img/a" becomes "img/a", so that a folder can be put in front of
    // it.
    if (name->length() > 0 && name->charAt(0) == u'/') {
        return name->substringFrom(1);
    }
    return name;
}

// The bare name, then every folder + name.
std::vector<DRef<DString>> candidates(const DRef<DString>& name)
{
    // No separator is added, so a folder must end in its own slash: "a" with the folder "hi/"
    // gives "a", then "hi/a". This is also the order of search. A null folder repeats the bare
    // name.
    std::vector<DRef<DString>> out {name};
    DRef<DObjectArray> list = GameLib::getResourceFolders();
    for (int32_t i = 0; i < list->length; ++i) {
        DRef<DString> folder(static_cast<DString*>(list->at(i).get()));
        out.push_back(folder ? folder + name : name);
    }
    return out;
}

bool inArchive(const DRef<DString>& name)
{
    // An entry of size 0 counts as present; a negative size means there is none. Without a current
    // archive the size is not asked for.
    return getCurrentArchive() && get7zipEntrySize(name) >= 0;
}

// The faults of the data named in this run, by their lines.
std::set<std::u16string>& namedFaults()
{
    static std::set<std::u16string> named;
    return named;
}

// The archive's picture entry decoded. An entry the archive cannot deliver,
// or whose bytes do not decode, ends the run naming it, and answers null.
DRef<DImage> decodePicture(const DRef<DString>& file, bool keepPalette)
{
    DRef<DInputStream> stream;
    try {
        stream = open7zipEntry(file);
    } catch (DExceptionBase& e) {
        if (!e.is(DExceptionBase::ORDINARY)) {
            throw;
        }
        GameLib::endOnDataFailure(e.getMessage().empty()
                ? u"the entry " + std::u16string(file->view()) + u" cannot be read"
                : std::u16string(e.getMessage()));
        return nullptr;
    }
    DRef<DImage> image;
    try {
        image = getImageFactory()->createImage(stream, 0, keepPalette);
    } catch (DExceptionBase& e) {
        if (!e.is(DExceptionBase::ORDINARY)) {
            throw;
        }
        const std::u16string cause(
            e.getMessage().empty() ? DString::fromNarrow(DExceptionBase::className(e.code))->view() : e.getMessage());
        GameLib::endOnDataFailure(u"the picture " + std::u16string(file->view()) + u" does not decode: " + cause);
        return nullptr;
    }
    if (image->cutShort) {
        // The decoder filled in what the data lacks: the game plays on with it.
        GameLib::nameOnce(u"game data: the picture " + std::u16string(file->view())
            + u" is cut short; the game plays on with what it holds");
    }
    return image;
}

// Names can come from data files, so a loose-file name must not climb out of
// the program's folder.
bool hasParentSegment(std::u16string_view name)
{
    // Cuts the name at either kind of slash and compares whole segments: "a/../b" is caught,
    // "a..b" is not. After the last segment start is one past the size, which ends the loop.
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of(u"/\\", start);
        if (end == std::u16string_view::npos) {
            end = name.size();
        }
        if (name.substr(start, end - start) == u"..") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

DRef<DObjectArray> GameLib::getResourceFolders()
{
    DRef<DObjectArray>& list = folderList();
    if (!list) {
        list = rootOnly();
    }
    return list;
}

void GameLib::setResourceFolders(DRef<DObjectArray> folders)
{
    folderList() = folders ? folders : rootOnly();
}

DRef<DInputStream> GameLib::openResource(DRef<DString> name)
{
    try {
        // findResource reports an undeliverable entry by an exception and a missing one by null:
        // the first ends the run here, while null goes back to the caller.
        return findResource(name);
    } catch (DExceptionBase& e) {
        if (!e.is(DExceptionBase::ORDINARY)) {
            throw;
        }
        // An entry the archive lists but cannot deliver: the data set is damaged.
        GameLib::endOnDataFailure(e.getMessage());
        return nullptr;
    }
}

DRef<DInputStream> GameLib::findResource(DRef<DString> name)
{
    name = withoutLeadingSlash(name);
    const std::vector<DRef<DString>> names = candidates(name);
    // The archive is tried for every candidate before any loose file, so an entry in a later
    // folder wins over a loose file under the bare name.
    for (const DRef<DString>& candidate : names) {
        if (inArchive(candidate)) {
            try {
                return open7zipEntry(candidate);
            } catch (DExceptionBase& e) {
                // openResource ends the run with the exception's message alone, so one without a
                // message gets a text that names the entry.
                if (!e.is(DExceptionBase::ORDINARY) || !e.getMessage().empty()) {
                    throw;
                }
                throw DExceptionBase::withFormat(e, u"the entry %s cannot be read", candidate->chars());
            }
        }
    }
    for (const DRef<DString>& candidate : names) {
        if (hasParentSegment(candidate->view())) {
            continue;
        }
        // Loose paths are opened with a leading slash, which was taken off above; a candidate
        // whose folder brings its own is left as it is.
        DRef<DString> path = candidate->view().starts_with(u"/") ? candidate : u"/" + candidate;
        if (DRef<DInputStream> stream = DFileInputStream::openIfPresent(path)) {
            return stream;
        }
    }
    return nullptr;
}

DRef<DString> GameLib::archiveEntry(DRef<DString> name)
{
    // The result is the name under which the entry was found, folder included. Loose files are not
    // considered.
    for (const DRef<DString>& candidate : candidates(withoutLeadingSlash(name))) {
        if (inArchive(candidate)) {
            return candidate;
        }
    }
    return nullptr;
}

DRef<DImage> GameLib::loadImage(DRef<DString> name, bool keepPalette)
{
    name = withoutLeadingSlash(name);
    for (const DRef<DString>& candidate : candidates(name)) {
        // Both extensions are tried in one place before the next; with the folder "hi/" the order
        // is a.png, a.jpg, hi/a.png, hi/a.jpg. The first entry found decides: if it does not
        // decode, the result is null and no later candidate is tried.
        for (const char16_t* extension : {u".png", u".jpg"}) {
            DRef<DString> file = candidate + extension;
            if (inArchive(file)) {
                return decodePicture(file, keepPalette);
            }
        }
    }
    return nullptr;
}

DRef<DImage> GameLib::needImage(DRef<DString> name, bool keepPalette)
{
    DRef<DImage> image = loadImage(name, keepPalette);
    if (!image) {
        // A damaged picture has already ended the run with its own line.
        throwFormatted<DNullPointerException>(gmodule::GameLib, __LINE__,
            u"game data: the picture %s (.png or .jpg) is missing from game.dat", withoutLeadingSlash(name)->chars());
    }
    return image;
}

void GameLib::nameOnce(const std::u16string& line)
{
    // The second value of insert is true only for a line not yet in the set, so the same text is
    // printed once until forgetDataReports empties it.
    if (namedFaults().insert(line).second) {
        std::fprintf(stderr, "%s\n", DString::fromUnits(line.data(), int32_t(line.size()))->toPlatformText().c_str());
    }
}

void GameLib::forgetDataReports()
{
    namedFaults().clear();
}

int32_t GameLib::getResourceLength(DRef<DString> name)
{
    int32_t length = 0;
    // The name is used as given: unlike in findResource, no slash is taken off and no folder is
    // put in front.
    if (ordinary([&] { length = get7zipEntrySize(name); })) {
        return length;
    }
    DRef<DFileInputStream> file = DFileInputStream::open(name);
    // Nothing has been read yet, so what is available stands for the whole file's length.
    length = file->available();
    file->close();
    return length;
}
