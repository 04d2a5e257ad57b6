// The end of a move, the turns of the players and the computer player, which
// tries launches on copies of the board.
#include "src/varno/BoardRules.h"

#include "src/varno/BoardHost.h"
#include "src/varno/CubeType.h"
#include "src/varno/RandomDraw.h"

#include "basalt/src/common/util/DRandom.h"

#include <cstdlib>

namespace {

// Ticks after which a simulation is taken as ended; a move at speed 1000
// rests after a few dozen.
constexpr int32_t kMaxSimulationTicks = 4096;

int64_t gSimulationHostCalls = 0;

// The host of simulation copies: every call is a fault that the invariant
// checks count.
class SimulationGuardHost final : public BoardHost {
public:
    int64_t currentTimeMillis() override { return ++gSimulationHostCalls, 0; }
    BoardKeys& keys() override
    {
        ++gSimulationHostCalls;
        // Static because a reference is returned; it is blanked on each call so that nothing
        // written into it carries over to the next.
        static BoardKeys none;
        none = BoardKeys();
        return none;
    }
    void clearKeyFlags() override { ++gSimulationHostCalls; }
    void resetKeyState() override { ++gSimulationHostCalls; }
    void playSound(int32_t) override { ++gSimulationHostCalls; }
    void stopAllSounds() override { ++gSimulationHostCalls; }
    void onLevelEnd(int32_t) override { ++gSimulationHostCalls; }
    int32_t pointerMode() override { return ++gSimulationHostCalls, 0; }
    void statisticTick() override { ++gSimulationHostCalls; }
    DRef<DString> recordName(const DRef<DString>& name) override { return ++gSimulationHostCalls, name; }
    int32_t currentLevel() override { return ++gSimulationHostCalls, 0; }
    void setCurrentLevel(int32_t) override { ++gSimulationHostCalls; }
    DRef<DInputStream> openResource(const DRef<DString>&) override { return ++gSimulationHostCalls, nullptr; }
    void endOnDamagedData(std::u16string_view) override { ++gSimulationHostCalls; }
    DRef<DString> text(const char16_t* key) override { return ++gSimulationHostCalls, DString::fromLiteral(key); }
};

SimulationGuardHost gSimulationGuard;

}  // namespace

int64_t BoardRules::simulationHostCalls()
{
    return gSimulationHostCalls;
}

// The caller passes the result from before its step, so only the change from undecided to decided
// saves, not each later call.
void BoardRules::saveIfDecided(int32_t resultBefore)
{
    if (resultBefore == kResultNone && score.result != kResultNone && !simulation) {
        save();
    }
}

void BoardRules::endMove()
{
    if (state != kIdle) {
        return;
    }
    launchersHidden = false;
    // A launch that did not move the cube costs no turn. A simulation also ends here, before a new
    // cube is drawn, so chooseComputerMove can read the score of the move itself.
    if (!moved || simulation) {
        return;
    }
    checkLevelEnd();
    launcherCube = score.endStep(cells);
    // Without a clock nothing else would end a level whose next cube fits nowhere.
    if (score.result == kResultNone && score.timeLimit == -1 && !canLaunchAnywhere(launcherCube)) {
        score.endLevel(kEndNoLaunch);
    }
    if (score.result == kResultNone) {
        selectLauncher(currentLauncher);
        nextTurn();
    } else {
        // The move that decided the level is saved whole: its chains were
        // scored after the removal that decided it saved the board.
        save();
    }
}

void BoardRules::checkLevelEnd()
{
    if (!canLaunchAnywhere(launcherCube)) {
        score.endLevel(kEndNoLaunch);
    }
    if (score.result == kResultNone) {
        score.checkBoard(cells);
    }
}

// Foretells the first step of moveTick without touching the board. Only the first track cell
// matters, since a cube that gets in may rest there; a push also needs the second cell free, and a
// lift or recolouring needs room two layers up.
bool BoardRules::canEnter(int32_t k, int32_t c) const
{
    if (c == -1) {
        return false;
    }
    int32_t first = trackCell(k, 0);
    if (cells[first].type == -1) {
        return true;
    }
    switch (cube::cubeInteraction(c, cells[first].type)) {
    case cube::kPush: return cells[trackCell(k, 1)].type == -1;
    case cube::kStop:
    case cube::kSpecialStop: return false;
    case cube::kLift:
    case cube::kLiftRepair:
    case cube::kRecolour: return cells[first + 128].type == -1;
    default: return true;
    }
}

bool BoardRules::canLaunchAnywhere(int32_t c) const
{
    for (int32_t k = 0; k < kLaunchers; ++k) {
        if (canEnter(k, c)) {
            return true;
        }
    }
    return false;
}

void BoardRules::simulateLaunch(int32_t k, int32_t c)
{
    simulation = true;
    score.simulation = true;
    // The guard host and the flags are set before launch, so the trial run does not reach the real
    // host. At speed 1000 a tick covers a whole step as long as half a cell is no wider than that.
    host = &gSimulationGuard;
    score.host = &gSimulationGuard;
    flightSpeed = 1000;
    fallSpeed = 1000;
    currentLauncher = k;
    launcherCube = c;
    state = kIdle;
    launch();
    for (int32_t t = 0; state != kIdle && t < kMaxSimulationTicks; ++t) {
        update();
    }
}

// Tries each launcher on a copy and keeps those that share the best score. With scores 0, 0, 5, 3
// the candidates become the third launcher alone, and previous is a random one of the first two;
// the 3 is ignored because it comes after the 5.
bool BoardRules::chooseComputerMove()
{
    int64_t best = 0;
    int32_t candidates[kLaunchers];
    int32_t count = 0;
    int32_t previous = -1;
    for (int32_t k = 0; k < kLaunchers; ++k) {
        BoardRules copy = *this;
        copy.simulateLaunch(k, launcherCube);
        int64_t s = copy.score.addChainPoints(false);
        if (!copy.moved) {
            continue;
        }
        if (s == best) {
            candidates[count++] = k;
        } else if (s > best) {
            if (count > 0) {
                previous = candidates[unsignedRandom(*random, count)];
            }
            candidates[0] = k;
            count = 1;
            best = s;
        }
    }
    if (count == 0) {
        score.endLevel(kEndNoLaunch);
        return false;
    }
    computerTarget = candidates[unsignedRandom(*random, count)];
    // The draw runs from 0 to 8, so a value of 3 takes the weaker earlier choice on 0, 1 and 2; 0
    // never does, and 9 or more does whenever there is one.
    if (previous != -1 && nonNegativeRandom(*score.random, 9) < score.values[Score::kGoalB]) {
        computerTarget = previous;
    }
    state = kThinking;
    computerSteps = 0;
    return true;
}

void BoardRules::nextTurn()
{
    currentPlayer = (currentPlayer + 1) % playerCount;
    // A player whose turn cannot start is passed over once; the answer for the player after that
    // is not looked at.
    if (!score.startTurn(currentPlayer)) {
        currentPlayer = (currentPlayer + 1) % playerCount;
        score.startTurn(currentPlayer);
    }
    if (players[currentPlayer] == kComputer) {
        chooseComputerMove();
    }
    save();
}

void BoardRules::computerStep()
{
    if (++computerSteps <= 4) {
        return;
    }
    computerSteps = 0;
    if (currentLauncher == computerTarget) {
        // launch returns without setting a state when the launcher is empty, so kThinking has to
        // be left here.
        state = kIdle;
        launch();
        return;
    }
    int32_t d = computerTarget - currentLauncher;
    // The launchers form a ring, and beyond eight steps the other way round is shorter. With
    // sixteen launchers, going from 1 to 14 gives 13, which is turned to -13, and the selection
    // steps through 0 and 15.
    if (std::abs(d) > 8) {
        d = -d;
    }
    selectLauncher(d > 0 ? (currentLauncher + 1) % kLaunchers : (currentLauncher + kLaunchers - 1) % kLaunchers);
}

bool BoardRules::isSettled() const
{
    // The lowest layer needs no support; above it a cube at 74 needs one at 10.
    for (int32_t i = 64; i < kBoardCells; ++i) {
        if (cells[i].type != -1 && cells[i - 64].type == -1) {
            return false;
        }
    }
    return true;
}
