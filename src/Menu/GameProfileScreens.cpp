// The profiles screen (one row per player, the current one in the white menu
// font, then ADD_PROFILE), the SELECT/DELETE menu that a player's row opens,
// and the step after the first run's sound question.
#include "src/Menu/Game.h"

#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIGameLib.h"
#include "projects/guilib/GUIModalScreen.h"
#include "src/Menu/MenuBuilders.h"
#include "src/Menu/Profiles.h"
#include "src/gamelib/GameLib.h"
#include "src/gamelib/ScreenCanvas.h"

#include <algorithm>

namespace {

// Codes of the dispatcher these screens post.
constexpr int32_t kAddProfile = 65906;
constexpr int32_t kShowProfiles = Game::kActionOpenProfiles;
constexpr int32_t kDeleteProfile = 67041;
// The first of a run of codes, one for each profile: row 2 posts 67045. The run ends after
// Profiles::kMaxProfiles rows.
constexpr int32_t kChooseProfile = 67043;

constexpr int32_t kTitle = 9;
constexpr int32_t kRowAnimation = 17;
// Rows hang their command on this event instead of on click or fire. Both inputs set the activated
// state, so one binding serves both.
constexpr int32_t kActivated = GUI_EVENT_STATE_SET + 3;
constexpr int32_t kSelectSound = 1;
constexpr int32_t kWhiteMenuFont = 1;

DRef<GUIAction> action(int32_t type, const DRef<DObject>& argument = nullptr, GUIActionCallback callback = nullptr)
{
    return newRef<GUIAction>(type, 0, argument, std::move(callback));
}

// The game's common screen, panel and row recipes, kept here until the
// game offers them to every screen.
struct Dressing {
    Game& game;

    // Made anew on each call, so it works with the menu images, soft-key setting and screen size
    // of the moment.
    MenuBuilders builders() const
    {
        return MenuBuilders(newRef<GUIImageManagerSet>(game.menuImages), nullptr, game.hasSoftKeys(),
                            ScreenCanvas::screenWidth, ScreenCanvas::screenHeight);
    }
    int32_t menuAnimationHeight(int32_t index) const { return builders().menuAnimationHeight(index); }

    // The two null parameters and the flag at the end are not used: this recipe makes a new screen
    // with the menu picture each time, and their type lets callers pass nothing but nullptr.
    DRef<GUIWidget> createModalScreen(const char16_t* left, const char16_t* right, std::nullptr_t, std::nullptr_t,
                                      int32_t title, bool) const
    {
        DRef<GUIModalScreen> screen = newRef<GUIModalScreen>(-1);
        DRef<GUIImageSet> menu = newRef<GUIImageManagerSet>(game.menuImages);
        // Loaded on first use and kept in the game, so later screens share one picture. If the
        // load yields null, the screen goes without a background.
        if (!game.menuBackground) {
            game.menuBackground = GameLib::loadImage(DString::fromLiteral(u"img/back0"), false);
        }
        if (game.menuBackground) {
            screen->addImage(GUI_SLOT_BACKGROUND, game.menuBackground, 0, 0);
        }
        if (Game::avatarImages) {
            DRef<GUIWidget> heading = newRef<GUIWidget>(-1);
            heading->addImageManagerAnimation(GUI_SLOT_BACKGROUND, newRef<GUIImageManagerSet>(Game::avatarImages),
                                              title, true, 0, 0);
            heading->sizeFromBackground = true;
            heading->ignoresPress = true;
            screen->addChild(heading);
        }
        const char16_t* labels[2] = {left, right};
        for (int32_t i = 0; i < 2; ++i) {
            DRef<GUIWidget> button = i == 0 ? screen->getFirstPartWidget() : screen->getSecondPartWidget();
            // The id is set even for a key without a label, 0 for left and 1 for right. A null
            // label leaves the key without text and picture.
            button->id = i;
            if (labels[i]) {
                button->setTextKey(DString::fromLiteral(labels[i]));
                button->addImageManagerAnimation(GUI_SLOT_BACKGROUND, menu, 13 + i, true, 0, 0);
            }
        }
        // The new modal screen has to come with up and down already bound, since the results are
        // used unchecked. createMenuPanel() takes both bindings off again.
        screen->getAction(GUI_EVENT_DOWN)->soundId = 0;
        screen->getAction(GUI_EVENT_UP)->soundId = 0;
        // Pressing the left soft key comes back to the screen as fire, so it works on the focused
        // row even where the key shows no label.
        screen->bindChainedAction(GUI_EVENT_SOFT_LEFT, GUI_ACTION_SEND_EVENT_TO_SCREEN, GUI_EVENT_FIRE, nullptr,
                                  nullptr);
        return screen;
    }

    DRef<GUIWidget> createMenuPanel(const DRef<GUIWidget>& screen) const
    {
        const int32_t h = ScreenCanvas::screenHeight;
        DRef<GUIWidget> panel = newRef<GUIWidget>(-1);
        // Five eighths of the screen height, 200 of 320. Both profile screens set their own height
        // once the rows are in.
        panel->setSize(ScreenCanvas::screenWidth, (5 * h) >> 3);
        panel->parentAnchor = panel->ownAnchor = 10;
        panel->bindChainedAction(GUI_EVENT_DRAG, GUI_ACTION_DRAG_SCROLL, 0, nullptr, nullptr);
        panel->acceptsDrag = true;
        panel->ignoresDrag = false;
        builders().addScrollButtons(panel);
        // Up and down move from the screen to the panel, where they step the focus through the
        // rows.
        screen->setAction(GUI_EVENT_DOWN, nullptr);
        screen->setAction(GUI_EVENT_UP, nullptr);
        panel->bindAction(GUI_EVENT_DOWN, GUI_ACTION_FOCUS_NEXT, 0, nullptr, nullptr)->soundId = 0;
        panel->bindAction(GUI_EVENT_UP, GUI_ACTION_FOCUS_PREVIOUS, 0, nullptr, nullptr)->soundId = 0;
        panel->setFocused(true);
        panel->bindChainedAction(GUI_EVENT_CLICK, GUI_ACTION_SCROLLBAR_TRACK, 0, nullptr, nullptr);
        // One page step scrolls a quarter of the screen height, 80 of 320.
        panel->bindChainedAction(GUI_EVENT_PAGE_UP, GUI_ACTION_SCROLL_UP, h >> 2, nullptr, nullptr);
        panel->bindChainedAction(GUI_EVENT_PAGE_DOWN, GUI_ACTION_SCROLL_DOWN, h >> 2, nullptr, nullptr);
        screen->addChild(panel);
        return panel;
    }

    void finishMenuPanel(const DRef<GUIWidget>& panel) const
    {
        // Has to run after the last row is added, because placing the rows and focusing the first
        // one work on the children present. Half a row stays free at each end.
        const int32_t h17 = menuAnimationHeight(17);
        panel->insetTop = h17 / 2;
        panel->insetBottom = h17 / 2;
        MenuBuilders::layoutChildren(panel, 0, h17);
        panel->focusFirstChild();
    }

    DRef<GUIWidget> createMenuItem(int32_t index, const char16_t* key, const DRef<GUIAction>& command,
                                   const DRef<DString>& text = nullptr) const
    {
        DRef<GUIWidget> row = builders().createMenuItem(nullptr);
        row->focusOrder = index;
        // The key wins when both are given; a player's name comes in as text with a null key.
        if (key) {
            row->setTextKey(DString::fromLiteral(key));
        } else {
            row->setText(text);
        }
        row->getText()->defaultAlignment = 10;
        // A click may hit a row that does not have the focus, so it sets focus and activation
        // together. Fire goes to the row already focused and needs only the second.
        row->bindChainedAction(GUI_EVENT_CLICK, GUI_ACTION_SET_STATE, GUI_STATE_FOCUSED | GUI_STATE_ACTIVATED, nullptr,
                               nullptr)
            ->soundId = kSelectSound;
        row->bindChainedAction(GUI_EVENT_FIRE, GUI_ACTION_SET_STATE, GUI_STATE_ACTIVATED, nullptr, nullptr)->soundId =
            kSelectSound;
        row->addAction(kActivated, command);
        return row;
    }
};

} // namespace

DRef<GUIWidget> Game::createProfilesScreen()
{
    // One menu serves all rows. It holds nothing about a player: its SELECT callback reads
    // chosenProfile when it runs.
    if (!profileMenuScreen) {
        profileMenuScreen = createProfileMenu();
    }
    const Dressing d{*this};
    DRef<Profiles> profiles = Profiles::getInstance();
    const int32_t n = profiles->count;
    // Without a player there is no way back: a name must be entered first.
    DRef<GUIWidget> screen = d.createModalScreen(hasSoftKeys() ? u"OK" : nullptr, n > 0 ? u"BACK" : nullptr, nullptr,
                                               nullptr, kTitle, false);
    if (n > 0) {
        screen->bindChainedAction(GUI_EVENT_SOFT_RIGHT, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
    }
    DRef<GUIWidget> panel = d.createMenuPanel(screen);
    for (int32_t i = 0; i < n; ++i) {
        // A row past the profile codes would post another command's code, so it posts none.
        DRef<GUIAction> choose = action(i < Profiles::kMaxProfiles ? kChooseProfile + i : 0);
        if (i < Profiles::kMaxProfiles) {
            // The menu push is chained behind the row's code, so the choice is posted before the
            // menu that acts on it opens.
            choose->chain(action(GUI_ACTION_PUSH_SCREEN, profileMenuScreen));
        }
        // Names are typed by players: shown as written, never read as markup.
        DRef<GUIWidget> row = d.createMenuItem(i, nullptr, choose, GUIText::escape(profiles->getName(i)));
        if (i == profiles->getCurrent()) {
            // The cast is unchecked, so entry 1 of the canvas fonts has to be an ImageFont.
            DRef<ImageFont> white(static_cast<ImageFont*>(objectArrayAt(ScreenCanvas::fonts, kWhiteMenuFont).ptr()));
            row->getText()->setImageFont(newRef<GUIImageFontAdapter>(white));
        }
        panel->addChild(row);
    }
    // The left soft key, not the fire key, takes this row.
    DRef<GUIWidget> add = d.createMenuItem(n + 1, u"ADD_PROFILE", action(kAddProfile));
    add->setAction(GUI_EVENT_FIRE, nullptr);
    add->bindChainedAction(GUI_EVENT_SOFT_LEFT, GUI_ACTION_SET_STATE, GUI_STATE_ACTIVATED, nullptr, nullptr)->soundId =
        kSelectSound;
    panel->addChild(add);
    d.finishMenuPanel(panel);
    const int32_t h17 = d.menuAnimationHeight(kRowAnimation);
    // n player rows, ADD_PROFILE and the half-row padding at both ends make n + 2 row heights.
    // With rows of 30 on a 320 high screen, two players give 120; six would give 240, which is cut
    // to 200 and scrolls.
    panel->setSize(ScreenCanvas::screenWidth, std::min((n + 2) * h17, (5 * ScreenCanvas::screenHeight) >> 3));
    return screen;
}

DRef<GUIWidget> Game::createProfileMenu()
{
    const Dressing d{*this};
    // The left key gets no label, but createModalScreen() still binds it to fire, so it picks the
    // focused row.
    DRef<GUIWidget> screen = d.createModalScreen(nullptr, u"BACK", nullptr, nullptr, kTitle, false);
    screen->bindChainedAction(GUI_EVENT_SOFT_RIGHT, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
    DRef<GUIWidget> panel = d.createMenuPanel(screen);
    // SELECT: the menu goes, the callback makes the chosen player current, the list is rebuilt.
    DRef<GUIAction> select = action(GUI_ACTION_POP_SCREEN);
    // This step names no screen and is there for its callback. It has to come before the list is
    // posted, or the rebuilt list would mark the former player's row in white.
    select->chain(action(GUI_ACTION_PUSH_SCREEN, nullptr,
                         [this](const DRef<GUIAction>& a) { return onProfileSelected(a); }));
    select->chain(action(kShowProfiles));
    panel->addChild(d.createMenuItem(0, u"SELECT", select));
    DRef<GUIAction> remove = action(GUI_ACTION_POP_SCREEN);
    // The menu is popped before the delete code is posted, so whatever that command shows does not
    // land on top of this menu.
    remove->chain(action(kDeleteProfile));
    panel->addChild(d.createMenuItem(1, u"DELETE", remove));
    d.finishMenuPanel(panel);
    // Two rows and the padding of half a row at each end: 90 for rows of 30.
    panel->setSize(ScreenCanvas::screenWidth, 3 * d.menuAnimationHeight(kRowAnimation));
    return screen;
}

bool Game::onProfileSelected(const DRef<GUIAction>&)
{
    DRef<Profiles> profiles = Profiles::getInstance();
    // Read before setCurrent() can change it. The later test asks getCurrent() again, so if the
    // choice did not take effect it counts as no change.
    const int32_t previous = profiles->getCurrent();
    profiles->setCurrent(chosenProfile);
    // Has to follow setCurrent(), as the records it loads are those of the current player.
    loadProfileData();
    // Choosing the current player again keeps the game that was interrupted.
    if (profiles->getCurrent() != previous) {
        inGame = false;
    }
    return false;
}

void Game::closeProfiles()
{
    // The menu is pushed in either case. With no player left, name entry takes over, and when
    // updateNameEntry() returns to the menus this screen is already in place.
    pushScreen(menuScreen);
    if (Profiles::getInstance()->count == 0) {
        setScreen(kNameEntry);
    }
}
