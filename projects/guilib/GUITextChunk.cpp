/*
 * Gives drawable chunks their outer size, margins included, and leaves the size of the other
 * chunks alone.
 */
#include "projects/guilib/GUITextChunk.h"

#include "projects/guilib/GUIAnimation.h"

#include <algorithm>

void GUITextChunk::measure()
{
    x = y = 0;
    int32_t w = 0, h = 0;
    if (type == ANIMATION || type == FLOAT_ANIMATION) {
        static_cast<GUIAnimation*>(object.get())->getExtent(w, h);
    } else if (type == IMAGE || type == FLOAT_IMAGE) {
        auto* image = static_cast<DImage*>(object.get());
        w = image->getWidth();
        h = image->getHeight();
    } else {
        return;
    }
    // Negative margins may pull a drawable closer but not below no size.
    width = std::max(0, w + marginLeft + marginRight);
    // An image 20 high with margins -15 and -10 would come to -5 and is stored as 0.
    height = std::max(0, h + marginTop + marginBottom);
}
