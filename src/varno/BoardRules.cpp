// The board's set-up, the start of a level or a saved game, one tick with
// its input, and saving the game.
#include "src/varno/BoardRules.h"

#include "src/varno/BoardHost.h"
#include "src/varno/BoardMetrics.h"
#include "src/varno/BoardSounds.h"
#include "src/varno/CubeType.h"
#include "src/varno/RandomDraw.h"

#include "basalt/src/common/io/DDataOutputStream.h"
#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/common/util/DRandom.h"
#include "basalt/src/win/microedition/rms/RecordIO.h"

#include <algorithm>
#include <cstdlib>
#include <type_traits>

// Sets a board up, fills it from a level or a saved game, and drives it one tick at a time. init
// must come first, because the cell positions and speeds depend on the metrics. update then acts
// on the current state: idle reads the player's input, the moving states run their own step
// followed by endMove, and the reveal fades the cubes in before play begins. Simulation copies go
// through the same update but skip input, sound, score clock and saving, so they change nothing
// outside themselves.
static_assert(std::is_trivially_copyable_v<BoardRules>, "simulation copies are plain block copies");

namespace {

// A held key acts again only once more than this many milliseconds have passed since the last
// accepted press.
constexpr int64_t kKeyRepeatMs = 200;

}  // namespace

void BoardRules::init(BoardHost* h, DRandom* boardRandom, DRandom* sharedRandom, DQueue* popups, const BoardMetrics* m)
{
    host = h;
    random = boardRandom;
    metrics = m;
    score.host = h;
    score.random = sharedRandom;
    score.popups = popups;
    score.metrics = m;
    // Both layouts read the metrics, so they run after the links are set.
    score.layoutPreview();
    layoutCells();
}

void BoardRules::copyStateFrom(const BoardRules& other)
{
    // The block copy below overwrites every member, the links included, so they are set aside
    // first and put back afterwards. The simulation flag is not among them and is taken over from
    // the other board.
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
    // The lower bounds of 1 here and on the speeds keep the division valid and let moves advance
    // even with tiny pictures. A cell of 40 by 40 gives a slope of 702, a flight speed of 13 and a
    // fall speed of 4.
    cellW = std::max(1, metrics->cellW);
    cellH = std::max(1, metrics->cellH);
    int32_t w = metrics->screenW, h = metrics->screenH;
    trackSlope = (cellH * 702) / cellW;
    flightSpeed = std::max(1, cellW / 3);
    fallSpeed = std::max(1, cellH / 10);
    int32_t a = 0, b = 0;
    for (int32_t line = 0; line < 16; ++line) {
        int32_t n = line < 8 ? line + 1 : 15 - line;
        // Within a line the lower layers are listed first, so painting in list order puts higher
        // cubes over lower ones and nearer lines over farther ones.
        for (int32_t layer = 0; layer < 3; ++layer) {
            int32_t y
                = (cellH * 702 * (line - 1)) / 2000 + (h - (cellH * 5616) / 1000) / 2 - layer * ((cellH * 400) / 1000);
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
        // Launchers 0 to 7 follow the lower left edge from cell 7 to cell 0, and 8 to 15 the lower
        // right edge from cell 0 to cell 56. Cell 0 thus has two launchers, 7 on its left and 8 on
        // its right.
        const BoardCell& front = cells[k < 8 ? cellAt(0, 0, 7 - k) : cellAt(0, k - 8, 0)];
        BoardCell& launcher = cells[kBoardCells + k];
        launcher.x = k < 8 ? front.x - cellW / 2 : front.x + cellW / 2;
        launcher.y = front.y + (cellH * 702) / 2000;
        listA[a++] = uint8_t(kBoardCells + k);
    }
}

// Gives the bottom-layer cell at step p of launcher k's track, with p = 0 at the launcher's edge.
// Left launchers keep the column and climb the rows, right ones keep the row: launcher 2 at step 3
// is cell 29, launcher 10 at step 3 is cell 19.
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
    // The second seat is the computer's in every mode but hot seat; whether it is in play depends
    // on the player count, worked out from mode and goal.
    players[1] = mode == kModeHotSeat ? 0 : kComputer;
    playerCount = levelfile::playerCount(mode, goal);
}

// Ends whatever move, fall, drag or reveal was under way and leaves the board idle. The launcher
// choice, the scene and the score are left for the caller to set.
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
    // A working copy, because the mode to play replaces the one in the level's own values.
    int32_t values[Score::kLevelValues];
    std::copy(std::begin(level.values), std::end(level.values), values);
    values[Score::kMode] = mode;
    setPlayers(mode, values[Score::kGoal]);
    launcherCube = score.reset(cells, values, hero);
    // Set after resetInFlight, which leaves the board idle. With alpha 0 the cubes stay hidden
    // until the sweep reaches them.
    state = kReveal;
    for (int32_t i = 0; i < kBoardCells; ++i) {
        cells[i].alpha = 0;
    }
    selectLauncher(0);
    // An untimed level whose first cube fits nowhere could never end.
    if (score.timeLimit == -1 && !canLaunchAnywhere(launcherCube)) {
        score.endLevel(kEndNoLaunch);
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

    // The reset must precede the assignments below, which put the saved progress over its starting
    // values. Its returned cube is dropped because the launcher's cube was read from the saved
    // game.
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
    // A level decided before it was saved is decided again, reward and all,
    // so that its sheet shows what it showed when it was won; the purse the
    // reward went into is read back after this (CBoard::load).
    score.endReason = g.endReason;
    score.finishLevel();
    score.clockStamp = host->currentTimeMillis();

    scene = g.scene;
    currentPlayer = g.currentPlayer;
    setPlayers(score.getMode(), score.goal());
    selectLauncher(currentLauncher);
    // A game saved while a move was under way comes back with the launched
    // cube in the launcher again, where it may fit nowhere: without a clock
    // the level could then never end.
    if (score.result == kResultNone && score.timeLimit == -1 && !canLaunchAnywhere(launcherCube)) {
        score.endLevel(kEndNoLaunch);
    }
    if (score.result == kResultNone) {
        // One seat back, so that nextTurn moves on to the saved player: with two players and
        // player 0 saved, this gives 1. setPlayers must have run, as the count is the divisor.
        currentPlayer = (currentPlayer + playerCount - 1) % playerCount;
        nextTurn();
    }
}

void BoardRules::randomizeCellFrames()
{
    for (int32_t i = 0; i < kBoardCells; ++i) {
        if (cells[i].type != -1) {
            // At least 1, so that the random range is never empty.
            int32_t frames = std::max(1, metrics->frameCount(cube::idleAnimation(cells[i].type)));
            cells[i].frame = unsignedRandom(*random, frames);
        }
    }
    score.randomizePreviewFrames();
}

// Moves the launcher's cube to launcher k and aims along its track at the first cube in the bottom
// layer. It is also called with the current launcher to show a newly drawn cube.
void BoardRules::selectLauncher(int32_t k)
{
    BoardCell& old = cells[kBoardCells + currentLauncher];
    // Read before the old launcher is emptied: the same cube carries its animation on at the new
    // place, while a different cube starts at frame 0.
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
    // On an empty track the aim gets a target far off the screen and type -1.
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
        // The score's clock stands still during the reveal, so no playing time is lost to it.
        if (state != kReveal) {
            int32_t before = score.result;
            score.update();
            saveIfDecided(before);
            if (score.duelMessage) {
                return;
            }
            if (score.turnOver && state == kIdle && score.result == kResultNone) {
                // The time-out draws the next cube first, so that the next
                // player (or the computer's choice) sees the cube it plays.
                launcherCube = score.endStep(cells);
                selectLauncher(currentLauncher);
                nextTurn();
            }
        }
    }
    // The steps below change the state, so the one the tick began in is kept. A move whose last
    // step returns the board to idle still gets its endMove, while a launch made from idle waits
    // for the next tick.
    int32_t worked = state;
    switch (worked) {
    case kIdle:
        if (!simulation) {
            handleInput();
        }
        break;
    case kFlight:
    case kPush: moveTick(); break;
    case kFall:
    case kSecondFall: fallTick(); break;
    case kRemoval:
        if (removalWait > 0) {
            --removalWait;
        } else {
            afterRemoval();
        }
        break;
    case kLifting: liftTick(); break;
    case kThinking:
        // The computer appears to think for 23 ticks before it starts to aim.
        if (++computerSteps > 22) {
            computerSteps = 0;
            state = kAiming;
            score.setActed();
        }
        break;
    case kAiming: computerStep(); break;
    case kReveal:
        if (!simulation) {
            BoardKeys& keys = host->keys();
            if (keys.anyKey || keys.pointerDown) {
                endSweep();
                // Without this, the press that skips the reveal would also act on the board in the
                // next tick.
                host->clearKeyFlags();
            } else {
                sweepStep();
            }
        }
        break;
    default: break;
    }
    if (worked >= kFlight && worked <= kLifting) {
        endMove();
    }
}

// Reveals one more cube per tick in paint order, passing over empty cells. A cube shows alpha 51
// at first, then 102, 153, 204 and 255 as it moves down the trail of the last four.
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
    // Runs from the oldest entry down, so that each one is used before its newer neighbour is
    // shifted into it.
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
    // Clears the alpha of the whole board, as the last cubes are still partly faded when the sweep
    // ends or is skipped.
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
    // Tests |dx| / hx + |dy| / hy <= 1, multiplied out to avoid division. With half sizes 160 and
    // 100, a point 80 across and 50 down gives 8000 + 8000 = 16000, just on the edge and still
    // inside.
    return std::llabs(px - xL - hx) * hy + std::llabs(py - yT - hy) * hx <= hx * hy;
}

void BoardRules::handleInput()
{
    BoardKeys& keys = host->keys();
    if (keys.anyMoveKey()) {
        // Checked before the repeat limit, so a press on a decided level is handed over at once.
        if (score.result != kResultNone) {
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
        // The pointer has been let go: a launch armed while it was down happens now, with the
        // launcher the drag ended on.
        if (launchOnRelease) {
            launch();
        }
        launchOnRelease = pointerDrag = false;
        keys.pointerDown = false;
    } else {
        if (score.result != kResultNone) {
            handOverResult();
            return;
        }
        score.setActed();
        // Mode 0 arms a launch for the release; the other modes launch on a press inside the
        // diamond unless a drag is under way.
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

// Neighbouring launchers are d apart, but 7 and 8 are 2d apart. With x0 = 0 and d = 20, x = 150
// picks launcher 7, x = 210 gives q = 10 and launcher 8, and 160 to 199 in the middle keeps the
// current one.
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

// --- saved game --------------------------------------------------------------

void BoardRules::save()
{
    if (simulation) {
        return;
    }
    ordinary([&] {
        recordio::RecordWriter w;
        const DRef<DDataOutputStream>& out = w.out;
        // The order of these writes is the record's format and must match the code that reads it
        // back. The state and the cube in flight are not written.
        out->writeInt(host->currentLevel());
        for (int32_t i = 0; i < kBoardCells; ++i) {
            out->writeInt(cells[i].type);
        }
        out->writeInt(currentLauncher);
        out->writeInt(launcherCube);
        score.save(*out);
        if (score.getMode() == kModeProgress) {
            score.saveMoney();
        }
        out->writeInt(scene);
        out->writeInt(currentPlayer);
        recordio::writeFirstRecord(host->recordName(savedGameName(score.getMode())), w.bytes());
    });
}
