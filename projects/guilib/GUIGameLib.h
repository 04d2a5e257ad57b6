#pragma once
// The game library's image sets, bitmap fonts and sound manager seen through
// the widget library's service interfaces, and the language listeners the
// widget library registers for the game library.
#include "projects/guilib/GUIServices.h"

#include "src/gamelib/DCallBack.h"
#include "src/gamelib/ImageFont.h"
#include "src/gamelib/ImageManager.h"
#include "src/gamelib/sound/SoundManager.h"

class GUIImageManagerSet : public GUIImageSet {
public:
    // A null image set raises DNullPointerException.
    explicit GUIImageManagerSet(const DRef<ImageManager>& set);

    DRef<Animation> animation(int32_t index) override { return set->animationAt(index); }
    GUIAnimationBoxes boxes(int32_t index) override;
    bool findPoint(
        int32_t index, int32_t key, int32_t frame, int32_t& x, int32_t& y, int32_t& width, int32_t& height) override;
    int32_t drawFrame(const DRef<DGraphics>& g, int32_t index, int32_t x, int32_t y, int32_t frame, int32_t partMask,
        bool mirror, const GUIDrawMode* mode) override;

    const DRef<ImageManager> set;
};

class GUIImageFontAdapter : public GUIBitmapFont {
public:
    explicit GUIImageFontAdapter(const DRef<ImageFont>& font);

    int32_t getHeight() override { return font->getHeight(); }
    int32_t stringWidth(const DRef<DString>& text) override { return font->stringWidth(text); }
    void drawString(const DRef<DGraphics>& g, const DRef<DString>& text, int32_t x, int32_t y, int32_t anchor,
        int32_t alpha) override
    {
        font->drawString(g, text, x, y, anchor, alpha);
    }

    const DRef<ImageFont> font;
};

// The game's sound manager as the widgets' sound sink. Its players take no
// listener: sounds are played once or looped, centred.
class GUISoundManagerSink : public GUISoundSink {
public:
    // A null sound manager raises DNullPointerException.
    explicit GUISoundManagerSink(const DRef<SoundManager>& sounds);

    void play(int32_t soundId, bool loop, const DRef<DObject>& listener) override;
    void setSfxVolume(int32_t level) override { sounds->setSfxVolume(level); }
    void setMusicVolume(int32_t level) override { sounds->setMusicVolume(level); }

    const DRef<SoundManager> sounds;
};

// Registers the callback with the language registry's listeners
// (LangInfo::addListener): it is called after every change of language.
void addLanguageListener(const DRef<DCallBack>& callback);
