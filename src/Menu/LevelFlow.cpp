/*
 * Derives what a level needs from the current mode: its file index, background, hero and
 * saved-game store. Callers set the mode first, since these answers depend on it. Level counts
 * come from the supplied reader at each call, not from the stored counts. The random source starts
 * out null and must be set before a random level or a background outside progress is asked for.
 */
#include "src/Menu/LevelFlow.h"

#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/win/microedition/rms/DRecordStore.h"
#include "basalt/src/win/microedition/rms/RecordIO.h"
#include "src/Menu/Profiles.h"
#include "src/gamelib/StringManager.h"
#include "src/varno/Score.h"

#include <algorithm>

namespace {

struct HeroCode {
    const char16_t* name;
    int32_t code;
};
constexpr HeroCode kHeroCodes[] = {
    {u"TENGU", 0},
    {u"SYATIHOKO", 1},
    {u"OBAKE", 2},
    {u"NINGYO", 3},
    {u"KICUNE", 7},
    {u"DZUBOKKO", 8},
};

}  // namespace

LevelFlow::LevelFlow(std::function<int32_t(int32_t mode)> readLevelCount) : readCount_(std::move(readLevelCount))
{
}

void LevelFlow::clearLevels()
{
    std::fill(std::begin(reached_), std::end(reached_), 0);
    std::fill(std::begin(counts_), std::end(counts_), 0);
}

void LevelFlow::enter(int32_t state)
{
    previousState_ = state_;
    state_ = state;
}

int32_t LevelFlow::globalLevelIndex(int32_t inMode) const
{
    int32_t index = inMode;
    // Adds up the modes before the current one: with counts 30 and 20, level 4 of mode 2 becomes
    // 54. Mode -1 adds nothing.
    for (int32_t m = 0; m < mode_ && m < kModes; ++m) {
        index += readLevelCount(m);
    }
    return index;
}

int32_t LevelFlow::backgroundFor(int32_t inMode) const
{
    if (mode_ == kProgress) {
        return inMode < 10 ? 1 : inMode < 20 ? 2 : 3;
    }
    // Unsigned before the modulo: the lowest int has no positive absolute value.
    return int32_t(uint32_t(random_->next(32)) % 3u) + 1;
}

int32_t LevelFlow::heroFor(int32_t inMode, const DRef<StringManager>& strings) const
{
    if (mode_ != kProgress) {
        return -1;
    }
    // Level 3 looks up MULYPLAYER_AVATAR_3; a text not in the table gives -1.
    DRef<DString> name = strings->getString(DString::fromLiteral(u"MULYPLAYER_AVATAR_") + inMode);
    for (const HeroCode& hero : kHeroCodes) {
        if (name->equalsLiteral(hero.name)) {
            return hero.code;
        }
    }
    return -1;
}

int32_t LevelFlow::randomUnlimitedLevel() const
{
    // No levels, no game: a count of 0 would divide by zero.
    const int32_t n = readLevelCount(kUnlimited);
    if (n <= 0) {
        return -1;
    }
    return int32_t(uint32_t(random_->next(32)) % uint32_t(n));
}

bool LevelFlow::hasSavedGame() const
{
    return ordinaryOr(
        [&] {
            // A missing store and a store without records both mean no saved game.
            DRef<DRecordStore> store = DRecordStore::openIfExists(Profiles::recordName(savedGameName(mode_)));
            return store && store->getNumRecords() > 0;
        },
        false);
}

void LevelFlow::deleteSavedGame() const
{
    recordio::deleteStore(Profiles::recordName(savedGameName(mode_)));
}

void LevelFlow::saveBoard() const
{
    if (board_) {
        board_->save();
    }
}
