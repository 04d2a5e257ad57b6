#pragma once
// The shop: the upgrades with their levels and prices, and the money.
// Built over the screen context; the commands these screens post are rows of
// the source file beside.
#include "projects/guilib/GUIAction.h"
#include "projects/guilib/GUIWidget.h"

#include <cstdint>

class ScreenContext;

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

namespace screens {

// The shop screen: upgrades with their levels, the selected one's price and the money.
DRef<GUIWidget> createShop(ScreenContext& context);
// Rows, money and description from the current levels and money.
bool shopRowText(ScreenContext& context, const DRef<GUIAction>& action);
// Name, description and price of the focused row's upgrade.
bool updateShopItemText(ScreenContext& context, const DRef<GUIAction>& action);
// Buys the next level of the focused row's upgrade when the money covers it.
bool onShopBuy(ScreenContext& context, const DRef<GUIAction>& action);
// The map bar's right soft key (SHOP) opens the shop; once the bar is
// shown, the key leaves the map state as it pushes the shop.
void bindShopKey(ScreenContext& context, const DRef<GUIWidget>& bar, bool shown);
// After a level of the story: the shop when the money buys an upgrade.
void offerShop(ScreenContext& context);

}  // namespace screens
