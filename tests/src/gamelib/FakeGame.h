#pragma once
// What a game hands the game library's own screens (string table, menu
// image set, profile count), a bitmap font of known advances for the
// canvas's font slots, and a screen of a chosen size with the key state
// cleared.
#include "basalt/src/win/lang/EngineHooks.h"
#include "src/gamelib/ImageFont.h"
#include "src/gamelib/ImageManager.h"
#include "src/gamelib/KeyState.h"
#include "src/gamelib/LangInfo.h"
#include "src/gamelib/ScreenCanvas.h"
#include "src/gamelib/StringManager.h"

#include "GameLibFixtures.h"
#include "StandInGame.h"
#include "support/BuildPaths.h"

#include <iterator>

namespace gltest {

// A menu image set whose animations 13 and 14 (the soft keys) are one
// frame each of the given sizes, filled in one colour.
inline DRef<ImageManager> softKeySet(int width, int height, uint32_t rgb)
{
    DRef<ImageManager> set(new ImageManager());
    set->atlas = DImage::createMutableImage(width, height);
    DRef<DGraphics> g = set->atlas->getGraphics();
    g->setColor(static_cast<int32_t>(rgb));
    g->fillRect(0, 0, width, height);
    set->atlasWidth = width;
    set->atlasHeight = height;
    DRef<GameImage> frame(new GameImage());
    frame->width = width;
    frame->height = height;
    set->frames = new DObjectArray(1);
    set->frames->at(0) = frame.get();
    set->animations = new DObjectArray(15);
    for (int index : {13, 14}) {
        DRef<Animation> a(new Animation());
        a->frameTable = new DshortArray2d(1);
        DRef<DshortArray> part(new DshortArray(4));
        for (int i = 0; i < 4; ++i) {
            part->at(i) = 0;
        }
        a->frameTable->setRow(0, part);
        a->drawnWidth = width;
        a->drawnHeight = height;
        set->animations->at(index) = a.get();
    }
    return set;
}

// A one-colour palette PNG, as images loaded with their palette must be.
inline Bytes solidPalettePng(int width, int height, uint32_t rgb)
{
    testimg::PngFixture f;
    f.width = width;
    f.height = height;
    f.colourType = PNG_COLOR_TYPE_PALETTE;
    f.palette = {rgb};
    f.rows.assign(static_cast<size_t>(width * height), 0);
    return testimg::writePng(f);
}

struct FontGlyph {
    std::string character;
    int advance;
};

// Page 0 of a bitmap font "/<name>": glyph columns side by side, each its
// advance wide and `height` high, in one colour; no spacing.
inline std::map<std::string, Bytes> fontFiles(
    const std::string& name, int height, const std::vector<FontGlyph>& glyphs, uint32_t rgb)
{
    Writer w;
    w.s8(static_cast<int>(glyphs.size())).s8(0);
    int width = 0;
    for (const FontGlyph& g : glyphs) {
        w.utf(g.character).s8(g.advance);
        width += g.advance;
    }
    return {{name + "_0.png", solidPng(width, height, rgb)}, {name + "_0", w.out}};
}

// A game library test with what a game would hand its screens, the key
// state cleared and an application name for the record store.
class GameScreenTest : public GameLibTest {
protected:
    void SetUp() override
    {
        GameLibTest::SetUp();
        engineHooks().applicationName = u"Varno";
    }
    void TearDown() override
    {
        texts.release();
        menu.release();
        engineHooks().applicationName.clear();
        GameLibTest::TearDown();
    }
    void text(const std::string& key, const std::string& value)
    {
        texts->put(str(key), DString::fromPlatformText(value));
    }
    // Mounts the font's files and loads it into every slot of the fonts.
    DRef<ImageFont> loadFont(int height, const std::vector<FontGlyph>& glyphs)
    {
        mount(fontFiles("f", height, glyphs, 0x000000));
        DRef<ImageFont> font(new ImageFont());
        font->load(str("/f"), false);
        fonts->useEverywhere(font);
        return font;
    }
    // A tap as the canvas records it.
    void tap(int32_t x, int32_t y)
    {
        keys.pointerX = keys.previousX = x;
        keys.pointerY = keys.previousY = y;
        keys.pointerPressed = 1;
    }
    // A key press taken from the queue: its code, its action's flag and the
    // any-key flag.
    void press(int32_t code, int32_t action = -1)
    {
        keys.lastKeyCode = code;
        if (action >= 0) {
            keys.actions[action] = 1;
        }
        keys.anyKey = 1;
    }

    // The game's string table, menu image set and number of profiles.
    DRef<StringManager> texts = newRef<StringManager>();
    DRef<ImageManager> menu;
    int32_t profiles = 0;
    testsupport::ScopedFakeClock clock;
    // The key state and the fonts the screens under test use, as the canvas
    // would own them.
    KeyState keys;
    DRef<FontSet> fonts = newRef<FontSet>();
};

// The default data set ("game.dat" of the build) mounted, with the stand-in
// game loaded from it for a screen size; what is painted can be written as a
// PNG file into the build's "screens" folder for a person to look at.
class DefaultDataTest : public GameLibTest {
protected:
    void SetUp() override
    {
        GameLibTest::SetUp();
        std::ifstream in(testsupport::buildGameData(), std::ios::binary);
        if (!in) {
            GTEST_SKIP() << "no game.dat";
        }
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        setCurrentArchive(DArchive::load(memoryStream(bytes), nullptr));
        engineHooks().applicationName = u"Varno";
    }
    void TearDown() override
    {
        game.release();
        LangInfo::release();
        engineHooks().applicationName.clear();
        GameLibTest::TearDown();
    }
    // The stand-in game of the data set on a screen of that size (what it
    // loads is handed to the screens under test), and the screen's image
    // over the menu background.
    DRef<DGraphics> start(int32_t width, int32_t height)
    {
        GameLib::readResolutionPack(width, height);
        fonts->load(str(""));
        LangInfo::release();
        screen = DImage::createMutableImage(width, height);
        DRef<DGraphics> g = screen->getGraphics();
        game = newRef<StandInGame>();
        game->init(Frame {keys, g, width, height});
        g->setColor(0xFFFFFF);
        g->fillRect(0, 0, width, height);
        if (DRef<DImage> back = background()) {
            g->drawImage(back, 0, 0, 0, 0);
        }
        return g;
    }
    static DRef<DImage> background() { return GameLib::loadImage(str("img/back0"), false); }
    // Writes the screen's image as screens/<name>.png in the build folder.
    void save(const std::string& name)
    {
        const int w = screen->getWidth(), h = screen->getHeight();
        DRef<DintArray> pixels(new DintArray(w * h));
        screen->getRGB(pixels, 0, w, 0, 0, w, h);
        testimg::PngFixture png;
        png.width = w;
        png.height = h;
        for (int i = 0; i < w * h; ++i) {
            const uint32_t c = static_cast<uint32_t>(pixels->at(i));
            png.rows.push_back(static_cast<uint8_t>(c >> 16));
            png.rows.push_back(static_cast<uint8_t>(c >> 8));
            png.rows.push_back(static_cast<uint8_t>(c));
        }
        const Bytes file = testimg::writePng(png);
        const std::filesystem::path folder = testsupport::buildDir() / "screens";
        std::filesystem::create_directories(folder);
        std::ofstream out(folder / (name + ".png"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        EXPECT_TRUE(out.good()) << name;
    }

    DRef<DImage> screen;
    DRef<StandInGame> game;
    // The key state and the fonts the screens under test use, as the canvas
    // would own them.
    KeyState keys;
    DRef<FontSet> fonts = newRef<FontSet>();
};

}  // namespace gltest
