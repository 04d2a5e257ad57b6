// The settings screen (sound, both volumes, the pointer mode on touch
// screens), the about screen and the screen of further games. The settings
// change through the dispatcher's commands; the screens only post them.
#include "src/Menu/game/ScreenContext.h"
#include "src/Menu/game/WidgetIds.h"
#include "src/Menu/screens/SettingsScreens.h"

#include "basalt/src/win/lang/DSystem.h"
#include "basalt/src/win/microedition/midlet/DMIDlet.h"
#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIGameLib.h"
#include "projects/guilib/GUISlider.h"
#include "src/Menu/game/ActionCodes.h"
#include "src/Menu/game/GameCommands.h"
#include "src/gamelib/GameLib.h"
#include "src/Menu/builders/MenuBuilders.h"
#include "src/Menu/builders/GameSounds.h"
#include "src/gamelib/MenuAnimations.h"
#include "src/gamelib/MoreGames.h"
#include "src/gamelib/ScreenCanvas.h"

#include <array>
#include <iterator>

namespace {

using screenparts::command;
using screenparts::lit;
using namespace widgetid;

// The highlight of the focused further context.
constexpr int32_t kHighlightFill = 0xE6D2A5;
constexpr int32_t kHighlightBorder = 0x186900;

// A binding that plays a sound when it fires.
void withSound(const DRef<GUIAction>& action, int32_t sound)
{
    // Sets the sound on the action object that the bind calls return, so it belongs to that one
    // binding and not to the widget.
    action->soundId = sound;
}

// A volume slider dressed as a menu row: the row's looks, its text and the
// tap and fire bindings of a row (it posts no command of its own).
void dressAsRow(ScreenContext& context, const DRef<GUIWidget>& slider, int32_t index, const char16_t* key)
{
    context.kit().createMenuItem(slider);
    slider->focusOrder = index;
    slider->setTextKey(lit(key));
    slider->getText()->defaultAlignment = 10;
    // A tap can land on a row that lacks the focus, so it sets FOCUSED together with ACTIVATED.
    // The fire binding below sets ACTIVATED alone.
    withSound(slider->bindChainedAction(
                  GUI_EVENT_CLICK, GUI_ACTION_SET_STATE, GUI_STATE_FOCUSED | GUI_STATE_ACTIVATED, nullptr, nullptr),
        kMenuSelectSound);
    withSound(slider->bindChainedAction(GUI_EVENT_FIRE, GUI_ACTION_SET_STATE, GUI_STATE_ACTIVATED, nullptr, nullptr),
        kMenuSelectSound);
}

// Builds a slider that looks like a menu row and posts the given action whenever its value
// changes. The caller passes the current volume, which settingsShown sets again each time the
// screen appears.
DRef<GUIWidget> volumeSlider(ScreenContext& context, int32_t index, const char16_t* key, int32_t action, int32_t value)
{
    const int32_t rowHeight = context.kit().menuAnimationHeight(kMenuRow);
    const int32_t rowWidth = context.kit().menuAnimationWidth(kMenuRow);
    const DRef<GUIImageSet> menuSet = newRef<GUIImageManagerSet>(context.assets().images(GameAssets::kMenuSet));
    // The id -1 is a placeholder: createSettingsScreen gives the slider its id from kSettingRows
    // once it is in the list.
    DRef<GUISlider> slider = newRef<GUISlider>(-1);
    dressAsRow(context, slider, index, key);
    slider->addImageManagerAnimation(
        GUI_SLOT_BACKGROUND, menuSet, kMenuRow, true, GUI_STATE_FOCUSED, GUI_STATE_FOCUSED);
    // The row picture must not dictate the size here, so this is switched off before the explicit
    // row size is set.
    slider->sizeFromBackground = false;
    slider->setSize(rowWidth, rowHeight);
    // Nine positions are possible: 0, 8, 16 and so on up to 64. Limits, step and snapping are in
    // place before the first value is set.
    slider->minimum = 0;
    slider->maximum = 64;
    slider->step = 8;
    slider->snapping = true;
    slider->setValue(value, true);
    const int32_t both = GUI_STATE_FOCUSED | GUI_STATE_ENABLED;
    // The last two arguments are the wanted state bits and the mask of bits compared. With the
    // mask of both bits, ENABLED alone means enabled without the focus, and 0 means neither
    // focused nor enabled.
    slider->addImageManagerAnimation(GUISlider::SLOT_BAR_FILL, menuSet, kSliderBarFocused, true, both, both);
    slider->addImageManagerAnimation(GUISlider::SLOT_BAR_FILL, menuSet, kSliderBar, true, GUI_STATE_ENABLED, both);
    slider->addImageManagerAnimation(GUISlider::SLOT_BAR_FILL, menuSet, kSliderBarDisabled, true, 0, both);
    slider->setAnchors(GUI_ANCHOR_CENTER | GUI_ANCHOR_TOP);
    // Bound after the initial setValue, so building the slider can't post a volume change or play
    // the select sound.
    withSound(slider->bindChainedAction(GUI_EVENT_VALUE_CHANGED, action, 0, nullptr, nullptr), kMenuSelectSound);
    return slider;
}

// The rows' builders, each given the row's focus order.

DRef<GUIWidget> soundRow(ScreenContext& context, int32_t index)
{
    // The text is right only for the moment of building; toggleSound and settingsShown replace it
    // as the sound state changes.
    const bool on = context.sounds()->enabled;
    return context.kit().createMenuRow(index, on ? u"SOUND_ON" : u"SOUND_OFF", command(ACTION_SOUND_TOGGLE));
}

// The posted action is one of the GUI library's own codes, so no row of commands::settings()
// handles it; the music slider works the same way.
DRef<GUIWidget> sfxSlider(ScreenContext& context, int32_t index)
{
    return volumeSlider(context, index, u"SOUND_VOL", GUI_ACTION_SET_SFX_VOLUME, context.sounds()->getSfxVolume());
}

DRef<GUIWidget> musicSlider(ScreenContext& context, int32_t index)
{
    return volumeSlider(context, index, u"MUSIC_VOL", GUI_ACTION_SET_MUSIC_VOLUME, context.sounds()->getMusicVolume());
}

// Activating the row steps forward, and the two arrows step in either direction. All of these post
// codes that end in stepControlMode.
DRef<GUIWidget> pointerRow(ScreenContext& context, int32_t index)
{
    // MOUSE0 and MOUSE1 are the same keys that stepControlMode forms by appending the mode number
    // to MOUSE.
    const char16_t* key = context.options().pointerMode() != 0 ? u"MOUSE1" : u"MOUSE0";
    DRef<GUIWidget> row = context.kit().createMenuRow(index, key, command(ACTION_CONTROL_MODE_NEXT));
    context.kit().addStepArrows(row, ACTION_CONTROL_MODE_PREVIOUS, ACTION_CONTROL_MODE_NEXT);
    return row;
}

// When a row of the settings shows.
enum class Shown {
    kAlways,
    kOnTouchScreens,
};

// The settings' rows, top to bottom: a row's place is its focus order, and
// the rows that show give the list its height. Its id is how the commands
// and the tests find it.
struct SettingRow {
    int32_t id;
    Shown shown;
    DRef<GUIWidget> (*build)(ScreenContext& context, int32_t index);
};

// A new setting needs a builder and an entry here; focus order and list height follow from the
// table. The ids of the first three rows must stay, since settingsShown and toggleSound look those
// widgets up and require them.
constexpr SettingRow kSettingRows[] = {
    {kSoundRow, Shown::kAlways, soundRow},
    {kSfxSlider, Shown::kAlways, sfxSlider},
    {kMusicSlider, Shown::kAlways, musicSlider},
    {kPointerRow, Shown::kOnTouchScreens, pointerRow},
};

// Runs at compile time and compares each pair of rows once, six pairs for four rows. A shared id
// would make findChild ambiguous, and a command could then change the wrong widget.
constexpr bool settingIdsDiffer()
{
    for (size_t i = 0; i < std::size(kSettingRows); ++i) {
        for (size_t j = i + 1; j < std::size(kSettingRows); ++j) {
            if (kSettingRows[i].id == kSettingRows[j].id) {
                return false;
            }
        }
        // The list that holds the rows carries this id, so no row may use it as well.
        if (kSettingRows[i].id == kMenuPanel) {
            return false;
        }
    }
    return true;
}
static_assert(settingIdsDiffer(), "each row of the settings has an id of its own, which is not its list's");

bool shows(ScreenContext& context, Shown shown)
{
    switch (shown) {
    case Shown::kAlways: return true;
    case Shown::kOnTouchScreens: return context.options().touchScreen();
    }
    // Reached only by a value outside the enumeration; such a row stays hidden.
    return false;
}

}  // namespace

DRef<GUIWidget> screens::createSettingsScreen(ScreenContext& context)
{
    DRef<GUIWidget> screen = context.kit().createModalScreen(nullptr, u"BACK", nullptr, nullptr, kScreenTitle, false);
    screen->bindChainedAction(GUI_EVENT_SOFT_RIGHT, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
    // Hiding saves the configuration, and showing reloads the rows from the sound manager. A
    // screen that is kept and shown again therefore doesn't display old values.
    screen->bindChainedAction(GUI_EVENT_HIDE, ACTION_SETTINGS_HIDDEN, 0, nullptr, nullptr);
    screen->bindChainedAction(GUI_EVENT_SHOW, ACTION_SETTINGS_SHOWN, 0, nullptr, nullptr);

    DRef<GUIWidget> list = context.kit().createMenuPanel(screen, kMenuPanel);
    std::array<DRef<GUIWidget>, std::size(kSettingRows)> rows;
    for (size_t i = 0; i < rows.size(); ++i) {
        // The id is assigned after the build because the builders receive only the index. The same
        // index becomes the focus order, so table order and focus order can't drift apart.
        rows[i] = list->addChild(kSettingRows[i].build(context, int32_t(i)));
        rows[i]->id = kSettingRows[i].id;
    }
    // Hidden once every row stands, so that a hidden row takes no place and no focus.
    int32_t visibleRows = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (shows(context, kSettingRows[i].shown)) {
            ++visibleRows;
        } else {
            rows[i]->setState(GUI_STATE_VISIBLE, false);
        }
    }
    // One row height is added to the visible rows: four rows on a touch screen give five heights,
    // three rows elsewhere give four.
    list->setSize(context.displayWidth(), (visibleRows + 1) * context.kit().menuAnimationHeight(kMenuRow));
    context.kit().finishMenuPanel(list);
    return screen;
}

// When the options forbid the address, the SITE label, its binding and the show callback are all
// left out together, so the left soft key has neither a label nor an action here.
DRef<GUIWidget> screens::createAboutScreen(ScreenContext& context)
{
    const int32_t width = context.displayWidth();
    const int32_t height = context.displayHeight();
    DRef<GUIWidget> screen = context.kit().createModalScreen(
        context.options().noAboutUrl() ? nullptr : u"SITE", u"BACK", nullptr, nullptr, kScreenTitle, false);
    if (!context.options().noAboutUrl()) {
        screen->bindAction(GUI_EVENT_SOFT_LEFT, ACTION_OPEN_URL, 0, context.options().vendorUrl(), nullptr);
        // The main menu builds this screen before the first choice of a
        // language: SITE takes the address of the language chosen since.
        screen->bindChainedAction(
            GUI_EVENT_SHOW, ACTION_CALLBACK_ONLY, 0, nullptr, [&context](const DRef<GUIAction>& shown) {
                // Changing the argument of the bound action is enough, because openUrl takes the
                // address from the action that reaches it. The lambda holds the context by
                // reference, so this screen must not outlive it.
                if (DRef<GUIAction> site = commands::need(shown->getTargetWidget())->getAction(GUI_EVENT_SOFT_LEFT)) {
                    site->argument = context.options().vendorUrl();
                }
                return true;
            });
    }
    screen->bindAction(GUI_EVENT_SOFT_RIGHT, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);

    // The text block takes five eighths of the display height: 480 gives 300.
    DRef<GUIWidget> text = context.kit().createTextBlock(-1, u"ABOUT_INFO", width, (5 * height) >> 3, 2);
    text->bindChainedAction(GUI_EVENT_POINTER, GUI_ACTION_SCROLLBAR_TRACK, 0, nullptr, nullptr);
    text->bindChainedAction(GUI_EVENT_DRAG, GUI_ACTION_DRAG_SCROLL, 0, nullptr, nullptr);
    text->acceptsDrag = true;
    text->insetLeft = 0;
    // Half an arrow's height is kept free at the top and at the bottom; an arrow 20 high gives an
    // inset of 10. The insets are set before the content is measured.
    text->insetTop = context.kit().menuAnimationHeight(kScrollArrowUp) / 2;
    text->insetRight = 0;
    text->insetBottom = context.kit().menuAnimationHeight(kScrollArrowDown) / 2;
    text->measureContent();
    context.kit().addScrollButtons(text);
    screen->addChild(text);

    // The screen receives the keys, but these actions are aimed at the text, so it scrolls without
    // needing the focus itself. The show binding brings it back to the top each time.
    screen->bindActionFor(text, GUI_EVENT_UP, GUI_ACTION_SCROLL_UP, 0, nullptr, nullptr);
    screen->bindActionFor(text, GUI_EVENT_DOWN, GUI_ACTION_SCROLL_DOWN, 0, nullptr, nullptr);
    screen->bindChainedActionFor(text, GUI_EVENT_SHOW, GUI_ACTION_SCROLL_TOP, 0, nullptr, nullptr);
    return screen;
}

DRef<GUIWidget> screens::createMoreGamesScreen(ScreenContext& context)
{
    DRef<GUIWidget> screen = context.kit().createModalScreen(
        context.options().touchScreen() ? nullptr : u"OK", u"BACK", nullptr, nullptr, kScreenTitle, false);
    screen->bindChainedAction(GUI_EVENT_SOFT_RIGHT, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);

    DRef<GUIAnimation> highlight = newRef<GUIAnimation>(kHighlightFill, kHighlightBorder);
    DRef<GUIWidget> panel;
    DRef<ImageFont> font = context.assets().fonts()->font(FontSet::kGameFont);
    // The panel is an output argument: it goes in empty and is filled by the call. Each row's
    // address is opened through ACTION_OPEN_URL, as with SITE.
    MoreGames::createScreen(font, ACTION_OPEN_URL, highlight, 0, panel);
    // Without a panel the player still gets a screen whose BACK key works.
    if (!panel) {
        return screen;
    }
    // An eighth of the height is kept free at each end: a panel 240 high has insets of 30 and
    // leaves 180 for its rows.
    const int32_t panelHeight = panel->getBounds().height;
    panel->insetLeft = 0;
    panel->insetTop = panelHeight / 8;
    panel->insetRight = 0;
    panel->insetBottom = panelHeight / 8;
    context.kit().addScrollButtons(panel);
    screen->addChild(panel);
    // The rows are fitted again at every showing, not just once at building. The lambda keeps its
    // own reference to the panel, so the panel stays valid for as long as the binding exists.
    screen->bindChainedAction(GUI_EVENT_SHOW, ACTION_CALLBACK_ONLY, 0, nullptr, [panel](const DRef<GUIAction>&) {
        MoreGames::fitRows(panel);
        return true;
    });
    return screen;
}

void screens::releaseMoreGames()
{
    MoreGames::release();
}

// ------------------------------------------------------------------ commands

namespace {

using commands::need;

// The cast yields null for a widget that is not a slider, and need then deals with that null just
// as it does with a failed lookup.
DRef<GUISlider> slider(const DRef<GUIWidget>& widget)
{
    return need(dynamicRefCast<GUISlider>(widget));
}

// Sets a text key and not finished text, so the row can follow a change of language.
void setSoundRowText(const DRef<GUIWidget>& row, bool on)
{
    row->setTextKey(lit(on ? u"SOUND_ON" : u"SOUND_OFF"));
}

void openUrl(ScreenContext& context, const DRef<GUIAction>& action, int32_t)
{
    // An action that holds no string, or nothing at all, ends the command quietly.
    DRef<DString> address = dynamicRefCast<DString>(action->getHeldObject());
    if (!address) {
        return;
    }
    // With a platform browser the request is made before the game exits. Otherwise the game keeps
    // running and shows a message with the address.
    if (DSystem::getIntProperty(lit(u"platform.browser")) != 0) {
        // The platform takes the address over; the game ends.
        DMIDlet::currentApplication->platformRequest(address);
        GameLib::exitApp();
    } else {
        context.pushScreen(context.kit().showOpenUrlMessage(address));
    }
}

// Offset 0: previous, 1: next.
void stepControlMode(ScreenContext& context, const DRef<GUIAction>& action, int32_t next)
{
    // One table row covers two consecutive codes, so ACTION_CONTROL_MODE_NEXT must stay directly
    // after ACTION_CONTROL_MODE_PREVIOUS for the offset to be right.
    context.options().stepPointerMode(next != 0);
    // The mode has already changed by now; if the action's target isn't the pointer row, only the
    // text update is skipped.
    if (DRef<GUIWidget> row = commands::targetWithId(action, kPointerRow)) {
        row->setTextKey(lit(u"MOUSE") + context.options().pointerMode());
    }
    context.records().saveConfig();
}

void settingsShown(ScreenContext& context, const DRef<GUIAction>& action, int32_t)
{
    const DRef<SoundManager>& sounds = context.sounds();
    DRef<GUIWidget> screen = need(action->getTargetWidget());
    // The search goes below the direct children, because the rows sit inside the list and not
    // directly on the screen.
    setSoundRowText(need(screen->findChild(kSoundRow, true)), sounds->enabled);
    DRef<GUIWidget> sfx = need(screen->findChild(kSfxSlider, true));
    DRef<GUIWidget> music = need(screen->findChild(kMusicSlider, true));
    slider(sfx)->setValue(sounds->getSfxVolume(), true);
    slider(music)->setValue(sounds->getMusicVolume(), true);
    // Switching the sound off disables the sliders but leaves their values alone, so the volumes
    // are still there when it comes back on.
    sfx->setState(GUI_STATE_ENABLED, sounds->enabled);
    music->setState(GUI_STATE_ENABLED, sounds->enabled);
}

void toggleSound(ScreenContext& context, const DRef<GUIAction>& action, int32_t)
{
    const DRef<SoundManager>& sounds = context.sounds();
    DRef<GUIWidget> row = need(action->getTargetWidget());
    // The flag flips first, since the row text, the slider states and the choice between playing
    // and stopping all read the new value.
    sounds->enabled = !sounds->enabled;
    setSoundRowText(row, sounds->enabled);
    // The target is the sound row itself. The sliders are its siblings, so a search of the
    // parent's direct children finds them.
    DRef<GUIWidget> parent = need(row->getParent());
    need(parent->findChild(kSfxSlider, false))->setState(GUI_STATE_ENABLED, sounds->enabled);
    need(parent->findChild(kMusicSlider, false))->setState(GUI_STATE_ENABLED, sounds->enabled);
    // Switching off stops the sound, so switching on has to start the menu music again.
    if (sounds->enabled) {
        sounds->play(kMenuMusic, true, 0);
    } else {
        sounds->stop(-1, false);
    }
}

// Volume and sound changes made on the screen are written here, once on leaving, and not at every
// slider step.
void settingsHidden(ScreenContext& context, const DRef<GUIAction>&, int32_t)
{
    context.records().saveConfig();
}

void openControls(ScreenContext& context, const DRef<GUIAction>&, int32_t)
{
    context.states().enter(ScreenStates::kKeyBindings);
}

}  // namespace

// Each row gives the first code, how many consecutive codes it covers and the handler, which
// receives the offset from the first code. The table is static, so the returned span stays valid
// after the call.
std::span<const CommandRow> commands::settings()
{
    static constexpr CommandRow rows[] = {
        {ACTION_OPEN_URL, 1, openUrl},
        {ACTION_CONTROL_MODE_PREVIOUS, 2, stepControlMode},
        {ACTION_SETTINGS_SHOWN, 1, settingsShown},
        {ACTION_SOUND_TOGGLE, 1, toggleSound},
        {ACTION_SETTINGS_HIDDEN, 1, settingsHidden},
        {ACTION_CONTROLS, 1, openControls},
    };
    return rows;
}
