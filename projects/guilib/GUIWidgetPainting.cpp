// A widget's drawables, chosen per slot by its state, and its painting:
// hooks, background, interior, frame, text and children.
#include "projects/guilib/GUIWidget.h"

#include "projects/guilib/GUIEngine.h"

#include <algorithm>
#include <bit>

namespace {

// Zeroes the sizes first, so an empty slot counts as 0 by 0 and the layout sums in paintInterior
// and paintFrame need no null checks.
void extentOf(const DRef<GUIAnimation>& a, int32_t& w, int32_t& h)
{
    w = h = 0;
    if (a) {
        a->getExtent(w, h);
    }
}

}  // namespace

// ---------------------------------------------------------------- drawables

void GUIWidget::addAnimation(int32_t slot, const DRef<DObject>& drawable, int32_t stateMask, int32_t flags)
{
    // Creates the slot's list on first use. The list may end up empty, which selectAnimations
    // skips.
    auto& entries = animationEntries[slot];
    // Mask and flags together identify an entry, so adding the same pair again replaces the old
    // drawable, and passing a null drawable just removes it.
    std::erase_if(
        entries, [&](const DRef<GUIWidgetAnimation>& e) { return e->stateMask == stateMask && e->flags == flags; });
    if (drawable) {
        entries.push_back(newRef<GUIWidgetAnimation>(stateMask, flags, drawable));
    }
}

DRef<GUIAnimation> GUIWidget::addImageManagerAnimation(
    int32_t slot, const DRef<GUIImageSet>& set, int32_t index, bool loop, int32_t stateMask, int32_t flags)
{
    DRef<GUIAnimation> a = newRef<GUIAnimation>(set, index, loop);
    addAnimation(slot, a, stateMask, flags);
    return a;
}

DRef<GUIAnimation> GUIWidget::addImage(int32_t slot, const DRef<DImage>& image, int32_t stateMask, int32_t flags)
{
    DRef<GUIAnimation> a = newRef<GUIAnimation>(image);
    addAnimation(slot, a, stateMask, flags);
    return a;
}

DRef<GUIAnimation> GUIWidget::addRect(int32_t slot, int32_t fill, int32_t border, int32_t stateMask, int32_t flags)
{
    DRef<GUIAnimation> a = newRef<GUIAnimation>(fill, border);
    addAnimation(slot, a, stateMask, flags);
    return a;
}

// Looks for the exact pair given to addAnimation, not the best match for the current state; that
// choice is made by selectAnimations.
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

// Rebuilds one of the two selection tables with the best scoring entry of each slot and returns
// how many slots were filled. setState relies on a 0 from the transition pass to commit the new
// state at once.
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
            // The low 31 bits of flags name the state bits the entry cares about. In a transition
            // only the bits that are about to change count.
            int32_t care = e->flags & 0x7FFFFFFF;
            if (transition) {
                care &= differing;
            }
            // One point for each cared-for bit that agrees with the reference state. With care
            // 0b011, stateMask 0b001 and reference 0b011, bit 0 agrees and bit 1 does not, so the
            // score is 1. A mismatch lowers the score but does not rule the entry out.
            int32_t score = std::popcount(static_cast<uint32_t>(care & ~(e->stateMask ^ reference)));
            // Strictly greater, so among equal scores the entry added first wins.
            if (!best || score > bestScore) {
                best = e.get();
                bestScore = score;
            }
        }
        // A normal entry may win with score 0 and so serves as the slot's default. A transition
        // entry must match at least one changing bit, or it would play for unrelated changes.
        if (!best || (transition && bestScore == 0)) {
            continue;
        }
        // A drawable that is not a GUIAnimation can win its slot but is then neither stored nor
        // counted.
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

// While a state change is pending only the transition table is consulted, with no fallback to the
// current one: a slot without a transition drawable yields null until commitState runs.
DRef<GUIAnimation> GUIWidget::getAnimation(int32_t slot) const
{
    const auto& table = state == pendingState ? currentSelection : transitionSelection;
    auto it = table.find(slot);
    return it == table.end() ? DRef<GUIAnimation>() : it->second;
}

// Fits the client area to the background's extent when sizeFromBackground is set. The rectangle is
// set only on a real difference, so repeated painting does not lay the widget out again.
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

// ---------------------------------------------------------------- painting

void GUIWidget::paint(const DRef<DGraphics>& g, int32_t parentX, int32_t parentY, int32_t, int32_t)
{
    if (!visibleNowOrPending()) {
        return;
    }
    // Keeps the widget alive to the end of painting, even if a hook or a state event drops the
    // last other reference to it.
    DRef<GUIWidget> self(this);
    if (paintHook) {
        // A failing hook is reported and the widget paints as if it had none.
        bool painted = false;
        try {
            painted = paintHook(this, g);
        } catch (const DExceptionBase&) {
            GUIEngine::reportCallbackFailure("paint hook");
        }
        // A hook that returns true replaces the whole painting, including the children,
        // checkTransitions and the post-paint hook.
        if (painted) {
            return;
        }
    }
    GUIClip saved = GUIClip::save(g);
    // Must come before the position and bounds are read below, as it may resize the widget.
    autoSize();
    int32_t ax = parentX, ay = parentY;
    toParent(ax, ay, true);
    int32_t w = bounds.width, h = bounds.height;
    bool transition = state != pendingState;
    DRef<GUIEngine> engine = GUIEngine::getInstance();
    // Edges that only touch count as on screen: a widget with ax + w equal to 0 is still painted.
    // A widget in transition is painted wherever it is.
    bool onScreen = ax <= engine->screenWidth() && ax + w >= 0 && ay <= engine->screenHeight() && ay + h >= 0;
    if (onScreen || transition) {
        // Drawn before the clip is set to the client area, so the interior can also fill the space
        // around it.
        paintInterior(g, ax, ay, w, h);
        g->clipRect(ax + client.x, ay + client.y, client.width, client.height);
        if ((g->getClipWidth() > 0 && g->getClipHeight() > 0) || transition) {
            paintBackground(g, ax + client.x, ay + client.y, client.width, client.height);
            // The background covers the whole client area, but text and layer 0 stay within the
            // insets.
            const GUIRect area = visibleArea();
            g->clipRect(ax + area.x, ay + area.y, area.width, area.height);
            paintText(g, ax + client.x, ay + client.y, client.width, client.height);
            paintLayer(g, 0, ax, ay, w, h);
        }
        // The frame and layer 1 lie outside the client clip, so the caller's clip has to be back
        // before they are drawn.
        saved.restore(g);
        paintFrame(g, ax, ay, w, h);
        paintLayer(g, 1, ax, ay, w, h);
    }
    // Runs after drawing and also for widgets off screen, so a pending state can be committed
    // there too. The commit sends events, so handlers may run from within paint.
    checkTransitions();
    if (postPaintHook) {
        try {
            postPaintHook(this, g);
        } catch (const DExceptionBase&) {
            GUIEngine::reportCallbackFailure("post-paint hook");
        }
    }
}

// Layer 2 is left out of paint and drawn only here, so a caller can put it on top of everything
// painted before. Its children still go through their own paint.
void GUIWidget::paintOverlay(const DRef<DGraphics>& g, int32_t parentX, int32_t parentY, int32_t, int32_t)
{
    if (!hasState(GUI_STATE_VISIBLE)) {
        return;
    }
    int32_t ax = parentX, ay = parentY;
    toParent(ax, ay, true);
    paintLayer(g, 2, ax, ay, bounds.width, bounds.height);
}

void GUIWidget::paintLayer(const DRef<DGraphics>& g, int32_t l, int32_t x, int32_t y, int32_t w, int32_t h)
{
    DRef<DVector> children = getChildren(l);
    for (int32_t i = 0; i < children->size(); ++i) {
        // The reference holds the child through its own paint, even if a hook removes it from the
        // layer meanwhile.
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
    // Unless fullInterior is set, the interior is shrunk by the edge drawables. With w 100, a left
    // edge 4 wide and a right edge 6 wide, it starts at x + 4 and is 90 wide.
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

void GUIWidget::paintBackground(const DRef<DGraphics>& g, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (DRef<GUIAnimation> background = getAnimation(GUI_SLOT_BACKGROUND)) {
        background->drawInRect(g, x, y, w, h, false);
    }
}

// Slots 0 to 3 are the corners top left, top right, bottom left and bottom right; 4 to 7 are the
// top, bottom, left and right edges. Edges are stretched between the corners, while corners keep
// their own size and are drawn last.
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
        // With W 100 and both top corners 8 wide, the top edge starts at x + 8 and is 84 wide. A
        // missing corner has size 0, so the edge then runs to the widget's border.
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

// The background can reserve a place for text through the point stored under textPointKey, given
// relative to x and y. Without a positive width and height there, the text gets the whole
// rectangle.
GUIRect GUIWidget::textRect(int32_t x, int32_t y, int32_t w, int32_t h)
{
    GUIRect r {x, y, w, h};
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
    // Only the text is moved by the scroll offset; the clip stays on the unscrolled rectangle, so
    // text scrolled out of it is cut off.
    text->paintInRect(g, r.x - scrollX, r.y - scrollY, r.width, r.height);
    saved.restore(g);
}
