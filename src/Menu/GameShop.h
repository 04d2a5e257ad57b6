#pragma once
// The shop: the upgrades with their levels and prices, and the money.
// Built over the game object; the commands these screens post are rows of
// the source file beside.
#include "projects/guilib/GUIAction.h"
#include "projects/guilib/GUIWidget.h"

#include <cstdint>

class Game;

namespace screens {

// The shop screen: upgrades with their levels, the selected one's price and the money.
DRef<GUIWidget> createShop(Game& game);
// One list row of the shop, with the text child that carries its label.
DRef<GUIWidget> createShopPanel(Game& game, int32_t width, int32_t height);
// Rows, money and description from the current levels and money.
bool shopRowText(Game& game, const DRef<GUIAction>& action);
// Name, description and price of the focused row's upgrade.
bool updateShopItemText(Game& game, const DRef<GUIAction>& action);
// Buys the next level of the focused row's upgrade when the money covers it.
bool onShopBuy(Game& game, const DRef<GUIAction>& action);
void offerShop(Game& game);

}  // namespace screens
