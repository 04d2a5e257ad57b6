#pragma once
// A started game for screen tests, and what an event on a screen queues:
// the action types in order, with the events and state changes they pass on
// carried out as the engine would; pushes and pops are only recorded.
#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIWidget.h"
#include "src/Menu/game/GameFixture.h"

#include <vector>

namespace gametest {

inline void dropQueuedActions()
{
    while (GUIEngine::getInstance()->nextAction()) {}
}

inline std::vector<int32_t> queuedBy(const DRef<GUIWidget>& widget, int32_t event, DRef<DObject>* pushed = nullptr)
{
    DRef<GUIEngine> engine = GUIEngine::getInstance();
    widget->handleEvent(event, false, nullptr, 0);
    std::vector<int32_t> types;
    while (DRef<GUIAction> a = engine->nextAction()) {
        types.push_back(a->type);
        if (a->type == GUI_ACTION_SEND_EVENT || a->type == GUI_ACTION_SEND_EVENT_TO_SCREEN
            || a->type == GUI_ACTION_SET_STATE) {
            engine->handleAction(a);
        } else if (a->type == GUI_ACTION_PUSH_SCREEN && pushed) {
            *pushed = a->argument;
        }
    }
    return types;
}

// The started game with no screen up and nothing queued.
class ScreenTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        start();
        GUIEngine::getInstance()->popAllScreens();
        dropQueuedActions();
    }
};

}  // namespace gametest
