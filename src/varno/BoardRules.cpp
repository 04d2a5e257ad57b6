#include "src/varno/BoardRules.h"

#include "src/varno/BoardHost.h"
#include "src/varno/BoardMetrics.h"
#include "src/varno/BoardSounds.h"
#include "src/varno/CubeType.h"

#include "basalt/src/common/io/DDataOutputStream.h"
#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/common/util/DRandom.h"
#include "basalt/src/win/microedition/rms/RecordIO.h"

#include <algorithm>
#include <cstdlib>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<BoardRules>, "simulation copies are plain block copies");

namespace {

// Ticks after which a simulation is taken as ended; a move at speed 1000
// rests after a few dozen.
constexpr int32_t kMaxSimulationTicks = 4096;
constexpr int64_t kKeyRepeatMs = 200;

int64_t gSimulationHostCalls = 0;

// The host of simulation copies: every call is a fault that the invariant
// checks count.
class SimulationGuardHost final : public BoardHost {
public:
    int64_t currentTimeMillis() override { return ++gSimulationHostCalls, 0; }
    BoardKeys& keys() override
    {
        ++gSimulationHostCalls;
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
    DRef<DString> text(const char16_t* key) override { return ++gSimulationHostCalls, DString::fromLiteral(key); }
};

SimulationGuardHost gSimulationGuard;

int32_t layerOf(int32_t cell) { return cell / 64; }
int32_t rowOf(int32_t cell) { return cell % 64 / 8; }
int32_t columnOf(int32_t cell) { return cell % 8; }

} // namespace

int64_t BoardRules::simulationHostCalls()
{
    return gSimulationHostCalls;
}

void BoardRules::init(BoardHost* h, DRandom* boardRandom, DRandom* sharedRandom, DQueue* popups,
                      const BoardMetrics* m)
{
    host = h;
    random = boardRandom;
    metrics = m;
    score.host = h;
    score.random = sharedRandom;
    score.popups = popups;
    score.metrics = m;
    score.layoutPreview();
    layoutCells();
}

void BoardRules::copyStateFrom(const BoardRules& other)
{
    BoardHost* h = host;
    DRandom* r = random;
    const BoardMetrics* m = metrics;
    DRandom* shared = score.random;
    DQueue* popups = score.popups;
    *this = other;
    host = score.host = h;
    random = r;
    metrics = score.metrics = m;
    score.random = shared;
    score.popups = popups;
}

void BoardRules::layoutCells()
{
    cellW = std::max(1, metrics->cellW);
    cellH = std::max(1, metrics->cellH);
    int32_t w = metrics->screenW, h = metrics->screenH;
    trackSlope = (cellH * 702) / cellW;
    flightSpeed = std::max(1, cellW / 3);
    fallSpeed = std::max(1, cellH / 10);
    int32_t a = 0, b = 0;
    for (int32_t line = 0; line < 16; ++line) {
        int32_t n = line < 8 ? line + 1 : 15 - line;
        for (int32_t layer = 0; layer < 3; ++layer) {
            int32_t y = (cellH * 702 * (line - 1)) / 2000 + (h - (cellH * 5616) / 1000) / 2 -
                        layer * ((cellH * 400) / 1000);
            for (int32_t j = 0; j < n; ++j) {
                int32_t row = j - std::min(line, 7) + 7;
                int32_t column = 7 - std::max(0, line - 7) - j;
                BoardCell& cell = cells[cellAt(layer, row, column)];
                cell.x = ((8 - n) * cellW) / 2 + cellW * j + (w - 8 * cellW) / 2;
                cell.y = y;
                listA[a++] = uint8_t(cellAt(layer, row, column));
            }
            for (int32_t j = n - 1; j >= 0; --j) {
                listB[b++] = uint8_t(cellAt(layer, j - std::min(line, 7) + 7, 7 - std::max(0, line - 7) - j));
            }
        }
    }
    for (int32_t k = 0; k < kLaunchers; ++k) {
        const BoardCell& front = cells[k < 8 ? cellAt(0, 0, 7 - k) : cellAt(0, k - 8, 0)];
        BoardCell& launcher = cells[kBoardCells + k];
        launcher.x = k < 8 ? front.x - cellW / 2 : front.x + cellW / 2;
        launcher.y = front.y + (cellH * 702) / 2000;
        listA[a++] = uint8_t(kBoardCells + k);
    }
}

int32_t BoardRules::trackCell(int32_t k, int32_t p)
{
    return k < 8 ? p * 8 + 7 - k : (k - 8) * 8 + p;
}

void BoardRules::playSound(int32_t id)
{
    if (!simulation) {
        host->playSound(id);
    }
}

void BoardRules::setPlayers(int32_t mode, int32_t goal)
{
    players[0] = 0;
    players[1] = mode == Score::kHotSeatMode ? 0 : kComputer;
    playerCount = levelfile::playerCount(mode, goal);
}

void BoardRules::resetInFlight()
{
    for (BoardCell& cell : cells) {
        cell.reset();
    }
    state = kIdle;
    launchersHidden = false;
    flightProgress = 0;
    movingCell = currentCell = pushTarget = 0;
    trackPos = -1;
    falling.clear();
    landed.clear();
    moved = false;
    removalWait = 0;
    computerTarget = computerSteps = 0;
    pointerDrag = launchOnRelease = false;
    revealPos = 0;
    std::fill(std::begin(revealTrail), std::end(revealTrail), -1);
    sceneFrame = 0;
}

void BoardRules::loadLevel(const LevelData& level, int32_t mode, int32_t newScene, int32_t hero)
{
    resetInFlight();
    currentPlayer = 0;
    scene = newScene;
    for (int32_t i = 0; i < kBoardCells; ++i) {
        cells[i].type = level.cells[i];
    }
    int32_t values[Score::kLevelValues];
    std::copy(std::begin(level.values), std::end(level.values), values);
    values[Score::kMode] = mode;
    setPlayers(mode, values[Score::kGoal]);
    launcherCube = score.reset(cells, values, hero);
    state = kReveal;
    for (int32_t i = 0; i < kBoardCells; ++i) {
        cells[i].alpha = 0;
    }
    selectLauncher(0);
    // An untimed level whose first cube fits nowhere could never end.
    if (score.timeLimit == -1 && !canLaunchAnywhere(launcherCube)) {
        score.endLevel(1);
    }
}

void BoardRules::restore(const SavedGameData& g)
{
    resetInFlight();
    host->setCurrentLevel(g.level);
    for (int32_t i = 0; i < kBoardCells; ++i) {
        cells[i].type = g.cells[i];
    }
    currentLauncher = g.launcher;
    launcherCube = g.launcherCube;

    score.reset(cells, g.values, -1);
    for (int32_t i = 0; i < 3; ++i) {
        score.preview[i].setType(g.preview[i]);
    }
    for (int32_t p = 0; p < 2; ++p) {
        score.playerScore[p] = g.players[p][0];
        score.bonusCubes[p] = g.players[p][1];
        score.moneyCubes[p] = g.players[p][2];
        score.cubesRemoved[p] = g.players[p][3];
        score.targetCubes[p] = g.players[p][4];
    }
    score.currentPlayer = g.scorePlayer;
    score.remainingSeconds = g.remainingSeconds;
    score.heroCode = g.heroCode;
    // A level decided before it was saved gets its result back without the
    // reward and the end sound a second time.
    score.endReason = g.endReason;
    score.simulation = true;
    score.finishLevel();
    score.simulation = false;
    score.clockStamp = host->currentTimeMillis();

    scene = g.scene;
    currentPlayer = g.currentPlayer;
    setPlayers(score.getMode(), score.goal());
    selectLauncher(currentLauncher);
    // A game saved while a move was under way comes back with the launched
    // cube in the launcher again, where it may fit nowhere: without a clock
    // the level could then never end.
    if (score.result == 0 && score.timeLimit == -1 && !canLaunchAnywhere(launcherCube)) {
        score.endLevel(1);
    }
    if (score.result == 0) {
        currentPlayer = (currentPlayer + playerCount - 1) % playerCount;
        nextTurn();
    }
}

void BoardRules::randomizeCellFrames()
{
    for (int32_t i = 0; i < kBoardCells; ++i) {
        if (cells[i].type != -1) {
            int32_t frames = std::max(1, metrics->frameCount(cube::idleAnimation(cells[i].type)));
            cells[i].frame = int32_t(uint32_t(random->next(32)) % uint32_t(frames));
        }
    }
    score.randomizePreviewFrames();
}

void BoardRules::selectLauncher(int32_t k)
{
    BoardCell& old = cells[kBoardCells + currentLauncher];
    int32_t keptFrame = old.type == launcherCube ? old.frame : 0;
    old.setType(-1);
    currentLauncher = k;
    int32_t first = trackCell(k, 0);
    int32_t target = -1;
    for (int32_t p = 0; p < 8 && target == -1; ++p) {
        if (cells[trackCell(k, p)].type != -1) {
            target = trackCell(k, p);
        }
    }
    const BoardCell& start = cells[first];
    int32_t tx = target == -1 ? -1000 : cells[target].x;
    int32_t ty = target == -1 ? -1000 : cells[target].y;
    int32_t type = target == -1 ? -1 : cells[target].type;
    if (k < 8) {
        launcherCube = cube::toLeftSideLift(launcherCube);
        aim.set(start.x, start.y + cellH + 3, 1, tx + cellW, ty + (cellH + 3) / 2, type);
    } else {
        launcherCube = cube::toRightSideLift(launcherCube);
        aim.set(start.x + cellW, start.y + cellH + 3, 0, tx + cellW / 2, ty, type);
    }
    BoardCell& now = cells[kBoardCells + k];
    now.setType(launcherCube);
    now.frame = keptFrame;
}

// --- one tick -----------------------------------------------------------------

void BoardRules::update()
{
    if (!simulation) {
        host->statisticTick();
        aim.pulse();
        if (state != kReveal) {
            int32_t before = score.result;
            score.update();
            saveIfDecided(before);
            if (score.duelMessage) {
                return;
            }
            if (score.turnOver && state == kIdle && score.result == 0) {
                // The time-out draws the next cube first, so that the next
                // player (or the computer's choice) sees the cube it plays.
                launcherCube = score.endStep(cells);
                selectLauncher(currentLauncher);
                nextTurn();
            }
        }
    }
    int32_t worked = state;
    switch (worked) {
    case kIdle:
        if (!simulation) {
            handleInput();
        }
        break;
    case kFlight:
    case kPush:
        moveTick();
        break;
    case kFall:
    case kSecondFall:
        fallTick();
        break;
    case kRemoval:
        if (removalWait > 0) {
            --removalWait;
        } else {
            afterRemoval();
        }
        break;
    case kLifting:
        liftTick();
        break;
    case kThinking:
        if (++computerSteps > 22) {
            computerSteps = 0;
            state = kAiming;
            score.setActed();
        }
        break;
    case kAiming:
        computerStep();
        break;
    case kReveal:
        if (!simulation) {
            BoardKeys& keys = host->keys();
            if (keys.anyKey || keys.pointerDown) {
                endSweep();
                host->clearKeyFlags();
            } else {
                sweepStep();
            }
        }
        break;
    default:
        break;
    }
    if (worked >= kFlight && worked <= kLifting) {
        endMove();
    }
}

void BoardRules::sweepStep()
{
    while (revealPos < kAllCells && cells[listA[revealPos]].type == -1) {
        ++revealPos;
    }
    if (revealPos >= kBoardCells) {
        endSweep();
        return;
    }
    static constexpr int32_t kAlphas[4] = {102, 153, 204, 255};
    for (int32_t t = 3; t >= 0; --t) {
        if (revealTrail[t] != -1) {
            cells[revealTrail[t]].alpha = kAlphas[t];
        }
        revealTrail[t] = t > 0 ? revealTrail[t - 1] : listA[revealPos];
    }
    cells[listA[revealPos]].alpha = 51;
    ++revealPos;
}

void BoardRules::endSweep()
{
    for (int32_t i = 0; i < kBoardCells; ++i) {
        cells[i].alpha = -1;
    }
    state = kIdle;
}

void BoardRules::handOverResult()
{
    host->clearKeyFlags();
    host->onLevelEnd(score.result);
}

bool BoardRules::insideDiamond(int32_t px, int32_t py) const
{
    int64_t xL = cells[7].x, xR = cells[56].x + cellW, yT = cells[63].y, yB = cells[0].y + cellH;
    int64_t hx = (xR - xL) >> 1, hy = (yB - yT) >> 1;
    return std::llabs(px - xL - hx) * hy + std::llabs(py - yT - hy) * hx <= hx * hy;
}

void BoardRules::handleInput()
{
    BoardKeys& keys = host->keys();
    if (keys.anyMoveKey()) {
        if (score.result != 0) {
            handOverResult();
            return;
        }
        int64_t now = host->currentTimeMillis();
        if (now >= lastKeyTime && now - lastKeyTime <= kKeyRepeatMs) {
            return;
        }
        if (now < lastKeyTime) {
            // The clock went back: take it as a repeat and start over from now.
            lastKeyTime = now;
            return;
        }
        if (keys.up || keys.fire) {
            launch();
        } else if (!keys.down) {
            if (keys.left) {
                selectLauncher((currentLauncher + kLaunchers - 1) % kLaunchers);
            } else if (keys.right) {
                selectLauncher((currentLauncher + 1) % kLaunchers);
            }
        }
        score.setActed();
        lastKeyTime = now;
    } else if (!keys.pointerDown) {
        if (launchOnRelease) {
            launch();
        }
        launchOnRelease = pointerDrag = false;
        keys.pointerDown = false;
    } else {
        if (score.result != 0) {
            handOverResult();
            return;
        }
        score.setActed();
        if (host->pointerMode() == 0) {
            launchOnRelease = true;
        } else if (!pointerDrag && insideDiamond(keys.pointerX, keys.pointerY)) {
            launch();
        }
        if (pointerDrag) {
            launcherAt(keys.pointerX);
        } else if (keys.dragging) {
            pointerDrag = true;
        }
    }
}

void BoardRules::launcherAt(int32_t x)
{
    int32_t x0 = cells[kBoardCells].x, d = cells[kBoardCells + 1].x - x0;
    int32_t k;
    if (x < x0 || d <= 0) {
        k = 0;
    } else if (x >= x0 + 18 * d) {
        k = 15;
    } else {
        int32_t q = (x - x0) / d;
        if (q == 8 || q == 9) {
            return;
        }
        k = q >= 10 ? std::min(q - 2, 15) : q;
    }
    selectLauncher(k);
}

// --- launch and flight -------------------------------------------------------

void BoardRules::launch()
{
    // An empty launcher has nothing to launch.
    if (launcherCube == -1) {
        return;
    }
    movingCell = kBoardCells + currentLauncher;
    moved = false;
    currentCell = 0;
    state = kFlight;
    flightProgress = cellW;
    trackPos = -1;
    moveTick();
    endMove();
    if (moved) {
        playSound(boardsound::kMove);
    }
}

void BoardRules::moveTick()
{
    flightProgress += flightSpeed;
    if (flightProgress >= cellW >> 1) {
        if (state == kPush) {
            finishPush();
            return;
        }
        cells[movingCell].endOverlay();
        flightProgress = 0;
        launchersHidden = true;
        if (moved) {
            movingCell = currentCell;
            cells[movingCell].endOverlay();
        } else if (cube::isRecolourCube(launcherCube)) {
            launchersHidden = false;
        }
        int32_t old = trackPos++;
        if (old == 7) {
            stopCube();
            return;
        }
        int32_t n = trackCell(currentLauncher, trackPos);
        if (cells[n].type != -1) {
            switch (cube::cubeInteraction(launcherCube, cells[n].type)) {
            case cube::kPush:
                if (tryPush(n)) {
                    return;
                }
                break;
            case cube::kCrumble:
                crumbleHitCube(n);
                break;
            case cube::kStop:
            case cube::kSpecialStop:
                if (moved) {
                    playSound(boardsound::kClash);
                }
                stopCube();
                return;
            case cube::kLift:
                playSound(tryLift(n) ? boardsound::kClash : boardsound::kLift);
                return;
            case cube::kLiftRepair:
                liftAndRepair(n);
                return;
            case cube::kExplode:
                explode(n);
                return;
            case cube::kFlashHit:
                flashHitCube(n);
                return;
            case cube::kRecolour:
                recolourHit(n);
                return;
            default:
                break;
            }
        }
        currentCell = n;
        moved = true;
    }
    placeMovingCube(currentCell, launcherCube);
    if (state == kPush) {
        placeMovingCube(pushTarget, cells[currentCell].type);
    }
}

void BoardRules::placeMovingCube(int32_t cell, int32_t type)
{
    BoardCell& c = cells[cell];
    if (c.motion != BoardCell::kCrumble) {
        c.motion = BoardCell::kOverlay;
    }
    c.overlay = type;
    c.overlay2 = -1;
    c.dx = currentLauncher < 8 ? flightProgress - cellW / 2 : cellW / 2 - flightProgress;
    c.dy = (cellH * 702) / 2000 - (trackSlope * flightProgress) / 1000;
}

void BoardRules::stopCube()
{
    state = kIdle;
    if (!moved) {
        return;
    }
    cells[currentCell].endOverlay();
    if (launcherCube != cube::kExplosive && launcherCube != cube::kFlash) {
        cells[currentCell].setType(cube::cubeColourForm(launcherCube));
        checkChains(currentCell);
    }
}

bool BoardRules::tryPush(int32_t hit)
{
    (void)hit;
    int32_t p = trackPos;
    if (p != 7 && cells[trackCell(currentLauncher, p + 1)].type == -1) {
        playSound(boardsound::kClashMove);
        state = kPush;
        pushTarget = trackCell(currentLauncher, p + 1);
        return false;
    }
    if (moved) {
        playSound(boardsound::kClash);
    }
    stopCube();
    return true;
}

void BoardRules::finishPush()
{
    cells[pushTarget].endOverlay();
    cells[pushTarget].setType(cells[currentCell].type);
    stopCube();
    checkChains(pushTarget);
}

void BoardRules::crumbleHitCube(int32_t hit)
{
    score.startChainGroup();
    playSound(boardsound::kClashCrumble);
    removeCube(hit, BoardCell::kCrumble, -1);
    score.finishChainGroup();
}

void BoardRules::explode(int32_t hit)
{
    int32_t r = rowOf(hit), c = columnOf(hit);
    int32_t listed[9];
    int32_t count = 0;
    for (int32_t col = c - 1; col <= c + 1; ++col) {
        for (int32_t row = r - 1; row <= r + 1; ++row) {
            if (col >= 0 && col < 8 && row >= 0 && row < 8) {
                listed[count++] = cellAt(0, row, col);
            }
        }
    }
    state = kRemoval;
    score.startChainGroup();
    playSound(boardsound::kExplode);
    for (int32_t i = 0; i < count; ++i) {
        removeCube(listed[i], BoardCell::kExplosion, -1);
    }
}

void BoardRules::flashHitCube(int32_t hit)
{
    state = kRemoval;
    score.startChainGroup();
    playSound(boardsound::kFlash);
    removeCube(hit, BoardCell::kFlash, -1);
}

// --- lifts -------------------------------------------------------------------

bool BoardRules::tryLift(int32_t hit)
{
    if (cells[hit + 128].type != -1) {
        stopCube();
        return true;
    }
    moved = true;
    falling.clear();
    falling.push(hit);
    if (cells[hit + 64].type != -1) {
        falling.push(hit + 64);
    }
    state = kLifting;
    return false;
}

void BoardRules::liftTick()
{
    flightProgress -= fallSpeed;
    if (flightProgress <= (cellH * -298) / 1000) {
        finishLift();
        return;
    }
    BoardCell& first = cells[falling.items[0]];
    first.motion = BoardCell::kLift;
    first.dx = 0;
    first.dy = flightProgress;
    first.overlay = first.type;
    first.overlay2 = cube::cubeColourForm(launcherCube);
    if (falling.count > 1) {
        BoardCell& second = cells[falling.items[1]];
        second.motion = BoardCell::kOverlay;
        second.dx = 0;
        second.dy = flightProgress;
        second.overlay = second.type;
    }
}

void BoardRules::finishLift()
{
    landed.clear();
    for (int32_t i = falling.count - 1; i >= 0; --i) {
        int32_t cell = falling.items[i];
        cells[cell].endOverlay();
        cells[cell + 64].setType(cells[cell].type);
        landed.push(cell + 64);
    }
    int32_t first = falling.items[0];
    cells[first].setType(cube::cubeColourForm(launcherCube));
    landed.push(first);
    state = kIdle;
    flightProgress = 0;
    checkLanded();
}

void BoardRules::liftAndRepair(int32_t hit)
{
    if (tryLift(hit)) {
        playSound(boardsound::kClash);
        return;
    }
    playSound(boardsound::kLift);
    cells[hit].setType(cube::repairCube(cells[hit].type));
}

void BoardRules::recolourHit(int32_t hit)
{
    if (tryLift(hit)) {
        playSound(boardsound::kClash);
        return;
    }
    playSound(boardsound::kIntegrate);
    if (!simulation) {
        startChange(cells[movingCell], currentLauncher < 8 ? BoardCell::kDissolveLeft : BoardCell::kDissolveRight,
                    -1);
    }
    int32_t frames = startChange(cells[hit], BoardCell::kChange, cube::recolourType(cells[hit].type, launcherCube));
    removalWait = simulation ? 0 : frames;
}

int32_t BoardRules::startChange(BoardCell& cell, int32_t kind, int32_t type)
{
    cell.frame = cell.frame2 = cell.effectFrame = 0;
    cell.motion = kind;
    if (kind == BoardCell::kChange) {
        cell.previousLook = cube::isBonusCube(cell.type) || cube::isMoneyCube(cell.type) ? cell.type % 6 : cell.type;
        cell.type = type;
        cell.effect = cube::changeAnimation(type);
        cell.overlay2 = -1;
    } else {
        int32_t dissolving = cell.overlay;
        if (cube::isRecolourCube(cell.type)) {
            dissolving = cell.type;
            cell.type = -1;
        }
        cell.effect = cube::dissolveAnimation(kind, dissolving);
    }
    return metrics->frameCount(cell.effect);
}

// --- chains and removal ------------------------------------------------------

void BoardRules::checkChains(int32_t i)
{
    int32_t matchTypes[2];
    int32_t matchCount = 0;
    if (cube::isTwoColourCube(cells[i].type)) {
        int32_t a, b;
        cube::cubeColorPair(cells[i].type, a, b);
        matchTypes[0] = a - 1;
        matchTypes[1] = b - 1;
        matchCount = 2;
    } else {
        matchTypes[0] = cells[i].type;
        matchCount = 1;
    }
    for (int32_t m = 0; m < matchCount && cells[i].type != -1; ++m) {
        int32_t t = matchTypes[m];
        // Depth-first walk with an explicit stack of (cell, next neighbour);
        // the order equals the recursive visit from the neighbours of i.
        bool listedFlag[kBoardCells] = {};
        int16_t chain[kBoardCells];
        int32_t chainCount = 0;
        int16_t stackCell[kBoardCells + 1];
        int8_t stackNext[kBoardCells + 1];
        int32_t depth = 0;
        stackCell[0] = int16_t(i);
        stackNext[0] = 0;
        depth = 1;
        while (depth > 0) {
            int32_t cell = stackCell[depth - 1];
            int32_t which = stackNext[depth - 1]++;
            if (which >= 6) {
                --depth;
                continue;
            }
            int32_t layer = layerOf(cell), row = rowOf(cell), column = columnOf(cell);
            int32_t j = -1;
            switch (which) {
            case 0:
                j = column > 0 ? cell - 1 : -1;
                break;
            case 1:
                j = column < 7 ? cell + 1 : -1;
                break;
            case 2:
                j = row > 0 ? cell - 8 : -1;
                break;
            case 3:
                j = row < 7 ? cell + 8 : -1;
                break;
            case 4:
                j = layer < 2 ? cell + 64 : -1;
                break;
            default:
                j = layer > 0 ? cell - 64 : -1;
                break;
            }
            if (j < 0 || listedFlag[j] || !cube::cubesMatch(cells[j].type, t)) {
                continue;
            }
            listedFlag[j] = true;
            chain[chainCount++] = int16_t(j);
            stackCell[depth] = int16_t(j);
            stackNext[depth] = 0;
            ++depth;
        }
        if (chainCount >= 3) {
            state = kRemoval;
            score.startChainGroup();
            playSound(boardsound::kDisappear);
            for (int32_t c = 0; c < chainCount; ++c) {
                removeCube(chain[c], BoardCell::kChainRemoval, t);
            }
        }
    }
    if (state == kIdle) {
        afterRemoval();
    }
}

void BoardRules::removeCube(int32_t i, int32_t kind, int32_t colourType)
{
    BoardCell& cell = cells[i];
    if (cell.type == -1) {
        return;
    }
    moved = true;
    int32_t before = score.result;
    score.countCube(cell);
    saveIfDecided(before);
    if (cube::isTwoColourCube(cell.type)) {
        cell.removedColour = -1;
        if (colourType != -1 && !cube::isTwoColourCube(colourType)) {
            cell.removedColour = cube::cubeColor(colourType) - 1;
        }
    }
    int32_t frames = startRemoval(cell, kind);
    removalWait = simulation ? 0 : frames;
}

int32_t BoardRules::startRemoval(BoardCell& cell, int32_t kind)
{
    if (cube::isTwoColourCube(cell.type) && cell.removedColour != -1) {
        int32_t a, b;
        cube::cubeColorPair(cell.type, a, b);
        int32_t remaining = a - 1 == cell.removedColour ? b : a;
        cell.dx = cell.dy = 0;
        return startChange(cell, BoardCell::kChange, remaining - 1);
    }
    int32_t old = cell.type;
    cell.type = -1;
    cell.nextEffect = -1;
    cell.frame = cell.frame2 = cell.effectFrame = 0;
    cell.motion = kind;
    cell.effect = cube::removalAnimation(kind, old);
    return metrics->frameCount(cell.effect);
}

void BoardRules::afterRemoval()
{
    state = kIdle;
    collectFalling();
    if (falling.count > 0) {
        state = kFall;
        flightProgress = 0;
        landed.clear();
    }
}

void BoardRules::collectFalling()
{
    falling.clear();
    for (int32_t i = 64; i < kBoardCells; ++i) {
        if (cells[i].type == -1) {
            continue;
        }
        if (cells[i - 64].type == -1 || (i >= 128 && cells[i - 128].type == -1)) {
            falling.push(i);
        }
    }
}

void BoardRules::fallTick()
{
    flightProgress += fallSpeed;
    if (flightProgress >= (cellH * 298) / 1000) {
        finishFallStep();
        return;
    }
    for (int32_t n = 0; n < falling.count; ++n) {
        BoardCell& cell = cells[falling.items[n]];
        cell.motion = BoardCell::kOverlay;
        cell.dx = 0;
        cell.dy = flightProgress;
        cell.overlay = cell.type;
    }
}

void BoardRules::finishFallStep()
{
    for (int32_t n = 0; n < falling.count; ++n) {
        int32_t i = falling.items[n];
        cells[i].endOverlay();
        int32_t type = cells[i].type;
        if (state == kSecondFall && cube::isPlainCube(type)) {
            type = cube::crackCube(type);
            playSound(boardsound::kFallCrumble);
        }
        cells[i - 64].setType(type);
        cells[i].setType(-1);
        if (i - 64 < 64 || cells[i - 128].type != -1) {
            landed.push(i - 64);
        }
    }
    if (state == kFall) {
        collectFalling();
        if (falling.count > 0) {
            state = kSecondFall;
            flightProgress = 0;
            return;
        }
    }
    state = kIdle;
    checkLanded();
}

void BoardRules::checkLanded()
{
    // A chain check may start a fall that clears the landed list, so the
    // cells are taken from a copy.
    int16_t cellsToCheck[kBoardCells];
    int32_t count = landed.count;
    std::copy(landed.items, landed.items + count, cellsToCheck);
    for (int32_t n = 0; n < count; ++n) {
        checkChains(cellsToCheck[n]);
    }
}

// --- end of a move, turns and the computer player ----------------------------

void BoardRules::saveIfDecided(int32_t resultBefore)
{
    if (resultBefore == 0 && score.result != 0 && !simulation) {
        save();
    }
}

void BoardRules::endMove()
{
    if (state != kIdle) {
        return;
    }
    launchersHidden = false;
    if (!moved || simulation) {
        return;
    }
    int32_t before = score.result;
    checkLevelEnd();
    launcherCube = score.endStep(cells);
    // Without a clock nothing else would end a level whose next cube fits nowhere.
    if (score.result == 0 && score.timeLimit == -1 && !canLaunchAnywhere(launcherCube)) {
        score.endLevel(1);
    }
    if (score.result == 0) {
        selectLauncher(currentLauncher);
        nextTurn();
    } else {
        saveIfDecided(before);
    }
}

void BoardRules::checkLevelEnd()
{
    if (!canLaunchAnywhere(launcherCube)) {
        score.endLevel(1);
    }
    if (score.result == 0) {
        score.checkBoard(cells);
    }
}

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
    case cube::kPush:
        return cells[trackCell(k, 1)].type == -1;
    case cube::kStop:
    case cube::kSpecialStop:
        return false;
    case cube::kLift:
    case cube::kLiftRepair:
    case cube::kRecolour:
        return cells[first + 128].type == -1;
    default:
        return true;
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
                previous = candidates[uint32_t(random->next(32)) % uint32_t(count)];
            }
            candidates[0] = k;
            count = 1;
            best = s;
        }
    }
    if (count == 0) {
        score.endLevel(1);
        return false;
    }
    computerTarget = candidates[uint32_t(random->next(32)) % uint32_t(count)];
    if (previous != -1 && int32_t(std::llabs(int64_t(score.random->next(32))) % 9) < score.values[Score::kGoalB]) {
        computerTarget = previous;
    }
    state = kThinking;
    computerSteps = 0;
    return true;
}

void BoardRules::nextTurn()
{
    currentPlayer = (currentPlayer + 1) % playerCount;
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
        state = kIdle;
        launch();
        return;
    }
    int32_t d = computerTarget - currentLauncher;
    if (std::abs(d) > 8) {
        d = -d;
    }
    selectLauncher(d > 0 ? (currentLauncher + 1) % kLaunchers : (currentLauncher + kLaunchers - 1) % kLaunchers);
}

bool BoardRules::isSettled() const
{
    for (int32_t i = 64; i < kBoardCells; ++i) {
        if (cells[i].type != -1 && cells[i - 64].type == -1) {
            return false;
        }
    }
    return true;
}

// --- saved game --------------------------------------------------------------

void BoardRules::save()
{
    if (simulation) {
        return;
    }
    ordinary([&] {
        recordio::RecordWriter w;
        const DRef<DDataOutputStream>& out = w.out;
        out->writeInt(host->currentLevel());
        for (int32_t i = 0; i < kBoardCells; ++i) {
            out->writeInt(cells[i].type);
        }
        out->writeInt(currentLauncher);
        out->writeInt(launcherCube);
        score.save(*out);
        if (score.getMode() == 0) {
            score.saveMoney();
        }
        out->writeInt(scene);
        out->writeInt(currentPlayer);
        recordio::writeFirstRecord(host->recordName(savedGameName(score.getMode())), w.bytes());
    });
}
