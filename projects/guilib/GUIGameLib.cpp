/*
 * Adapts the game library's images, fonts, sounds and language listeners to the interfaces the
 * widgets use, by copying values across and forwarding calls. The image and sound adapters refuse
 * null when built, so their methods use the object without testing it.
 */
#include "projects/guilib/GUIGameLib.h"

#include "projects/guilib/GUIModules.h"

#include "src/gamelib/LangInfo.h"

GUIImageManagerSet::GUIImageManagerSet(const DRef<ImageManager>& imageSet) : set(imageSet)
{
    if (!imageSet) {
        throwException<DNullPointerException>(dmodule::GUIAnimation, __LINE__);
    }
}

GUIAnimationBoxes GUIImageManagerSet::boxes(int32_t index)
{
    DRef<Animation> a = set->animationAt(index);
    GUIAnimationBoxes b;
    // The last box is given as a corner and a size, the overall one as four edges.
    b.lastLeft = a->drawnLeft;
    b.lastTop = a->drawnTop;
    b.lastWidth = a->drawnWidth;
    b.lastHeight = a->drawnHeight;
    b.left = a->allLeft;
    b.top = a->allTop;
    b.right = a->allRight;
    b.bottom = a->allBottom;
    b.frameCount = a->frameCount();
    return b;
}

bool GUIImageManagerSet::findPoint(
    int32_t index, int32_t key, int32_t frame, int32_t& x, int32_t& y, int32_t& width, int32_t& height)
{
    return set->animationAt(index)->findPoint(key, frame, x, y, width, height);
}

int32_t GUIImageManagerSet::drawFrame(const DRef<DGraphics>& g, int32_t index, int32_t x, int32_t y, int32_t frame,
    int32_t partMask, bool mirror, const GUIDrawMode* mode)
{
    DRef<Animation> a = set->animationAt(index);
    // Without a mode the plain drawing call is used, with -1 as its last argument. With one, its
    // values are copied into the game library's own mode type for this call.
    if (!mode) {
        return set->drawAnimationObject(g, a, x, y, frame, partMask, mirror, -1);
    }
    ImageDrawMode m;
    m.kind = mode->kind;
    m.value1 = mode->first;
    m.value2 = mode->second;
    m.value3 = mode->third;
    m.object = mode->object;
    return set->drawAnimationWithMode(m, g, a, x, y, frame, partMask, mirror);
}

GUIImageFontAdapter::GUIImageFontAdapter(const DRef<ImageFont>& f) : font(f)
{
}

GUISoundManagerSink::GUISoundManagerSink(const DRef<SoundManager>& manager) : sounds(manager)
{
    if (!manager) {
        throwException<DNullPointerException>(dmodule::GUIEngine, __LINE__);
    }
}

void GUISoundManagerSink::play(int32_t soundId, bool loop, const DRef<DObject>&)
{
    // The sink's third argument is ignored and the manager is given 0.
    sounds->play(soundId, loop, 0);
}

void addLanguageListener(const DRef<DCallBack>& callback)
{
    LangInfo::addListener(callback);
}
