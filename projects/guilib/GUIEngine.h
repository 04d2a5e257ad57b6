#pragma once
// The widget library's single engine: the registry of live widgets, the
// stack of screens, the queue of posted actions, named tokens, the default
// font and sound manager, the pointer state machine and the library's own
// action types. It runs the widgets' frames: each frame hands it the input
// the widgets read, the screen's graphics and the screen's size.
#include "projects/guilib/GUIAction.h"
#include "projects/guilib/GUIFont.h"
#include "projects/guilib/GUIText.h"
#include "projects/guilib/GUIWidget.h"
#include "src/gamelib/Frame.h"
#include "src/gamelib/KeyState.h"

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

enum GUIActionType : int32_t {
    GUI_ACTION_SEND_EVENT = 1,
    GUI_ACTION_SEND_EVENT_TO_SCREEN = 2,
    GUI_ACTION_PUSH_SCREEN = 3,
    GUI_ACTION_POP_SCREEN = 4,
    GUI_ACTION_REFRESH = 5,
    GUI_ACTION_ADD_TO_SCREEN = 6,
    GUI_ACTION_CLOSE = 7,
    GUI_ACTION_FOCUS_ID = 8,
    GUI_ACTION_FOCUS_NEXT = 9,
    GUI_ACTION_FOCUS_PREVIOUS = 10,
    GUI_ACTION_FOCUS_UP = 11,
    GUI_ACTION_FOCUS_DOWN = 12,
    GUI_ACTION_FOCUS_LEFT = 13,
    GUI_ACTION_FOCUS_RIGHT = 14,
    GUI_ACTION_SET_STATE = 15,
    GUI_ACTION_CLEAR_STATE = 16,
    GUI_ACTION_SCROLL_UP = 17,
    GUI_ACTION_SCROLL_DOWN = 18,
    GUI_ACTION_SCROLL_LEFT = 19,
    GUI_ACTION_SCROLL_RIGHT = 20,
    GUI_ACTION_SCROLL_TOP = 21,
    GUI_ACTION_SCROLL_BOTTOM = 22,
    GUI_ACTION_SCROLL_LEFT_EDGE = 23,
    GUI_ACTION_SCROLL_RIGHT_EDGE = 24,
    GUI_ACTION_SCROLLBAR_SYNC = 25,
    GUI_ACTION_SCROLLBAR_TRACK = 27,
    GUI_ACTION_SCROLLBAR_DRAG = 29,
    GUI_ACTION_SET_SFX_VOLUME = 31,
    GUI_ACTION_SET_MUSIC_VOLUME = 32,
    GUI_ACTION_TYPE_KEY = 33,
    GUI_ACTION_OPEN_URL = 34,
    GUI_ACTION_EXIT = 35,
    GUI_ACTION_DRAG_SCROLL = 36,
};

class GUIEngine : public DObject {
public:
    // Pointer states.
    static constexpr int32_t POINTER_IDLE = 0;
    static constexpr int32_t POINTER_DRAG_PENDING = 1;
    static constexpr int32_t POINTER_DRAG_STARTED = 2;
    static constexpr int32_t POINTER_DRAGGING = 3;
    static constexpr int32_t POINTER_DRAG_ENDED = 4;

    GUIEngine();
    ~GUIEngine() override;

    // The singleton, made on first use.
    static DRef<GUIEngine> getInstance();
    // Empties the queue, disposes every registered widget and drops the
    // singleton.
    static void release();

    void registerWidget(GUIWidget* widget);
    // Removes the widget from the singleton's registry, when there is one.
    static void unregisterWidget(GUIWidget* widget);
    bool isRegistered(GUIWidget* widget) const { return registryIndex_.count(widget) != 0; }
    int32_t registeredCount() const { return static_cast<int32_t>(registry_.size()); }

    void setStringManager(const DRef<DObject>& strings) { stringManager = strings; }
    DRef<DObject> getStringManager() const { return stringManager; }
    void setDefaultFont(const DRef<GUIFont>& font) { defaultFont = font; }
    void setDefaultImageFont(const DRef<GUIBitmapFont>& font);
    DRef<GUIFont> getDefaultFont() const { return defaultFont; }
    void setSoundManager(const DRef<GUISoundSink>& sounds) { soundManager = sounds; }
    DRef<GUISoundSink> getSoundManager() const { return soundManager; }
    // The text "...", for a layout that shortens a line.
    DRef<GUIText> getEllipsis() const { return ellipsis; }
    // The language listener's entry: stores the current language number;
    // texts resolve their keys again at their next use.
    void languageChanged(int32_t languageNumber) { language = languageNumber; }
    // The function registered with the language registry: tells the live
    // engine, if any, the registry's current language.
    static void onLanguageChange(intptr_t word);

    // Names are compared lower-cased; a null value removes the name.
    void setToken(const DRef<DString>& name, const DRef<DObject>& value);
    DRef<DObject> getToken(const DRef<DString>& name) const;

    void pushScreen(const DRef<GUIWidget>& screen);
    void popScreen();
    void popAllScreens();
    void closeScreen(const DRef<GUIWidget>& widget);
    DRef<GUIWidget> getTopScreen() const;
    int32_t screenCount() const { return static_cast<int32_t>(screens_.size()); }

    void postAction(const DRef<GUIAction>& action);
    // The next action its callback did not consume; null when none is left.
    DRef<GUIAction> nextAction();
    int32_t queuedCount() const { return static_cast<int32_t>(queue_.size()); }
    void handleAction(const DRef<GUIAction>& action);

    // One frame of the top screen: its widgets read the frame's input, and
    // the engine takes the any-key flag; the screen is the frame's size.
    void update(const Frame& frame);
    // Paints the top screen (and without topOnly those it leaves seen) into
    // the frame's graphics.
    void paint(const Frame& frame, bool topOnly);
    // The screens paint draws, bottom first: the top one, and without
    // topOnly those under it down to the last that fills the screen.
    std::vector<DRef<GUIWidget>> paintedScreens(bool topOnly) const;

    // The input the widgets read: the frame's during update, else the one
    // the engine was handed, which pushing and popping screens clear as
    // well. Without one, an empty input of the engine's own.
    KeyState& input() { return input_ ? *input_ : noInput_; }
    // The key state of the game the widgets serve; null lets go of it.
    void setInput(KeyState* input) { connected_ = input_ = input; }
    // The size of the screen the widgets are laid out for: the last frame's,
    // or as set (240 x 320 at first).
    int32_t screenWidth() const { return screenWidth_; }
    int32_t screenHeight() const { return screenHeight_; }
    void setScreenSize(int32_t width, int32_t height);
    void setPointerWidget(GUIWidget* widget);
    void setRedraw() { redraw = true; }

    // Whether this frame has a press edge, for hit testing.
    bool pressThisFrame() const { return pressEdge; }
    // Writes an exception raised by a widget callback to the debug output;
    // the frame goes on.
    static void reportCallbackFailure(const char* where);

    int32_t language = 0;
    DRef<DObject> stringManager;
    DRef<GUIFont> defaultFont;
    DRef<GUISoundSink> soundManager;
    DRef<GUIWidget> pressedWidget;
    DRef<GUIWidget> dragTarget;
    bool lastPointerDown = false;
    bool pressEdge = false;
    bool releaseEdge = false;
    int32_t anchorX = 0, anchorY = 0;
    int32_t pointerState = POINTER_IDLE;
    int32_t dragThreshold = 5;
    DRef<GUIText> ellipsis;
    bool redraw = false;

private:
    // Takes the current language and listens for changes.
    void init();
    void dropPointerWidgets();
    void sendPointerEvent(GUIWidget* widget, int32_t kind, const int32_t* values, int32_t count);
    void scrollbarSync(GUIWidget* target, GUIWidget* thumb);
    void scrollbarTrack(const DRef<GUIAction>& action, GUIWidget* target);
    void scrollbarDrag(const DRef<GUIAction>& action, GUIWidget* target);

    // Clears the key flags of the input (a screen change uses them up).
    void clearKeyFlags() { input().clearKeyFlags(); }

    KeyState* input_ = nullptr;
    KeyState* connected_ = nullptr;
    KeyState noInput_;
    int32_t screenWidth_ = 240;
    int32_t screenHeight_ = 320;
    std::vector<DRef<GUIWidget>> registry_;
    std::unordered_map<GUIWidget*, size_t> registryIndex_;
    std::vector<DRef<GUIWidget>> screens_;
    std::deque<DRef<GUIAction>> queue_;
    std::unordered_map<std::u16string, DRef<DObject>> tokens_;

    static DRef<GUIEngine> instance_;
};
