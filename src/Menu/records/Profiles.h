#pragma once
// The players' profiles: the list of names with the current one, kept as
// record 1 of the store "Profiles", and the names of every store that
// belongs to the current player ("<name>\<suffix>", "empty\<suffix>" while
// no player is chosen).
//
// Record: count (int32), count UTF records (the names in creation order),
// the current index (int32, -1 for none).
//
// Two games may share the store (one data folder, two machines): a save
// reads the list as stored and makes this run's changes to it (the names
// added and removed since it was read) in one write transaction, so that a
// change the other game made meanwhile is kept.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DPrimitives.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/win/microedition/rms/DamagedRecords.h"

#include <cstdint>
#include <string>
#include <vector>

class Profiles : public DObject {
public:
    // The profile codes of the game address at most this many players.
    static constexpr int32_t kMaxProfiles = 50;

    // No names, count 0, no current profile.
    Profiles();

    // The process's profiles, created empty on first use; release drops them.
    static DRef<Profiles> getInstance();
    static void release();
    // The store name of a suffix for the current player of the singleton
    // (without one: "empty\<suffix>").
    static DRef<DString> recordName(const DRef<DString>& suffix);
    static DRef<DString> recordName(const char16_t* suffix);

    // What a load found wrong with the stored list, for the game to name.
    struct Mended {
        // The record did not read: the list holds the players whose
        // configuration record lies in the store ("<name>\cfg"), in the
        // order they were made, the first one current.
        bool unreadable = false;
        // Stored names add would refuse, left out of the list.
        std::vector<std::u16string> refused;
        // Where the stored bytes were kept before the mended list was
        // written over them; empty while they could not be kept.
        std::u16string keptIn;
        bool any() const { return unreadable || !refused.empty(); }
    };

    // Reads the list from its store; false (and an empty list) when the store
    // is missing or holds no record. A record that does not read, or that
    // holds names add would refuse, is mended (see Mended): it is kept aside
    // and named in one line (DamagedRecords.h: "Profiles\damaged-N"), and the
    // mended list is written over it once it is kept. False for a record
    // that does not read.
    bool load();
    const Mended& mended() const { return mended_; }
    // Writes the list as record 1 of "Profiles", merged in one transaction
    // with the list as stored now: the names added since the list was read
    // join it while it has room, the names removed leave it, the current
    // player is this run's. A name added that finds the list full stays in
    // this run's list, named once in a line on stderr, and joins at a later
    // save that finds room; this run's player stays its own even where the
    // other game removed it. Store failures are dropped (the store's line
    // says so), and the next save makes the same changes. A stored list that
    // does not read is kept aside and mended first, as load does; while it
    // cannot be kept, nothing is written over it.
    void save();

    // Adds a player named name, makes it current and saves. Answers false
    // when it was added, true when it was refused: no name, an empty name or
    // one holding '\', a name that equals an existing one or one of the
    // stores "Profiles", "uid" and "empty" without regard to case (store
    // names ignore case), or the list already full, here or as stored (the
    // save's line names it, and the previous player is current again).
    bool add(const DRef<DString>& name);
    // Takes the profile out and moves the current index with it, then saves.
    // Ignored outside 0..count-1. The player's stores stay (see deleteProfile).
    void remove(int32_t index);
    // Deletes every store of the player at index, then removes the profile.
    void deleteProfile(int32_t index);

    int32_t getCurrent() const { return current; }
    // Ignored outside 0..count-1. A change is saved at once, so that the
    // next start opens with the chosen player.
    void setCurrent(int32_t index);
    // The name at index; null outside 0..count-1.
    DRef<DString> getName(int32_t index) const;
    // The current player's name, "\" and the suffix ("empty" without a player).
    DRef<DString> getRecordName(const DRef<DString>& suffix) const;
    // Whether add would refuse the name.
    bool isRefusedName(const DRef<DString>& name) const;

    // The record's bytes; false (and an empty list) when they are unreadable:
    // a count outside 0..50 or beyond what the bytes can hold, a name that is
    // not a UTF record, a current index outside -1..count-1, bytes left over.
    // A name add would refuse (one holding '\', a store's of no player, one
    // met before) is left out and listed in mended().refused; the current
    // index follows its player, -1 when that one was left out.
    bool readRecord(const DRef<DbyteArray>& bytes);
    DRef<DbyteArray> writeRecord() const;

    int32_t count;
    int32_t current;
    DRef<DObjectArray> names;

private:
    void clear();
    // The list made of the players whose configuration record lies in the store.
    void takePlayersFromRecords();
    // What is wrong with the stored list load mended, as its line says it.
    recordio::Fault listFault() const;
    // Mends the stored bytes as load does: keeps them aside, names them, and
    // takes the mended list as the list stored.
    void mend(const DRef<DbyteArray>& bytes);
    // The list as stored now made to take this run's changes, and the names
    // this run added that find it full; false (nothing changed) for stored
    // bytes that do not read and are not the ones mended.
    bool mergeWith(const DRef<DbyteArray>& stored, std::vector<std::u16string>& merged, int32_t& mergedCurrent,
        std::vector<std::u16string>& leftOut) const;
    // This run's list after a save wrote the merged one (see save).
    void takeMerged(
        const std::vector<std::u16string>& merged, int32_t mergedCurrent, const std::vector<std::u16string>& leftOut);
    void take(const std::vector<std::u16string>& list, int32_t index);
    std::vector<std::u16string> nameList() const;

    Mended mended_;
    // The names as stored when the list was last read or written: what this
    // run's changes are counted from.
    std::vector<std::u16string> base_;
    // The names added in this run that the last save found no room for.
    std::vector<std::u16string> leftOut_;
    // The damaged stored bytes last mended, and the list they were taken as.
    DRef<DbyteArray> mendedFrom_;
    std::vector<std::u16string> mendedNames_;
};
