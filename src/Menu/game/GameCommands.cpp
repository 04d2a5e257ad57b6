// The game's command loop: once a frame the widget engine takes the frame,
// then every queued action is taken in order; a game command (an
// ActionCode) runs first, by the row of the command table that takes its
// code, then the engine's default handling follows for every action.
// Commands posted meanwhile join the end of the queue and run in the same
// frame. Nothing is caught: an exception leaves the loop with the rest of
// the queue kept for the next frame.
#include "src/Menu/game/ScreenContext.h"

#include "projects/guilib/GUIEngine.h"
#include "src/Menu/game/ActionCodes.h"
#include "src/Menu/game/GameCommands.h"
#include "src/gamelib/KeyState.h"

std::span<const std::span<const CommandRow>> commands::all()
{
    static const std::span<const CommandRow> lists[] = {
        menus(),
        settings(),
        profiles(),
        modes(),
        levelFlow(),
        levelScreens(),
        dialogs(),
        hiscores(),
        shop(),
        screenStates(),
    };
    return lists;
}

const CommandRow* commands::find(int32_t code)
{
    for (std::span<const CommandRow> list : all()) {
        for (const CommandRow& row : list) {
            if (code >= row.first && code - row.first < row.count) {
                return &row;
            }
        }
    }
    return nullptr;
}

void commands::process(ScreenContext& context, const Frame& frame)
{
    DRef<GUIEngine> engine = context.engine();
    const KeyState& keys = frame.input;
    if (context.options().exitButton() && keys.anyKey && keys.lastKeyCode == kHandheldSoftLeftKey) {
        context.postAction(ACTION_EXIT);
    }
    engine->update(frame);
    while (DRef<GUIAction> action = engine->nextAction()) {
        run(context, action);
        engine->handleAction(action);
    }
}

void commands::run(ScreenContext& context, const DRef<GUIAction>& action)
{
    if (const CommandRow* row = find(action->type)) {
        row->run(context, action, action->type - row->first);
    }
}
