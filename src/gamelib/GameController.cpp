/*
 * Answers menu picture sizes and the string table from the current game object, looked up anew on
 * each call, so it needs GameLib::game to be set.
 */
#include "src/gamelib/GameController.h"

#include "src/gamelib/GameLib.h"
#include "src/gamelib/ImageManager.h"
#include "src/gamelib/StringManager.h"

// Null holders on the way raise DNullPointerException through the holders.

int32_t GameController::menuAnimationWidth(int32_t index)
{
    return GameLib::game->getMenuImages()->animationAt(index)->drawnWidth;
}

int32_t GameController::menuAnimationHeight(int32_t index)
{
    return GameLib::game->getMenuImages()->animationAt(index)->drawnHeight;
}

DRef<StringManager> GameController::strings()
{
    return GameLib::game->getStringTable();
}
