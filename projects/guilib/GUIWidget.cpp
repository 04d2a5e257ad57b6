#include "projects/guilib/GUIWidget.h"

#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIModules.h"

#include "basalt/src/win/lang/DSystem.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>

namespace {

bool visibleIn(int32_t a, int32_t b)
{
    return ((a | b) & GUI_STATE_VISIBLE) != 0;
}

GUIRect intersect(const GUIRect& a, const GUIRect& b)
{
    int32_t x1 = std::max(a.x, b.x), y1 = std::max(a.y, b.y);
    int32_t x2 = std::min(a.x + a.width, b.x + b.width);
    int32_t y2 = std::min(a.y + a.height, b.y + b.height);
    return {x1, y1, std::max(0, x2 - x1), std::max(0, y2 - y1)};
}

void extentOf(const DRef<GUIAnimation>& a, int32_t& w, int32_t& h)
{
    w = h = 0;
    if (a) {
        a->getExtent(w, h);
    }
}

void sizeOf(const DRef<GUIAnimation>& a, int32_t& w, int32_t& h)
{
    w = h = 0;
    if (a) {
        a->getSize(w, h);
    }
}

} // namespace

GUIWidget::GUIWidget(int32_t widgetId)
    : id(widgetId), lastKeyTime(DSystem::currentTimeMillis(0))
{
    for (auto& l : layers) {
        l = newRef<DVector>();
    }
    GUIEngine::getInstance()->registerWidget(this);
}

GUIWidget::~GUIWidget() = default;

GUIWidget* GUIWidget::childAt(int32_t l, int32_t index) const
{
    return static_cast<GUIWidget*>(layers[static_cast<size_t>(l)]->elementAt(index));
}

void GUIWidget::checkLayer(int32_t l) const
{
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
    if (child->parent) {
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
    DRef<GUIWidget> keep = child;
    for (auto& l : layers) {
        if (l->removeElement(child)) {
            child->parent = nullptr;
            return;
        }
    }
}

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
    if (x == bounds.x && y == bounds.y && w == bounds.width && h == bounds.height) {
        return;
    }
    DRef<GUIWidget> self(this);
    if (x != bounds.x || y != bounds.y) {
        setState(GUI_STATE_MOVED, true);
    }
    int32_t oldW = bounds.width, oldH = bounds.height;
    bounds = {x, y, w, h};
    setClientRect(client.x, client.y, client.width + w - oldW, client.height + h - oldH, false);
    handleEvent(GUI_EVENT_RESIZED, false, nullptr, 0);
}

void GUIWidget::setPosition(int32_t x, int32_t y)
{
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
    setBounds(0, 0, GUIScreen::width, GUIScreen::height);
}

void GUIWidget::setClientRect(int32_t x, int32_t y, int32_t w, int32_t h, bool grow)
{
    if (grow) {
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
    if (x + w >= bounds.width) {
        client.width = bounds.width - x;
    }
    if (y + h >= bounds.height) {
        client.height = bounds.height - y;
    }
}

GUIRect GUIWidget::getContentRect()
{
    GUIRect r{0, 0, bounds.width, bounds.height};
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

void GUIWidget::toParent(int32_t& x, int32_t& y, bool withScroll) const
{
    int32_t refW, refH;
    if (!parent) {
        refW = GUIScreen::width;
        refH = GUIScreen::height;
    } else if (layer == 0) {
        refW = parent->client.width;
        refH = parent->client.height;
    } else {
        refW = parent->bounds.width;
        refH = parent->bounds.height;
    }
    x += bounds.x;
    y += bounds.y;
    int32_t ph = parentAnchor & 3, pv = (parentAnchor >> 2) & 3;
    int32_t oh = ownAnchor & 3, ov = (ownAnchor >> 2) & 3;
    x += ph == 1 ? refW : ph == 2 ? refW >> 1 : 0;
    y += pv == 1 ? refH : pv == 2 ? refH >> 1 : 0;
    x -= oh == 1 ? bounds.width : oh == 2 ? bounds.width >> 1 : 0;
    y -= ov == 1 ? bounds.height : ov == 2 ? bounds.height >> 1 : 0;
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
    if (!visibleIn(state, pendingState)) {
        return;
    }
    DRef<GUIEngine> engine = GUIEngine::getInstance();
    bool wants = (!ignoresPress && engine->pressThisFrame()) ||
                 (!ignoresDrag && engine->pointerState == GUIEngine::POINTER_DRAG_STARTED);
    const GUIInput& in = GUIInput::current();
    if (wants && in.pointerX >= x && in.pointerX <= x + w && in.pointerY >= y &&
        in.pointerY <= y + h) {
        engine->setPointerWidget(this);
    }
}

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

void GUIWidget::update(int32_t clipX, int32_t clipY, int32_t clipW, int32_t clipH,
                       int32_t parentX, int32_t parentY, int32_t, int32_t)
{
    DRef<GUIWidget> self(this);
    int32_t ax = parentX, ay = parentY;
    toParent(ax, ay, true);
    GUIRect clip{clipX, clipY, clipW, clipH};
    const GUIRect area = visibleArea();
    GUIRect clientClip = intersect(clip, {ax + area.x, ay + area.y, area.width, area.height});
    // Only what can be seen can be hit: a row scrolled out of its panel's
    // visible area takes no tap.
    const GUIInput& in = GUIInput::current();
    if (in.pointerX >= clip.x && in.pointerX < clip.x + clip.width && in.pointerY >= clip.y &&
        in.pointerY < clip.y + clip.height) {
        hitTest(ax, ay, bounds.width, bounds.height);
    }
    onUpdate();
    smoothScrollStep();
    updateLayer(0, clientClip.x, clientClip.y, clientClip.width, clientClip.height, ax, ay,
                bounds.width, bounds.height);
    updateLayer(1, clipX, clipY, clipW, clipH, ax, ay, bounds.width, bounds.height);
    updateLayer(2, clipX, clipY, clipW, clipH, ax, ay, bounds.width, bounds.height);
    setState(GUI_STATE_MOVED, false);
}

void GUIWidget::updateLayer(int32_t l, int32_t clipX, int32_t clipY, int32_t clipW,
                            int32_t clipH, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!visibleIn(state, pendingState)) {
        return;
    }
    DRef<DVector> children = getChildren(l);
    for (int32_t i = children->size() - 1; i >= 0; --i) {
        if (i >= children->size()) {
            continue;
        }
        DRef<GUIWidget> c(static_cast<GUIWidget*>(children->elementAt(i)));
        c->update(clipX, clipY, clipW, clipH, x, y, w, h);
    }
}

bool GUIWidget::handleEvent(int32_t kind, bool propagate, const void* data, int32_t length)
{
    DRef<GUIWidget> self(this);
    if (kind == GUI_EVENT_SHOW) {
        DRef<GUIAction> refresh =
            newRef<GUIAction>(GUI_ACTION_REFRESH, 0, DRef<DObject>(this), nullptr);
        refresh->post(this, kind, data, length, actionCallback);
    } else if (kind == GUI_EVENT_RESIZED) {
        measureContent();
    } else if ((kind >= GUI_EVENT_SOFT_LEFT && kind <= GUI_EVENT_SOFT_RIGHT) ||
               (kind >= GUI_EVENT_UP && kind <= GUI_EVENT_RIGHT)) {
        if (!hasState(GUI_STATE_FOCUSED)) {
            return false;
        }
    }
    bool handled = false;
    if (DRef<GUIAction> bound = getAction(kind)) {
        bound->post(this, kind, data, length, actionCallback);
        handled = true;
    }
    if (propagate) {
        for (int32_t l = 0; l < 3; ++l) {
            for (int32_t i = 0; i < layers[l]->size(); ++i) {
                DRef<GUIWidget> c(childAt(l, i));
                handled = c->handleEvent(kind, true, data, length) || handled;
            }
        }
    }
    return handled;
}

bool GUIWidget::processKeys()
{
    GUIInput& in = GUIInput::current();
    const struct {
        bool flag;
        int32_t kind;
    } keys[] = {{in.up, GUI_EVENT_UP},           {in.down, GUI_EVENT_DOWN},
                {in.left, GUI_EVENT_LEFT},       {in.right, GUI_EVENT_RIGHT},
                {in.softLeft, GUI_EVENT_SOFT_LEFT}, {in.softRight, GUI_EVENT_SOFT_RIGHT},
                {in.fire, GUI_EVENT_FIRE}};
    bool result = false;
    for (const auto& k : keys) {
        if (k.flag) {
            result = handleEvent(k.kind, false, nullptr, 0) || result;
            lastKeyTime = DSystem::currentTimeMillis(0);
        }
    }
    if (in.anyKey) {
        int32_t code = in.lastKey;
        result = handleEvent(GUI_EVENT_KEY, false, &code, 4) || result;
        lastKeyTime = DSystem::currentTimeMillis(0);
    }
    return result;
}

bool GUIWidget::tick()
{
    if (!hasState(GUI_STATE_FOCUSED)) {
        return false;
    }
    DRef<GUIWidget> self(this);
    if (!ownKeysFirst && tickChildren()) {
        return true;
    }
    if (DSystem::currentTimeMillis(0) > lastKeyTime + keyRepeatDelay && processKeys()) {
        return true;
    }
    if (ownKeysFirst) {
        return tickChildren();
    }
    return false;
}

// ---------------------------------------------------------------- disposal

void GUIWidget::releaseLinks()
{
    parent = nullptr;
    actions.clear();
    focusedChild = nullptr;
    animationEntries.clear();
    transitionSelection.clear();
    hasTransitionSelection = false;
    currentSelection.clear();
    text = nullptr;
}

void GUIWidget::dispose()
{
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
    if (parent) {
        DRef<GUIWidget> p = parent;
        p->removeChild(self);
    }
    releaseLinks();
    for (auto& l : layers) {
        std::vector<DRef<GUIWidget>> children;
        for (int32_t i = 0; i < l->size(); ++i) {
            children.emplace_back(static_cast<GUIWidget*>(l->elementAt(i)));
        }
        l->removeAllElements();
        for (auto& c : children) {
            c->parent = nullptr;
            c->destroy();
        }
    }
    GUIEngine::unregisterWidget(this);
}

// ---------------------------------------------------------------- states

bool GUIWidget::stateChanged(int32_t bits) const
{
    return ((state & bits) == bits) != ((previousState & bits) == bits);
}

bool GUIWidget::stateChangedTo(int32_t bits, bool value) const
{
    return stateChanged(bits) && ((state & bits) == bits) == value;
}

void GUIWidget::setState(int32_t bits, bool on)
{
    if (on ? (pendingState & bits) == bits : (pendingState & bits) == 0) {
        return;
    }
    DRef<GUIWidget> self(this);
    if ((bits & GUI_STATE_FOCUSED) && on) {
        if (!canFocus()) {
            return;
        }
        if (parent && parent->focusedChild && parent->focusedChild.get() != this) {
            DRef<GUIWidget> p = parent;
            DRef<GUIWidget> old = p->focusedChild;
            if (old->layer == 0) {
                old->setState(GUI_STATE_FOCUSED, false);
            }
            p->setFocusedChild(nullptr);
            p->focusMoving = true;
        }
    }
    pendingState = on ? pendingState | bits : pendingState & ~bits;
    if (selectAnimations(true) == 0) {
        commitState();
    }
}

void GUIWidget::setStateFlags(int32_t bits, bool on)
{
    pendingState = on ? pendingState | bits : pendingState & ~bits;
    commitState();
}

void GUIWidget::commitState()
{
    DRef<GUIWidget> self(this);
    if (hasTransitionSelection) {
        for (auto& [slot, a] : transitionSelection) {
            a->setFrame(0);
            a->setFinished(false);
        }
    }
    previousState = state;
    state = pendingState;
    selectAnimations(false);
    int32_t changed = state ^ previousState;
    int32_t now = state;
    for (int32_t i = 0; i < 32; ++i) {
        if (changed & (1 << i)) {
            handleEvent((now & (1 << i)) ? GUI_EVENT_STATE_SET + i : GUI_EVENT_STATE_CLEARED + i,
                        false, nullptr, 0);
        }
    }
    DRef<GUIWidget> p = parent;
    if ((changed & GUI_STATE_FOCUSED) && (now & GUI_STATE_FOCUSED) && p) {
        DRef<GUIWidget> other = p->focusedChild;
        if (other && other.get() != this && other->layer == 0) {
            other->setState(GUI_STATE_FOCUSED, false);
        }
        if (!p->hasState(GUI_STATE_FOCUSED) && p->layer == 0) {
            p->setState(GUI_STATE_FOCUSED, true);
        }
        p->setFocusedChild(self);
    }
    if ((changed & GUI_STATE_FOCUSED) && !(now & GUI_STATE_FOCUSED) && p &&
        p->focusedChild.get() == this) {
        p->setFocusedChild(nullptr);
    }
    if ((changed & GUI_STATE_ACTIVATED) && (now & GUI_STATE_ACTIVATED)) {
        setState(GUI_STATE_ACTIVATED, false);
    }
}

void GUIWidget::checkTransitions()
{
    if (state == pendingState) {
        return;
    }
    if (hasTransitionSelection) {
        for (auto& [slot, a] : transitionSelection) {
            if (!a->isFinished()) {
                return;
            }
        }
    }
    commitState();
}

bool GUIWidget::canFocus() const
{
    return hasState(GUI_STATE_VISIBLE) && (hasState(GUI_STATE_ENABLED) || focusableWhileDisabled);
}

void GUIWidget::setFocused(bool on)
{
    if (layer == 0) {
        setState(GUI_STATE_FOCUSED, on);
    }
}

void GUIWidget::setFocusedChild(const DRef<GUIWidget>& child)
{
    focusedChild = child;
    focusMoving = false;
    ensureVisible(child);
}

std::vector<DRef<GUIWidget>> GUIWidget::focusCandidates() const
{
    std::vector<DRef<GUIWidget>> out;
    for (int32_t i = 0; i < layers[0]->size(); ++i) {
        GUIWidget* c = childAt(0, i);
        if (c->canFocus() && c->focusOrder != -1) {
            out.emplace_back(c);
        }
    }
    return out;
}

void GUIWidget::focusBest(bool first)
{
    if (focusMoving) {
        return;
    }
    DRef<GUIWidget> best;
    for (auto& c : focusCandidates()) {
        if (!best || (first ? c->focusOrder < best->focusOrder : c->focusOrder > best->focusOrder)) {
            best = c;
            if (first && c->focusOrder == 0) {
                break;
            }
        }
    }
    if (best && best->layer == 0) {
        best->setState(GUI_STATE_FOCUSED, true);
    }
}

void GUIWidget::focusFirstChild()
{
    focusBest(true);
}

void GUIWidget::focusLastChild()
{
    focusBest(false);
}

void GUIWidget::focusNextChild()
{
    if (focusMoving) {
        return;
    }
    if (!focusedChild) {
        focusFirstChild();
        return;
    }
    int32_t order = focusedChild->focusOrder;
    DRef<GUIWidget> best;
    for (auto& c : focusCandidates()) {
        if (c->focusOrder > order && (!best || c->focusOrder < best->focusOrder)) {
            best = c;
            if (c->focusOrder == order + 1) {
                break;
            }
        }
    }
    if (best) {
        best->setState(GUI_STATE_FOCUSED, true);
    } else {
        focusFirstChild();
    }
}

void GUIWidget::focusPreviousChild()
{
    if (focusMoving) {
        return;
    }
    if (!focusedChild) {
        focusLastChild();
        return;
    }
    int32_t order = focusedChild->focusOrder;
    DRef<GUIWidget> best;
    for (auto& c : focusCandidates()) {
        if (c->focusOrder < order && (!best || c->focusOrder > best->focusOrder)) {
            best = c;
            if (c->focusOrder == order - 1) {
                break;
            }
        }
    }
    if (best) {
        best->setState(GUI_STATE_FOCUSED, true);
    } else {
        focusLastChild();
    }
}

void GUIWidget::focusByPosition(bool vertical, bool towardLess)
{
    if (focusMoving) {
        return;
    }
    if (!focusedChild) {
        focusBest(towardLess);
        return;
    }
    GUIRect r = focusedChild->getBounds();
    auto pos = [&](const GUIRect& b) { return vertical ? b.y : b.x; };
    auto cross = [&](const GUIRect& b) { return vertical ? b.x : b.y; };
    auto crossSize = [&](const GUIRect& b) { return vertical ? b.width : b.height; };
    auto overlaps = [&](const GUIRect& b) {
        return cross(b) < cross(r) + crossSize(r) && cross(b) + crossSize(b) > cross(r);
    };
    auto distance = [&](const GUIRect& b) { return std::abs(cross(b) - cross(r)); };
    auto replaces = [&](const GUIRect& b, const GUIRect& best) {
        bool further = towardLess ? pos(b) >= pos(best) : pos(b) <= pos(best);
        return further && distance(b) <= distance(best);
    };
    DRef<GUIWidget> nearBest, farBest;
    GUIRect nearRect, farRect;
    for (auto& c : focusCandidates()) {
        GUIRect b = c->getBounds();
        if (pos(b) == pos(r)) {
            continue;
        }
        bool nearSide = towardLess ? pos(b) < pos(r) : pos(b) > pos(r);
        DRef<GUIWidget>& best = nearSide ? nearBest : farBest;
        GUIRect& bestRect = nearSide ? nearRect : farRect;
        if (!best ? overlaps(b) : replaces(b, bestRect)) {
            best = c;
            bestRect = b;
        }
    }
    if (nearBest) {
        nearBest->setState(GUI_STATE_FOCUSED, true);
    } else if (farBest) {
        farBest->setState(GUI_STATE_FOCUSED, true);
    } else {
        focusBest(towardLess);
    }
}

void GUIWidget::focusUp()
{
    focusByPosition(true, true);
}

void GUIWidget::focusDown()
{
    focusByPosition(true, false);
}

void GUIWidget::focusLeft()
{
    focusByPosition(false, true);
}

void GUIWidget::focusRight()
{
    focusByPosition(false, false);
}

void GUIWidget::refresh()
{
    DRef<GUIWidget> self(this);
    measureContent();
    updateAnimations();
    autoSize();
    for (int32_t i = layers[0]->size() - 1; i >= 0; --i) {
        DRef<GUIWidget> c(childAt(0, i));
        if (c->hasState(GUI_STATE_FOCUSED)) {
            if (layer == 0) {
                setState(GUI_STATE_FOCUSED, true);
            }
            setFocusedChild(c);
            break;
        }
    }
    if (horizontalScrolling) {
        scrollX = clampScrollX(scrollTargetX);
    }
    if (verticalScrolling) {
        scrollY = clampScrollY(scrollTargetY);
    }
    smoothScrollStep();
    handleEvent(GUI_EVENT_SCROLLED, false, nullptr, 0);
}

// ---------------------------------------------------------------- drawables

void GUIWidget::addAnimation(int32_t slot, const DRef<DObject>& drawable, int32_t stateMask,
                             int32_t flags)
{
    auto& entries = animationEntries[slot];
    std::erase_if(entries, [&](const DRef<GUIWidgetAnimation>& e) {
        return e->stateMask == stateMask && e->flags == flags;
    });
    if (drawable) {
        entries.push_back(newRef<GUIWidgetAnimation>(stateMask, flags, drawable));
    }
}

DRef<GUIAnimation> GUIWidget::addImageManagerAnimation(int32_t slot, const DRef<GUIImageSet>& set,
                                                       int32_t index, bool loop, int32_t stateMask,
                                                       int32_t flags)
{
    DRef<GUIAnimation> a = newRef<GUIAnimation>(set, index, loop);
    addAnimation(slot, a, stateMask, flags);
    return a;
}

DRef<GUIAnimation> GUIWidget::addImage(int32_t slot, const DRef<DImage>& image, int32_t stateMask,
                                       int32_t flags)
{
    DRef<GUIAnimation> a = newRef<GUIAnimation>(image);
    addAnimation(slot, a, stateMask, flags);
    return a;
}

DRef<GUIAnimation> GUIWidget::addRect(int32_t slot, int32_t fill, int32_t border,
                                      int32_t stateMask, int32_t flags)
{
    DRef<GUIAnimation> a = newRef<GUIAnimation>(fill, border);
    addAnimation(slot, a, stateMask, flags);
    return a;
}

DRef<DObject> GUIWidget::findAnimation(int32_t slot, int32_t stateMask, int32_t flags) const
{
    auto it = animationEntries.find(slot);
    if (it != animationEntries.end()) {
        for (const auto& e : it->second) {
            if (e->stateMask == stateMask && e->flags == flags) {
                return e->drawable;
            }
        }
    }
    return nullptr;
}

int32_t GUIWidget::selectAnimations(bool transition)
{
    auto& table = transition ? transitionSelection : currentSelection;
    table.clear();
    int32_t reference = transition ? pendingState : state;
    int32_t differing = pendingState ^ state;
    int32_t count = 0;
    for (const auto& [slot, entries] : animationEntries) {
        const GUIWidgetAnimation* best = nullptr;
        int32_t bestScore = -1;
        for (const auto& e : entries) {
            bool isTransition = (e->flags & GUIWidgetAnimation::TRANSITION) != 0;
            if (isTransition != transition) {
                continue;
            }
            int32_t care = e->flags & 0x7FFFFFFF;
            if (transition) {
                care &= differing;
            }
            int32_t score =
                std::popcount(static_cast<uint32_t>(care & ~(e->stateMask ^ reference)));
            if (!best || score > bestScore) {
                best = e.get();
                bestScore = score;
            }
        }
        if (!best || (transition && bestScore == 0)) {
            continue;
        }
        if (DRef<GUIAnimation> a = dynamicRefCast<GUIAnimation>(best->drawable)) {
            table[slot] = a;
            if (transition) {
                hasTransitionSelection = true;
            }
            ++count;
        }
    }
    return count;
}

DRef<GUIAnimation> GUIWidget::getAnimation(int32_t slot) const
{
    const auto& table = state == pendingState ? currentSelection : transitionSelection;
    auto it = table.find(slot);
    return it == table.end() ? DRef<GUIAnimation>() : it->second;
}

void GUIWidget::autoSize()
{
    if (!sizeFromBackground) {
        return;
    }
    DRef<GUIAnimation> background = getAnimation(GUI_SLOT_BACKGROUND);
    if (!background) {
        return;
    }
    int32_t w, h;
    background->getExtent(w, h);
    if (w != client.width || h != client.height) {
        setClientRect(client.x, client.y, w, h, true);
    }
}

// ---------------------------------------------------------------- actions

DRef<GUIAction> GUIWidget::getAction(int32_t kind) const
{
    auto it = actions.find(kind);
    return it == actions.end() ? DRef<GUIAction>() : it->second;
}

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
        bound->chain(action);
    } else {
        setAction(kind, action);
    }
}

DRef<GUIAction> GUIWidget::bindAction(int32_t kind, int32_t type, int32_t parameter,
                                      const DRef<DObject>& argument, GUIActionCallback callback)
{
    return bindActionFor(nullptr, kind, type, parameter, argument, std::move(callback));
}

DRef<GUIAction> GUIWidget::bindActionFor(const DRef<GUIWidget>& target, int32_t kind, int32_t type,
                                         int32_t parameter, const DRef<DObject>& argument,
                                         GUIActionCallback callback)
{
    DRef<GUIAction> a = newRef<GUIAction>(type, parameter, argument, std::move(callback));
    a->target = target;
    setAction(kind, a);
    return a;
}

DRef<GUIAction> GUIWidget::bindChainedAction(int32_t kind, int32_t type, int32_t parameter,
                                             const DRef<DObject>& argument,
                                             GUIActionCallback callback)
{
    return bindChainedActionFor(nullptr, kind, type, parameter, argument, std::move(callback));
}

DRef<GUIAction> GUIWidget::bindChainedActionFor(const DRef<GUIWidget>& target, int32_t kind,
                                                int32_t type, int32_t parameter,
                                                const DRef<DObject>& argument,
                                                GUIActionCallback callback)
{
    DRef<GUIAction> a = newRef<GUIAction>(type, parameter, argument, std::move(callback));
    a->target = target;
    addAction(kind, a);
    return a;
}

// ---------------------------------------------------------------- content extent and scrolling

void GUIWidget::measureContent()
{
    GUIRect e;
    for (int32_t i = layers[0]->size() - 1; i >= 0; --i) {
        GUIWidget* c = childAt(0, i);
        if (!c->hasState(GUI_STATE_VISIBLE)) {
            continue;
        }
        GUIRect r = c->rectToParent({0, 0, c->bounds.width, c->bounds.height}, false);
        if (r.width <= 0 || r.height <= 0) {
            continue;
        }
        int32_t x1 = std::min(e.x, r.x), y1 = std::min(e.y, r.y);
        int32_t x2 = std::max(e.x + e.width, r.x + r.width);
        int32_t y2 = std::max(e.y + e.height, r.y + r.height);
        e = {x1, y1, x2 - x1, y2 - y1};
    }
    if (text) {
        e.height = std::max(e.height, text->heightForWidth(client.width));
    }
    e.x -= insetLeft;
    e.y -= insetTop;
    e.width += insetLeft + insetRight;
    e.height += insetTop + insetBottom;
    contentExtent = e;
}

GUIRect GUIWidget::getContentExtent()
{
    if (contentExtent.width <= 0 || contentExtent.height <= 0) {
        measureContent();
    }
    return contentExtent;
}

int32_t GUIWidget::clampScrollX(int32_t v)
{
    GUIRect e = getContentExtent();
    return std::max(e.x, std::min(v, e.x + e.width - client.width));
}

int32_t GUIWidget::clampScrollY(int32_t v)
{
    GUIRect e = getContentExtent();
    return std::max(e.y, std::min(v, e.y + e.height - client.height));
}

void GUIWidget::smoothAxis(int32_t& offset, int32_t target, int32_t clientSize, bool x,
                           bool& changed)
{
    int32_t old = offset;
    int32_t d = std::abs(offset - (x ? clampScrollX(target) : clampScrollY(target)));
    if (d < (clientSize >> 2) + (clientSize >> 1)) {
        int32_t step = std::max(d >> 3, 1);
        offset += target < offset ? -step : step;
    } else {
        offset = target;
    }
    offset = x ? clampScrollX(offset) : clampScrollY(offset);
    changed = changed || offset != old;
}

void GUIWidget::smoothScrollStep()
{
    bool changed = false;
    if (horizontalScrolling && scrollX != scrollTargetX) {
        smoothAxis(scrollX, scrollTargetX, client.width, true, changed);
    }
    if (verticalScrolling && scrollY != scrollTargetY) {
        smoothAxis(scrollY, scrollTargetY, client.height, false, changed);
    }
    if (!changed) {
        scrollTargetY = restingScrollY(scrollTargetY);
        scrollTargetX = clampScrollX(scrollTargetX);
        return;
    }
    handleEvent(GUI_EVENT_SCROLLED, false, nullptr, 0);
    GUIEngine::getInstance()->setRedraw();
}

int32_t GUIWidget::defaultStep(bool vertical) const
{
    // Never 0, so the stepping loops below always end.
    return std::max((vertical ? GUIScreen::height : GUIScreen::width) >> 3, 1);
}

int32_t GUIWidget::scrollBy(int32_t dx, int32_t dy)
{
    scrollTargetX = clampScrollX(scrollTargetX + dx);
    scrollTargetY = clampScrollY(scrollTargetY + dy);
    return scrollTargetY;
}

int32_t GUIWidget::scrollUp(int32_t step)
{
    if (step <= 0) {
        step = defaultStep(true);
    }
    if (scrollY < scrollTargetY) {
        while (scrollTargetY > scrollY) {
            scrollTargetY -= step;
        }
    } else {
        scrollTargetY = scrollY - step;
    }
    return scrollTargetY = clampScrollY(scrollTargetY);
}

int32_t GUIWidget::scrollDown(int32_t step)
{
    if (step <= 0) {
        step = defaultStep(true);
    }
    if (scrollTargetY < scrollY) {
        while (scrollTargetY < scrollY) {
            scrollTargetY += step;
        }
    } else {
        scrollTargetY = scrollY + step;
    }
    return scrollTargetY = clampScrollY(scrollTargetY);
}

int32_t GUIWidget::scrollLeft(int32_t step)
{
    if (step <= 0) {
        step = defaultStep(false);
    }
    int32_t from = scrollX < scrollTargetX ? scrollTargetX : scrollX;
    return scrollTargetX = clampScrollX(from - step);
}

int32_t GUIWidget::scrollRight(int32_t step)
{
    if (step <= 0) {
        step = defaultStep(false);
    }
    int32_t from = scrollTargetX < scrollX ? scrollTargetX : scrollX;
    return scrollTargetX = clampScrollX(from + step);
}

void GUIWidget::scrollToTop()
{
    scrollTargetY = contentExtent.y;
}

void GUIWidget::scrollToBottom()
{
    scrollTargetY = contentExtent.y + contentExtent.height - client.height;
}

void GUIWidget::scrollToLeftEdge()
{
    scrollTargetX = contentExtent.x;
}

void GUIWidget::scrollToRightEdge()
{
    scrollTargetX = contentExtent.x + contentExtent.width - client.width;
}

void GUIWidget::setScrollTarget(int32_t x, int32_t y)
{
    scrollTargetX = x;
    scrollTargetY = y;
}

void GUIWidget::ensureVisible(const DRef<GUIWidget>& child)
{
    if (!child || child->parent.get() != this) {
        return;
    }
    GUIRect r = child->rectToParent({0, 0, child->bounds.width, child->bounds.height}, true);
    GUIRect v = visibleArea();
    if (r.x >= v.x && r.y >= v.y && r.x + r.width <= v.x + v.width &&
        r.y + r.height <= v.y + v.height) {
        return;
    }
    scrollTargetX = r.x + (r.width >> 1) - (client.width >> 1) + scrollX - client.x;
    scrollTargetY = r.y + (r.height >> 1) - (client.height >> 1) + scrollY - client.y;
    // Centred, a row would stand half in the insets; it goes to the nearest
    // row place at once instead of after coming to rest.
    if (scrollRowHeight > 0) {
        scrollTargetY = restingScrollY(scrollTargetY);
    }
}

GUIRect GUIWidget::visibleArea() const
{
    return {client.x + insetLeft, client.y + insetTop, client.width - insetLeft - insetRight,
            client.height - insetTop - insetBottom};
}

int32_t GUIWidget::restingScrollY(int32_t v)
{
    v = clampScrollY(v);
    if (scrollRowHeight <= 0) {
        return v;
    }
    // The range's end stays reachable when it is not a whole number of rows away.
    const int32_t end = clampScrollY(INT32_MAX);
    if (v == end) {
        return v;
    }
    const int32_t top = getContentExtent().y;
    const int64_t rows = (int64_t(v) - top + scrollRowHeight / 2) / scrollRowHeight;
    return int32_t(std::min<int64_t>(top + rows * scrollRowHeight, end));
}

// ---------------------------------------------------------------- painting

void GUIWidget::paint(const DRef<DGraphics>& g, int32_t parentX, int32_t parentY, int32_t,
                      int32_t)
{
    if (!visibleIn(state, pendingState)) {
        return;
    }
    DRef<GUIWidget> self(this);
    if (paintHook) {
        // A failing hook is reported and the widget paints as if it had none.
        bool painted = false;
        try {
            painted = paintHook(this, g);
        } catch (const DExceptionBase&) {
            GUIEngine::reportCallbackFailure("paint hook");
        }
        if (painted) {
            return;
        }
    }
    GUIClip saved = GUIClip::save(g);
    autoSize();
    int32_t ax = parentX, ay = parentY;
    toParent(ax, ay, true);
    int32_t w = bounds.width, h = bounds.height;
    bool transition = state != pendingState;
    bool onScreen = ax <= GUIScreen::width && ax + w >= 0 && ay <= GUIScreen::height && ay + h >= 0;
    if (onScreen || transition) {
        paintInterior(g, ax, ay, w, h);
        g->clipRect(ax + client.x, ay + client.y, client.width, client.height);
        if ((g->getClipWidth() > 0 && g->getClipHeight() > 0) || transition) {
            paintBackground(g, ax + client.x, ay + client.y, client.width, client.height);
            const GUIRect area = visibleArea();
            g->clipRect(ax + area.x, ay + area.y, area.width, area.height);
            paintText(g, ax + client.x, ay + client.y, client.width, client.height);
            paintLayer(g, 0, ax, ay, w, h);
        }
        saved.restore(g);
        paintFrame(g, ax, ay, w, h);
        paintLayer(g, 1, ax, ay, w, h);
    }
    checkTransitions();
    if (postPaintHook) {
        try {
            postPaintHook(this, g);
        } catch (const DExceptionBase&) {
            GUIEngine::reportCallbackFailure("post-paint hook");
        }
    }
}

void GUIWidget::paintOverlay(const DRef<DGraphics>& g, int32_t parentX, int32_t parentY, int32_t,
                             int32_t)
{
    if (!hasState(GUI_STATE_VISIBLE)) {
        return;
    }
    int32_t ax = parentX, ay = parentY;
    toParent(ax, ay, true);
    paintLayer(g, 2, ax, ay, bounds.width, bounds.height);
}

void GUIWidget::paintLayer(const DRef<DGraphics>& g, int32_t l, int32_t x, int32_t y, int32_t w,
                           int32_t h)
{
    DRef<DVector> children = getChildren(l);
    for (int32_t i = 0; i < children->size(); ++i) {
        DRef<GUIWidget> c(static_cast<GUIWidget*>(children->elementAt(i)));
        c->paint(g, x, y, w, h);
    }
}

void GUIWidget::paintInterior(const DRef<DGraphics>& g, int32_t x, int32_t y, int32_t w, int32_t h)
{
    DRef<GUIAnimation> interior = getAnimation(GUI_SLOT_INTERIOR);
    if (!interior) {
        return;
    }
    if (!fullInterior) {
        int32_t ew, eh;
        extentOf(getAnimation(GUI_SLOT_LEFT), ew, eh);
        x += ew;
        w -= ew;
        extentOf(getAnimation(GUI_SLOT_RIGHT), ew, eh);
        w -= ew;
        extentOf(getAnimation(GUI_SLOT_TOP), ew, eh);
        y += eh;
        h -= eh;
        extentOf(getAnimation(GUI_SLOT_BOTTOM), ew, eh);
        h -= eh;
    }
    interior->drawInRect(g, x, y, w, h, false);
}

void GUIWidget::paintBackground(const DRef<DGraphics>& g, int32_t x, int32_t y, int32_t w,
                                int32_t h)
{
    if (DRef<GUIAnimation> background = getAnimation(GUI_SLOT_BACKGROUND)) {
        background->drawInRect(g, x, y, w, h, false);
    }
}

void GUIWidget::paintFrame(const DRef<DGraphics>& g, int32_t x, int32_t y, int32_t W, int32_t H)
{
    DRef<GUIAnimation> a[8];
    int32_t w[8], h[8];
    for (int32_t i = 0; i < 8; ++i) {
        a[i] = getAnimation(i);
        extentOf(a[i], w[i], h[i]);
    }
    if (a[6]) {
        a[6]->drawInRect(g, x, y + h[0], w[6], H - h[0] - h[2], false);
    }
    if (a[7]) {
        a[7]->drawInRect(g, x + W - w[7], y + h[1], w[7], H - h[1] - h[3], false);
    }
    if (a[4]) {
        a[4]->drawInRect(g, x + w[0], y, W - w[0] - w[1], h[4], false);
    }
    if (a[5]) {
        a[5]->drawInRect(g, x + w[2], y + H - h[5], W - w[2] - w[3], h[5], false);
    }
    const int32_t cornerX[4] = {x, x + W - w[1], x, x + W - w[3]};
    const int32_t cornerY[4] = {y, y, y + H - h[2], y + H - h[3]};
    for (int32_t i = 0; i < 4; ++i) {
        if (a[i]) {
            a[i]->drawAndAdvance(g, cornerX[i], cornerY[i], false, 0, false);
        }
    }
}

GUIRect GUIWidget::textRect(int32_t x, int32_t y, int32_t w, int32_t h)
{
    GUIRect r{x, y, w, h};
    if (DRef<GUIAnimation> background = getAnimation(GUI_SLOT_BACKGROUND)) {
        int32_t p[4];
        background->findPoint(textPointKey, p);
        if (p[2] > 0 && p[3] > 0) {
            r = {x + p[0], y + p[1], p[2], p[3]};
        }
    }
    return r;
}

void GUIWidget::paintText(const DRef<DGraphics>& g, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!text) {
        return;
    }
    GUIRect r = textRect(x, y, w, h);
    GUIClip saved = GUIClip::save(g);
    g->clipRect(r.x, r.y, r.width, r.height);
    text->paint(g, r.x - scrollX, r.y - scrollY, r.width, r.height);
    saved.restore(g);
}
