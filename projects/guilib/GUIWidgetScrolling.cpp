// A widget's content extent and the scrolling of its content layer: clamped,
// smooth towards a target, resting on whole rows.
#include "projects/guilib/GUIWidget.h"

#include "projects/guilib/GUIEngine.h"

#include <algorithm>
#include <cstdlib>

// Joins the rectangles of the visible, non-empty children of layer 0 and stores the result, grown
// by the insets, as the range for scrolling.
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
        // Text is wrapped to the client width, so it can add to the height but not to the width.
        e.height = std::max(e.height, text->heightForWidth(client.width));
    }
    // Growing the extent lets the content scroll clear of the insets. Content from 0 to 200 with
    // insets of 10 gives x -10 and width 220; in a client 100 wide the offset then ranges from -10
    // to 110.
    e.x -= insetLeft;
    e.y -= insetTop;
    e.width += insetLeft + insetRight;
    e.height += insetTop + insetBottom;
    contentExtent = e;
}

GUIRect GUIWidget::getContentExtent()
{
    // An empty stored extent means it has yet to be measured, so content that really is empty is
    // measured again on each call.
    if (contentExtent.width <= 0 || contentExtent.height <= 0) {
        measureContent();
    }
    return contentExtent;
}

int32_t GUIWidget::clampScrollX(int32_t v)
{
    GUIRect e = getContentExtent();
    // The outer max makes the start win when the content is smaller than the client. With extent 0
    // to 50 and client width 100 the upper limit is -50, and the result is 0.
    return std::max(e.x, std::min(v, e.x + e.width - client.width));
}

int32_t GUIWidget::clampScrollY(int32_t v)
{
    GUIRect e = getContentExtent();
    return std::max(e.y, std::min(v, e.y + e.height - client.height));
}

void GUIWidget::smoothAxis(int32_t& offset, int32_t target, int32_t clientSize, bool x, bool& changed)
{
    int32_t old = offset;
    int32_t d = std::abs(offset - (x ? clampScrollX(target) : clampScrollY(target)));
    // Below three quarters of the client size the offset moves by an eighth of the distance, at
    // least 1; beyond that it jumps. With client size 200 the limit is 150, so a distance of 80
    // moves 10.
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
    // At rest the targets are replaced by reachable ones, which ends the pursuit of a target
    // outside the range. Rounding to a row may set a new vertical target, which the next step then
    // follows.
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
    DRef<GUIEngine> engine = GUIEngine::getInstance();
    return std::max((vertical ? engine->screenHeight() : engine->screenWidth()) >> 3, 1);
}

// Adds to the target, not to the current offset, so quick successive calls accumulate.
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
    // While still moving down, the target is taken back in whole steps until it is no longer below
    // the current offset: offset 100, target 250 and step 60 give 190, 130, then 70. Otherwise it
    // lies one step above the offset, so repeated calls do not pile up.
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
    // Steps once from whichever of offset and target lies further right. Unlike scrollUp, a call
    // during a move to the right may leave the target still right of the offset.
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
    // For content shorter than the client this lies before the start; smoothAxis clamps it when
    // the offset moves.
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

// Stored unclamped; smoothScrollStep brings the values into range.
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
    if (r.x >= v.x && r.y >= v.y && r.x + r.width <= v.x + v.width && r.y + r.height <= v.y + v.height) {
        return;
    }
    // Centres the child. Adding the scroll offset and taking off the client origin turns its
    // on-screen position into a content offset: r.x 300, width 40, client width 200, client.x 0
    // and scrollX 50 give 270.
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
    // Rounds to the nearest row, in 64 bits so the sum cannot overflow. With top 0 and rows of 20,
    // 47 goes to 40 and 50 to 60. The clamp above keeps v at or below the end, but rounding up may
    // pass it, hence the min below.
    const int64_t rows = (int64_t(v) - top + scrollRowHeight / 2) / scrollRowHeight;
    return int32_t(std::min<int64_t>(top + rows * scrollRowHeight, end));
}
