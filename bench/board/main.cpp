// The board's costs per move and per frame.
//
//  1. A whole move on a full board with cascades, ending with the computer
//     player's choice (16 simulated launches) and the launch test: mean and
//     p99 microseconds per move. The saved-game write is left out (the run
//     has no record store; the save fails at once).
//  2. The launch test after a move: the direct entry test against running
//     the launch on 16 board copies, alternating rounds, min and median ratio.
//  3. A whole computer-against-computer level painted every frame into an
//     off-screen 240 x 320 image, with rectangle art and with the default data
//     set's pictures and fonts (when game.dat lies in the build folder): ticks
//     per second of the update alone, mean paint time per frame, mean and
//     worst update plus paint.
//
// `bench_board --callgrind N` plays only N moves of measurement 1 and prints
// nothing but a checksum, for instruction counts that a noisy machine does
// not disturb: bench/board/callgrind.sh runs it under callgrind.
#include "src/varno/RandomDraw.h"
#include "src/varno/game/BoardImageArt.h"

#include "support/BoardDriver.h"
#include "support/DefaultGameData.h"
#include "support/RectArt.h"

#include "basalt/src/graphics_common/microedition/lcdui/DImage.h"
#include "basalt/src/razterizer/microedition/lcdui/DImageFactoryRaz.h"

#include "platform/Debug.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;
using testsupport::BoardBed;
using testsupport::BoardDriver;
using testsupport::TestLevel;

// A duel on a crowded board: every inner bottom cell taken, stacks on most of
// them, mostly plain cubes of four colours, so that moves set off cascades.
TestLevel fullLevel(DRandom& r)
{
    auto roll = [&r](int32_t n) { return unsignedRandom(r, n); };
    TestLevel level;
    for (int32_t layer = 0; layer < 3; ++layer) {
        for (int32_t row = 0; row < 8; ++row) {
            for (int32_t column = 0; column < 8; ++column) {
                bool edge = row == 0 || column == 0;
                bool supported = layer == 0 || level.cells[(layer - 1) * 64 + row * 8 + column] != -1;
                int32_t chance = layer == 0 ? (edge ? 15 : 95) : layer == 1 ? 70 : 45;
                if (supported && roll(100) < chance) {
                    int32_t k = roll(20);
                    level.put(layer, row, column,
                        k < 16        ? roll(4)
                            : k < 18  ? 6 + roll(4)
                            : k == 18 ? 18 + roll(4)
                                      : 24);
                }
            }
        }
    }
    return level.weights(20, 1, 2, 1, 2).rules(6, 0, 3, 30);
}

// A position where the human player is about to launch, with everything
// that decides the move: the board, both random generators and the target.
struct Position {
    BoardRules rules;
    uint32_t board[2];
    uint32_t shared[2];
    int32_t target;
};

std::vector<Position> collectPositions(size_t count)
{
    std::vector<Position> out;
    for (uint64_t s = 1; out.size() < count; ++s) {
        DRandom r;
        testsupport::seed(r, s);
        BoardBed bed(testsupport::testMetrics(), s);
        bed.board->startLevel(fullLevel(r).data(), 1, 1, 255);
        BoardDriver driver(bed, BoardDriver::Computer, s);
        for (int32_t tick = 0; tick < 20000 && bed.score().result == 0 && out.size() < count; ++tick) {
            BoardRules& rules = bed.rules();
            if (rules.state == BoardRules::kIdle && rules.currentPlayer == 0 && tick % 7 == 0) {
                int32_t target = -1;
                for (int32_t k = 0; k < 16 && target < 0; ++k) {
                    int32_t candidate = int32_t((s + uint64_t(tick) + uint64_t(k)) % 16);
                    target = rules.canEnter(candidate, rules.launcherCube) ? candidate : -1;
                }
                if (target >= 0) {
                    out.push_back(
                        Position {rules, {bed.board->boardRandom().seedLow, bed.board->boardRandom().seedHigh},
                            {bed.shared->seedLow, bed.shared->seedHigh}, target});
                }
            }
            driver.frame();
        }
    }
    return out;
}

// Plays the position's move to its end; returns the score as a checksum.
int64_t playMove(BoardBed& bed, const Position& p)
{
    bed.rules().copyStateFrom(p.rules);
    bed.board->boardRandom().seedLow = p.board[0];
    bed.board->boardRandom().seedHigh = p.board[1];
    bed.shared->seedLow = p.shared[0];
    bed.shared->seedHigh = p.shared[1];
    bed.rules().selectLauncher(p.target);
    bed.rules().launch();
    bed.settle();
    return bed.score().playerScore[0] + bed.rules().computerTarget;
}

// Whether the move ended with the turn passed to the computer player.
bool computerChose(const BoardBed& bed)
{
    return bed.board->rules.state == BoardRules::kThinking;
}

// The launch test as the rules describe it: the launch run on a copy per launcher.
bool launchBySimulation(const BoardRules& rules, int32_t cube)
{
    for (int32_t k = 0; k < 16; ++k) {
        BoardRules copy = rules;
        copy.simulateLaunch(k, cube);
        if (copy.moved) {
            return true;
        }
    }
    return false;
}

// Plays computer against computer on a full board, painting every frame
// with the art at metrics.
void paintedLevel(BoardArt& art, const BoardMetrics& metrics, const char* what)
{
    installRasterImageFactory();
    DRef<DImage> image = DImage::createMutableImage(240, 320);
    DRef<DGraphics> g = image->getGraphics();
    double updateUs = 0, paintUs = 0, worstFrame = 0;
    int64_t frames = 0;
    for (uint64_t s = 1; s <= 3; ++s) {
        DRandom r;
        testsupport::seed(r, s + 100);
        BoardBed bed(metrics, s);
        bed.board->setArt(&art);
        bed.board->startLevel(fullLevel(r).data(), 1, 3, 255);
        BoardDriver driver(bed, BoardDriver::Computer, s);
        for (int32_t tick = 0; tick < 6000 && bed.score().result == 0; ++tick) {
            auto t0 = clock_type::now();
            driver.frame();
            auto t1 = clock_type::now();
            g->setColor(0x203040);
            g->fillRect(0, 0, 240, 320);
            bed.board->paint(*g);
            auto t2 = clock_type::now();
            double u = std::chrono::duration<double, std::micro>(t1 - t0).count();
            double p = std::chrono::duration<double, std::micro>(t2 - t1).count();
            updateUs += u;
            paintUs += p;
            worstFrame = std::max(worstFrame, u + p);
            ++frames;
        }
    }
    double n = double(frames);
    std::printf(
        "painted level, computer against computer, 240x320, %s: %.0f ticks/s (update alone), paint %.1f us/frame, "
        "update+paint mean %.1f us worst %.1f us (%lld frames)\n",
        what, 1e6 * n / updateUs, paintUs / n, (updateUs + paintUs) / n, worstFrame, static_cast<long long>(frames));
}

// The painted level with rectangles, then with the default data set's own
// pictures and fonts when the build has it.
void paintedLevels()
{
    testsupport::RectArt rects;
    rects.record = false;
    paintedLevel(rects, testsupport::testMetrics(), "rectangle art");
    testsupport::DefaultGameData data(VARNO_GAMEDATA, 240, 320);
    if (data.mounted()) {
        BoardImageArt art;
        art.loadDefault();
        art.setFonts(data.fonts);
        paintedLevel(art, boardMetricsFrom(art, 240, 320), "the default data's art");
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    platform::swapDebugSink([](std::u16string_view) {});
    bool callgrind = argc > 2 && std::strcmp(argv[1], "--callgrind") == 0;
    size_t moves = callgrind ? size_t(std::atoi(argv[2])) : 400;
    std::vector<Position> positions = collectPositions(moves);
    BoardBed bed;

    if (callgrind) {
        int64_t sum = 0;
        for (const Position& p : positions) {
            sum += playMove(bed, p);
        }
        std::printf("moves %zu checksum %lld\n", positions.size(), static_cast<long long>(sum));
        return 0;
    }

    std::vector<double> micros;
    int64_t sum = 0;
    int32_t chose = 0;
    for (int32_t round = 0; round < 3; ++round) {
        for (const Position& p : positions) {
            auto t0 = clock_type::now();
            sum += playMove(bed, p);
            micros.push_back(std::chrono::duration<double, std::micro>(clock_type::now() - t0).count());
            chose += computerChose(bed);
        }
    }
    std::vector<double> sorted = micros;
    std::sort(sorted.begin(), sorted.end());
    double mean = 0;
    for (double m : micros) {
        mean += m;
    }
    mean /= double(micros.size());
    std::printf("move with the computer's choice, full board: mean %.1f us  p99 %.1f us  max %.1f us  (%zu moves, %d "
                "with a choice, %lld)\n",
        mean, sorted[sorted.size() * 99 / 100], sorted.back(), micros.size(), chose, static_cast<long long>(sum));

    // The launch test: ours against the launch simulated on 16 copies.
    std::vector<double> ratios;
    double bestOurs = 1e9, bestPeer = 1e9;
    int32_t agree = 0;
    for (int32_t round = 0; round < 9; ++round) {
        auto t0 = clock_type::now();
        for (const Position& p : positions) {
            agree += p.rules.canLaunchAnywhere(p.rules.launcherCube);
        }
        double ours = std::chrono::duration<double, std::micro>(clock_type::now() - t0).count();
        t0 = clock_type::now();
        for (const Position& p : positions) {
            agree -= launchBySimulation(p.rules, p.rules.launcherCube);
        }
        double peer = std::chrono::duration<double, std::micro>(clock_type::now() - t0).count();
        bestOurs = std::min(bestOurs, ours);
        bestPeer = std::min(bestPeer, peer);
        ratios.push_back(ours / peer);
    }
    double n = double(positions.size());
    std::printf("launch test: ours %.3f us  16 simulated launches %.3f us  ratio min %.3f median %.3f%s\n",
        bestOurs / n, bestPeer / n, *std::min_element(ratios.begin(), ratios.end()), median(ratios),
        agree == 0 ? "" : "  (ANSWERS DIFFER)");
    paintedLevels();
    return 0;
}
