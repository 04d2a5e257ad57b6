/*
 * Keeps a tree of rectangles and carries geometry, pointer hits, keys and events through it, up to
 * taking the tree apart. In an update pass a widget works out its place on the screen, checks the
 * pointer, runs its hooks and hands clip and position on to its three layers. Keys go a separate
 * way: tick descends through focused widgets, processKeys turns key flags into event kinds, and
 * handleEvent posts the action bound to a kind. Parent and child refer to each other, so the tree
 * methods keep the parent link and the layer lists in step. Registration with the engine starts in
 * the constructor and ends in dispose or destroy.
 */
#include "projects/guilib/GUIWidget.h"

#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIModules.h"

#include "basalt/src/win/lang/DSystem.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// Rectangles that do not meet give a zero size, not a negative one: x 0 width 10 against x 20
// width 5 gives x1 = 20, x2 = 10 and a width of 0.
GUIRect intersect(const GUIRect& a, const GUIRect& b)
{
    int32_t x1 = std::max(a.x, b.x), y1 = std::max(a.y, b.y);
    int32_t x2 = std::min(a.x + a.width, b.x + b.width);
    int32_t y2 = std::min(a.y + a.height, b.y + b.height);
    return {x1, y1, std::max(0, x2 - x1), std::max(0, y2 - y1)};
}

// How far along a length the point of an anchor's flag for one direction
// lies: none at the left or top, all of it at the right or bottom, half of
// it at the centre or middle.
int32_t anchorOffset(int32_t flag, int32_t length)
{
    switch (flag) {
    case GUI_ANCHOR_RIGHT:
    case GUI_ANCHOR_BOTTOM: return length;
    case GUI_ANCHOR_CENTER:
    // The half is rounded down, so a length of 7 gives 3.
    case GUI_ANCHOR_MIDDLE: return length >> 1;
    default: return 0;
    }
}

// A slot without a drawable measures 0 by 0, so callers can subtract the size without checking for
// null.
void sizeOf(const DRef<GUIAnimation>& a, int32_t& w, int32_t& h)
{
    w = h = 0;
    if (a) {
        a->getSize(w, h);
    }
}

}  // namespace

// The key delay in tick counts from lastKeyTime, so a new widget waits one full delay before it
// looks at keys.
GUIWidget::GUIWidget(int32_t widgetId) : id(widgetId), lastKeyTime(DSystem::currentTimeMillis(0))
{
    for (auto& l : layers) {
        l = newRef<DVector>();
    }
    GUIEngine::getInstance()->registerWidget(this);
}

GUIWidget::~GUIWidget() = default;

// Neither the layer nor the index is checked here; callers in this code loop over 0 to 2 and up to
// the layer's size.
GUIWidget* GUIWidget::childAt(int32_t l, int32_t index) const
{
    return static_cast<GUIWidget*>(layers[static_cast<size_t>(l)]->elementAt(index));
}

void GUIWidget::checkLayer(int32_t l) const
{
    // Must run before a layer number is cast to size_t, where a negative one would become a huge
    // index.
    if (l < 0 || l > 2) {
        throwException<DArrayIndexOutOfBoundsException>(dmodule::GUIWidget, __LINE__);
    }
}

// ---------------------------------------------------------------- tree

DRef<GUIWidget> GUIWidget::addChild(DRef<GUIWidget> child)
{
    if (!child) {
        child = newRef<GUIWidget>(-1);
    }
    checkLayer(child->layer);
    // The child leaves its old parent first, so it is never listed twice. Adding it again to the
    // same parent moves it to the end of its layer.
    if (child->parent) {
        // The local reference is needed because removeChild clears child->parent while the old
        // parent is still at work.
        DRef<GUIWidget> old = child->parent;
        old->removeChild(child);
    }
    child->parent = this;
    layers[static_cast<size_t>(child->layer)]->addElement(child);
    return child;
}

void GUIWidget::removeChild(const DRef<GUIWidget>& child)
{
    if (!child) {
        return;
    }
    // The layer may hold the last reference to the child, whose parent field is still written
    // after the removal.
    DRef<GUIWidget> keep = child;
    for (auto& l : layers) {
        if (l->removeElement(child)) {
            child->parent = nullptr;
            return;
        }
    }
}

// Works with or without a parent: without one only the number is stored, and addChild later uses
// it to pick the list. With one, the widget goes to the end of the new layer, even if that is the
// layer it was in.
void GUIWidget::setLayer(int32_t l)
{
    checkLayer(l);
    if (parent) {
        DRef<GUIWidget> self(this);
        for (auto& v : parent->layers) {
            v->removeElement(self);
        }
        parent->layers[static_cast<size_t>(l)]->addElement(self);
    }
    layer = l;
}

DRef<DVector> GUIWidget::getChildren(int32_t l) const
{
    checkLayer(l);
    return layers[static_cast<size_t>(l)];
}

// Searches depth first, layer 0 to 2, and looks through a child's whole subtree before its next
// sibling. With duplicate ids the first one met in that order is returned.
DRef<GUIWidget> GUIWidget::findChild(int32_t childId, bool recursive) const
{
    for (int32_t l = 0; l < 3; ++l) {
        for (int32_t i = 0; i < layers[l]->size(); ++i) {
            GUIWidget* c = childAt(l, i);
            if (c->id == childId) {
                return c;
            }
            if (recursive) {
                if (DRef<GUIWidget> found = c->findChild(childId, true)) {
                    return found;
                }
            }
        }
    }
    return nullptr;
}

bool GUIWidget::tickChildren()
{
    for (int32_t l = 0; l < 3; ++l) {
        // The size is read again each round because a child's tick may change the list.
        for (int32_t i = 0; i < layers[l]->size(); ++i) {
            DRef<GUIWidget> c(childAt(l, i));
            if (c->tick()) {
                return true;
            }
        }
    }
    return false;
}

// ---------------------------------------------------------------- geometry

GUIRect GUIWidget::getBounds()
{
    // autoSize may change the bounds, so this is not a plain read; code that needs the stored
    // rectangle uses the field.
    autoSize();
    return bounds;
}

void GUIWidget::getSize(int32_t& w, int32_t& h)
{
    GUIRect b = getBounds();
    w = b.width;
    h = b.height;
}

void GUIWidget::getPosition(int32_t& x, int32_t& y)
{
    GUIRect b = getBounds();
    x = b.x;
    y = b.y;
}

void GUIWidget::setBounds(int32_t x, int32_t y, int32_t w, int32_t h)
{
    // Unchanged bounds raise no event, which also ends the chain when a resize handler sets the
    // same bounds again.
    if (x == bounds.x && y == bounds.y && w == bounds.width && h == bounds.height) {
        return;
    }
    DRef<GUIWidget> self(this);
    if (x != bounds.x || y != bounds.y) {
        setState(GUI_STATE_MOVED, true);
    }
    int32_t oldW = bounds.width, oldH = bounds.height;
    bounds = {x, y, w, h};
    // The client rectangle changes by the same amount as the bounds, which keeps its margins. With
    // bounds 100 wide and a client at x 10 of width 80, a new width of 120 makes the client 100
    // wide, still 10 short of the right edge.
    setClientRect(client.x, client.y, client.width + w - oldW, client.height + h - oldH, false);
    // Raised for a mere move as well, since only fully equal bounds return early.
    handleEvent(GUI_EVENT_RESIZED, false, nullptr, 0);
}

void GUIWidget::setPosition(int32_t x, int32_t y)
{
    // Uses the stored size without auto-sizing first, unlike moveBy.
    setBounds(x, y, bounds.width, bounds.height);
}

void GUIWidget::setSize(int32_t w, int32_t h)
{
    setBounds(bounds.x, bounds.y, w, h);
}

void GUIWidget::moveBy(int32_t dx, int32_t dy)
{
    GUIRect b = getBounds();
    setBounds(b.x + dx, b.y + dy, b.width, b.height);
}

void GUIWidget::setBoundsToScreen()
{
    DRef<GUIEngine> engine = GUIEngine::getInstance();
    setBounds(0, 0, engine->screenWidth(), engine->screenHeight());
}

void GUIWidget::setClientRect(int32_t x, int32_t y, int32_t w, int32_t h, bool grow)
{
    if (grow) {
        // The bounds follow the client's far edge. With bounds 100 wide and a client from 10 to
        // 90, a new client from 10 to 110 gives 100 + 110 - 90 = 120. A smaller client shrinks the
        // bounds in the same way.
        int32_t newW = bounds.width + (x + w) - (client.x + client.width);
        int32_t newH = bounds.height + (y + h) - (client.y + client.height);
        bool resized = newW != bounds.width || newH != bounds.height;
        bounds.width = newW;
        bounds.height = newH;
        client = {x, y, w, h};
        if (resized) {
            handleEvent(GUI_EVENT_RESIZED, false, nullptr, 0);
        }
        return;
    }
    client = {x, y, w, h};
    // Without grow the bounds stay and the client is cut at their edge: x 10 and width 60 in
    // bounds 50 wide leave a width of 40.
    if (x + w >= bounds.width) {
        client.width = bounds.width - x;
    }
    if (y + h >= bounds.height) {
        client.height = bounds.height - y;
    }
}

// The bounds less the frame drawables now selected, in own coordinates. At 100 by 50, with a left
// piece 8 wide, a right one 6 wide and a top one 5 high, the result is x 8, y 5, 86 by 45.
GUIRect GUIWidget::getContentRect()
{
    GUIRect r {0, 0, bounds.width, bounds.height};
    int32_t w, h;
    sizeOf(getAnimation(GUI_SLOT_LEFT), w, h);
    r.x += w;
    r.width -= w;
    sizeOf(getAnimation(GUI_SLOT_RIGHT), w, h);
    r.width -= w;
    sizeOf(getAnimation(GUI_SLOT_TOP), w, h);
    r.y += h;
    r.height -= h;
    sizeOf(getAnimation(GUI_SLOT_BOTTOM), w, h);
    r.height -= h;
    return r;
}

// Adds the anchor point in the parent and takes off the widget's own anchor point. Centred both
// ways at x 0, a widget 50 wide in a client 200 wide lands at 0 + 100 - 25 = 75, before the
// client's own offset.
void GUIWidget::toParent(int32_t& x, int32_t& y, bool withScroll) const
{
    int32_t refW, refH;
    if (!parent) {
        DRef<GUIEngine> engine = GUIEngine::getInstance();
        refW = engine->screenWidth();
        refH = engine->screenHeight();
    } else if (layer == 0) {
        // Layer 0 is anchored in the parent's client rectangle and scrolls with it; layers 1 and 2
        // are anchored in the full bounds and stay put.
        refW = parent->client.width;
        refH = parent->client.height;
    } else {
        refW = parent->bounds.width;
        refH = parent->bounds.height;
    }
    x += bounds.x;
    y += bounds.y;
    x += anchorOffset(parentAnchor & GUI_ANCHOR_HORIZONTAL, refW);
    y += anchorOffset(parentAnchor & GUI_ANCHOR_VERTICAL, refH);
    x -= anchorOffset(ownAnchor & GUI_ANCHOR_HORIZONTAL, bounds.width);
    y -= anchorOffset(ownAnchor & GUI_ANCHOR_VERTICAL, bounds.height);
    if (layer == 0 && parent) {
        x += parent->client.x;
        y += parent->client.y;
        if (withScroll) {
            x -= parent->scrollX;
            y -= parent->scrollY;
        }
    }
}

void GUIWidget::toScreen(int32_t& x, int32_t& y) const
{
    // The result of one step is a point in the parent's coordinates, which is what the parent's
    // own step takes. The root step uses the screen as its reference.
    for (const GUIWidget* w = this; w; w = w->parent.get()) {
        w->toParent(x, y, true);
    }
}

GUIRect GUIWidget::rectToParent(GUIRect r, bool withScroll) const
{
    toParent(r.x, r.y, withScroll);
    return r;
}

GUIRect GUIWidget::rectToScreen(GUIRect r) const
{
    toScreen(r.x, r.y);
    return r;
}

void GUIWidget::clientToBounds(int32_t& x, int32_t& y, bool withScroll) const
{
    x += client.x;
    y += client.y;
    if (withScroll) {
        x -= scrollX;
        y -= scrollY;
    }
}

GUIRect GUIWidget::clientToBounds(GUIRect r, bool withScroll) const
{
    clientToBounds(r.x, r.y, withScroll);
    return r;
}

// ---------------------------------------------------------------- text

void GUIWidget::setTextKey(const DRef<DString>& key)
{
    // A null key removes the text, while setText leaves the present text alone when given null.
    if (!key) {
        text = nullptr;
        return;
    }
    if (!text) {
        text = newRef<GUIText>();
    }
    text->setTextKey(key);
}

void GUIWidget::setText(const DRef<DString>& value)
{
    if (!value) {
        return;
    }
    if (!text) {
        text = newRef<GUIText>();
    }
    text->setText(value);
}

void GUIWidget::setTextObject(const DRef<GUIText>& value)
{
    text = value;
}

// ---------------------------------------------------------------- update pass and events

void GUIWidget::hitTest(int32_t x, int32_t y, int32_t w, int32_t h)
{
    // A widget about to be shown already counts, so it can take a press before its state commits.
    if (!visibleNowOrPending()) {
        return;
    }
    DRef<GUIEngine> engine = GUIEngine::getInstance();
    // Each flag turns off one kind of pointer start; a widget with both set never becomes the
    // pointer widget here.
    bool wants = (!ignoresPress && engine->pressThisFrame())
        || (!ignoresDrag && engine->pointerState == GUIEngine::POINTER_DRAG_STARTED);
    const KeyState& in = engine->input();
    if (wants && in.pointerX >= x && in.pointerX <= x + w && in.pointerY >= y && in.pointerY <= y + h) {
        engine->setPointerWidget(this);
    }
}

// A first hook that returns true keeps the second from running. An exception from either is
// reported and goes no further, so the rest of the update pass still runs.
void GUIWidget::onUpdate()
{
    try {
        if (updateHook && updateHook(this)) {
            return;
        }
        if (secondUpdateHook) {
            secondUpdateHook(this);
        }
    } catch (const DExceptionBase&) {
        GUIEngine::reportCallbackFailure("update hook");
    }
}

void GUIWidget::update(
    int32_t clipX, int32_t clipY, int32_t clipW, int32_t clipH, int32_t parentX, int32_t parentY, int32_t, int32_t)
{
    // Hooks and event handlers may drop the last reference to this widget while it is still
    // updating.
    DRef<GUIWidget> self(this);
    int32_t ax = parentX, ay = parentY;
    toParent(ax, ay, true);
    GUIRect clip {clipX, clipY, clipW, clipH};
    const GUIRect area = visibleArea();
    // Narrows the clip for layer 0 alone. Layers 1 and 2 get the clip unchanged, so they can be
    // hit outside the visible area, over the insets for example.
    GUIRect clientClip = intersect(clip, {ax + area.x, ay + area.y, area.width, area.height});
    // Only what can be seen can be hit: a row scrolled out of its panel's
    // visible area takes no tap.
    const KeyState& in = GUIEngine::getInstance()->input();
    if (in.pointerX >= clip.x && in.pointerX < clip.x + clip.width && in.pointerY >= clip.y
        && in.pointerY < clip.y + clip.height) {
        // Runs before the layers are updated, so a child under the pointer reports itself after
        // its parent.
        hitTest(ax, ay, bounds.width, bounds.height);
    }
    // ax and ay are already fixed, so if the hook moves this widget, its children see the new
    // place in the next pass.
    onUpdate();
    smoothScrollStep();
    updateLayer(
        0, clientClip.x, clientClip.y, clientClip.width, clientClip.height, ax, ay, bounds.width, bounds.height);
    updateLayer(1, clipX, clipY, clipW, clipH, ax, ay, bounds.width, bounds.height);
    updateLayer(2, clipX, clipY, clipW, clipH, ax, ay, bounds.width, bounds.height);
    // Cleared last, after the hook and the children have had their turn with the mark that
    // setBounds makes.
    setState(GUI_STATE_MOVED, false);
}

void GUIWidget::updateLayer(
    int32_t l, int32_t clipX, int32_t clipY, int32_t clipW, int32_t clipH, int32_t x, int32_t y, int32_t w, int32_t h)
{
    // Hiding a widget stops the updates of its children, though its own onUpdate still runs.
    if (!visibleNowOrPending()) {
        return;
    }
    DRef<DVector> children = getChildren(l);
    for (int32_t i = children->size() - 1; i >= 0; --i) {
        // An update may remove children. If five are listed and the update at index 4 leaves two,
        // indices 3 and 2 are passed over and the loop goes on at 1.
        if (i >= children->size()) {
            continue;
        }
        DRef<GUIWidget> c(static_cast<GUIWidget*>(children->elementAt(i)));
        c->update(clipX, clipY, clipW, clipH, x, y, w, h);
    }
}

// Returns whether an action was bound to the kind, here or, with propagate, further down; what the
// action did plays no part. The built-in reactions to show and resize come before the bound action
// and do not count as handled.
bool GUIWidget::handleEvent(int32_t kind, bool propagate, const void* data, int32_t length)
{
    DRef<GUIWidget> self(this);
    if (kind == GUI_EVENT_SHOW) {
        DRef<GUIAction> refresh = newRef<GUIAction>(GUI_ACTION_REFRESH, 0, DRef<DObject>(this), nullptr);
        refresh->post(this, kind, data, length, actionCallback);
    } else if (kind == GUI_EVENT_RESIZED) {
        // The ranges take in fire as well as the soft keys and the four directions. Without focus
        // the event ends here and is not passed to the children either.
        measureContent();
    } else if ((kind >= GUI_EVENT_SOFT_LEFT && kind <= GUI_EVENT_SOFT_RIGHT)
        || (kind >= GUI_EVENT_UP && kind <= GUI_EVENT_RIGHT)) {
        if (!hasState(GUI_STATE_FOCUSED)) {
            return false;
        }
    }
    bool handled = false;
    // The local reference keeps the action alive if its own callback binds another one to this
    // kind.
    if (DRef<GUIAction> bound = getAction(kind)) {
        bound->post(this, kind, data, length, actionCallback);
        handled = true;
    }
    if (propagate) {
        for (int32_t l = 0; l < 3; ++l) {
            for (int32_t i = 0; i < layers[l]->size(); ++i) {
                DRef<GUIWidget> c(childAt(l, i));
                // The call stands left of the || so that a child still gets the event after an
                // earlier one has handled it.
                handled = c->handleEvent(kind, true, data, length) || handled;
            }
        }
    }
    return handled;
}

bool GUIWidget::processKeys()
{
    const KeyState& in = GUIEngine::getInstance()->input();
    const struct {
        GameAction action;
        int32_t kind;
    } keys[] = {{kActionUp, GUI_EVENT_UP}, {kActionDown, GUI_EVENT_DOWN}, {kActionLeft, GUI_EVENT_LEFT},
        {kActionRight, GUI_EVENT_RIGHT}, {kActionSoftLeft, GUI_EVENT_SOFT_LEFT},
        {kActionSoftRight, GUI_EVENT_SOFT_RIGHT}, {kActionFire, GUI_EVENT_FIRE}};
    // The flags as they were when the keys were first looked at: an event
    // that clears them still lets the others through.
    bool pressed[std::size(keys)];
    for (size_t i = 0; i < std::size(keys); ++i) {
        pressed[i] = in.actions[keys[i].action] != 0;
    }
    bool result = false;
    for (size_t i = 0; i < std::size(keys); ++i) {
        const auto& k = keys[i];
        if (pressed[i]) {
            // Again the call comes first, so several keys pressed together each raise their event.
            result = handleEvent(k.kind, false, nullptr, 0) || result;
            // Restarts the delay even when no action was bound to the key.
            lastKeyTime = DSystem::currentTimeMillis(0);
        }
    }
    // Comes on top of the events above: a key that is also mapped to an action raises both kinds.
    if (in.anyKey) {
        int32_t code = in.lastKeyCode;
        // The data points at a local variable, so it is valid only during this call; the length of
        // 4 is the size of the int32_t.
        result = handleEvent(GUI_EVENT_KEY, false, &code, 4) || result;
        lastKeyTime = DSystem::currentTimeMillis(0);
    }
    return result;
}

// Without focus the whole subtree is skipped, so keys reach a widget only through focused
// ancestors. Children come first unless ownKeysFirst is set, and the first one to return true ends
// the search.
bool GUIWidget::tick()
{
    if (!hasState(GUI_STATE_FOCUSED)) {
        return false;
    }
    DRef<GUIWidget> self(this);
    if (!ownKeysFirst && tickChildren()) {
        return true;
    }
    // With the default delay of 200 and a last key at 1000, keys are looked at again from 1201 on.
    if (DSystem::currentTimeMillis(0) > lastKeyTime + keyRepeatDelay && processKeys()) {
        return true;
    }
    if (ownKeysFirst) {
        return tickChildren();
    }
    return false;
}

void GUIWidget::refresh()
{
    DRef<GUIWidget> self(this);
    measureContent();
    updateAnimations();
    autoSize();
    // Going from the end, the last focused child in layer 0 wins, and at most one is recorded.
    for (int32_t i = layers[0]->size() - 1; i >= 0; --i) {
        DRef<GUIWidget> c(childAt(0, i));
        if (c->hasState(GUI_STATE_FOCUSED)) {
            // A widget in the content layer takes focus along with its child, because tick would
            // otherwise stop at it; decoration and overlay widgets are not focused this way.
            if (layer == 0) {
                setState(GUI_STATE_FOCUSED, true);
            }
            setFocusedChild(c);
            break;
        }
    }
    if (horizontalScrolling) {
        // Jumps straight to the clamped target, so no scrolling movement is left over from before
        // the refresh.
        scrollX = clampScrollX(scrollTargetX);
    }
    if (verticalScrolling) {
        scrollY = clampScrollY(scrollTargetY);
    }
    smoothScrollStep();
    // Sent even if the offsets did not change.
    handleEvent(GUI_EVENT_SCROLLED, false, nullptr, 0);
}

// ---------------------------------------------------------------- disposal

void GUIWidget::releaseLinks()
{
    // Parent, focused child and action targets are references to other widgets and can form cycles
    // with the layer lists; dropping them lets the widgets be freed.
    parent = nullptr;
    actions.clear();
    focusedChild = nullptr;
    animationEntries.clear();
    transitionSelection.clear();
    hasTransitionSelection = false;
    currentSelection.clear();
    text = nullptr;
}

// Takes down this widget alone: its children lose their parent but stay registered and usable. Use
// destroy to take down the subtree.
void GUIWidget::dispose()
{
    // The engine's reference may be the last one, and unregistering drops it.
    DRef<GUIWidget> self(this);
    releaseLinks();
    for (auto& l : layers) {
        for (int32_t i = 0; i < l->size(); ++i) {
            static_cast<GUIWidget*>(l->elementAt(i))->parent = nullptr;
        }
        l->removeAllElements();
    }
    GUIEngine::unregisterWidget(this);
}

void GUIWidget::destroy()
{
    DRef<GUIWidget> self(this);
    // Must come before releaseLinks, which clears the parent and would leave this widget listed in
    // the parent's layer.
    if (parent) {
        DRef<GUIWidget> p = parent;
        p->removeChild(self);
    }
    releaseLinks();
    for (auto& l : layers) {
        // The children are copied out and the layer emptied first, so nothing a child does while
        // being destroyed can disturb the loop.
        std::vector<DRef<GUIWidget>> children;
        for (int32_t i = 0; i < l->size(); ++i) {
            children.emplace_back(static_cast<GUIWidget*>(l->elementAt(i)));
        }
        l->removeAllElements();
        for (auto& c : children) {
            // With no parent set, the child's destroy skips its own removal from a list that is
            // already empty.
            c->parent = nullptr;
            c->destroy();
        }
    }
    GUIEngine::unregisterWidget(this);
}

// ---------------------------------------------------------------- actions

DRef<GUIAction> GUIWidget::getAction(int32_t kind) const
{
    auto it = actions.find(kind);
    return it == actions.end() ? DRef<GUIAction>() : it->second;
}

// Replaces what was bound to the kind; null unbinds it, so the map never holds a null action.
void GUIWidget::setAction(int32_t kind, const DRef<GUIAction>& action)
{
    if (action) {
        actions[kind] = action;
    } else {
        actions.erase(kind);
    }
}

void GUIWidget::addAction(int32_t kind, const DRef<GUIAction>& action)
{
    if (DRef<GUIAction> bound = getAction(kind)) {
        // The action already bound stays in the map as the head, and the new one hangs from it.
        bound->chain(action);
    } else {
        setAction(kind, action);
    }
}

DRef<GUIAction> GUIWidget::bindAction(
    int32_t kind, int32_t type, int32_t parameter, const DRef<DObject>& argument, GUIActionCallback callback)
{
    return bindActionFor(nullptr, kind, type, parameter, argument, std::move(callback));
}

// Drops an action already bound to the kind, along with those chained to it; bindChainedActionFor
// keeps them.
DRef<GUIAction> GUIWidget::bindActionFor(const DRef<GUIWidget>& target, int32_t kind, int32_t type, int32_t parameter,
    const DRef<DObject>& argument, GUIActionCallback callback)
{
    DRef<GUIAction> a = newRef<GUIAction>(type, parameter, argument, std::move(callback));
    a->target = target;
    setAction(kind, a);
    return a;
}

DRef<GUIAction> GUIWidget::bindChainedAction(
    int32_t kind, int32_t type, int32_t parameter, const DRef<DObject>& argument, GUIActionCallback callback)
{
    return bindChainedActionFor(nullptr, kind, type, parameter, argument, std::move(callback));
}

// Returns the new action, not the head of the chain; getAction gives the head.
DRef<GUIAction> GUIWidget::bindChainedActionFor(const DRef<GUIWidget>& target, int32_t kind, int32_t type,
    int32_t parameter, const DRef<DObject>& argument, GUIActionCallback callback)
{
    DRef<GUIAction> a = newRef<GUIAction>(type, parameter, argument, std::move(callback));
    a->target = target;
    addAction(kind, a);
    return a;
}
