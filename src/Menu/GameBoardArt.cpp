/*
 * Gives the board the image sets and aim arrows the game holds at the moment of the call, or null.
 */
#include "src/Menu/GameBoardArt.h"

#include "src/Menu/Game.h"

DRef<ImageManager> GameBoardArt::setFor(int32_t set)
{
    switch (set) {
    case kGame: return Game::gameImages;
    case kAvatar: return Game::avatarImages;
    case kGlows: return Game::glowImages;
    case kHelpCubes: return Game::helpCubeImages;
    default: return nullptr;
    }
}

DRef<DImage> GameBoardArt::beam(int32_t side) const
{
    DObjectArray* arrows = Game::aimArrows.get();
    if (!arrows || arrows->length < 2) {
        return nullptr;
    }
    // Side 1 takes the first arrow, any other value the second.
    return DRef<DImage>(static_cast<DImage*>(arrows->at(side == 1 ? 0 : 1).get()));
}
