/*
 * Converts a player's settings and progress to and from a small byte record whose size alone
 * selects its layout. Reading fills a fresh ProfileConfig and copies it over this one at the end,
 * so a missing record or unknown size changes nothing. load does not bound levels by the game's
 * data; clampLevels does that separately. save writes the last layout, so a record of an older one
 * is replaced by the current form.
 */
#include "src/Menu/records/ProfileConfig.h"

#include "src/Menu/records/Profiles.h"

#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/win/microedition/rms/RecordIO.h"

#include <algorithm>
#include <ostream>

ProfileConfig::Stored ProfileConfig::readRecord(const DRef<DbyteArray>& bytes, std::span<const Layout> layouts)
{
    if (!bytes) {
        return Stored::kNone;
    }
    const Layout* layout = nullptr;
    for (const Layout& l : layouts) {
        // Layout sizes strictly grow, so at most one matches; 6 modes and 1 setting make 2 + 6 + 1
        // = 9 bytes.
        if (sizeOf(l) == bytes->size()) {
            layout = &l;
        }
    }
    if (!layout) {
        return Stored::kOtherSize;
    }
    const int8_t* b = bytes->data();
    ProfileConfig read;
    bool outOfRange = false;
    bool negative = false;
    // Notes a bad value and returns the nearest allowed one: a volume of 70 gives 64, and -3 gives
    // 0.
    const auto within = [&outOfRange](int32_t value, int32_t highest) {
        outOfRange = outOfRange || value < 0 || value > highest;
        return std::clamp(value, 0, highest);
    };
    read.sfxVolume = within(*b++, kMaxVolume);
    read.musicVolume = within(*b++, kMaxVolume);
    for (int32_t m = 0; m < layout->modes; ++m, ++b) {
        negative = negative || *b < 0;
        // A negative byte leaves the mode's opening level from the fresh object, which need not be
        // 0.
        if (*b >= 0) {
            read.levelReached[m] = *b;
        }
    }
    for (int32_t s = 0; s < layout->settings; ++s, ++b) {
        read.*kSettings[s].field = within(*b, kSettings[s].highest);
    }
    *this = read;
    return negative ? Stored::kNegativeLevel : outOfRange ? Stored::kOutOfRange : Stored::kRead;
}

DRef<DbyteArray> ProfileConfig::writeRecord() const
{
    recordio::RecordWriter w;
    w.out->writeByte(sfxVolume);
    w.out->writeByte(musicVolume);
    for (int32_t level : levelReached) {
        w.out->writeByte(level);
    }
    // Must follow the order of kSettings, as readRecord assigns bytes by position.
    for (const Setting& setting : kSettings) {
        w.out->writeByte(this->*setting.field);
    }
    return w.bytes();
}

bool ProfileConfig::clampLevels(const Levels& levelCounts)
{
    bool lowered = false;
    for (int32_t m = 0; m < kGameModes; ++m) {
        // The inner max keeps the upper bound from falling below 0, which std::clamp does not
        // allow. With 10 levels a stored 12 becomes 9.
        const int32_t kept = std::clamp(levelReached[m], 0, std::max(levelCounts[m] - 1, 0));
        lowered = lowered || kept != levelReached[m];
        levelReached[m] = kept;
    }
    return lowered;
}

DRef<DString> ProfileConfig::storeName()
{
    return Profiles::recordName(u"cfg");
}

DRef<DbyteArray> ProfileConfig::storedBytes()
{
    DRef<DbyteArray> bytes;
    if (!ordinary([&] { bytes = recordio::readFirstRecord(storeName()); })) {
        return nullptr;
    }
    return bytes;
}

ProfileConfig::Stored ProfileConfig::load()
{
    return readRecord(storedBytes());
}

void ProfileConfig::save() const
{
    ordinary([&] { recordio::writeFirstRecord(storeName(), writeRecord()); });
}

void PrintTo(ProfileConfig::Stored stored, std::ostream* os)
{
    switch (stored) {
    case ProfileConfig::Stored::kNone: *os << "kNone"; return;
    case ProfileConfig::Stored::kRead: *os << "kRead"; return;
    case ProfileConfig::Stored::kNegativeLevel: *os << "kNegativeLevel"; return;
    case ProfileConfig::Stored::kOtherSize: *os << "kOtherSize"; return;
    case ProfileConfig::Stored::kOutOfRange: *os << "kOutOfRange"; return;
    }
    *os << "Stored(" << static_cast<int32_t>(stored) << ")";
}
