/*
 * Joins the game's parts: screens, records, level flow and screen states are each given this
 * context to work through. Screen and action calls go to the widget engine, fetched anew each
 * time; key calls go to the KeyState passed in, which must outlive the context.
 */
#include "src/Menu/game/ScreenContext.h"

#include "projects/guilib/GUIEngine.h"
#include "src/gamelib/KeyState.h"

// Members are made in declaration order, so assets, options and score tables already exist when
// these four receive the unfinished context.
ScreenContext::ScreenContext(KeyState& keys)
    : keys_(keys), screens_(*this), records_(*this), flow_(*this, keys), states_(*this)
{
}

void ScreenContext::setDisplaySize(int32_t width, int32_t height)
{
    displayWidth_ = width;
    displayHeight_ = height;
}

void ScreenContext::clearKeys()
{
    keys_.clearKeyFlags();
}

void ScreenContext::resetKeys()
{
    keys_.resetKeyState();
}

void ScreenContext::dropKeySequence()
{
    keys_.sequenceCompleted = 0;
}

ScreenContext::~ScreenContext() = default;

// Reads the display size now, so setDisplaySize comes first; otherwise the builders get 0 x 0.
void ScreenContext::makeKit()
{
    kit_ = std::make_unique<MenuBuilders>(screenparts::imageSet(assets_.images(GameAssets::kMenuSet)),
        screenparts::imageSet(assets_.images(GameAssets::kAvatarSet)), options_.softKeys(), displayWidth_,
        displayHeight_, assets_.fonts());
    const GameOptions& options = options_;
    // Asks the options at each call, so a later soft-key change shows without a new kit.
    kit_->softKeys = [&options] { return options.softKeys(); };
}

DRef<GUIEngine> ScreenContext::engine() const
{
    return GUIEngine::getInstance();
}

void ScreenContext::pushScreen(const DRef<GUIWidget>& screen)
{
    engine()->pushScreen(screen);
}

void ScreenContext::popScreen()
{
    engine()->popScreen();
}

void ScreenContext::popAllScreens()
{
    engine()->popAllScreens();
}

void ScreenContext::closeScreen(const DRef<GUIWidget>& screen)
{
    engine()->closeScreen(screen);
}

void ScreenContext::paintScreens(const Frame& frame)
{
    engine()->paint(frame, false);
}

void ScreenContext::postAction(int32_t code)
{
    engine()->postAction(newRef<GUIAction>(code, 0, nullptr, nullptr));
}

void ScreenContext::postToMenu(int32_t code)
{
    DRef<GUIAction> action = newRef<GUIAction>(code, 0, nullptr, nullptr);
    action->target = screens_.held(ScreenId::kMenu);
    engine()->postAction(action);
}
