#pragma once
// The board's host over the game library: the system's tick clock, the
// game canvas's key state, the game's sound manager, the resource search
// and the current language's text table. The game's level flow owns one (a
// subclass that takes the level end, the minutes of play, the level number,
// the pointer mode and the profile's records).
#include "src/varno/BoardHost.h"

#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DString.h"
#include "src/gamelib/KeyState.h"
#include "src/gamelib/StringManager.h"
#include "src/gamelib/sound/SoundManager.h"

#include <cstdint>

class GameBoardHost : public BoardHost {
public:
    // The board reads and clears the canvas's key state; either of the
    // others may be null: no sounds, or every text is its key.
    GameBoardHost(KeyState& keyState, DRef<SoundManager> sounds, DRef<StringManager> texts);

    int64_t currentTimeMillis() override;
    // The game library's key state as the board reads it, taken afresh on
    // every call; the flags the board clears are cleared there too.
    BoardKeys& keys() override;
    void clearKeyFlags() override;
    void resetKeyState() override;
    void playSound(int32_t soundId) override;
    void stopAllSounds() override;
    // Keeps the result; the game takes it from here (or overrides this).
    void onLevelEnd(int32_t result) override;
    // Taps launch when the stylus is lifted.
    int32_t pointerMode() override { return 0; }
    // Counts the ticks of play; the game's play statistics override this.
    void statisticTick() override;
    // "empty\" + the name: the records of no profile.
    DRef<DString> recordName(const DRef<DString>& savedGameName) override;
    int32_t currentLevel() override { return currentLevel_; }
    void setCurrentLevel(int32_t level) override { currentLevel_ = level; }
    DRef<DInputStream> openResource(const DRef<DString>& name) override;
    void endOnDamagedData(std::u16string_view what) override;
    DRef<DString> text(const char16_t* key) override;

    void setSounds(DRef<SoundManager> sounds) { sounds_ = std::move(sounds); }
    void setTexts(DRef<StringManager> texts) { texts_ = std::move(texts); }

    // The result of the last level end, 0 before the first.
    int32_t lastResult() const { return lastResult_; }
    // Ticks of play so far.
    int64_t playTicks() const { return playTicks_; }

private:
    KeyState& keyState_;
    DRef<SoundManager> sounds_;
    DRef<StringManager> texts_;
    BoardKeys keys_;
    int32_t currentLevel_ = 0;
    int32_t lastResult_ = 0;
    int64_t playTicks_ = 0;
};
