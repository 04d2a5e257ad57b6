/*
 * Runs the widget library's frames and carries out its actions. update turns the frame's pointer
 * input into edges and a drag state, lets the top screen's widgets update, during which
 * setPointerWidget can record one of them, then sends the recorded widget its pointer, drag or
 * click events. Actions wait in a queue: nextAction runs their callbacks and returns one that was
 * not consumed, which handleAction can then carry out. Callbacks may change the stack, the pointer
 * widgets or the singleton, so the methods hold local references and look things up again after
 * such calls.
 */
#include "projects/guilib/GUIEngine.h"

#include "projects/guilib/GUIModules.h"

#include "basalt/src/win/lang/DSystem.h"
#include "basalt/src/win/microedition/midlet/DMIDlet.h"
#include "platform/Debug.h"
#include "src/gamelib/LangInfo.h"

#include <algorithm>
#include <string>

// Null until getInstance makes the engine, and again after release. unregisterWidget and
// onLanguageChange test it directly instead of calling getInstance, so neither brings a new engine
// to life.
DRef<GUIEngine> GUIEngine::instance_;

GUIEngine::GUIEngine() : ellipsis(newRef<GUIText>())
{
    ellipsis->setText(DString::fromLiteral(u"..."));
}

GUIEngine::~GUIEngine() = default;

DRef<GUIEngine> GUIEngine::getInstance()
{
    if (!instance_) {
        instance_ = newRef<GUIEngine>();
        instance_->init();
    }
    return instance_;
}

void GUIEngine::init()
{
    language = LangInfo::currentIndex();
    // An equal callback replaces the one an earlier engine registered.
    LangInfo::addListener(DRef<DCallBack>(new DCallBack(&GUIEngine::onLanguageChange, 0)));
}

void GUIEngine::onLanguageChange(intptr_t)
{
    if (instance_) {
        instance_->languageChanged(LangInfo::currentIndex());
    }
}

void GUIEngine::release()
{
    // The local reference keeps the engine alive through the teardown. instance_ stays set until
    // the end, so a widget that unregisters while being disposed still finds the registry.
    DRef<GUIEngine> engine = instance_;
    if (!engine) {
        return;
    }
    engine->queue_.clear();
    // Disposing may take entries out of registry_, and unregisterWidget reorders it when it does.
    // Walking a copy keeps the loop valid and the widgets alive until it ends.
    std::vector<DRef<GUIWidget>> snapshot = engine->registry_;
    for (auto& w : snapshot) {
        w->dispose();
    }
    engine->screens_.clear();
    engine->dropPointerWidgets();
    instance_ = nullptr;
}

void GUIEngine::registerWidget(GUIWidget* widget)
{
    // Null and already registered widgets are ignored, so a widget has one entry at most. The
    // index stored is the size before the append, which is the slot the widget then takes; the map
    // and the vector must agree on it after every change.
    if (!widget || registryIndex_.count(widget)) {
        return;
    }
    registryIndex_[widget] = registry_.size();
    registry_.emplace_back(widget);
}

void GUIEngine::unregisterWidget(GUIWidget* widget)
{
    GUIEngine* engine = instance_.get();
    if (!engine) {
        return;
    }
    auto it = engine->registryIndex_.find(widget);
    if (it == engine->registryIndex_.end()) {
        return;
    }
    // The engine lets go of the widget as pointer target too, so no later frame sends it events.
    if (engine->pressedWidget.get() == widget) {
        engine->pressedWidget = nullptr;
    }
    if (engine->dragTarget.get() == widget) {
        engine->dragTarget = nullptr;
    }
    // Swap the last entry into the hole so removal stays constant time.
    size_t at = it->second;
    engine->registryIndex_.erase(it);
    // keep holds the reference until the method returns, so if it is the last one, the widget dies
    // after the map and the vector agree again. With five entries and at = 1, entry 4 moves to
    // slot 1, its index becomes 1 and the vector shrinks to four; with at = 4 nothing moves.
    DRef<GUIWidget> keep = std::move(engine->registry_[at]);
    if (at + 1 != engine->registry_.size()) {
        engine->registry_[at] = std::move(engine->registry_.back());
        engine->registryIndex_[engine->registry_[at].get()] = at;
    }
    engine->registry_.pop_back();
}

void GUIEngine::setDefaultImageFont(const DRef<GUIBitmapFont>& font)
{
    defaultFont = newRef<GUIFont>(font);
}

void GUIEngine::setToken(const DRef<DString>& name, const DRef<DObject>& value)
{
    // The key is a copy because the lower-cased string is a temporary that ends with this
    // statement.
    std::u16string key(name->toLowerCase()->view());
    if (value) {
        tokens_[key] = value;
    } else {
        tokens_.erase(key);
    }
}

DRef<DObject> GUIEngine::getToken(const DRef<DString>& name) const
{
    auto it = tokens_.find(std::u16string(name->toLowerCase()->view()));
    return it == tokens_.end() ? DRef<DObject>() : it->second;
}

// ---------------------------------------------------------------- screens

void GUIEngine::dropPointerWidgets()
{
    // A screen change while the stylus is down must not click or drag what
    // the new top screen covers.
    DRef<GUIWidget> pressed = std::move(pressedWidget);
    // Both members are emptied before setState runs, so whatever it triggers finds no pointer
    // widget left.
    DRef<GUIWidget> dragged = std::move(dragTarget);
    if (pressed) {
        pressed->setState(GUI_STATE_PRESSED, false);
    }
    if (dragged) {
        dragged->setState(GUI_STATE_PRESSED | GUI_STATE_DRAGGED, false);
    }
    pointerState = POINTER_IDLE;
}

void GUIEngine::pushScreen(const DRef<GUIWidget>& screen)
{
    if (!screen) {
        return;
    }
    clearKeyFlags();
    dropPointerWidgets();
    // The screen goes on the stack before it hears SHOW, so its handler already finds it through
    // getTopScreen.
    screens_.push_back(screen);
    screen->handleEvent(GUI_EVENT_SHOW, true, nullptr, 0);
    screen->setFocused(true);
}

void GUIEngine::popScreen()
{
    if (screens_.empty()) {
        return;
    }
    clearKeyFlags();
    dropPointerWidgets();
    DRef<GUIWidget> top = screens_.back();
    top->handleEvent(GUI_EVENT_HIDE, true, nullptr, 0);
    // The HIDE handler ran with the screen still on the stack and may have pushed or popped
    // others, so the screen is looked up again, from the top down because the stack can hold it
    // twice. std::next(it).base() is the forward iterator to the element it refers to; it.base()
    // would be the one after.
    auto it = std::find(screens_.rbegin(), screens_.rend(), top);
    if (it != screens_.rend()) {
        screens_.erase(std::next(it).base());
    }
}

void GUIEngine::popAllScreens()
{
    // The top is asked for again in each round, so a screen pushed by a HIDE handler is hidden and
    // removed as well. If a handler already took its own screen off, there is nothing to erase and
    // the loop goes on.
    while (!screens_.empty()) {
        DRef<GUIWidget> top = screens_.back();
        top->handleEvent(GUI_EVENT_HIDE, true, nullptr, 0);
        auto it = std::find(screens_.rbegin(), screens_.rend(), top);
        if (it != screens_.rend()) {
            screens_.erase(std::next(it).base());
        }
    }
    clearKeyFlags();
    dropPointerWidgets();
}

void GUIEngine::closeScreen(const DRef<GUIWidget>& widget)
{
    if (!widget) {
        return;
    }
    // A screen lower in the stack that has no parent matches neither branch and stays where it is.
    if (widget == getTopScreen()) {
        popScreen();
    } else if (DRef<GUIWidget> parent = widget->getParent()) {
        widget->handleEvent(GUI_EVENT_HIDE, true, nullptr, 0);
        parent->removeChild(widget);
    }
}

DRef<GUIWidget> GUIEngine::getTopScreen() const
{
    return screens_.empty() ? DRef<GUIWidget>() : screens_.back();
}

// ---------------------------------------------------------------- queue

void GUIEngine::postAction(const DRef<GUIAction>& action)
{
    if (action) {
        queue_.push_back(action);
    }
}

void GUIEngine::reportCallbackFailure(const char* where)
{
    std::u16string line = u"GUIEngine: exception in a widget ";
    for (const char* c = where; *c; ++c) {
        line += static_cast<char16_t>(*c);
    }
    line += u"; the frame goes on\r\n";
    platform::debugWrite(line);
}

DRef<GUIAction> GUIEngine::nextAction()
{
    DRef<GUIEngine> self(this);
    // An action leaves the queue before its callback runs, so a callback may post more; those go
    // to the back and are reached in this same call unless an earlier action is returned first. An
    // action whose callback throws a DExceptionBase counts as consumed, so it is dropped and not
    // tried again.
    while (!queue_.empty()) {
        DRef<GUIAction> action = std::move(queue_.front());
        queue_.pop_front();
        bool consumed;
        try {
            consumed = action->execute();
        } catch (const DExceptionBase&) {
            reportCallbackFailure("action callback");
            consumed = true;
        }
        if (!consumed) {
            return action;
        }
    }
    return nullptr;
}

void GUIEngine::handleAction(const DRef<GUIAction>& action)
{
    if (!action) {
        return;
    }
    DRef<GUIEngine> self(this);
    DRef<GUIWidget> target = action->getTargetWidget();
    GUIWidget* t = target.get();
    const int32_t p = action->parameter;
    // This switch holds the actions that need no target or test for one themselves. Those that act
    // on the target are in the second switch, behind the null test, so a new action belongs in the
    // one that fits its use of t.
    switch (action->type) {
    case GUI_ACTION_SEND_EVENT:
    case GUI_ACTION_SEND_EVENT_TO_SCREEN: {
        // A nonzero parameter overrides the kind of the event that caused the action. The payload
        // goes along only when the kind is unchanged, since its layout belongs to that kind: with
        // eventKind 7, parameter 0 or 7 forwards the event and its data, while parameter 9 sends
        // kind 9 with no data.
        int32_t kind = p != 0 ? p : action->eventKind;
        bool same = kind == action->eventKind;
        const void* data = same && action->payloadLength ? action->payload.data() : nullptr;
        int32_t length = same ? action->payloadLength : 0;
        if (action->type == GUI_ACTION_SEND_EVENT) {
            if (t) {
                t->handleEvent(kind, false, data, length);
            }
        } else if (DRef<GUIWidget> top = getTopScreen()) {
            top->handleEvent(kind, true, data, length);
        }
        break;
    }
    case GUI_ACTION_PUSH_SCREEN: pushScreen(dynamicRefCast<GUIWidget>(action->argument)); break;
    case GUI_ACTION_POP_SCREEN: popScreen(); break;
    case GUI_ACTION_REFRESH: {
        DRef<GUIWidget> w = dynamicRefCast<GUIWidget>(action->argument);
        w->refresh();
        break;
    }
    case GUI_ACTION_ADD_TO_SCREEN: {
        DRef<GUIWidget> top = getTopScreen();
        DRef<GUIWidget> w = dynamicRefCast<GUIWidget>(action->argument);
        if (top && w) {
            top->addChild(w);
            w->handleEvent(GUI_EVENT_SHOW, true, nullptr, 0);
        }
        break;
    }
    case GUI_ACTION_CLOSE: closeScreen(dynamicRefCast<GUIWidget>(action->argument)); break;
    case GUI_ACTION_FOCUS_ID: {
        DRef<GUIWidget> top = getTopScreen();
        if (DRef<GUIWidget> found = top->findChild(p, true)) {
            found->setFocused(true);
        }
        break;
    }
    case GUI_ACTION_SET_SFX_VOLUME:
        if (action->eventKind == GUI_EVENT_VALUE_CHANGED) {
            soundManager->setSfxVolume(action->payloadInt(0));
        }
        break;
    case GUI_ACTION_SET_MUSIC_VOLUME:
        if (action->eventKind == GUI_EVENT_VALUE_CHANGED) {
            soundManager->setMusicVolume(action->payloadInt(0));
        }
        break;
    case GUI_ACTION_OPEN_URL:
        if (DRef<DString> url = dynamicRefCast<DString>(action->argument)) {
            if (url->indexOfString(DString::fromLiteral(u"://")) < 0) {
                url = concatLiteral(u"http://", url);
            }
            DMIDlet::currentApplication->platformRequest(url);
        }
        break;
    case GUI_ACTION_EXIT:
        // The screens hear HIDE before the application is told that it is destroyed.
        popAllScreens();
        DMIDlet::currentApplication->notifyDestroyed();
        break;
    default: break;
    }
    if (!t) {
        return;
    }
    switch (action->type) {
    case GUI_ACTION_FOCUS_NEXT: t->focusNextChild(); break;
    case GUI_ACTION_FOCUS_PREVIOUS: t->focusPreviousChild(); break;
    case GUI_ACTION_FOCUS_UP: t->focusUp(); break;
    case GUI_ACTION_FOCUS_DOWN: t->focusDown(); break;
    case GUI_ACTION_FOCUS_LEFT: t->focusLeft(); break;
    case GUI_ACTION_FOCUS_RIGHT: t->focusRight(); break;
    case GUI_ACTION_SET_STATE: t->setState(p, true); break;
    case GUI_ACTION_CLEAR_STATE: t->setState(p, false); break;
    case GUI_ACTION_SCROLL_UP: t->scrollUp(p); break;
    case GUI_ACTION_SCROLL_DOWN: t->scrollDown(p); break;
    case GUI_ACTION_SCROLL_LEFT: t->scrollLeft(p); break;
    case GUI_ACTION_SCROLL_RIGHT: t->scrollRight(p); break;
    case GUI_ACTION_SCROLL_TOP: t->scrollToTop(); break;
    case GUI_ACTION_SCROLL_BOTTOM: t->scrollToBottom(); break;
    case GUI_ACTION_SCROLL_LEFT_EDGE: t->scrollToLeftEdge(); break;
    case GUI_ACTION_SCROLL_RIGHT_EDGE: t->scrollToRightEdge(); break;
    case GUI_ACTION_SCROLLBAR_SYNC: scrollbarSync(t, dynamic_cast<GUIWidget*>(action->argument.get())); break;
    case GUI_ACTION_SCROLLBAR_TRACK: scrollbarTrack(action, t); break;
    case GUI_ACTION_SCROLLBAR_DRAG: scrollbarDrag(action, t); break;
    case GUI_ACTION_TYPE_KEY: {
        int32_t code = p;
        t->handleEvent(GUI_EVENT_KEY, false, &code, 4);
        break;
    }
    case GUI_ACTION_DRAG_SCROLL:
        if (action->eventKind == GUI_EVENT_DRAG) {
            // A drag event carries the anchor x and y, then the current x and y, so this scrolls
            // by twice the step, against the movement. A drag from y 100 to y 90 gives scrollBy a
            // vertical 20.
            t->scrollBy(2 * (action->payloadInt(0) - action->payloadInt(2)),
                2 * (action->payloadInt(1) - action->payloadInt(3)));
        }
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- scroll bars

void GUIEngine::scrollbarSync(GUIWidget* target, GUIWidget* thumb)
{
    if (!target || !thumb || !thumb->parent) {
        return;
    }
    GUIWidget* track = thumb->parent.get();
    GUIRect extent = target->getContentExtent();
    // Maps the scroll position onto the thumb's travel. With content 500 high in a client area of
    // 200, range is 300; a thumb of 20 in a track of 120 has room 100; a scroll position of 150,
    // inset included, puts the thumb at 150 * 100 / 300 = 50. The product is 64-bit so that long
    // content cannot overflow it.
    int32_t range = extent.height - target->client.height;
    int32_t room = track->client.height - thumb->bounds.height;
    // Content that fits its client area has nothing to scroll: the thumb
    // rests at the top.
    int32_t y = range > 0 ? static_cast<int32_t>(int64_t(target->scrollY + target->insetTop) * room / range) : 0;
    thumb->setPosition(thumb->bounds.x, y);
}

void GUIEngine::scrollbarTrack(const DRef<GUIAction>& action, GUIWidget* target)
{
    if (action->eventKind != GUI_EVENT_CLICK && action->eventKind != GUI_EVENT_POINTER) {
        return;
    }
    int32_t y = action->payloadInt(1);
    GUIWidget* thumb = dynamic_cast<GUIWidget*>(action->argument.get());
    if (thumb && thumb->parent) {
        // Beside the thumb the target pages; on it nothing happens. For a thumb at 40 with height
        // 20, y up to 40 pages up, 41 to 59 does nothing and 60 or more pages down. Without a
        // thumb in a track, the halves of the target's height decide.
        if (thumb->bounds.y >= y) {
            target->handleEvent(GUI_EVENT_PAGE_UP, false, nullptr, 0);
        } else if (y >= thumb->bounds.y + thumb->bounds.height) {
            target->handleEvent(GUI_EVENT_PAGE_DOWN, false, nullptr, 0);
        }
    } else {
        target->handleEvent(
            y < (target->bounds.height >> 1) ? GUI_EVENT_PAGE_UP : GUI_EVENT_PAGE_DOWN, false, nullptr, 0);
    }
}

void GUIEngine::scrollbarDrag(const DRef<GUIAction>& action, GUIWidget* target)
{
    GUIWidget* thumb = dynamic_cast<GUIWidget*>(action->argument.get());
    if (action->eventKind != GUI_EVENT_DRAG || !thumb || !thumb->parent) {
        return;
    }
    GUIWidget* track = thumb->parent.get();
    int32_t px = action->payloadInt(2), py = action->payloadInt(3);
    // The payload is relative to the widget that sent the event; this moves the point into the
    // track's coordinates, where the thumb's position is measured.
    thumb->toParent(px, py, false);
    int32_t room = track->client.height - thumb->bounds.height;
    // Centres the thumb on the pointer within its travel. The upper bound is held at 0 or more
    // because std::clamp needs its bounds in order, and room is negative for a thumb taller than
    // the track.
    int32_t pos = std::clamp(py - (thumb->bounds.height >> 1), 0, std::max(room, 0));
    GUIRect extent = target->getContentExtent();
    int32_t range = extent.height - target->client.height;
    // A thumb as tall as its track has no travel: nothing to scroll by.
    if (room <= 0) {
        return;
    }
    // The reverse of the mapping in scrollbarSync: with range 300 and room 100, pos 50 scrolls to
    // 150. Content shorter than the client area makes range negative, and a negative value moves
    // neither the content nor the thumb.
    int32_t value = static_cast<int32_t>(int64_t(range) * pos / room);
    if (value >= 0) {
        target->scrollY = value;
        target->setScrollTarget(target->scrollX, target->scrollY);
        thumb->setPosition(thumb->bounds.x, pos);
    }
}

// ---------------------------------------------------------------- per frame

void GUIEngine::setPointerWidget(GUIWidget* widget)
{
    // A widget is recorded only in the frame of a press edge or a drag start; other calls change
    // nothing. When several calls come in such a frame, the last one wins.
    if (pressEdge) {
        pressedWidget = widget;
    }
    if (pointerState == POINTER_DRAG_STARTED) {
        dragTarget = widget;
    }
}

void GUIEngine::sendPointerEvent(GUIWidget* widget, int32_t kind, const int32_t* values, int32_t count)
{
    // The widget's own corner on the screen. Values alternate x and y, at most four of them, and
    // become relative to that corner: with the corner at (30, 50), a pointer at (42, 58) is sent
    // as (12, 8). The length passed on is in bytes.
    GUIRect corner = widget->rectToScreen({0, 0, 0, 0});
    int32_t data[4];
    for (int32_t i = 0; i < count; ++i) {
        data[i] = values[i] - ((i & 1) ? corner.y : corner.x);
    }
    widget->handleEvent(kind, false, data, count * 4);
}

void GUIEngine::setScreenSize(int32_t width, int32_t height)
{
    screenWidth_ = width;
    screenHeight_ = height;
}

namespace {

// Points the engine's input at the frame's while the frame runs.
class FrameInput {
public:
    FrameInput(KeyState*& input, KeyState* connected, KeyState& frame) : input_(input), connected_(connected)
    {
        input_ = &frame;
    }
    // Restoring in the destructor also covers a frame that an exception ends.
    ~FrameInput() { input_ = connected_; }
    FrameInput(const FrameInput&) = delete;
    FrameInput& operator=(const FrameInput&) = delete;

private:
    KeyState*& input_;
    KeyState* connected_;
};

}  // namespace

void GUIEngine::update(const Frame& frame)
{
    setScreenSize(frame.width, frame.height);
    DRef<GUIWidget> top = getTopScreen();
    if (!top) {
        return;
    }
    DRef<GUIEngine> self(this);
    // Declared after self, so it is destroyed first: its destructor writes to a member of the
    // engine, which must still exist then.
    FrameInput taken(input_, connected_, frame.input);
    KeyState& in = frame.input;
    const bool pointerDown = in.pointerPressed != 0;
    pressEdge = pointerDown && !lastPointerDown;
    releaseEdge = lastPointerDown && !pointerDown;

    // A drag begins as pending, anchored where the pointer was before it moved. The next test runs
    // in the same frame, so a fast move can start the drag at once. With a threshold of 5 and an
    // anchor of (100, 100), (103, 104) stays pending and (105, 100) starts, as the axes are tested
    // separately.
    if (pointerState == POINTER_IDLE && in.pointerDragged) {
        anchorX = in.previousX;
        anchorY = in.previousY;
        pointerState = POINTER_DRAG_PENDING;
    }
    if (pointerState == POINTER_DRAG_PENDING) {
        if (!in.pointerDragged) {
            pointerState = POINTER_IDLE;
        } else if (std::abs(in.pointerX - anchorX) >= dragThreshold
            || std::abs(in.pointerY - anchorY) >= dragThreshold) {
            pointerState = POINTER_DRAG_STARTED;
        }
    }
    // The ended state lasts for one frame, so the target gets a last drag event before its state
    // is cleared.
    if (pointerState == POINTER_DRAGGING && !in.pointerDragged) {
        pointerState = POINTER_DRAG_ENDED;
    }

    const int32_t sw = screenWidth_, sh = screenHeight_;
    top->update(0, 0, sw, sh, 0, 0, sw, sh);

    // A widget that takes no drags puts the state back to idle, which leaves the pressed widget in
    // place, so letting go can still click it.
    if (pointerState == POINTER_DRAG_STARTED && dragTarget && !dragTarget->acceptsDrag) {
        pointerState = POINTER_IDLE;
        dragTarget = nullptr;
    }

    // Updating may have changed the stack, so the top is fetched again.
    if (DRef<GUIWidget> focusTop = getTopScreen()) {
        if (focusTop->tick()) {
            DSystem::requestLoopWake();
        }
    }
    in.anyKey = 0;

    const int32_t here[2] = {in.pointerX, in.pointerY};
    if (pointerState >= POINTER_DRAG_STARTED && dragTarget) {
        DRef<GUIWidget> target = dragTarget;
        if (pointerState == POINTER_DRAG_STARTED) {
            // Once a drag starts, the pressed widget is forgotten and the release sends it no
            // click. It keeps its pressed state only if it is itself the drag target and tracks
            // the pointer.
            if (DRef<GUIWidget> pressed = std::move(pressedWidget)) {
                if (!(pressed == target && target->tracksPointer)) {
                    pressed->setState(GUI_STATE_PRESSED, false);
                }
            }
            if (target->tracksPointer) {
                target->setState(GUI_STATE_PRESSED, true);
            }
            target->setState(GUI_STATE_DRAGGED, true);
        }
        if (target->tracksPointer) {
            sendPointerEvent(target.get(), GUI_EVENT_POINTER, here, 2);
        }
        // The anchor moves to the pointer at the end of a dragging frame, so after the first event
        // the four values describe the step since the previous frame.
        const int32_t drag[4] = {anchorX, anchorY, in.pointerX, in.pointerY};
        sendPointerEvent(target.get(), GUI_EVENT_DRAG, drag, 4);
        // A handler that changed screens has reset the state to idle and cleared the target's
        // flags through dropPointerWidgets, so this branch is skipped.
        if (pointerState == POINTER_DRAG_ENDED) {
            if (target->tracksPointer) {
                target->setState(GUI_STATE_PRESSED, false);
            }
            target->setState(GUI_STATE_DRAGGED, false);
            if (dragTarget == target) {
                dragTarget = nullptr;
            }
        }
    } else if (pointerState <= POINTER_DRAG_PENDING && pressedWidget) {
        DRef<GUIWidget> pressed = pressedWidget;
        if (pressEdge) {
            pressed->setState(GUI_STATE_PRESSED, true);
        }
        sendPointerEvent(pressed.get(), GUI_EVENT_POINTER, here, 2);
        // The click goes out while the widget is still in its pressed state. The member is cleared
        // only if it still names this widget, as a handler may have put another there.
        if (releaseEdge) {
            sendPointerEvent(pressed.get(), GUI_EVENT_CLICK, here, 2);
            pressed->setState(GUI_STATE_PRESSED, false);
            if (pressedWidget == pressed) {
                pressedWidget = nullptr;
            }
        }
    }

    lastPointerDown = in.pointerPressed != 0;
    if (pointerState == POINTER_DRAG_STARTED || pointerState == POINTER_DRAGGING) {
        pointerState = POINTER_DRAGGING;
        anchorX = in.pointerX;
        anchorY = in.pointerY;
    } else if (pointerState == POINTER_DRAG_ENDED) {
        pointerState = POINTER_IDLE;
    }
}

std::vector<DRef<GUIWidget>> GUIEngine::paintedScreens(bool topOnly) const
{
    if (screens_.empty()) {
        return {};
    }
    size_t first = screens_.size() - 1;
    // Looks for the highest screen that covers the whole area, since it hides those below. For two
    // full screens under a dialog, the result starts at index 1; if none fills the area, it starts
    // at 0.
    if (!topOnly) {
        first = 0;
        for (size_t i = screens_.size(); i-- > 0;) {
            GUIRect b = screens_[i]->getBounds();
            if (b.x == 0 && b.y == 0 && b.width == screenWidth_ && b.height == screenHeight_) {
                first = i;
                break;
            }
        }
    }
    return std::vector<DRef<GUIWidget>>(screens_.begin() + static_cast<std::ptrdiff_t>(first), screens_.end());
}

void GUIEngine::paint(const Frame& frame, bool topOnly)
{
    // Must come before paintedScreens, which compares the screens' bounds with this size.
    setScreenSize(frame.width, frame.height);
    if (screens_.empty()) {
        return;
    }
    DRef<GUIEngine> self(this);
    const int32_t sw = screenWidth_, sh = screenHeight_;
    const DRef<DGraphics>& g = frame.graphics;
    std::vector<DRef<GUIWidget>> painted = paintedScreens(topOnly);
    // Each screen's overlay is drawn before the next screen, so a higher screen covers it. The
    // list is a copy, so painting may change the stack.
    for (auto& screen : painted) {
        screen->paint(g, 0, 0, sw, sh);
        screen->paintOverlay(g, 0, 0, sw, sh);
    }
    if (redraw) {
        redraw = false;
        DSystem::requestLoopWake();
    }
}
