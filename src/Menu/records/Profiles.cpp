#include "src/Menu/records/Profiles.h"

#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/win/microedition/rms/DRecordStore.h"
#include "basalt/src/win/microedition/rms/RecordIO.h"

#include <cstdio>

namespace {

DRef<Profiles>& instanceHolder()
{
    static DRef<Profiles> instance;
    return instance;
}

DRef<DString> listStoreName()
{
    return DString::fromLiteral(u"Profiles");
}

// Stores that belong to no player; a player of that name would share them.
constexpr const char16_t* kReservedNames[] = {u"Profiles", u"uid", u"empty"};

// Whether add refuses the name beside the first amongCount names.
bool refuses(const DRef<DString>& name, const DRef<DObjectArray>& among, int32_t amongCount)
{
    if (!name || name->length() == 0 || name->indexOf(u'\\') >= 0 || amongCount >= Profiles::kMaxProfiles) {
        return true;
    }
    for (const char16_t* reserved : kReservedNames) {
        if (name->equalsIgnoreCase(DString::fromLiteral(reserved))) {
            return true;
        }
    }
    for (int32_t i = 0; i < amongCount; ++i) {
        if (name->equalsIgnoreCase(staticRefCast<DString>(among->at(i)))) {
            return true;
        }
    }
    return false;
}

}  // namespace

Profiles::Profiles() : count(0), current(-1)
{
}

DRef<Profiles> Profiles::getInstance()
{
    DRef<Profiles>& instance = instanceHolder();
    if (!instance) {
        instance = newRef<Profiles>();
    }
    return instance;
}

void Profiles::release()
{
    instanceHolder().release();
}

DRef<DString> Profiles::recordName(const DRef<DString>& suffix)
{
    const DRef<Profiles>& instance = instanceHolder();
    if (instance) {
        return instance->getRecordName(suffix);
    }
    return DString::fromLiteral(u"empty\\") + suffix;
}

DRef<DString> Profiles::recordName(const char16_t* suffix)
{
    return recordName(DString::fromLiteral(suffix));
}

void Profiles::clear()
{
    count = 0;
    current = -1;
    names = newRef<DObjectArray>(0);
}

bool Profiles::load()
{
    mended_ = Mended();
    unkept_.release();
    DRef<DbyteArray> bytes;
    unread_ = !ordinary([&] { bytes = recordio::readFirstRecord(listStoreName()); });
    if (unread_ || !bytes) {
        clear();
        return false;
    }
    // A list the next name typed would write over loses no player: they
    // come back from their records, and the bytes are kept.
    const bool whole = readRecord(bytes);
    if (!whole) {
        mended_.unreadable = true;
        takePlayersFromRecords();
    }
    if (mended_.any()) {
        unkept_ = bytes;
        if (keepAside()) {
            save();
        }
    }
    return whole;
}

void Profiles::save()
{
    if (unread_ && !joinStoredList()) {
        std::fprintf(stderr, "record store \"Profiles\" not saved: the list as stored could not be read\n");
        return;
    }
    if (!keepAside()) {
        std::fprintf(stderr, "record store \"Profiles\" not saved: the list as stored could not be kept aside first\n");
        return;
    }
    ordinary([&] { recordio::writeFirstRecord(listStoreName(), writeRecord()); });
}

bool Profiles::joinStoredList()
{
    const DRef<DObjectArray> ours = names;
    const int32_t ourCount = count;
    const int32_t ourCurrentIndex = current;
    const DRef<DString> ourCurrent = getName(current);
    load();
    if (unread_) {
        names = ours;
        count = ourCount;
        current = ourCurrentIndex;
        return false;
    }
    DRef<DObjectArray> joined = newRef<DObjectArray>(count + ourCount);
    for (int32_t i = 0; i < count; ++i) {
        joined->at(i) = names->at(i);
    }
    int32_t n = count;
    for (int32_t i = 0; i < ourCount; ++i) {
        DRef<DString> name = staticRefCast<DString>(ours->at(i));
        if (!refuses(name, joined, n)) {
            joined->at(n++) = name.get();
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        current = ourCurrent && ourCurrent->equalsIgnoreCase(staticRefCast<DString>(joined->at(i))) ? i : current;
    }
    names = newRef<DObjectArray>(n);
    for (int32_t i = 0; i < n; ++i) {
        names->at(i) = joined->at(i);
    }
    count = n;
    return true;
}

bool Profiles::keepAside()
{
    if (!unkept_) {
        return true;
    }
    DRef<DString> aside;
    const bool kept = ordinary([&] {
        int32_t n = 1;
        while (recordio::holdsRecord(listStoreName() + u"\\damaged-" + n)) {
            ++n;
        }
        aside = listStoreName() + u"\\damaged-" + n;
        recordio::writeFirstRecord(aside, unkept_);
    });
    if (kept) {
        mended_.keptIn = aside->view();
        unkept_.release();
    }
    return kept;
}

void Profiles::takePlayersFromRecords()
{
    clear();
    DRef<DObjectArray> stores;
    if (!ordinary([&] { stores = DRecordStore::listRecordStores(); })) {
        return;
    }
    DRef<DObjectArray> found = newRef<DObjectArray>(kMaxProfiles);
    int32_t n = 0;
    for (int32_t i = 0; i < stores->length && n < kMaxProfiles; ++i) {
        DRef<DString> name = staticRefCast<DString>(stores->at(i));
        if (!refuses(name, found, n) && ordinaryOr([&] { return recordio::holdsRecord(name + u"\\cfg"); }, false)) {
            found->at(n++) = name.get();
        }
    }
    names = newRef<DObjectArray>(n);
    for (int32_t i = 0; i < n; ++i) {
        names->at(i) = found->at(i);
    }
    count = n;
    current = n > 0 ? 0 : -1;
}

bool Profiles::readRecord(const DRef<DbyteArray>& bytes)
{
    int32_t readCount = 0;
    int32_t readCurrent = -1;
    DRef<DObjectArray> readNames;
    mended_.refused.clear();
    const bool ok = ordinary([&] {
        recordio::RecordReader r(bytes);
        readCount = r.in->readInt();
        // Each name takes at least its two length bytes, the index four more.
        if (readCount < 0 || readCount > kMaxProfiles || readCount > (r.remaining() - 4) / 2) {
            readCount = -1;
            return;
        }
        readNames = newRef<DObjectArray>(readCount);
        for (int32_t i = 0; i < readCount; ++i) {
            readNames->at(i) = r.in->readUTF().get();
        }
        readCurrent = r.in->readInt();
        if (readCurrent < -1 || readCurrent >= readCount || r.remaining() != 0) {
            readCount = -1;
        }
    });
    if (!ok || readCount < 0) {
        clear();
        return false;
    }
    // A refused name is never a store name: "A\cfg" would name A's record.
    int32_t kept = 0;
    int32_t keptCurrent = -1;
    for (int32_t i = 0; i < readCount; ++i) {
        DRef<DString> name = staticRefCast<DString>(readNames->at(i));
        if (refuses(name, readNames, kept)) {
            mended_.refused.emplace_back(name->view());
            continue;
        }
        keptCurrent = i == readCurrent ? kept : keptCurrent;
        readNames->at(kept++) = name.get();
    }
    count = kept;
    current = keptCurrent;
    names = newRef<DObjectArray>(kept);
    for (int32_t i = 0; i < kept; ++i) {
        names->at(i) = readNames->at(i);
    }
    return true;
}

DRef<DbyteArray> Profiles::writeRecord() const
{
    recordio::RecordWriter w;
    w.out->writeInt(count);
    for (int32_t i = 0; i < count; ++i) {
        w.out->writeUTF(getName(i));
    }
    w.out->writeInt(current);
    return w.bytes();
}

bool Profiles::isRefusedName(const DRef<DString>& name) const
{
    return !names || refuses(name, names, count);
}

bool Profiles::add(const DRef<DString>& name)
{
    if (isRefusedName(name)) {
        return true;
    }
    DRef<DObjectArray> grown = newRef<DObjectArray>(count + 1);
    for (int32_t i = 0; i < count; ++i) {
        grown->at(i) = names->at(i);
    }
    grown->at(count) = DString::copyOf(name).get();
    names = grown;
    current = count;
    ++count;
    save();
    return false;
}

void Profiles::remove(int32_t index)
{
    if (index < 0 || index >= count) {
        return;
    }
    DRef<DObjectArray> shrunk = newRef<DObjectArray>(count - 1);
    for (int32_t i = 0, j = 0; i < count; ++i) {
        if (i != index) {
            shrunk->at(j++) = names->at(i);
        }
    }
    names = shrunk;
    --count;
    if (count == 0) {
        current = -1;
    } else if (index <= current && current > 0) {
        --current;
    }
    save();
}

void Profiles::deleteProfile(int32_t index)
{
    DRef<DString> name = getName(index);
    if (!name) {
        return;
    }
    recordio::deleteStore(name);
    remove(index);
}

void Profiles::setCurrent(int32_t index)
{
    if (index >= 0 && index < count && index != current) {
        current = index;
        save();
    }
}

DRef<DString> Profiles::getName(int32_t index) const
{
    if (!names || index < 0 || index >= count || index >= names->length) {
        return nullptr;
    }
    return staticRefCast<DString>(names->at(index));
}

DRef<DString> Profiles::getRecordName(const DRef<DString>& suffix) const
{
    DRef<DString> name = getName(current);
    if (!name) {
        name = DString::fromLiteral(u"empty");
    }
    return name + u"\\" + suffix;
}
