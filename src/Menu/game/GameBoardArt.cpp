/*
 * Looks the board's sets and arrows up in GameAssets at each call, so a set loaded or dropped
 * there shows at once.
 */
#include "src/Menu/game/GameBoardArt.h"

DRef<ImageManager> GameBoardArt::imageSet(int32_t set) const
{
    switch (set) {
    case kGame: return assets_.images(GameAssets::kGameSet);
    case kAvatar: return assets_.images(GameAssets::kAvatarSet);
    case kGlows: return assets_.images(GameAssets::kGlowSet);
    case kHelpCubes: return assets_.images(GameAssets::kHelpCubeSet);
    default: return nullptr;
    }
}

DRef<DImage> GameBoardArt::beam(int32_t side) const
{
    // Side 1 takes the loaded arrow, other sides its mirror.
    return assets_.aimArrow(side == 1 ? 0 : 1);
}
