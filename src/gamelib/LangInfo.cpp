/*
 * Loads the languages, remembers the chosen one in a record and tells listeners when it changes.
 * The lookups go through getInstance, whose first call reads the names, ids and flag images and
 * then the stored index. The three lists run in parallel, so one index serves them all. select
 * leads to setLanguage, which updates current, writes the record and only then runs the listeners.
 */
#include "src/gamelib/LangInfo.h"

#include "src/gamelib/GameLib.h"
#include "src/gamelib/RecordFile.h"
#include "src/gamelib/StringManager.h"

#include <string>
#include <vector>

namespace {

constexpr const char* kRecord = "langid";

DRef<LangInfo>& instanceHolder()
{
    static DRef<LangInfo> instance;
    return instance;
}

// The language list as read from a lang.dat that is there: a damaged one
// ends the run naming what is wrong in it.
void checkLists(StringManager& table, std::u16string damage)
{
    if (damage.empty() && !table.getValue(DString::fromLiteral(u"LANG"))) {
        damage = u"lang.dat is damaged: it holds no LANG list";
    } else if (damage.empty() && !table.getValue(DString::fromLiteral(u"ID"))) {
        damage = u"lang.dat is damaged: it holds no ID list";
    }
    if (!damage.empty()) {
        GameLib::endOnDataFailure(damage);
    }
}

}  // namespace

DRef<LangInfo> LangInfo::getInstance()
{
    DRef<LangInfo>& instance = instanceHolder();
    // The holder is filled before init runs, so a getInstance call made during loading gets this
    // object instead of starting a second one.
    if (!instance) {
        instance = new LangInfo();
        instance->init();
    }
    return instance;
}

void LangInfo::release()
{
    // The listeners go with the instance: a new one starts with none, so callbacks must be added
    // again.
    instanceHolder().release();
}

void LangInfo::init()
{
    if (!names || !ids) {
        DRef<StringManager> table(new StringManager());
        const DRef<DString> file = DString::fromLiteral(u"lang.dat");
        const DRef<DInputStream> in = GameLib::openResource(file);
        const std::u16string damage = table->parseWhole(file, in, 1);
        names = StringManager::split(table->getString(DString::fromLiteral(u"LANG")), u';');
        ids = StringManager::split(table->getString(DString::fromLiteral(u"ID")), u';');
        // A missing list is named where its texts are first needed.
        if (in) {
            checkLists(*table, damage);
        }
    }
    // Flag i belongs to id i: the id "en" loads the picture "lang_en". A picture that is not found
    // leaves null in its place, which keeps the indexes aligned.
    if (!flags && ids->length > 0) {
        flags = new DObjectArray(ids->length);
        for (int32_t i = 0; i < ids->length; ++i) {
            flags->at(i) = GameLib::loadImage(u"lang_" + textAt(ids, i), false).get();
        }
    }
    // Comes after the lists, because readLangId checks the stored index against the number of
    // names.
    if (current < 0) {
        current = readLangId();
    }
}

DRef<DString> LangInfo::textAt(const DRef<DObjectArray>& list, int32_t index)
{
    return DRef<DString>(static_cast<DString*>(list->at(index).get()));
}

int32_t LangInfo::readLangId()
{
    std::optional<std::vector<uint8_t>> bytes = recordfile::read(kRecord);
    if (!bytes || bytes->size() < 4) {
        return 0;
    }
    const std::vector<uint8_t>& b = *bytes;
    // Most significant byte first, as writeLangId stores it: 00 00 00 02 gives 2. FF FF FF FF
    // gives -1, which the range check turns into 0.
    const int32_t index
        = static_cast<int32_t>(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
    // A record from another data set may name a language this one lacks.
    return index >= 0 && index < (names ? names->length : 0) ? index : 0;
}

void LangInfo::writeLangId(int32_t index)
{
    const uint32_t u = static_cast<uint32_t>(index);
    if (recordfile::write(kRecord, {uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)})) {
        stored = true;
    }
}

void LangInfo::setLanguage(int32_t index)
{
    if (index < 0) {
        return;
    }
    // The stored flag starts false in each run, so choosing the language already current still
    // writes the record, and hasStoredLanguage then finds one. A failed write does not set the
    // flag, so the next such call tries again.
    if (index == current) {
        if (!stored) {
            writeLangId(index);
        }
        return;
    }
    // Set before the listeners run, since they may read the new language back through currentId,
    // as MoreGames does.
    current = index;
    writeLangId(index);
    if (!listeners) {
        return;
    }
    // A listener may register another while it runs: call the ones present now.
    std::vector<DRef<DCallBack>> calls;
    DInterfaceRef<DEnumeration> keys = listeners->keys();
    while (keys->hasMoreElements()) {
        calls.emplace_back(static_cast<DCallBack*>(keys->nextElement()));
    }
    for (const DRef<DCallBack>& callback : calls) {
        callback->call();
    }
}

int32_t LangInfo::languageCount()
{
    DRef<LangInfo> info = getInstance();
    return info->names ? info->names->length : 0;
}

DRef<DString> LangInfo::nameAt(int32_t index)
{
    DRef<LangInfo> info = getInstance();
    return info->textAt(info->names, index);
}

DRef<DImage> LangInfo::flagImageAt(int32_t index)
{
    DRef<LangInfo> info = getInstance();
    return DRef<DImage>(static_cast<DImage*>(info->flags->at(index).get()));
}

DRef<DString> LangInfo::currentName()
{
    return nameAt(currentIndex());
}

DRef<DString> LangInfo::currentId()
{
    DRef<LangInfo> info = getInstance();
    return info->textAt(info->ids, info->current);
}

DRef<DImage> LangInfo::currentFlagImage()
{
    return flagImageAt(currentIndex());
}

int32_t LangInfo::currentIndex()
{
    DRef<LangInfo> info = getInstance();
    if (info->current < 0) {
        info->current = info->readLangId();
    }
    return info->current;
}

void LangInfo::select(int32_t index)
{
    getInstance()->setLanguage(index);
}

bool LangInfo::hasStoredLanguage()
{
    std::optional<std::vector<uint8_t>> bytes = recordfile::read(kRecord);
    // A record too short for readLangId still counts as stored here.
    return bytes && !bytes->empty();
}

void LangInfo::addListener(DRef<DCallBack> callback)
{
    DRef<LangInfo> info = getInstance();
    if (!info->listeners) {
        info->listeners = new DHashtable(11, 75);
    }
    info->listeners->put(callback, callback);
}
