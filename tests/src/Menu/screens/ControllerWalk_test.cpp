// The first run played with a game controller plugged in after the start
// (SDL's virtual controller): its buttons take a player's whole way, through
// SDL's controller layer, the window, the engine and the canvas to the game.
#include <gtest/gtest.h>

#include <string>

#include "platform/SyntheticInput.h"
#include "src/Menu/game/WidgetIds.h"
#include "src/Menu/records/Profiles.h"
#include "src/gamelib/LangInfo.h"
#include "support/GameWalk.h"

namespace {

using namespace gamewalk;
using platform::ControllerButton;

// A virtual controller plugged in for the walk's life.
class PluggedController {
public:
    PluggedController()
    {
        std::string error;
        id_ = platform::attachVirtualController(error);
        if (id_ < 0)
            throw Lost {"no virtual game controller: " + error};
    }
    ~PluggedController() { platform::detachVirtualController(id_); }
    PluggedController(const PluggedController&) = delete;
    PluggedController& operator=(const PluggedController&) = delete;

    // A button pressed and released, each in a frame of its own, then the game settles.
    void click(GameWalk& walk, ControllerButton button)
    {
        platform::setControllerButton(id_, button, true);
        walk.frames();
        platform::setControllerButton(id_, button, false);
        walk.frames();
        walk.settle();
    }

private:
    int id_ = -1;
};

TEST(ControllerWalk, AControllerPluggedInAfterTheStartPlaysTheFirstRun)
{
    GameWalk::Options options;  // a 240 x 320 touch screen, as a desktop's
    options.name = "walk-controller";
    GameWalk walk(options);
    walk.run([&] {
        walk.waitFor([&] { return walk.top() != nullptr; }, "the first screen");
        walk.settle();
        PluggedController pad;
        walk.settle();  // the window opens it as SDL announces it

        walk.step("language", {.state = ScreenStates::kMenus, .focused = u"English"});
        pad.click(walk, ControllerButton::A);
        EXPECT_EQ("en", narrow(LangInfo::currentId()->view()));
        walk.step("sound question", {.state = ScreenStates::kMenus, .left = u"YES", .right = u"NO"});
        pad.click(walk, ControllerButton::B);
        EXPECT_FALSE(walk.context().sounds()->enabled) << "B answers No";

        walk.waitForState(ScreenStates::kNameEntry);
        walk.settle();
        VirtualKeyboard& kb = *walk.context().states().letterKeyboard();
        const int32_t column = kb.selectedColumn;
        pad.click(walk, ControllerButton::DpadRight);
        EXPECT_EQ(column + 1, kb.selectedColumn);
        pad.click(walk, ControllerButton::A);
        const std::u16string typed(kb.name->view());
        ASSERT_EQ(1u, typed.size()) << "one letter typed";
        EXPECT_EQ(kb.alphabet->charAt(kb.selectedRow * kb.columns + kb.selectedColumn), typed[0]);
        pad.click(walk, ControllerButton::Start);

        walk.waitForState(ScreenStates::kMenus);
        walk.settle();
        DRef<Profiles> profiles = walk.context().records().profiles();
        ASSERT_EQ(1, profiles->count);
        EXPECT_EQ(narrow(typed), profiles->getName(0)->toPlatformText());
        walk.step("main menu", {.state = ScreenStates::kMenus, .id = widgetid::kMainMenu});
    });
    EXPECT_EQ(0, walk.status());
}

}  // namespace
