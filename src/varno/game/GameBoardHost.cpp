/*
 * Answers the board's requests for time, keys, sounds, texts and resources by passing them on to
 * the game library. Key state is copied into a member the board reads, and clearing has to reach
 * both the copy and its source. The level result and the tick count are merely kept for the owner
 * to fetch.
 */
#include "src/varno/game/GameBoardHost.h"

#include "src/gamelib/GameLib.h"

#include "basalt/src/win/lang/DSystem.h"

GameBoardHost::GameBoardHost(KeyState& keyState, DRef<SoundManager> sounds, DRef<StringManager> texts)
    : keyState_(keyState), sounds_(std::move(sounds)), texts_(std::move(texts))
{
}

int64_t GameBoardHost::currentTimeMillis()
{
    return DSystem::currentTimeMillis(0);
}

BoardKeys& GameBoardHost::keys()
{
    // Refills the one member copy and returns a reference to it, so a reference from an earlier
    // call changes too. Copy the values if they must outlast the next call.
    const uint8_t* a = keyState_.actions;
    keys_.up = a[kActionUp] != 0;
    keys_.down = a[kActionDown] != 0;
    keys_.left = a[kActionLeft] != 0;
    keys_.right = a[kActionRight] != 0;
    keys_.fire = a[kActionFire] != 0;
    keys_.key1 = a[kActionKey1] != 0;
    keys_.key3 = a[kActionKey3] != 0;
    keys_.key7 = a[kActionKey7] != 0;
    keys_.key9 = a[kActionKey9] != 0;
    keys_.softLeft = a[kActionSoftLeft] != 0;
    keys_.anyKey = keyState_.anyKey != 0;
    keys_.pointerDown = keyState_.pointerPressed != 0;
    keys_.dragging = keyState_.pointerDragged != 0;
    keys_.pointerX = keyState_.pointerX;
    keys_.pointerY = keyState_.pointerY;
    return keys_;
}

void GameBoardHost::clearKeyFlags()
{
    keyState_.clearKeyFlags();
    // The copy is cleared as well, because the caller may still hold the reference from keys() and
    // would otherwise see the old flags until the next call.
    keys_.clearFlags();
}

void GameBoardHost::resetKeyState()
{
    keyState_.resetKeyState();
    keys_.clearFlags();
}

void GameBoardHost::playSound(int32_t soundId)
{
    if (sounds_) {
        sounds_->playSound(soundId, 0);
    }
}

void GameBoardHost::stopAllSounds()
{
    if (sounds_) {
        sounds_->stop(-1, false);
    }
}

void GameBoardHost::onLevelEnd(int32_t result)
{
    lastResult_ = result;
}

void GameBoardHost::statisticTick()
{
    ++playTicks_;
}

DRef<DString> GameBoardHost::recordName(const DRef<DString>& savedGameName)
{
    return DString::fromLiteral(u"empty\\") + savedGameName;
}

DRef<DInputStream> GameBoardHost::openResource(const DRef<DString>& name)
{
    return GameLib::openResource(name);
}

void GameBoardHost::endOnDamagedData(std::u16string_view what)
{
    GameLib::endOnDataFailure(what);
}

DRef<DString> GameBoardHost::text(const char16_t* key)
{
    DRef<DString> k = DString::fromLiteral(key);
    // Without a text table the key itself is shown.
    return texts_ ? texts_->getString(k) : k;
}
