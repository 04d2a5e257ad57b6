// A widget's state bits, their changes and transitions, and keyboard focus
// among its children: in order, or by position on the screen.
#include "projects/guilib/GUIWidget.h"

#include <cstdlib>
#include <vector>

// Treats the bits as one group that is set only when all of them are, so a change to part of the
// group may go unreported.
bool GUIWidget::stateChanged(int32_t bits) const
{
    return ((state & bits) == bits) != ((previousState & bits) == bits);
}

bool GUIWidget::stateChangedTo(int32_t bits, bool value) const
{
    return stateChanged(bits) && ((state & bits) == bits) == value;
}

// Requests a change in pendingState. It is committed at once if no transition drawable fits,
// otherwise by checkTransitions once the animations have finished.
void GUIWidget::setState(int32_t bits, bool on)
{
    // Compares with the pending state, so repeating a request during its transition does not
    // restart it. A group that is only partly set goes through in either direction.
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
            // Must follow setFocusedChild, which clears the flag. It holds off the parent's other
            // focus moves until this widget's commit records it as the focused child.
            p->focusMoving = true;
        }
    }
    pendingState = on ? pendingState | bits : pendingState & ~bits;
    if (selectAnimations(true) == 0) {
        commitState();
    }
}

// Skips the transition and the focus check, and commits even when nothing changes; commitState
// still does the focus bookkeeping with the parent.
void GUIWidget::setStateFlags(int32_t bits, bool on)
{
    pendingState = on ? pendingState | bits : pendingState & ~bits;
    commitState();
}

void GUIWidget::commitState()
{
    DRef<GUIWidget> self(this);
    if (hasTransitionSelection) {
        // Rewinds the transition animations so they play from the start next time; left finished,
        // they would let checkTransitions commit at once.
        for (auto& [slot, a] : transitionSelection) {
            a->setFrame(0);
            a->setFinished(false);
        }
    }
    // previousState is saved and the drawables chosen before any event goes out, so handlers can
    // use stateChanged and see the new look.
    previousState = state;
    state = pendingState;
    selectAnimations(false);
    // Both values are copied because a handler may call setState and change the members while the
    // loop still runs.
    int32_t changed = state ^ previousState;
    int32_t now = state;
    for (int32_t i = 0; i < 32; ++i) {
        if (changed & (1 << i)) {
            handleEvent((now & (1 << i)) ? GUI_EVENT_STATE_SET + i : GUI_EVENT_STATE_CLEARED + i, false, nullptr, 0);
        }
    }
    DRef<GUIWidget> p = parent;
    if ((changed & GUI_STATE_FOCUSED) && (now & GUI_STATE_FOCUSED) && p) {
        DRef<GUIWidget> other = p->focusedChild;
        if (other && other.get() != this && other->layer == 0) {
            other->setState(GUI_STATE_FOCUSED, false);
        }
        // Focus climbs the tree: the parent takes it through its own setState, whose commit does
        // the same for its parent, as far as the widgets are in layer 0.
        if (!p->hasState(GUI_STATE_FOCUSED) && p->layer == 0) {
            p->setState(GUI_STATE_FOCUSED, true);
        }
        p->setFocusedChild(self);
    }
    // Clears the parent's record only if it still names this widget, so a sibling that has taken
    // the focus meanwhile is kept.
    if ((changed & GUI_STATE_FOCUSED) && !(now & GUI_STATE_FOCUSED) && p && p->focusedChild.get() == this) {
        p->setFocusedChild(nullptr);
    }
    if ((changed & GUI_STATE_ACTIVATED) && (now & GUI_STATE_ACTIVATED)) {
        // Activation is momentary: it is withdrawn as soon as its set event has been sent, so the
        // next activation counts as a change again.
        setState(GUI_STATE_ACTIVATED, false);
    }
}

// Called at the end of each paint that is not replaced by a hook. A single unfinished animation
// holds back the commit for the whole widget.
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

// Only records the child, ends a focus move and scrolls the child into view; its state bits are
// set elsewhere. Null clears the record and scrolls nothing.
void GUIWidget::setFocusedChild(const DRef<GUIWidget>& child)
{
    focusedChild = child;
    focusMoving = false;
    ensureVisible(child);
}

// Lists the focusable children in layer order, so the strict comparisons in the callers give ties
// to the earlier child. A focusOrder of -1 takes a child out of keyboard focus.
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

// Moves to the next higher focusOrder and wraps to the first: with orders 0, 2 and 5, focus goes
// from 2 to 5 and from 5 to 0. Children sharing the current order are passed over.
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
            // No order can lie closer than the next number, so the search may stop here.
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

// Looks for a child in the wanted direction first, then wraps to the far end of the other side,
// and falls back to focusOrder when neither side offers one.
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
    auto overlaps
        = [&](const GUIRect& b) { return cross(b) < cross(r) + crossSize(r) && cross(b) + crossSize(b) > cross(r); };
    auto distance = [&](const GUIRect& b) { return std::abs(cross(b) - cross(r)); };
    auto replaces = [&](const GUIRect& b, const GUIRect& best) {
        // One test serves both sides. Going up from y 100, it prefers 60 to 20 above, the nearest,
        // and 200 to 140 below, the far end to wrap to.
        bool further = towardLess ? pos(b) >= pos(best) : pos(b) <= pos(best);
        return further && distance(b) <= distance(best);
    };
    DRef<GUIWidget> nearBest, farBest;
    GUIRect nearRect, farRect;
    for (auto& c : focusCandidates()) {
        GUIRect b = c->getBounds();
        // Also leaves out the focused child itself, which is among the candidates.
        if (pos(b) == pos(r)) {
            continue;
        }
        bool nearSide = towardLess ? pos(b) < pos(r) : pos(b) > pos(r);
        DRef<GUIWidget>& best = nearSide ? nearBest : farBest;
        GUIRect& bestRect = nearSide ? nearRect : farRect;
        // The first child taken on a side must overlap the focused one across the direction of
        // movement. Later ones replace it only if they lie no further off in that cross direction.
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
