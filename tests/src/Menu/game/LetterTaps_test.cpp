// Taps on the letter keyboard as the window delivers them: the whole
// program, its window's event queue and the application's frame step.
#include "support/GameWalk.h"

#include "platform/SyntheticInput.h"

namespace {

using namespace gamewalk;

// Four taps on different letters, each a move onto its key, a press, a
// slight drag and a release, all queued before one frame: each types the
// letter it landed on, in order.
TEST(LetterTaps, TapsQueuedWithinOneFrameEachTypeTheirOwnLetter)
{
    GameWalk walk(
        {.touch = true, .width = 480, .height = 640, .commandLine = u"", .name = "letter-taps", .folder = ""});
    std::string typed;
    walk.run([&] {
        walk.waitFor([&] { return walk.top() != nullptr; }, "the first screen");
        walk.settle();
        walk.choose(u"English");
        walk.softRight();
        walk.waitForState(ScreenStates::kNameEntry);
        walk.frames(2);  // the first paint places the grid
        VirtualKeyboard& kb = *walk.context().states().letterKeyboard();
        platform::Window& window = *GameEngine::instance()->window();
        using platform::PointerAction;
        for (char16_t c : std::u16string(u"RUTH")) {
            const int32_t cell = kb.alphabet->indexOf(c);
            const int x = kb.gridX + cell % kb.columns * kb.cellWidth + kb.cellWidth / 2;
            const int y = kb.gridY + cell / kb.columns * kb.cellHeight + kb.cellHeight / 2;
            platform::pushPointer(window, PointerAction::Move, x - 4, y, false);
            platform::pushPointer(window, PointerAction::Move, x, y, false);
            platform::pushPointer(window, PointerAction::Press, x, y, true);
            platform::pushPointer(window, PointerAction::Move, x + 2, y + 1, true);
            platform::pushPointer(window, PointerAction::Release, x + 2, y + 1, false);
        }
        walk.waitFor([&] { return kb.name->length() >= 4; }, "four letters", 40);
        walk.frames(8);
        typed = kb.name->toPlatformText();
    });
    EXPECT_EQ("RUTH", typed);
}

}  // namespace
