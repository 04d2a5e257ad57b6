#pragma once
// The score tables' screens: the mode choice, the local and online menus,
// the local table, and the online table with its request.
// Built over the screen context; the commands these screens post are rows of
// the source file beside.
#include "projects/guilib/GUIAction.h"
#include "projects/guilib/GUIWidget.h"

#include <cstdint>

class ScreenContext;
class GlobalHiscoreTable;
class HiscoreTable;

namespace screens {

// Classic, arcade, puzzle: each leads to its local/online menu (or its local table offline).
DRef<GUIWidget> createHiscoreModeScreen(ScreenContext& context);
// LOCAL_HISCORE posts localCode; GLOBAL_HISCORE opens SHOW (showCode) and UPDATE (updateCode).
DRef<GUIWidget> createHiscoreMenu(
    ScreenContext& context, const char16_t* titleKey, int32_t localCode, int32_t showCode, int32_t updateCode);
// The best score of every level and their total.
DRef<GUIWidget> createHiscoreTableScreen(ScreenContext& context, const DRef<HiscoreTable>& table);
// The server's rows; the current player's own rows in the menu font.
DRef<GUIWidget> createGlobalHiscoreScreen(ScreenContext& context, const DRef<GlobalHiscoreTable>& table);
// Shows the table as last received (read from its cache when it holds no
// rows); without one, says why: no valid score server, or none asked yet.
void onGlobalHiscoreLoaded(ScreenContext& context, const DRef<GlobalHiscoreTable>& table);
// Sends the local total under the current name and waits for the server's
// table; says why when there is no valid score server or the request fails.
void requestGlobalHiscores(
    ScreenContext& context, const DRef<HiscoreTable>& local, const DRef<GlobalHiscoreTable>& global);
// Polls the online table being fetched (the online-wait state): once its answer
// is in, the wait ends, with the table shown when it brought new rows and
// otherwise what went wrong.
void pollOnlineTable(ScreenContext& context);

}  // namespace screens
