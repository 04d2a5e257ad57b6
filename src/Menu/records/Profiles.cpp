/*
 * Keeps the player list in memory and reconciles it with the stored one by name. load reads and
 * checks the record, mends one that does not read or holds refused names, and leaves in base_ the
 * names as stored. add, remove and setCurrent edit names, count and current, then call save. save
 * rereads the store inside one update, mergeWith applies to it the difference between base_ and
 * the present list, and takeMerged adopts the result. In a new object names is null, and add
 * refuses until load has set it.
 */
#include "src/Menu/records/Profiles.h"

#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/win/microedition/rms/DRecordStore.h"
#include "basalt/src/win/microedition/rms/RecordIO.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Returned by reference, so that getInstance can fill the holder and release can empty the same
// one.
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
    // The null test comes first, as the later ones call into name. Once amongCount reaches
    // kMaxProfiles, 50, no name passes.
    if (!name || name->length() == 0 || name->indexOf(u'\\') >= 0 || amongCount >= Profiles::kMaxProfiles) {
        return true;
    }
    for (const char16_t* reserved : kReservedNames) {
        if (name->equalsIgnoreCase(DString::fromLiteral(reserved))) {
            return true;
        }
    }
    // Looks at the first amongCount slots, so a caller may pass an array it is still filling, as
    // readRecord and takePlayersFromRecords do.
    for (int32_t i = 0; i < amongCount; ++i) {
        if (name->equalsIgnoreCase(staticRefCast<DString>(among->at(i)))) {
            return true;
        }
    }
    return false;
}

// Whether the list holds the name (store names ignore case).
bool holds(const std::vector<std::u16string>& list, std::u16string_view name)
{
    const DRef<DString> wanted = DString::fromView(name);
    return std::any_of(list.begin(), list.end(),
        [&](const std::u16string& n) { return wanted->equalsIgnoreCase(DString::fromView(n)); });
}

// Where the list holds the name (store names ignore case), -1 where it does not.
int32_t indexIn(const std::vector<std::u16string>& list, const DRef<DString>& name)
{
    // A null name ends the loop at once and gives -1, so callers can pass what getName answers for
    // no player.
    for (size_t i = 0; name && i < list.size(); ++i) {
        if (name->equalsIgnoreCase(DString::fromView(list[i]))) {
            return int32_t(i);
        }
    }
    return -1;
}

// Names the names added in this game that a full list as stored has no
// room for, in one line.
void sayLeftOut(int32_t players, const std::vector<std::u16string>& leftOut)
{
    if (leftOut.empty()) {
        return;
    }
    std::string quoted;
    for (size_t i = 0; i < leftOut.size(); ++i) {
        // Two names come out as "A" and "B", three as "A", "B" and "C".
        quoted += (i == 0                          ? "\""
                          : i + 1 < leftOut.size() ? ", \""
                                                   : " and \"")
            + DString::fromView(leftOut[i])->toPlatformText() + "\"";
    }
    std::fprintf(stderr,
        "record store \"Profiles\" holds %d players, as many as it takes; %s, added in this game, %s\n", int(players),
        quoted.c_str(), leftOut.size() == 1 ? "finds no room in it" : "find no room in it");
}

}  // namespace

// names stays null here, while clear sets an empty array; isRefusedName tells the two apart.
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

// Asks the holder rather than getInstance, so that building a store name does not create the
// singleton.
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
    mendedFrom_.release();
    mendedNames_.clear();
    base_.clear();
    leftOut_.clear();
    DRef<DbyteArray> bytes;
    // A failed read and a store without a record end alike: with base_ empty, the names added
    // later count as this run's additions.
    if (!ordinary([&] { bytes = recordio::readFirstRecord(listStoreName()); }) || !bytes) {
        clear();
        return false;
    }
    const bool whole = readRecord(bytes);
    if (whole && mended_.refused.empty()) {
        base_ = nameList();
        return true;
    }
    // A list the next name typed would write over loses no player: they
    // come back from their records, and the bytes are kept.
    const int32_t readCurrent = current;
    mend(bytes);
    // readCurrent counts within the kept names, and mend reads the same bytes into the same kept
    // names, so it still fits. A list rebuilt from records has no stored choice and starts at its
    // first player, or at -1 when empty.
    take(mendedNames_, whole ? readCurrent : mendedNames_.empty() ? -1 : 0);
    base_ = mendedNames_;
    if (!mended_.keptIn.empty()) {
        save();
    }
    return whole;
}

void Profiles::mend(const DRef<DbyteArray>& bytes)
{
    // Works in a separate object because save calls this too: this run's names, count and current
    // must survive until the merge.
    Profiles found;
    if (!found.readRecord(bytes)) {
        found.mended_.unreadable = true;
        found.takePlayersFromRecords();
    }
    // mergeWith knows the stored bytes again by comparing them with these, and then uses
    // mendedNames_ for them.
    mendedFrom_ = bytes;
    mendedNames_ = found.nameList();
    // listFault uses found's count and refused names, so both must be filled before this call.
    found.mended_.keptIn = recordio::keepDamaged(listStoreName(), {bytes}, found.listFault(), "list");
    mended_ = found.mended_;
}

// Gives the complaint and its outcome as two texts. With A\b and uid refused, the first reads:
// names the name entry refuses ("A\b", "uid").
recordio::Fault Profiles::listFault() const
{
    if (mended_.unreadable) {
        return {"a player list that does not read",
            std::to_string(count) + (count == 1 ? " player comes" : " players come") + " back from their records"};
    }
    const bool one = mended_.refused.size() == 1;
    std::string what = one ? "a name the name entry refuses (" : "names the name entry refuses (";
    for (size_t i = 0; i < mended_.refused.size(); ++i) {
        what += (i ? ", \"" : "\"") + DString::fromView(mended_.refused[i])->toPlatformText() + "\"";
    }
    return {what + ")", one ? "it is left out" : "they are left out"};
}

void Profiles::save()
{
    // A list another game stored meanwhile that does not read is mended and
    // kept as at the start, then merged with: a second try.
    for (int32_t tries = 0; tries < 2; ++tries) {
        // Declared inside the loop, so a second try starts without the first one's results.
        std::vector<std::u16string> merged, leftOut;
        int32_t mergedCurrent = -1;
        DRef<DbyteArray> unreadable;
        const bool written = ordinaryOr(
            [&] {
                return recordio::updateFirstRecord(listStoreName(), [&](const DRef<DbyteArray>& stored) {
                    if (!mergeWith(stored, merged, mergedCurrent, leftOut)) {
                        // Carried out of the callback, so that mend runs after the update has
                        // ended. The null result gives the update no record to write.
                        unreadable = stored;
                        return DRef<DbyteArray>();
                    }
                    // A temporary writes the record: it holds merged alone, at most kMaxProfiles
                    // names, while this run's list may be longer by the names left out. readRecord
                    // turns down a higher count.
                    Profiles out;
                    out.take(merged, mergedCurrent);
                    return out.writeRecord();
                });
            },
            false);
        if (written) {
            takeMerged(merged, mergedCurrent, leftOut);
            return;
        }
        // No bytes set aside means the store itself failed. base_ is untouched, so the next save
        // finds the same changes.
        if (!unreadable) {
            return;
        }
        // Once these bytes are kept, the next try recognises them in the store and merges with
        // mendedNames_.
        mend(unreadable);
        if (mended_.keptIn.empty()) {
            return;
        }
    }
}

void Profiles::takeMerged(
    const std::vector<std::u16string>& merged, int32_t mergedCurrent, const std::vector<std::u16string>& leftOut)
{
    // The names the full list had no room for stay this run's, to join it
    // once it has: this run's player among them goes on being the one whose
    // records the game writes, never another player in its place.
    std::vector<std::u16string> list = merged;
    list.insert(list.end(), leftOut.begin(), leftOut.end());
    // Looked up by name and before take, since the merge may have moved the player to another
    // index.
    const int32_t mine = indexIn(list, getName(current));
    const int32_t index = mine >= 0 ? mine : mergedCurrent;
    std::vector<std::u16string> unsaid;
    // Compared with leftOut_ before that is replaced, so a name that goes on finding no room is
    // not said again.
    for (const std::u16string& name : leftOut) {
        if (!holds(leftOut_, name)) {
            unsaid.push_back(name);
        }
    }
    sayLeftOut(int32_t(merged.size()), unsaid);
    leftOut_ = leftOut;
    // base_ leaves out the names without room: they go on counting as added, and the next save
    // tries them again.
    base_ = merged;
    take(list, index);
}

bool Profiles::mergeWith(const DRef<DbyteArray>& stored, std::vector<std::u16string>& merged, int32_t& mergedCurrent,
    std::vector<std::u16string>& leftOut) const
{
    std::vector<std::u16string> theirs;
    DRef<DString> theirCurrent;
    // The bytes mended last stand for the mended list; reading them again would fail or refuse
    // names once more. theirCurrent stays null in this case.
    if (stored && mendedFrom_ && stored->size() == mendedFrom_->size()
        && std::equal(stored->bytes(), stored->bytes() + stored->size(), mendedFrom_->bytes())) {
        theirs = mendedNames_;
    } else if (stored) {
        Profiles read;
        if (!read.readRecord(stored) || !read.mended_.refused.empty()) {
            return false;
        }
        theirs = read.nameList();
        theirCurrent = read.getName(read.current);
    }
    const std::vector<std::u16string> ours = nameList();
    merged.clear();
    leftOut.clear();
    // The other game's list, less the names this run removed, then the names
    // this run added while there is room.
    for (const std::u16string& name : theirs) {
        // Take base_ A, B, a stored list A, C and this run's A, B, D with D current. A stays, as
        // this run still has it, and C stays, as base_ lacks it. The next loop does not bring B
        // back, since the other game removed it, and adds D: the result is A, C, D with current 2.
        if (!holds(base_, name) || holds(ours, name)) {
            merged.push_back(name);
        }
    }
    const DRef<DString> mine = getName(current);
    for (const std::u16string& name : ours) {
        // This run's player stays: one the other game removed comes back.
        const bool added = !holds(base_, name) || (mine && mine->equalsIgnoreCase(DString::fromView(name)));
        if (added && !holds(merged, name)) {
            (int32_t(merged.size()) < kMaxProfiles ? merged : leftOut).push_back(name);
        }
    }
    // This run's current player where the list still holds it, else the other game's.
    mergedCurrent = merged.empty() ? -1 : 0;
    // The later match wins, so mine comes second. When neither is found, the first player stands,
    // or -1 for an empty list.
    for (const DRef<DString>& wanted : {theirCurrent, mine}) {
        if (const int32_t at = indexIn(merged, wanted); at >= 0) {
            mergedCurrent = at;
        }
    }
    return true;
}

// Replaces the names, count and current together. An index of -1 is taken as given, even with
// players in the list; one below -1 or past the end falls back to the first player.
void Profiles::take(const std::vector<std::u16string>& list, int32_t index)
{
    names = newRef<DObjectArray>(int32_t(list.size()));
    for (size_t i = 0; i < list.size(); ++i) {
        names->at(int32_t(i)) = DString::fromView(list[i]).get();
    }
    count = int32_t(list.size());
    current = index >= -1 && index < count ? index : (count > 0 ? 0 : -1);
}

std::vector<std::u16string> Profiles::nameList() const
{
    std::vector<std::u16string> list;
    for (int32_t i = 0; i < count; ++i) {
        list.emplace_back(getName(i)->view());
    }
    return list;
}

void Profiles::takePlayersFromRecords()
{
    // Cleared first, so that a failed listing leaves an empty list.
    clear();
    DRef<DObjectArray> stores;
    if (!ordinary([&] { stores = DRecordStore::listRecordStores(); })) {
        return;
    }
    DRef<DObjectArray> found = newRef<DObjectArray>(kMaxProfiles);
    int32_t n = 0;
    for (int32_t i = 0; i < stores->length && n < kMaxProfiles; ++i) {
        DRef<DString> name = staticRefCast<DString>(stores->at(i));
        // Listed stores with a '\' and the reserved ones drop out in refuses; of the rest, a name
        // counts as a player when its cfg record exists. A probe that fails counts as no record.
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
            // -1 marks bytes that raise no failure but make no valid list; the test after the
            // lambda treats both alike. With 10 bytes left after the count, at most (10 - 4) / 2 =
            // 3 names can follow, and a larger count ends here before an array is made for it.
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
    // Compacts in place: kept never passes i, so a slot is read before it is written over. Stored
    // A, a, B with current 2 keeps A and B, since a equals A without regard to case, and current
    // becomes 1.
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

// The order of the fields must stay that of readRecord, and names must hold count entries, as
// getName answers null past its end.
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
    // Remembered by name, since save may change the list and with it the indexes.
    const DRef<DString> previous = getName(current);
    DRef<DObjectArray> grown = newRef<DObjectArray>(count + 1);
    for (int32_t i = 0; i < count; ++i) {
        grown->at(i) = names->at(i);
    }
    grown->at(count) = DString::copyOf(name).get();
    names = grown;
    current = count;
    ++count;
    save();
    // save puts the name in leftOut_ when the stored list is full. If the store failed instead,
    // the name counts as added and waits for a later save.
    if (!holds(leftOut_, name->view())) {
        return false;
    }
    // The list as stored is full: refused as a full list here is, the
    // previous player current again.
    const auto isName = [&](const std::u16string& n) { return name->equalsIgnoreCase(DString::fromView(n)); };
    std::vector<std::u16string> list = nameList();
    std::erase_if(list, isName);
    std::erase_if(leftOut_, isName);
    take(list, indexIn(list, previous));
    // The first save could not make the refused name current in the store; this one writes the
    // previous player as current again.
    save();
    return true;
}

// The removed name is still in base_ but gone from the list, which is how mergeWith knows to take
// it out of the stored list.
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
        // With A, B, C and current 2, removing 0 gives 1, still C; removing 2 gives 1, now B. With
        // current 0, removing 0 leaves 0, now the next player.
        --current;
    }
    save();
}

// The name is fetched before remove shifts the list. remove alone leaves the player's cfg record,
// from which takePlayersFromRecords could bring the player back.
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
    // Choosing the current player again writes nothing.
    if (index >= 0 && index < count && index != current) {
        current = index;
        save();
    }
}

DRef<DString> Profiles::getName(int32_t index) const
{
    // The length is tested beside count because both fields are public and could disagree. Callers
    // rely on the null for a current of -1.
    if (!names || index < 0 || index >= count || index >= names->length) {
        return nullptr;
    }
    return staticRefCast<DString>(names->at(index));
}

DRef<DString> Profiles::getRecordName(const DRef<DString>& suffix) const
{
    DRef<DString> name = getName(current);
    if (!name) {
        // The name is in kReservedNames, so add refuses a player who would share these stores.
        name = DString::fromLiteral(u"empty");
    }
    return name + u"\\" + suffix;
}
