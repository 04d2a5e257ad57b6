#pragma once
// Players for board tests: the keys a player would press, and a driver that
// plays a board of the recording host with them.
#include "support/BoardFixtures.h"

#include "src/varno/RandomDraw.h"

#include <cstdint>

namespace testsupport {

// Decides the keys a player would press on a board: for the human turns,
// chosen either like the computer player or at random, while the board's
// own computer player takes its turns. Apart from the board it drives, so
// the same player can press keys through any host.
class KeyPlayer {
public:
    enum Style { Computer, Random };

    KeyPlayer(Style style, uint64_t seedValue) : style_(style) { seed(choice_, seedValue); }

    // The keys for the next tick, into cleared flags: the one that brings
    // the human player's turn closer, a key through the reveal and the duel
    // message, the left soft key to end a decided duel.
    void press(const BoardRules& r, BoardKeys& keys)
    {
        if (r.state == BoardRules::kIdle && r.score.result == kResultNone && !r.score.duelMessage
            && r.players[r.currentPlayer] == 0) {
            if (target_ < 0) {
                target_ = pick(r);
            }
            if (r.currentLauncher == target_) {
                keys.fire = keys.anyKey = true;
            } else {
                int32_t d = target_ - r.currentLauncher;
                bool right = (d > 0) != (d > 8 || d < -8);
                (right ? keys.right : keys.left) = true;
                keys.anyKey = true;
            }
        } else if (r.state == BoardRules::kReveal || r.score.duelMessage) {
            keys.anyKey = true;
        } else if (r.score.duelOutcome != 0 && r.score.result == kResultNone) {
            keys.softLeft = true;  // ends a decided duel
        }
    }
    // After the tick: a new choice once the cube is on its way or the turn has passed.
    void ticked(const BoardRules& r)
    {
        if (r.state != BoardRules::kIdle || r.players[r.currentPlayer] != 0) {
            target_ = -1;
        }
    }

private:
    int32_t pick(const BoardRules& r)
    {
        if (style_ == Random) {
            // Any launcher the cube can enter from, else any at all.
            int32_t open[16], count = 0;
            for (int32_t k = 0; k < 16; ++k) {
                if (r.canEnter(k, r.launcherCube)) {
                    open[count++] = k;
                }
            }
            uint32_t roll = uint32_t(choice_.next(32));
            return count > 0 ? open[roll % uint32_t(count)] : int32_t(roll % 16);
        }
        int64_t best = -1;
        int32_t bestK = 0;
        for (int32_t k = 0; k < 16; ++k) {
            BoardRules copy = r;
            copy.simulateLaunch(k, r.launcherCube);
            int64_t s = copy.moved ? copy.score.addChainPoints(false) : -1;
            if (s > best) {
                best = s;
                bestK = k;
            }
        }
        return bestK;
    }

    Style style_;
    DRandom choice_;
    int32_t target_ = -1;
};

// Plays a board on its recording host as a player would. Used by the
// invariant harness and the board benchmark.
class BoardDriver {
public:
    using Style = KeyPlayer::Style;
    static constexpr Style Computer = KeyPlayer::Computer;
    static constexpr Style Random = KeyPlayer::Random;

    BoardDriver(BoardBed& bed, Style style, uint64_t seedValue) : bed_(bed), player_(style, seedValue) {}

    // One frame: the player's keys, then a tick of the board.
    void frame()
    {
        BoardKeys& keys = bed_.host.keyState;
        keys.clearFlags();
        player_.press(bed_.rules(), keys);
        bed_.tick();
        player_.ticked(bed_.rules());
    }

private:
    BoardBed& bed_;
    KeyPlayer player_;
};

// A playable random level: cubes resting on the floor or on each other,
// mostly away from the launcher edges, and some supply of every kind.
inline TestLevel randomLevel(DRandom& r, int32_t goal)
{
    auto roll = [&r](int32_t n) { return unsignedRandom(r, n); };
    TestLevel level;
    static constexpr int32_t kKinds[] = {0, 0, 0, 0, 6, 12, 18, 24, 45};
    for (int32_t layer = 0; layer < 3; ++layer) {
        for (int32_t row = 0; row < 8; ++row) {
            for (int32_t column = 0; column < 8; ++column) {
                bool supported = layer == 0 || level.cells[(layer - 1) * 64 + row * 8 + column] != -1;
                int32_t chance = layer == 0 ? (row < 2 || column < 2 ? 10 : 55) : 30;
                if (!supported || roll(100) >= chance) {
                    continue;
                }
                int32_t kind = kKinds[roll(9)];
                int32_t type = kind == 24 ? 24 : kind == 45 ? 45 + roll(15) : kind + roll(6);
                level.put(layer, row, column, type);
            }
        }
    }
    level.put(0, 7, 7, roll(6));
    level.weights(20, roll(3), roll(4), roll(3), roll(4));
    int32_t time = roll(3) == 0 ? -1 : 30 + roll(90);
    level.rules(goal,
        goal == kGoalCubeCount    ? 20 + roll(60)
            : goal == kGoalColour ? (roll(2) ? -1 : 8)
            : goal == kGoalScore  ? 300 + roll(500)
                                  : 0,
        goal == kGoalColour     ? level.cells[63] % 6
            : goal == kGoalDuel ? roll(10)
                                : 0,
        goal == kGoalDuel ? 10 + roll(20) : time);
    return level;
}

}  // namespace testsupport
