// A rich text laid out for a width: lines of words and drawables between the
// floats of their block, aligned, justified, and blocks nested below them.
#include "projects/guilib/GUIText.h"

#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIModules.h"

#include <algorithm>

GUIFont* GUIText::baseFont()
{
    if (font) {
        return font.get();
    }
    layoutFont = GUIEngine::getInstance()->getDefaultFont();
    if (!layoutFont) {
        throwException<DNullPointerException>(dmodule::GUIText, __LINE__);
    }
    return layoutFont.get();
}

void GUIText::layoutFor(int32_t width)
{
    if (!root || (laidOutWidth == width && laidOutWidth != -1)) {
        return;
    }
    if (root->childCount() == 0) {
        // A text without a single chunk is 0 high in any font, even none.
        // The default font is still recorded, or every use would parse again.
        if (!font) {
            layoutFont = GUIEngine::getInstance()->getDefaultFont();
        }
        laidOutHeight = endX = endTop = 0;
        laidOutWidth = width;
        return;
    }
    try {
        laidOutHeight = layout(root.get(), width, baseFont());
        laidOutWidth = width;
    } catch (...) {
        dropTree();
        throw;
    }
}

namespace {

// How far the lines beside a block's floats keep from its sides: the floats
// take the top of the block, and the last one on a side decides.
struct FloatEdges {
    int32_t leftWidth = 0, leftHeight = 0, rightWidth = 0, rightHeight = 0;
};

FloatEdges placeFloats(GUITextChunk* block, int32_t W)
{
    FloatEdges e;
    for (const DRef<GUITextChunk>& c : block->children) {
        if (!c->isFloat()) {
            continue;
        }
        if ((c->value & 3) == GUIText::ALIGN_LEFT) {
            c->x = c->y = 0;
            e.leftWidth = c->width;
            e.leftHeight = c->height;
        } else if ((c->value & 3) == GUIText::ALIGN_RIGHT) {
            c->x = W - c->width;
            c->y = 0;
            e.rightWidth = c->width;
            e.rightHeight = c->height;
        }
    }
    return e;
}

// The members of a line that fit between its edges: chunks first..end-1,
// font switches among them; the chunk at end stopped the run.
struct TextRun {
    int32_t first = 0, end = 0;
    int32_t shown = 0;  // words and drawables
    int32_t width = 0;
    bool brokeForWidth = false;
};

// Gathers a run into the room, measuring words in the font in effect and
// raising the line's height to its tallest member.
TextRun gatherRun(GUITextChunk* block, int32_t first, int32_t room, int32_t gap, int32_t lineSpacing, GUIFont* base,
    GUIFont*& current, int32_t& lineHeight)
{
    TextRun run;
    run.first = first;
    const int32_t n = block->childCount();
    int32_t members = 0, sum = 0;
    int32_t i = first;
    for (; i < n; ++i) {
        GUITextChunk* c = block->childAt(i);
        if (c->type == GUITextChunk::FONT) {
            current = c->object ? static_cast<GUIFont*>(c->object.get()) : base;
            ++members;
            continue;
        }
        if (!c->isInline()) {
            break;
        }
        if (c->type == GUITextChunk::WORD && !c->font) {
            c->font = current;
            c->width = current->stringWidth(dynamicRefCast<DString>(c->object));
            c->height = current->getHeight() + lineSpacing;
        }
        if (members > 0 && c->width > room) {
            run.brokeForWidth = true;
            break;
        }
        sum += c->width + gap;
        room -= c->width + gap;
        lineHeight = std::max(lineHeight, c->height);
        ++members;
        ++run.shown;
    }
    run.end = i;
    run.width = run.shown > 0 ? sum - gap : 0;
    return run;
}

// Places a run's members from x = start on the line at y, aligned in its
// height; spare pixels (a justified line) are shared out over the gaps, the
// odd ones to the last.
void placeRun(GUITextChunk* block, const TextRun& run, int32_t start, int32_t spare, int32_t gap, int32_t y,
    int32_t lineHeight, int32_t vertical)
{
    int32_t pos = start, placed = 0;
    for (int32_t k = run.first; k < run.end; ++k) {
        GUITextChunk* c = block->childAt(k);
        if (!c->isInline()) {
            continue;
        }
        c->x = pos;
        if (vertical == GUIText::ALIGN_BOTTOM) {
            c->y = y + lineHeight - c->height;
        } else if (vertical == GUIText::ALIGN_VCENTER) {
            c->y = y + ((lineHeight - c->height) >> 1);
        } else {
            c->y = y;
        }
        pos += c->width + gap;
        if (spare != 0) {
            pos += int32_t(int64_t(spare) * (placed + 1) / (run.shown - 1) - int64_t(spare) * placed / (run.shown - 1));
        }
        ++placed;
    }
}

}  // namespace

int32_t GUIText::layout(GUITextChunk* block, int32_t W, GUIFont* base)
{
    const int32_t gap = base->stringWidth(DString::fromLiteral(u" "));
    GUIFont* current = base;
    int32_t lineHeight = base->getHeight() + lineSpacing;
    int32_t horizontal = defaultAlignment & 3;
    int32_t vertical = 0;

    const FloatEdges floats = placeFloats(block, W);
    int32_t y = 0;
    int32_t x0 = floats.leftWidth, x1 = W - floats.rightWidth;
    auto resetEdges = [&] {
        x0 = y <= floats.leftHeight ? floats.leftWidth : 0;
        x1 = y <= floats.rightHeight ? W - floats.rightWidth : W;
    };

    const int32_t n = block->childCount();
    bool lineBreak = false;
    int32_t i = 0;
    while (i < n) {
        const TextRun run = gatherRun(block, i, x1 - x0, gap, lineSpacing, base, current, lineHeight);
        i = run.end;
        lineBreak = run.brokeForWidth;

        int32_t start;
        switch (horizontal) {
        case ALIGN_RIGHT:
            x1 -= run.width;
            start = x1;
            break;
        case ALIGN_CENTER:
            start = (x1 - run.width + x0) >> 1;
            x0 = start + run.width;
            break;
        case ALIGN_JUSTIFY: start = x0; break;
        default:
            start = x0;
            x0 += run.width;
            break;
        }
        // Justified lines that broke for width end at the right edge.
        const bool widen = horizontal == ALIGN_JUSTIFY && run.brokeForWidth && run.shown >= 2;
        placeRun(block, run, start, widen ? x1 - start - run.width : 0, gap, y, lineHeight, vertical);

        // The chunk that ended the run.
        GUITextChunk* ender = i < n ? block->childAt(i) : nullptr;
        if (ender && !run.brokeForWidth) {
            switch (ender->type) {
            case GUITextChunk::BLOCK: lineBreak = true; break;
            case GUITextChunk::ALIGN:
                horizontal = ender->value & 3;
                ++i;
                break;
            case GUITextChunk::VALIGN:
                vertical = ender->value & 12;
                ++i;
                break;
            case GUITextChunk::BREAK:
                lineBreak = true;
                ++i;
                break;
            default: ++i; break;  // floats, placed above
            }
        }
        if (run.width == 0) {
            resetEdges();
        }
        if (lineBreak) {
            y += lineHeight;
            lineHeight = current->getHeight() + lineSpacing;
            resetEdges();
        }
        if (ender && !run.brokeForWidth && ender->type == GUITextChunk::BLOCK) {
            ender->x = 0;
            ender->y = y;
            y += layout(ender, W, base);
            ++i;
        }
    }
    endX = x0;
    endTop = y;
    // An empty nested block is one empty line; an empty text never gets
    // here (it is 0 high).
    return lineBreak ? y : y + lineHeight;
}

int32_t GUIText::verticalOffset(int32_t top, int32_t h)
{
    if (laidOutHeight >= h) {
        return top;
    }
    const int32_t t = laidOutHeight != 0 ? laidOutHeight : baseFont()->getHeight();
    switch (defaultAlignment & 12) {
    case ALIGN_BOTTOM: return top + h - t;
    case ALIGN_VCENTER: return top + ((h - t) >> 1);
    default: return top;
    }
}
