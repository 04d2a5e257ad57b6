#include "src/Menu/records/Profiles.h"

#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/win/microedition/rms/RecordIO.h"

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
    DRef<DbyteArray> bytes;
    const bool read = ordinary([&] { bytes = recordio::readFirstRecord(listStoreName()); });
    if (!read || !bytes) {
        clear();
        return false;
    }
    return readRecord(bytes);
}

void Profiles::save()
{
    ordinary([&] { recordio::writeFirstRecord(listStoreName(), writeRecord()); });
}

bool Profiles::readRecord(const DRef<DbyteArray>& bytes)
{
    int32_t readCount = 0;
    int32_t readCurrent = -1;
    DRef<DObjectArray> readNames;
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
    count = readCount;
    current = readCurrent;
    names = readNames;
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
    if (!names || !name || name->length() == 0 || name->indexOf(u'\\') >= 0 || count >= kMaxProfiles) {
        return true;
    }
    for (const char16_t* reserved : kReservedNames) {
        if (name->equalsIgnoreCase(DString::fromLiteral(reserved))) {
            return true;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        if (name->equalsIgnoreCase(getName(i))) {
            return true;
        }
    }
    return false;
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
