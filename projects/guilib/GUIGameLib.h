#pragma once
// The game library's image sets, bitmap fonts, sound manager, key state and
// canvas seen through the widget library's service interfaces.
#include "projects/guilib/GUIServices.h"

#include "src/gamelib/ImageFont.h"
#include "src/gamelib/ImageManager.h"
#include "src/gamelib/KeyState.h"
#include "src/gamelib/sound/SoundManager.h"

class GUIImageManagerSet : public GUIImageSet {
public:
    // A null image set raises DNullPointerException.
    explicit GUIImageManagerSet(const DRef<ImageManager>& set);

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

// The game's key state and canvas as the widgets' input and screen.
struct GUIGameInput {
    // From now on clearing the widgets' key flags clears the game's as well
    // (a pushed screen, a keyboard that typed a key).
    static void connect(KeyState& keys);
    static void disconnect();
    // Copies the game's key state, screen size and graphics into the
    // widgets' view; once per frame, before GUIEngine::update.
    static void read(const KeyState& keys);
    // Hands back what the frame consumed (the engine takes the any-key flag
    // once per frame); after GUIEngine::update.
    static void write(KeyState& keys);
};
