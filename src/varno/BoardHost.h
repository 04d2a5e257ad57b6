#pragma once
// What the board needs from the game around it. The game object fills this
// in; tests and tools fill it with fakes. Simulation copies of the board
// never call it.
#include "basalt/src/common/io/DInputStream.h"
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DString.h"

#include <cstdint>
#include <string_view>

// The key and stylus state the board reads and clears.
struct BoardKeys {
    bool left = false;
    bool right = false;
    bool up = false;
    bool down = false;
    bool fire = false;
    bool key1 = false;
    bool key3 = false;
    bool key7 = false;
    bool key9 = false;
    bool softLeft = false;
    // A key went down since the flags were last cleared.
    bool anyKey = false;
    // Set by a press while no press is active, cleared by a release.
    bool pointerDown = false;
    // Set by a drag while down, cleared by a release.
    bool dragging = false;
    int32_t pointerX = 0;
    int32_t pointerY = 0;

    bool anyMoveKey() const { return left || right || up || down || fire || key1 || key3 || key7 || key9; }
    // The action flags, the any-key flag and the two pointer flags; the
    // pointer position stays.
    void clearFlags()
    {
        left = right = up = down = fire = key1 = key3 = key7 = key9 = softLeft = false;
        anyKey = pointerDown = dragging = false;
    }
};

class BoardHost {
public:
    virtual ~BoardHost() = default;

    // The millisecond tick clock.
    virtual int64_t currentTimeMillis() = 0;
    // The key state of the game library; the board reads and clears its flags.
    virtual BoardKeys& keys() = 0;
    // Clears the key flags (the queued keys stay).
    virtual void clearKeyFlags() = 0;
    // Clears every key flag and empties the key queue.
    virtual void resetKeyState() = 0;
    // Plays a sound of the game's sound table once.
    virtual void playSound(int32_t soundId) = 0;
    // Stops every sound.
    virtual void stopAllSounds() = 0;
    // The player ended a level whose result is set (1 failed, 2 completed).
    virtual void onLevelEnd(int32_t result) = 0;
    // 0: a tap launches when the stylus is lifted; other modes launch at once.
    virtual int32_t pointerMode() = 0;
    // One tick of play time.
    virtual void statisticTick() = 0;
    // The record-store name of a saved-game name for the current profile.
    virtual DRef<DString> recordName(const DRef<DString>& savedGameName) = 0;
    // The game's current level number, kept in the saved game.
    virtual int32_t currentLevel() = 0;
    virtual void setCurrentLevel(int32_t level) = 0;
    // A resource through the resource search, or null when missing.
    virtual DRef<DInputStream> openResource(const DRef<DString>& name) = 0;
    // A resource the board read is damaged (what names it and the fault):
    // the game's run ends saying so. The board raises after the call.
    virtual void endOnDamagedData(std::u16string_view what) = 0;
    // A text of the current language (the key itself when missing).
    virtual DRef<DString> text(const char16_t* key) = 0;
};
