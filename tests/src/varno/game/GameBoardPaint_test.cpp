// The board played headless on levels of the default data set and painted
// every frame with the data set's own pictures and fonts through the game
// library, at two screen sizes. Pictures of a few moments of each level are
// written into "board-shots" beside game.dat. VARNO_PAINT_LEVELS may name
// other levels to play ("3,17,95"; modes follow the level counts).
#include "src/varno/Board.h"
#include "src/varno/GameModes.h"
#include "src/varno/game/BoardImageArt.h"
#include "src/varno/game/GameBoardHost.h"

#include "src/gamelib/KeyState.h"

#include "support/BoardDriver.h"
#include "support/DebugCapture.h"
#include "support/DefaultGameDataTest.h"
#include "support/FakeSystem.h"
#include "support/ImageWriters.h"

#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/graphics_common/microedition/lcdui/DImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kMaxTicks = 3000;

// Global level numbers and their modes: the first level of each goal in
// progress mode (with its duel), an endless level and a two-player level.
struct LevelChoice {
    int32_t level, mode;
};

// The mode of a global level number by the data set's level counts.
int32_t modeOf(StringManager& texts, int32_t level)
{
    for (const GameModeRow& row : gamemodes::kRows) {
        level -= texts.getInt(DString::fromLiteral(row.levelCountKey), 0);
        if (level < 0) {
            return row.mode;
        }
    }
    return kGameModes - 1;
}

// The key flags the player chose, pressed on the game library's key state.
void pressOnKeyState(KeyState& keyState, const BoardKeys& k)
{
    keyState.clearKeyFlags();
    const std::pair<GameAction, bool> actions[] = {{kActionUp, k.up}, {kActionDown, k.down}, {kActionLeft, k.left},
        {kActionRight, k.right}, {kActionFire, k.fire}, {kActionKey1, k.key1}, {kActionKey3, k.key3},
        {kActionKey7, k.key7}, {kActionKey9, k.key9}, {kActionSoftLeft, k.softLeft}};
    for (const auto& [action, pressed] : actions) {
        keyState.actions[action] = pressed ? 1 : 0;
    }
    keyState.anyKey = k.anyKey ? 1 : 0;
}

class Screen {
public:
    Screen(int32_t w, int32_t h) : w_(w), h_(h), image_(DImage::createMutableImage(w, h)), g_(image_->getGraphics()) {}
    DGraphics& clear()
    {
        g_->setClip(0, 0, w_, h_);
        g_->setColor(0x102040);
        g_->fillRect(0, 0, w_, h_);
        return *g_;
    }
    std::vector<int32_t> pixels() const
    {
        DRef<DintArray> out(new DintArray(w_ * h_));
        image_->getRGB(out, 0, w_, 0, 0, w_, h_);
        return std::vector<int32_t>(out->data(), out->data() + w_ * h_);
    }
    // Colours other than the background.
    size_t colours() const
    {
        std::set<int32_t> seen;
        for (int32_t p : pixels()) {
            seen.insert(p & 0xFFFFFF);
        }
        return seen.size() - 1;
    }
    void writePng(const std::filesystem::path& path) const
    {
        testimg::PngFixture f;
        f.width = w_;
        f.height = h_;
        for (int32_t p : pixels()) {
            f.rows.push_back(uint8_t(p >> 16));
            f.rows.push_back(uint8_t(p >> 8));
            f.rows.push_back(uint8_t(p));
        }
        std::vector<uint8_t> bytes = testimg::writePng(f);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

private:
    int32_t w_, h_;
    DRef<DImage> image_;
    DRef<DGraphics> g_;
};

// One level played to its end through the game's key state and painted
// every frame.
struct Play {
    int32_t ticks = 0;
    int32_t result = 0;
    int32_t handedOver = 0;
    std::vector<uint64_t> frameHashes;
    std::set<std::string> shots;
};

class GameBoardPaint : public testsupport::DefaultGameDataTest {
protected:
    // Plays the level at w x h; writes a picture of each moment it meets
    // when shotPrefix is not empty.
    Play play(int32_t w, int32_t h, int32_t level, int32_t ticks, const std::string& shotPrefix)
    {
        std::unique_ptr<testsupport::DefaultGameData> mounted = mount(w, h);
        testsupport::DefaultGameData& data = *mounted;
        EXPECT_TRUE(data.mounted());
        testsupport::ScopedFakeClock clock;
        BoardImageArt art;
        art.loadDefault();
        art.setFonts(data.fonts);
        KeyState keyState;
        GameBoardHost host(keyState, nullptr, data.texts);
        DRef<DRandom> shared = newRef<DRandom>();
        testsupport::seed(*shared, uint64_t(level) + 1);
        DRef<CBoard> board = newRef<CBoard>(&host, boardMetricsFrom(art, w, h), shared);
        testsupport::seed(board->boardRandom(), uint64_t(level) * 7 + 3);
        board->setArt(&art);
        int32_t mode = modeOf(*data.texts, level);
        board->loadLevel(level, mode, 1 + level % 3, mode == kModeProgress ? level % 4 : -1);
        board->randomizeCellFrames();

        std::filesystem::path shots = data.folder() / "board-shots";
        std::filesystem::create_directories(shots);
        Screen screen(w, h);
        testsupport::KeyPlayer player(testsupport::KeyPlayer::Computer, uint64_t(level) * 31 + 7);
        BoardRules& r = board->rules;
        Play out;
        int32_t afterResult = 0;
        for (; out.ticks < ticks && host.lastResult() == 0; ++out.ticks) {
            BoardKeys keys;
            player.press(r, keys);
            // The reveal runs a few ticks before a key shows the whole board.
            if (r.state == BoardRules::kReveal && out.ticks < 12) {
                keys = BoardKeys();
            }
            // Once the result is shown, a key hands it to the game.
            if (r.score.result != kResultNone && ++afterResult > 25) {
                keys.fire = keys.anyKey = true;
            }
            pressOnKeyState(keyState, keys);
            clock.advance(42);
            board->update();
            player.ticked(r);
            board->paint(screen.clear());

            std::vector<int32_t> px = screen.pixels();
            uint64_t hash = 1469598103934665603ULL;
            for (int32_t p : px) {
                hash = (hash ^ uint32_t(p)) * 1099511628211ULL;
            }
            out.frameHashes.push_back(hash);

            std::string moment;
            if (r.state == BoardRules::kReveal && out.ticks == 8) {
                moment = "reveal";
            } else if (r.state == BoardRules::kIdle && r.score.result == kResultNone && r.launcherCube != -1) {
                moment = "aim";
            } else if (r.state != BoardRules::kIdle && r.state != BoardRules::kReveal) {
                for (const BoardCell& c : r.cells) {
                    if (c.motion >= 3) {
                        moment = "effects";
                    }
                }
            }
            if (r.score.duelMessage) {
                moment = "duel-message";
            } else if (r.score.result != kResultNone && afterResult == 20) {
                moment = "result";
            }
            if (!moment.empty() && out.shots.insert(moment).second) {
                // A picture of the moment, with something to see on it.
                EXPECT_GT(screen.colours(), 8u) << moment << " of level " << level << " shows next to nothing";
                if (!shotPrefix.empty()) {
                    screen.writePng(shots / (shotPrefix + "-" + moment + ".png"));
                }
            }
        }
        out.result = r.score.result;
        out.handedOver = host.lastResult();
        for (const std::string& m : art.misses()) {
            ADD_FAILURE() << "level " << level << " at " << w << "x" << h << " painted a picture the data lacks: " << m;
        }
        return out;
    }

    // Without an application name the board's saves fail at once with an
    // ordinary exception, which the board drops; its debug lines stay here.
    DebugCapture debug;
};

std::vector<int32_t> levelsToPlay()
{
    std::vector<int32_t> levels;
    if (const char* list = std::getenv("VARNO_PAINT_LEVELS")) {
        std::stringstream in(list);
        for (std::string item; std::getline(in, item, ',');) {
            levels.push_back(std::atoi(item.c_str()));
        }
        return levels;
    }
    // The first levels of the progress mode (a count, a colour and a duel),
    // its last duel with cracked cubes, blockers and two-colour cubes, and a
    // two-player level; every other picture the board can paint is checked
    // without playing.
    return {0, 1, 4, 24, 95};
}

TEST_F(GameBoardPaint, LevelsPlayToTheirEndPaintedWithTheDefaultData)
{
    for (int32_t level : levelsToPlay()) {
        for (auto [w, h] : {std::pair {240, 320}, std::pair {176, 220}}) {
            std::string prefix = "level" + std::to_string(level) + "-" + std::to_string(w) + "x" + std::to_string(h);
            Play p = play(w, h, level, kMaxTicks, prefix);
            if (HasFailure()) {
                return;
            }
            EXPECT_TRUE(p.shots.count("reveal") && p.shots.count("aim") && p.shots.count("effects")) << prefix;
            if (p.result != kResultNone) {
                // The level ends through the game, with the result the board shows.
                EXPECT_EQ(p.handedOver, p.result) << prefix;
                EXPECT_TRUE(p.shots.count("result")) << prefix;
            }
        }
    }
}

TEST_F(GameBoardPaint, TheSameSeedsPaintTheSameFrames)
{
    Play a = play(240, 320, 4, 400, "");
    Play b = play(240, 320, 4, 400, "");
    ASSERT_EQ(a.frameHashes.size(), b.frameHashes.size());
    EXPECT_TRUE(a.frameHashes == b.frameHashes);
    // The picture moves: frames differ over the level.
    EXPECT_GT(std::set<uint64_t>(a.frameHashes.begin(), a.frameHashes.end()).size(), 20u);
}

}  // namespace
