#pragma once
// A player's configuration record, record 1 of the store "<player>\cfg":
// nine signed bytes: effects volume, music volume, the level reached in
// each of the six game modes (progress, classic, arcade, puzzle, unlimited,
// hot seat) and the pointer control mode.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DPrimitives.h"
#include "basalt/src/common/lang/DString.h"

#include <cstdint>

struct ProfileConfig {
    static constexpr int32_t kModes = 6;
    static constexpr int32_t kSize = 9;
    static constexpr int32_t kMaxVolume = 64;

    int32_t sfxVolume = kMaxVolume;
    int32_t musicVolume = kMaxVolume;
    // A player without a record starts at the first level; the hot-seat
    // mode starts with its first levels open.
    int32_t levelReached[kModes] = {0, 0, 0, 0, 0, 5};
    // 0 or 1.
    int32_t pointerMode = 0;

    // The record's bytes; false (and the fields untouched) unless they are
    // exactly nine. The volumes are clamped to 0..64, the pointer mode to 0..1
    // and the levels to 0 and up (clampLevels bounds them once the level
    // counts are known).
    bool readRecord(const DRef<DbyteArray>& bytes);
    DRef<DbyteArray> writeRecord() const;

    // Keeps each level reached within 0..count-1 of its mode (0 for a mode
    // without levels), so that a record written beside other data never
    // starts a level this data lacks.
    void clampLevels(const int32_t (&levelCounts)[kModes]);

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
