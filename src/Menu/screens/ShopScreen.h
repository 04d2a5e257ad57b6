#pragma once
// The shop: the upgrades with their levels and prices, and the money.
// Built over the screen context; the commands these screens post are rows of
// the source file beside.
#include "projects/guilib/GUIAction.h"
#include "projects/guilib/GUIWidget.h"

#include <cstdint>

class ScreenContext;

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
