#pragma once
// Hand-made levels and a recording host for board tests, the invariant
// harness, the fuzz targets and the board benchmark.
#include "src/varno/Board.h"
#include "src/varno/BoardHost.h"
#include "src/varno/BoardMetrics.h"
#include "src/varno/LevelFile.h"

#include "basalt/src/common/io/DByteArrayInputStream.h"
#include "basalt/src/common/lang/DPrimitives.h"
#include "basalt/src/common/util/DRandom.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// A level built cell by cell; bytes() gives its level file.
struct TestLevel {
    int32_t cells[192];
    int32_t plain = 0, explosive = 0, lift = 0, flash = 0, recolour = 0;
    int32_t time = -1, goal = kGoalEndless, goalA = 0, goalB = 0;

    TestLevel() { std::fill(std::begin(cells), std::end(cells), -1); }

    TestLevel& put(int32_t layer, int32_t row, int32_t column, int32_t type)
    {
        cells[layer * 64 + row * 8 + column] = type;
        return *this;
    }
    TestLevel& weights(int32_t p, int32_t e, int32_t l, int32_t f, int32_t r)
    {
        plain = p, explosive = e, lift = l, flash = f, recolour = r;
        return *this;
    }
    TestLevel& rules(int32_t g, int32_t a = 0, int32_t b = 0, int32_t seconds = -1)
    {
        goal = g, goalA = a, goalB = b, time = seconds;
        return *this;
    }

    // The level file: 192 cells and the nine parameters in file order.
    std::string bytes() const
    {
        std::string out;
        auto put32 = [&out](int32_t v) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                out.push_back(char(uint32_t(v) >> shift & 0xFF));
            }
        };
        for (int32_t t : cells) {
            put32(t);
        }
        for (int32_t v : {plain, explosive, lift, flash, recolour, time, goal, goalA, goalB}) {
            put32(v);
        }
        return out;
    }
    LevelData data() const
    {
        std::string b = bytes();
        return levelfile::parseLevel(reinterpret_cast<const uint8_t*>(b.data()), b.size());
    }
};

// Sizes of the default art at 240 x 320: cubes 26 x 26, every animation one frame.
inline BoardMetrics testMetrics(int32_t w = 240, int32_t h = 320, int32_t cell = 26)
{
    BoardMetrics m;
    m.screenW = w;
    m.screenH = h;
    m.cellW = m.cellH = cell;
    m.duelButtonW = 40;
    m.duelButtonH = 40;
    return m;
}

inline void seed(DRandom& r, uint64_t s)
{
    uint64_t v = (s ^ 0x5DEECE66DULL) & ((1ULL << 48) - 1);
    r.seedLow = uint32_t(v);
    r.seedHigh = uint32_t(v >> 32);
}

// Records what the board asks of its game.
class RecordingHost : public BoardHost {
public:
    int64_t now = 100000;
    BoardKeys keyState;
    std::vector<int32_t> sounds;
    std::vector<int32_t> levelEnds;
    int32_t stops = 0;
    int32_t keyResets = 0;
    int32_t statisticTicks = 0;
    int32_t mode = 1;
    int32_t level = 0;
    std::map<std::u16string, std::string> resources;
    std::map<std::u16string, std::u16string> texts;
    std::vector<std::u16string> damaged;

    int64_t currentTimeMillis() override { return now; }
    BoardKeys& keys() override { return keyState; }
    void clearKeyFlags() override { keyState.clearFlags(); }
    void resetKeyState() override
    {
        ++keyResets;
        keyState.clearFlags();
    }
    void playSound(int32_t id) override { sounds.push_back(id); }
    void stopAllSounds() override { ++stops; }
    void onLevelEnd(int32_t result) override { levelEnds.push_back(result); }
    int32_t pointerMode() override { return mode; }
    void statisticTick() override { ++statisticTicks; }
    DRef<DString> recordName(const DRef<DString>& name) override { return DString::fromLiteral(u"tester\\") + name; }
    int32_t currentLevel() override { return level; }
    void setCurrentLevel(int32_t l) override { level = l; }
    DRef<DInputStream> openResource(const DRef<DString>& name) override
    {
        auto it = resources.find(std::u16string(name->view()));
        if (it == resources.end()) {
            return nullptr;
        }
        DRef<DbyteArray> bytes(new DbyteArray(int32_t(it->second.size())));
        std::copy(it->second.begin(), it->second.end(), bytes->bytes());
        return newRef<DByteArrayInputStream>(bytes);
    }
    void endOnDamagedData(std::u16string_view what) override { damaged.emplace_back(what); }
    DRef<DString> text(const char16_t* key) override
    {
        auto it = texts.find(key);
        return it == texts.end() ? DString::fromLiteral(key) : DString::fromView(it->second);
    }

    int32_t count(int32_t sound) const { return int32_t(std::count(sounds.begin(), sounds.end(), sound)); }
};

// A board on a recording host with seeded random generators.
struct BoardBed {
    RecordingHost host;
    BoardMetrics metrics;
    DRef<DRandom> shared = newRef<DRandom>();
    DRef<CBoard> board;

    explicit BoardBed(const BoardMetrics& m = testMetrics(), uint64_t s = 1) : metrics(m)
    {
        seed(*shared, s);
        board = newRef<CBoard>(&host, metrics, shared);
        seed(board->boardRandom(), s * 7 + 3);
    }

    BoardRules& rules() { return board->rules; }
    Score& score() { return board->rules.score; }

    // Starts the level and skips its reveal.
    void start(const TestLevel& level, int32_t mode = kModeClassic, int32_t scene = 1)
    {
        board->startLevel(level.data(), mode, scene, 255);
        rules().state = BoardRules::kIdle;
        for (int32_t i = 0; i < 192; ++i) {
            rules().cells[i].alpha = -1;
        }
    }
    // One tick of 42 ms.
    void tick()
    {
        host.now += 42;
        board->update();
    }
    // Ticks until the move has ended: the board waits for a player or the
    // computer starts thinking (at most n ticks).
    void settle(int32_t n = 2000)
    {
        for (int32_t i = 0; i < n && rules().state >= BoardRules::kFlight && rules().state <= BoardRules::kLifting;
             ++i) {
            tick();
        }
    }
    // Launches the cube from launcher k and lets the move finish.
    void shoot(int32_t k, int32_t cube)
    {
        rules().launcherCube = cube;
        rules().selectLauncher(k);
        rules().launch();
        settle();
    }
    int32_t type(int32_t layer, int32_t row, int32_t column) const
    {
        return board->rules.cells[layer * 64 + row * 8 + column].type;
    }
};

}  // namespace testsupport
