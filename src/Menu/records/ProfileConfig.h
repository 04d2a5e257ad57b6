#pragma once
// A player's configuration record, record 1 of the store "<player>\cfg", in
// signed bytes: the effects and music volumes, the level reached in each
// game mode in mode order (src/varno/GameModes.h), then the settings in
// their order (kSettings).
//
// The record holds no version but its size, so every layout it has had is
// listed here (kLayouts) and a record is read by the layout of its size. A
// later layout adds to the one before, a mode's byte after the levels or a
// setting's after the settings, so that no byte is ever read as another
// field and no two layouts share a size; what a record's layout lacks takes
// a new player's value. The build stops until a new mode or setting has its
// layout.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DPrimitives.h"
#include "basalt/src/common/lang/DString.h"
#include "src/varno/GameModes.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <span>

struct ProfileConfig {
    using Levels = std::array<int32_t, kGameModes>;
    static constexpr int32_t kMaxVolume = 64;
    // The most levels a mode can have: the level reached is stored as a
    // signed byte, so levels 0 to 127 are the ones it can hold.
    static constexpr int32_t kMaxLevels = 128;

    int32_t sfxVolume = kMaxVolume;
    int32_t musicVolume = kMaxVolume;
    // A player without a record starts with the levels each mode opens
    // from the start (the first level, every level of the hot seat).
    Levels levelReached = openLevels();
    // 0 or 1.
    int32_t pointerMode = 0;

    // A setting kept after the levels: its field, stored as one byte from 0
    // to its highest value.
    struct Setting {
        int32_t ProfileConfig::*field;
        int32_t highest;
    };
    // The settings in their stored order; a new one is a new last row.
    static constexpr Setting kSettings[] = {
        {.field = &ProfileConfig::pointerMode, .highest = 1},
    };

    // One layout of the record: the two volumes, the levels of the first
    // `modes` modes, then the first `settings` settings.
    struct Layout {
        int32_t modes;
        int32_t settings;
    };
    // Every layout the record has had, oldest first; the last is the one
    // written. A stored record may be of any of them, so none is ever taken
    // out or changed.
    static constexpr Layout kLayouts[] = {
        {.modes = 6, .settings = 1},
    };

    static constexpr int32_t sizeOf(Layout layout) { return 2 + layout.modes + layout.settings; }
    // The size of the record as it is written now, by the last layout.
    static constexpr int32_t writtenSize() { return sizeOf(kLayouts[std::size(kLayouts) - 1]); }

    // Each layout holds what the one before it held and more, within the
    // modes and settings there are.
    static constexpr bool isHistory(std::span<const Layout> layouts)
    {
        for (size_t i = 0; i < layouts.size(); ++i) {
            const Layout& l = layouts[i];
            if (l.modes < 0 || l.modes > kGameModes || l.settings < 0 || l.settings > int32_t(std::size(kSettings))) {
                return false;
            }
            if (i > 0
                && (l.modes < layouts[i - 1].modes || l.settings < layouts[i - 1].settings
                    || sizeOf(l) <= sizeOf(layouts[i - 1]))) {
                return false;
            }
        }
        return !layouts.empty();
    }

    static constexpr Levels openLevels()
    {
        Levels levels {};
        for (const GameModeRow& mode : gamemodes::kRows) {
            levels[mode.mode] = mode.openLevel;
        }
        return levels;
    }

    // What a stored record gave.
    enum class Stored : int32_t {
        // No record: nothing was taken.
        kNone,
        // Every field of its layout.
        kRead,
        // Every field of its layout, but a level below 0, which was taken
        // as a new player's level of that mode.
        kNegativeLevel,
        // A size no layout has: damaged, nothing was taken.
        kOtherSize,
        // Every field of its layout, but a volume or a setting outside its
        // range, which was taken at the nearest end of it.
        kOutOfRange,
    };
    static constexpr bool taken(Stored stored)
    {
        return stored == Stored::kRead || stored == Stored::kNegativeLevel || stored == Stored::kOutOfRange;
    }
    // Writes the value's name ("kRead"), as test failures show it.
    friend void PrintTo(Stored stored, std::ostream* os);

    // The record's bytes (null for none), read by the layout of their size
    // among layouts (which isHistory holds true of); the fields stay as they
    // are unless they are taken. What the layout lacks takes a new player's
    // value; the volumes are held to 0..64 and the settings to their range
    // (clampLevels bounds the levels once the level counts are known). A
    // negative level comes before a value outside its range in the answer.
    Stored readRecord(const DRef<DbyteArray>& bytes, std::span<const Layout> layouts = kLayouts);
    // The bytes of the last layout.
    DRef<DbyteArray> writeRecord() const;

    // Keeps each level reached within 0..count-1 of its mode (0 for a mode
    // without levels), so that a record written beside other data never
    // starts a level this data lacks; true when a level had to be lowered.
    bool clampLevels(const Levels& levelCounts);

    // Reads "<current player>\cfg" as readRecord does; kNone, the fields
    // untouched, when it is missing or cannot be read. A player without a
    // record takes the levels and pointer mode of a fresh ProfileConfig, not
    // the previous player's; the volumes may stay as they are.
    Stored load();
    // The bytes load reads; null when the record is missing or cannot be read.
    static DRef<DbyteArray> storedBytes();
    // Writes it; store failures are dropped.
    void save() const;
    static DRef<DString> storeName();

    bool operator==(const ProfileConfig&) const = default;
};

static_assert(ProfileConfig::isHistory(ProfileConfig::kLayouts), "a record's layouts only ever grow");
static_assert(ProfileConfig::kLayouts[std::size(ProfileConfig::kLayouts) - 1].modes == kGameModes
        && ProfileConfig::kLayouts[std::size(ProfileConfig::kLayouts) - 1].settings
            == int32_t(std::size(ProfileConfig::kSettings)),
    "a mode or setting added to the player's record needs a new last layout in ProfileConfig::kLayouts");
