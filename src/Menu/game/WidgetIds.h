#pragma once
// Ids of the widgets that the game's commands and screens look up, by the
// screen that holds them. Ids are unique within a screen.
#include <cstdint>

namespace widgetid {
constexpr int32_t kLanguageRow = 505;
constexpr int32_t kContinueRow = 507;
constexpr int32_t kRestartRow = 508;
constexpr int32_t kDisconnectRow = 509;
// The list of the main menu, the language choice, the settings and the mode choice.
constexpr int32_t kMenuPanel = 510;
// The main menu screen itself.
constexpr int32_t kMainMenu = 512;
constexpr int32_t kPointerRow = 540;
constexpr int32_t kHelpText = 541;
constexpr int32_t kHelpScrollBar = 542;
// The level choice's list and its first row (level i is row i + 4).
constexpr int32_t kLevelList = 3;
constexpr int32_t kFirstLevelRow = 4;
// The settings' sound row and volume sliders.
constexpr int32_t kSoundRow = 0;
constexpr int32_t kSfxSlider = 1;
constexpr int32_t kMusicSlider = 2;
}  // namespace widgetid

// Ids of the level screens' widgets.
namespace widgetid::level {
// The result's panel, and the text of the START, result and end-of-game screens.
constexpr int32_t kResultPanel = 531;
constexpr int32_t kScreenText = 532;
}  // namespace widgetid::level

// Ids of the shop's widgets.
namespace widgetid::shop {
// The upgrades' rows: kFirstRow and the four after it.
constexpr int32_t kFirstRow = 514;
constexpr int32_t kPicture = 520;
constexpr int32_t kList = 521;
constexpr int32_t kDescriptionPanel = 522;
constexpr int32_t kItemName = 523;
constexpr int32_t kItemDescription = 524;
constexpr int32_t kPriceValue = 525;
constexpr int32_t kPriceCoin = 526;
constexpr int32_t kPriceLabel = 527;
constexpr int32_t kMoneyPanel = 528;
constexpr int32_t kMoneyAmount = 529;
constexpr int32_t kMessage = 530;
}  // namespace widgetid::shop
