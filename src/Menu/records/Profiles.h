#pragma once
// The players' profiles: the list of names with the current one, kept as
// record 1 of the store "Profiles", and the names of every store that
// belongs to the current player ("<name>\<suffix>", "empty\<suffix>" while
// no player is chosen).
//
// Record: count (int32), count UTF records (the names in creation order),
// the current index (int32, -1 for none).
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DPrimitives.h"
#include "basalt/src/common/lang/DString.h"

#include <cstdint>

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

    // Reads the list from its store; false (and an empty list) when the store
    // is missing, holds no record or the record is unreadable.
    bool load();
    // Writes the list as record 1 of "Profiles"; store failures are dropped.
    void save();

    // Adds a player named name, makes it current and saves. Answers false
    // when it was added, true when it was refused: no name, an empty name or
    // one holding '\', a name that equals an existing one or one of the
    // stores "Profiles", "uid" and "empty" without regard to case (store
    // names ignore case), or the list already full.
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
    bool readRecord(const DRef<DbyteArray>& bytes);
    DRef<DbyteArray> writeRecord() const;

    int32_t count;
    int32_t current;
    DRef<DObjectArray> names;

private:
    void clear();
};
