#pragma once
// A player's configuration record, record 1 of the store "<player>\cfg":
// signed bytes: effects volume, music volume, the level reached in each game
// mode in mode order (src/varno/GameModes.h: nine bytes for the six modes)
// and the pointer control mode.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DPrimitives.h"
#include "basalt/src/common/lang/DString.h"
#include "src/varno/GameModes.h"

#include <array>
#include <cstdint>

struct ProfileConfig {
    using Levels = std::array<int32_t, kGameModes>;
    static constexpr int32_t kSize = 2 + kGameModes + 1;
    // Players' records have held a byte for each of the six first modes; a
    // record of that length still reads when modes are added, the new ones
    // taking their open levels, so that no player loses their levels.
    static constexpr int32_t kFirstModes = 6;
    static constexpr int32_t kFirstSize = 2 + kFirstModes + 1;
    static_assert(kGameModes >= kFirstModes, "a mode's number is stored: modes are added, never taken away");
    static constexpr int32_t kMaxVolume = 64;

    int32_t sfxVolume = kMaxVolume;
    int32_t musicVolume = kMaxVolume;
    // A player without a record starts with the levels each mode opens
    // from the start (the first level, every level of the hot seat).
    Levels levelReached = openLevels();
    // 0 or 1.
    int32_t pointerMode = 0;

    static constexpr Levels openLevels()
    {
        Levels levels {};
        for (const GameModeRow& mode : gamemodes::kRows) {
            levels[mode.mode] = mode.openLevel;
        }
        return levels;
    }

    // The record's bytes; false (and the fields untouched) unless they are
    // exactly kSize (or kFirstSize). The volumes are clamped to 0..64, the pointer mode to 0..1
    // and the levels to 0 and up (clampLevels bounds them once the level
    // counts are known).
    bool readRecord(const DRef<DbyteArray>& bytes);
    DRef<DbyteArray> writeRecord() const;

    // Keeps each level reached within 0..count-1 of its mode (0 for a mode
    // without levels), so that a record written beside other data never
    // starts a level this data lacks; true when a level had to be lowered.
    bool clampLevels(const Levels& levelCounts);

    // Reads "<current player>\cfg"; false and the fields untouched when it is
    // missing or unreadable. A player without a record takes the levels and
    // pointer mode of a fresh ProfileConfig, not the previous player's; the
    // volumes may stay as they are.
    bool load();
    // Writes it; store failures are dropped.
    void save() const;
    static DRef<DString> storeName();

    bool operator==(const ProfileConfig&) const = default;
};
