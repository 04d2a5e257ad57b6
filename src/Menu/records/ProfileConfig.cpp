#include "src/Menu/records/ProfileConfig.h"

#include "src/Menu/records/Profiles.h"

#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/win/microedition/rms/RecordIO.h"

#include <algorithm>

bool ProfileConfig::readRecord(const DRef<DbyteArray>& bytes)
{
    if (!bytes || (bytes->size() != kSize && bytes->size() != kFirstSize)) {
        return false;
    }
    const int8_t* b = bytes->data();
    const int32_t modes = bytes->size() - 3;
    sfxVolume = std::clamp<int32_t>(b[0], 0, kMaxVolume);
    musicVolume = std::clamp<int32_t>(b[1], 0, kMaxVolume);
    const Levels open = openLevels();
    for (int32_t m = 0; m < kGameModes; ++m) {
        levelReached[m] = m < modes ? std::max<int32_t>(b[2 + m], 0) : open[m];
    }
    pointerMode = std::clamp<int32_t>(b[2 + modes], 0, 1);
    return true;
}

DRef<DbyteArray> ProfileConfig::writeRecord() const
{
    recordio::RecordWriter w;
    w.out->writeByte(sfxVolume);
    w.out->writeByte(musicVolume);
    for (int32_t level : levelReached) {
        w.out->writeByte(level);
    }
    w.out->writeByte(pointerMode);
    return w.bytes();
}

bool ProfileConfig::clampLevels(const Levels& levelCounts)
{
    bool lowered = false;
    for (int32_t m = 0; m < kGameModes; ++m) {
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

bool ProfileConfig::load()
{
    DRef<DbyteArray> bytes;
    if (!ordinary([&] { bytes = recordio::readFirstRecord(storeName()); })) {
        return false;
    }
    ProfileConfig read = *this;
    if (!read.readRecord(bytes)) {
        return false;
    }
    *this = read;
    return true;
}

void ProfileConfig::save() const
{
    ordinary([&] { recordio::writeFirstRecord(storeName(), writeRecord()); });
}
