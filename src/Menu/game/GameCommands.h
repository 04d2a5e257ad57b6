#pragma once
// The game's command table. Each screen file lists the commands its screen
// posts as rows {first code, count, handler} beside their handlers; the
// dispatcher finds an action's row by its code and runs the handler before
// the widget engine's own handling. A new command is one row and one handler
// in the file of the screen that posts it; a new screen file adds its list
// to the dispatcher's.
#include "basalt/src/common/lang/DExceptionBase.h"
#include "projects/guilib/GUIAction.h"
#include "projects/guilib/GUIWidget.h"
#include "src/gamelib/Frame.h"

#include <cstdint>
#include <span>

class ScreenContext;

struct CommandRow {
    int32_t first;
    // The row takes the codes first .. first + count - 1.
    int32_t count;
    // The code's offset from first tells the handler which of its codes came.
    void (*run)(ScreenContext& context, const DRef<GUIAction>& action, int32_t offset);
};

// The rows of each screen file.
namespace commands {
std::span<const CommandRow> menus();
std::span<const CommandRow> settings();
std::span<const CommandRow> profiles();
std::span<const CommandRow> modes();
std::span<const CommandRow> levelFlow();
std::span<const CommandRow> levelScreens();
std::span<const CommandRow> dialogs();
std::span<const CommandRow> hiscores();
std::span<const CommandRow> shop();
std::span<const CommandRow> screenStates();

// The row that takes the code; null for a code no screen posts.
const CommandRow* find(int32_t code);
// One game command taken from the queue (before the engine's own handling):
// the handler of the row that takes its code, if any.
void run(ScreenContext& context, const DRef<GUIAction>& action);
// The widget engine's frame over the frame's input, then its actions in
// queue order, each game command first, then the engine's own handling.
void process(ScreenContext& context, const Frame& frame);
// Every screen file's list, in the dispatcher's order.
std::span<const std::span<const CommandRow>> all();

// What a command cannot do without: a missing widget or table raises
// DNullPointerException, which leaves the command loop.
template <class T>
DRef<T> need(DRef<T> object)
{
    if (!object) {
        throwException<DNullPointerException>("src\\Menu\\game\\GameCommands", __LINE__);
    }
    return object;
}

// The action's target when it has the id, else its parent when that has it.
inline DRef<GUIWidget> targetWithId(const DRef<GUIAction>& action, int32_t id)
{
    DRef<GUIWidget> w = action->getTargetWidget();
    if (w && w->id != id) {
        w = w->getParent();
    }
    return w && w->id == id ? w : nullptr;
}
}  // namespace commands
