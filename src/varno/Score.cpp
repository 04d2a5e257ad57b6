/*
 * Runs the rules of one level: the supply of cubes, chain scoring, the clock, the goal checks, the
 * result and the money earned. reset comes first, as it fills the values, colour list and preview
 * the rest reads. In a move startChainGroup opens each group, countCube adds its cubes, and
 * endStep scores the last group and returns the next cube, while checkBoard judges what is left.
 * Ends go through endReason and finishLevel, whichever method finds them. With simulation set, the
 * counters still move but sounds, popups and money are left alone.
 */
#include "src/varno/Score.h"

#include "src/util/DQueue.h"
#include "src/varno/BoardHost.h"
#include "src/varno/BoardMetrics.h"
#include "src/varno/BoardSounds.h"
#include "src/varno/CubeType.h"
#include "src/varno/LevelFile.h"
#include "src/varno/RandomDraw.h"
#include "src/varno/GameModes.h"

#include "basalt/src/common/io/DDataInputStream.h"
#include "basalt/src/common/io/DDataOutputStream.h"
#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/common/util/DRandom.h"
#include "basalt/src/win/microedition/rms/DamagedRecords.h"
#include "basalt/src/win/microedition/rms/RecordIO.h"

#include <limits>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

namespace {

// Sums are taken in 64 bits and brought back here, so a huge level value or score stops at the int
// limit instead of wrapping round.
int32_t clampToInt(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

DRef<DString> savedGameName(int32_t mode)
{
    // A mode outside the table gets the name of its nearest row, which keeps the lookup within
    // bounds.
    return DString::fromLiteral(gamemodes::row(std::clamp(mode, 0, kGameModes - 1)).savedGame);
}

DRef<DString> moneyStoreName()
{
    return DString::fromLiteral(u"gsvMONEY");
}

// Sets the three slots side by side, centred on the bottom edge: on a screen 240 wide with cells
// 20 wide they start at 90, 110 and 130.
void Score::layoutPreview()
{
    int32_t w = metrics->screenW, h = metrics->screenH, cw = metrics->cellW, ch = metrics->cellH;
    const int32_t xs[3] = {w / 2 - (3 * cw) / 2, w / 2 - cw / 2, w / 2 + cw / 2};
    for (int32_t i = 0; i < 3; ++i) {
        preview[i].x = xs[i];
        preview[i].y = h - ch;
    }
}

void Score::playSound(int32_t id)
{
    if (!simulation) {
        host->playSound(id);
    }
}

// Starts a level and returns the first cube for the launcher. Money and upgrades are not touched,
// as they outlast a level.
int32_t Score::reset(const BoardCell* cells, const int32_t (&levelValues)[kLevelValues], int32_t hero)
{
    currentPlayer = 0;
    simulation = false;
    blink = true;
    fearValue = 1;
    std::copy(std::begin(levelValues), std::end(levelValues), values);
    remainingSeconds = timeLimit = values[kTime];
    explosiveWeight = values[kExplosiveWeight];
    flashWeight = values[kFlashWeight];
    heroCode = hero;
    clockStamp = host->currentTimeMillis();
    result = kResultNone;
    endReason = kEndNone;
    for (int32_t p = 0; p < 2; ++p) {
        playerScore[p] = bonusCubes[p] = moneyCubes[p] = cubesRemoved[p] = targetCubes[p] = 0;
    }
    moveTotal = 0;
    groupCount = groupMultiplier = 0;
    popupX = popupY = 0;
    fear = false;
    acted = false;
    bannerAlpha = bannerFrame = 0;
    turnOver = false;
    moneyEarned = 0;
    popups->clear();
    colourCount = 0;
    std::fill(std::begin(supply), std::end(supply), 0);
    duelOutcome = 0;
    duelMessage = false;
    hudFrame = 0;
    startTurn(0);
    // The colours must be listed before a cube is drawn, and the upgrades applied before
    // buildSupply, which takes over the explosive and flash weights they change.
    refreshColours(cells);
    if (getMode() == kModeProgress) {
        applyUpgrades();
    }
    buildSupply();
    if (goal() == kGoalEndless) {
        // Comes after applyUpgrades, which may have set a limit from the level's time; -1 switches
        // off the clock in update.
        values[kTime] = -1;
        timeLimit = -1;
    }
    // Three draws push out whatever the slots held before. The fourth pushes out the first draw,
    // which goes to the launcher, and leaves draws two to four in the preview.
    for (int32_t i = 0; i < 3; ++i) {
        pushPreview(drawSupplyCube());
    }
    return pushPreview(drawSupplyCube());
}

// Works from the level's own values, so a second call doesn't add up. Upgrade level 1 changes
// nothing; each level above it adds a fifth of a weight or a tenth of the time. A weight of 20 at
// level 3 becomes 20 + 2 * 400 / 100 = 28, and 60 seconds become 60 + 6 * 2 = 72. A weight of 0
// stays 0, so an upgrade brings in no cube kind the level leaves out.
void Score::applyUpgrades()
{
    if (simulation) {
        return;
    }
    int64_t l2 = values[kExplosiveWeight], l3 = values[kFlashWeight], l5 = values[kTime];
    if (l2 != 0) {
        explosiveWeight = clampToInt(l2 + (int64_t(upgrades[0] - 1) * ((l2 * 100) / 5)) / 100);
    }
    if (l3 != 0) {
        flashWeight = clampToInt(l3 + (int64_t(upgrades[0] - 1) * ((l3 * 100) / 5)) / 100);
    }
    if (timeLimit != -1 && goal() != kGoalDuel) {
        timeLimit = remainingSeconds = clampToInt(l5 + (l5 / 10) * (upgrades[1] - 1));
    }
    if (goal() == kGoalDuel) {
        // A duel's limit is per turn, and each upgrade level adds one second: 15 at level 3 gives
        // 17.
        if (timeLimit != -1) {
            timeLimit = remainingSeconds = clampToInt(l5 + upgrades[2] - 1);
        }
        fearValue = upgrades[3];
    }
}

// Lists each colour on the board once, in order of first appearance. Outside the clear-board goal
// the list is kept once it has an entry, so the supply goes on drawing colours that have left the
// board; reset empties it through colourCount.
void Score::refreshColours(const BoardCell* cells)
{
    if (goal() != kGoalClearBoard && colourCount != 0) {
        return;
    }
    colourCount = 0;
    // Colour 0 is left out, since the listed colours count from 1 and randomColourOf takes 1 off.
    auto add = [this](int32_t colour) {
        if (colour != 0 && std::find(colours, colours + colourCount, colour) == colours + colourCount) {
            colours[colourCount++] = colour;
        }
    };
    for (int32_t i = 0; i < 192; ++i) {
        int32_t t = cells[i].type;
        if (t == -1 || t == cube::kBlocker) {
            continue;
        }
        if (cube::isTwoColourCube(t)) {
            int32_t a, b;
            cube::cubeColorPair(t, a, b);
            add(a);
            add(b);
        } else {
            add(cube::cubeColor(t));
        }
    }
}

void Score::buildSupply()
{
    // The order must match kEntries in drawSupplyCube. Negative weights become 0 below, as one
    // would shrink the total and upset the walk through the shares.
    const int64_t counts[5]
        = {values[kPlainWeight], explosiveWeight, values[kLiftWeight], flashWeight, values[kRecolourWeight]};
    for (int32_t i = 0; i < 5; ++i) {
        supply[i] = std::max<int64_t>(0, counts[i]);
    }
}

// Picks a cube kind by weight: a random index walks down the shares until it falls within one.
// With shares 6, 1, 2, 1, 0 and index 7, first 6 and then 1 are taken off, and the 0 left lies
// below 2, so a lift cube comes out. Drawing doesn't use the shares up. Plain, lift and recolour
// cubes take a second random number for their colour.
int32_t Score::drawSupplyCube()
{
    static constexpr int32_t kEntries[5]
        = {0, cube::kExplosive, cube::kLiftLeftBase, cube::kFlash, cube::kRecolourBase};
    int64_t total = 0;
    for (int64_t n : supply) {
        total += n;
    }
    // Without this the modulo below would divide by zero. Type 0 is what the plain family gives
    // for colour 1.
    if (total == 0) {
        return 0;
    }
    int64_t index = int64_t(uint32_t(random->next(32))) % total;
    for (int32_t i = 0; i < 5; ++i) {
        if (index < supply[i]) {
            int32_t entry = kEntries[i];
            bool family = entry == 0 || entry == cube::kLiftLeftBase || entry == cube::kRecolourBase;
            return family ? randomColourOf(entry) : entry;
        }
        index -= supply[i];
    }
    return 0;
}

int32_t Score::randomColourOf(int32_t base)
{
    // With no colour listed the result is an empty slot, and no random number is taken.
    if (colourCount == 0) {
        return -1;
    }
    return base + colours[nonNegativeRandom(*random, colourCount)] - 1;
}

// Moves the row one place on: slot 0 leaves as the result and the new cube enters at slot 2, so a
// cube comes out again three pushes later.
int32_t Score::pushPreview(int32_t cube)
{
    int32_t out = preview[0].type;
    preview[0].setType(preview[1].type);
    preview[1].setType(preview[2].type);
    preview[2].setType(cube);
    return out;
}

void Score::randomizePreviewFrames()
{
    for (BoardCell& slot : preview) {
        // At least one frame, as unsignedRandom divides by this number. Each slot draws from the
        // same source as the supply, so leaving this step out would change the cubes a seeded game
        // gets.
        int32_t frames = std::max(1, metrics->frameCount(cube::idleAnimation(slot.type)));
        slot.frame = unsignedRandom(*random, frames);
    }
}

// Brings one waiting cube into line with the listed colours. A plain or recolour cube stays if its
// colour is listed, a colour cube that isn't plain turns into a plain one, and a lift cube is
// drawn afresh in either case. Other kinds are left alone.
void Score::refreshPreviewSlot(int32_t slot)
{
    BoardCell& cell = preview[slot];
    int32_t t = cell.type;
    auto listed
        = [this](int32_t colour) { return std::find(colours, colours + colourCount, colour) != colours + colourCount; };
    if (cube::isColourCube(t)) {
        if (!(cube::isPlainCube(t) && listed(cube::cubeColor(t)))) {
            cell.setType(randomColourOf(0));
        }
    } else if (cube::isLiftCube(t)) {
        cell.setType(randomColourOf(cube::kLiftLeftBase));
    } else if (cube::isRecolourCube(t)) {
        // Undoes the sum in randomColourOf: base + colour - 1 there, type - base + 1 here.
        if (!listed(t - cube::kRecolourBase + 1)) {
            cell.setType(randomColourOf(cube::kRecolourBase));
        }
    }
}

// Gives the turn to a player. False means fear has struck player 1, which can happen only in a
// duel outside hot-seat mode; turnOver then keeps its old value. A fearValue of 3 catches the
// draws 0, 1 and 2 out of 0 to 9, three turns in ten.
bool Score::startTurn(int32_t player)
{
    currentPlayer = player;
    if (goal() == kGoalDuel) {
        remainingSeconds = timeLimit;
        bannerAlpha = 255;
        acted = false;
        bannerFrame = 0;
        if (player == 1 && getMode() != kModeHotSeat) {
            fear = false;
            if (nonNegativeRandom(*random, 10) < fearValue) {
                fear = true;
                return false;
            }
        }
    }
    turnOver = false;
    return true;
}

// Books one removed cube for the current player and ends the level when a count or colour goal is
// reached. Money cubes and removed cubes go up before the goal tests, so the deciding cube is in
// the sum finishLevel pays. The result tests keep a chain that runs on past the goal from ending
// the level twice.
void Score::countCube(const BoardCell& cell)
{
    int32_t t = cell.type;
    if (t == -1) {
        return;
    }
    int32_t p = currentPlayer;
    ++groupCount;
    ++cubesRemoved[p];
    if (cube::isMoneyCube(t) && getMode() == kModeProgress) {
        ++moneyCubes[p];
    }
    if (goal() == kGoalCubeCount && cubesRemoved[p] >= values[kGoalA] && result == kResultNone) {
        endReason = kEndCubeCount;
        finishLevel();
    }
    if (goal() == kGoalColour) {
        int32_t a = cube::cubeColor(t), b = 0;
        if (cube::isTwoColourCube(t)) {
            cube::cubeColorPair(t, a, b);
        }
        // A two-colour cube counts once for each half that matches. With A at -1 nothing ends
        // here; checkBoard watches for the last cube of the colour.
        int32_t target = values[kGoalB] + 1;
        targetCubes[p] += (a == target) + (b != 0 && b == target);
        if (values[kGoalA] != -1 && targetCubes[p] >= values[kGoalA] && result == kResultNone) {
            endReason = kEndColourTarget;
            finishLevel();
        }
    }
    if ((goal() == kGoalBonusCubes || goal() == kGoalDuel) && cube::isBonusCube(t)) {
        ++bonusCubes[p];
        // Lifts a simulated move far above an ordinary one: in a first group a lone bonus cube
        // scores 1001 * 1003 = 1004003, ten plain cubes 10 * 12 = 120.
        if (simulation) {
            groupCount += 1000;
        }
    }
    int64_t n = groupCount;
    // A running mean of the group's cells, kept without storing them: x of 10, 20 and 60 gives 10,
    // then (20 + 10) / 2 = 15, then (60 + 15 * 2) / 3 = 30. The group's points pop up there.
    popupX = int32_t((cell.x + int64_t(popupX) * (n - 1)) / n);
    popupY = int32_t((cell.y + int64_t(popupY) * (n - 1)) / n);
    if (!simulation && (cube::isBonusCube(t) || cube::isMoneyCube(t))) {
        bool bonus = cube::isBonusCube(t);
        queuePopup(cell.x, cell.y, bonus, !bonus, DString::fromLiteral(u""), false);
        playSound(bonus ? boardsound::kBonus : boardsound::kCoin);
    }
}

void Score::queuePopup(int32_t x, int32_t y, bool bonus, bool isMoney, DRef<DString> text, bool combo)
{
    DRef<scoreInfo> info = newRef<scoreInfo>();
    info->x = x;
    info->y = y;
    info->bonus = bonus;
    info->money = isMoney;
    info->combo = combo;
    info->text = text;
    popups->push(info);
}

// Scores the current group as n * (n + 2) times its place in the chain and adds that to the move.
// Groups of 3 and 4 cubes give 3 * 5 * 1 = 15 and 4 * 6 * 2 = 48, 63 in all. An empty group adds
// nothing and shows no popup. The group's counters are left for the callers to reset.
int64_t Score::addChainPoints(bool combo)
{
    int64_t n = groupCount, m = groupMultiplier;
    int64_t points = n * (n + 2) * m;
    moveTotal += points;
    if (points > 0 && !simulation) {
        bool badge = combo && m > 1;
        queuePopup(popupX, popupY, false, false, DInteger::toString(clampToInt(points)), badge);
        if (badge && goal() != kGoalDuel) {
            playSound(boardsound::kCombo);
        }
    }
    return moveTotal;
}

// Closes the group before and opens the next, so it must run before the group's first cube is
// counted. On a move's first call the multiplier is still 0, which scores nothing and then rises
// to 1.
void Score::startChainGroup()
{
    addChainPoints(false);
    groupCount = 0;
    ++groupMultiplier;
    popupX = popupY = 0;
}

void Score::finishChainGroup()
{
    addChainPoints(true);
    int32_t p = currentPlayer;
    // The points join the score before the goal is tested, so the last group can win the level.
    // Read as unsigned, a goal of -1 is 4294967295, out of reach for a score that stops at
    // 2147483647.
    playerScore[p] = clampToInt(int64_t(playerScore[p]) + moveTotal);
    if (goal() == kGoalScore && uint32_t(playerScore[p]) >= uint32_t(values[kGoalA]) && result == kResultNone) {
        endReason = kEndScoreTarget;
        finishLevel();
    }
    moveTotal = 0;
    groupMultiplier = 0;
    groupCount = 0;
}

int32_t Score::endStep(const BoardCell* cells)
{
    finishChainGroup();
    refreshColours(cells);
    // The slots are updated before the push, as slot 0 leaves in it and must not carry a colour
    // the board has lost.
    if (goal() == kGoalClearBoard) {
        for (int32_t i = 0; i < 3; ++i) {
            refreshPreviewSlot(i);
        }
    }
    int32_t next = pushPreview(drawSupplyCube());
    randomizePreviewFrames();
    return next;
}

// Surveys the board once and ends the level if what is left decides it. Goals on counts and points
// are tested in countCube and finishChainGroup; here only a board without cubes speaks for them.
int32_t Score::checkBoard(const BoardCell* cells)
{
    bool any = false, targetLeft = false;
    int32_t bonusLeft = 0;
    int32_t target = values[kGoalB] + 1;
    for (int32_t i = 0; i < 192; ++i) {
        int32_t t = cells[i].type;
        if (t == -1 || t == cube::kBlocker) {
            continue;
        }
        any = true;
        bonusLeft += cube::isBonusCube(t);
        int32_t a = cube::cubeColor(t), b = 0;
        if (cube::isTwoColourCube(t)) {
            cube::cubeColorPair(t, a, b);
        }
        targetLeft = targetLeft || a == target || (b != 0 && b == target);
    }
    bool reasonSet = false;
    switch (goal()) {
    case kGoalColour:
        if (values[kGoalA] == -1 && !targetLeft && result == kResultNone) {
            endReason = kEndColourTarget;
            reasonSet = true;
        }
        break;
    case kGoalBonusCubes:
    case kGoalDuel:
        if (bonusLeft == 0 && result == kResultNone) {
            endReason = kEndNoBonusLeft;
            reasonSet = true;
        } else if (goal() == kGoalDuel && duelOutcome == 0) {
            const int64_t d = int64_t(bonusCubes[0]) - bonusCubes[1];
            // Once the lead is at least the number of bonus cubes left, the player behind can at
            // best draw level: 5 to 2 with 3 left is decided. Outcome 2 means player 0 leads, 1
            // that player 1 does.
            if (bonusLeft <= std::abs(d)) {
                duelOutcome = d > 0 ? 2 : 1;
                if (getMode() == kModeHotSeat) {
                    // The hot-seat result goes through the normal level end:
                    // kEndNoBonusLeft gives the leader the win.
                    if (result == kResultNone) {
                        endReason = kEndNoBonusLeft;
                        reasonSet = true;
                    }
                } else {
                    // Here the level goes on after the message, and update lets the player end it
                    // early.
                    duelMessage = true;
                }
                if (!simulation) {
                    host->clearKeyFlags();
                }
            }
        }
        break;
    case kGoalCubeCount:
    case kGoalScore:
    case kGoalClearBoard:
    case kGoalEndless:
        if (!any && result == kResultNone) {
            endReason = kEndBoardCleared;
            reasonSet = true;
        }
        break;
    default: break;
    }
    // Only a reason set by this call is passed on. endReason may still hold an older one that gave
    // no result, and finishLevel would act on it again.
    if (reasonSet) {
        finishLevel();
    }
    return result;
}

// For callers with a reason of their own; once a result stands, a later reason doesn't replace the
// one behind it.
void Score::endLevel(int32_t reason)
{
    if (result != kResultNone) {
        return;
    }
    endReason = reason;
    finishLevel();
}

// Turns endReason into the result and, outside a simulation, pays the money and plays the closing
// sound. The caller must set endReason first, as kEndNone does nothing. Once a result stands
// further calls return at once, so the money is paid a single time.
void Score::finishLevel()
{
    if (endReason == kEndNone || result != kResultNone) {
        return;
    }
    // A duel that ends with no launch left is decided by the bonus cubes, as at their end.
    int32_t reason = endReason == kEndNoLaunch && goal() == kGoalDuel ? kEndNoBonusLeft : endReason;
    switch (reason) {
    case kEndNoLaunch:
    case kEndTimeUp: result = kResultFailed; break;
    case kEndNoBonusLeft:
        // Player 1 must be strictly ahead for a duel to be lost; equal counts complete it.
        result = goal() == kGoalDuel && bonusCubes[1] > bonusCubes[0] ? kResultFailed : kResultCompleted;
        break;
    case kEndBoardCleared:
        // Under a score or endless goal an emptied board gives no result, so the level stays open.
        result = goal() == kGoalScore || goal() == kGoalEndless ? kResultNone : kResultCompleted;
        break;
    default: result = kResultCompleted; break;
    }
    if (simulation) {
        return;
    }
    if (result == kResultCompleted) {
        host->resetKeyState();
        if (getMode() == kModeProgress) {
            // Seconds left pay only with a level clock, not a duel's turn clock. 10 money cubes,
            // 90 cubes removed and 35 seconds earn 10 + 125 / 10 = 22. upgrades[4] at level 3 adds
            // 2 * 10 / 10 = 2, so money grows by 24 while moneyEarned stays 22.
            int32_t s = timeLimit != -1 && goal() != kGoalDuel ? remainingSeconds : 0;
            int64_t earned = int64_t(moneyCubes[0]) + (int64_t(cubesRemoved[0]) + s) / 10;
            moneyEarned = clampToInt(earned);
            money = clampToInt(money + earned + (int64_t(upgrades[4] - 1) * moneyCubes[0]) / 10);
        }
    }
    host->stopAllSounds();
    host->playSound(result == kResultFailed ? boardsound::kLose : boardsound::kWin);
    // From here on the stamp marks the level's end, and update measures its pause for key presses
    // from it.
    clockStamp = host->currentTimeMillis();
}

void Score::update()
{
    BoardKeys& keys = host->keys();
    // While the duel message is up the call stops here until a key or the pointer is pressed, so
    // popups, clock and banner stand still.
    if (duelMessage) {
        if (!keys.anyKey && !keys.pointerDown) {
            return;
        }
        duelMessage = false;
        host->clearKeyFlags();
    }
    if (!popups->isEmpty()) {
        popups->rewind();
        for (DRef<DObject> o = popups->next(); o; o = popups->next()) {
            scoreInfo* info = static_cast<scoreInfo*>(o.get());
            // A popup's life is counted in calls of update, not in milliseconds.
            if (++info->age >= kPopupTicks) {
                popups->pop();
            }
        }
    }
    int64_t now = host->currentTimeMillis();
    if (result == kResultNone && timeLimit != -1) {
        // The stamp moves on only when more than a second has passed, so blink is on for the first
        // half and off for the rest. One call takes off a single second however long the gap was.
        int64_t dt = now - clockStamp;
        if (dt > 500) {
            blink = false;
        }
        if (dt > 1000) {
            blink = true;
            // A level file can set any time; the count never wraps round.
            if (!turnOver && remainingSeconds > std::numeric_limits<int32_t>::min()) {
                --remainingSeconds;
            }
            if (remainingSeconds <= 10 && goal() != kGoalDuel) {
                playSound(boardsound::kTick);
            }
            clockStamp = now;
            if (remainingSeconds <= 0) {
                // In a duel an empty clock ends just the turn. The seconds then stand still until
                // startTurn clears turnOver.
                if (goal() == kGoalDuel) {
                    turnOver = true;
                } else {
                    endReason = kEndTimeUp;
                    finishLevel();
                }
            }
        }
    }
    // The banner holds at 255 until acted or fear is set. In steps of 10, 25 calls bring it down
    // to 5 and the 26th to 0. After a fear banner a fresh one starts at 255 and waits for acted.
    if (bannerAlpha > 0 && (acted || fear)) {
        int32_t a = bannerAlpha;
        if (a == 255) {
            bannerFrame = 0;
        }
        bannerAlpha = a - 10;
        if (a <= 10) {
            bannerAlpha = 0;
            if (fear) {
                fear = false;
                bannerAlpha = 255;
                bannerFrame = 0;
            }
        }
    }
    // A decided duel without a result can be ended by the left soft key or a tap in the bottom
    // left corner. kEndNoBonusLeft makes finishLevel compare the bonus cubes.
    if (duelOutcome != 0 && result == kResultNone) {
        bool tapped = keys.pointerDown && keys.pointerX >= 0 && keys.pointerX <= metrics->duelButtonW
            && keys.pointerY >= metrics->screenH - metrics->duelButtonH && keys.pointerY <= metrics->screenH;
        if (keys.softLeft || tapped) {
            endReason = kEndNoBonusLeft;
            finishLevel();
            host->clearKeyFlags();
            if (tapped) {
                return;
            }
        }
    }
    // Presses are dropped for 800 ms, so one meant for play doesn't act on what follows the level.
    // The second test covers a clock set back, and a finishLevel in this same call, whose stamp
    // can be later than now.
    if (result != kResultNone && (now - clockStamp < 800 || now < clockStamp)) {
        host->clearKeyFlags();
    }
}

// Builds the result page as markup, one row per figure with the host's label and the number. The
// counters shown are those of player 0, and the goal and mode decide which rows appear.
DRef<DString> Score::getLevelStatistics()
{
    auto row = [this](DRef<DString> text, const char16_t* key, int32_t value) {
        return text + u"<ALIGN ALIGN=JUSTIFY>" + host->text(key) + u"<ALIGN ALIGN=RIGHT>" + DInteger::toString(value)
            + u"<BR>";
    };
    DRef<DString> text = DString::fromLiteral(u"<FONT FACE=%FONT_MENU%>")
        + host->text(getMode() == kModeUnlimited ? u"NO_FIRE" : u"LEVEL COMPLETE") + u"<BR>" + u"<FONT FACE=DEFAULT>";
    if (goal() != kGoalDuel) {
        text = row(text, u"SCORE", playerScore[0]);
    }
    if (goal() == kGoalBonusCubes) {
        text = row(text, u"SPEC_CUBES", bonusCubes[0]);
    } else {
        text = row(text, u"CUBES", cubesRemoved[0]);
        if (goal() == kGoalDuel) {
            text = row(text, u"SPEC_CUBES", bonusCubes[0]);
        }
    }
    if (timeLimit != -1 && goal() != kGoalDuel) {
        // The time used, not the time left.
        text = row(text, u"TIME", timeLimit - remainingSeconds);
    }
    if (getMode() == kModeProgress) {
        text = row(text, u"MONEY", moneyCubes[0]);
        // moneyEarned leaves out the upgrade's extra, so the total in the next row may have grown
        // by more than this.
        text = row(text, u"SCORE_BONUS", moneyEarned);
        text = row(text, u"BONUS_TOTAL", money);
    }
    return text;
}

// Writes the middle of the saved-game record, from the level values to the end reason. Order and
// widths must match the kSaved offsets in LevelFile.cpp, or parseSavedGame reads shifted fields.
// The player written here comes back as scorePlayer, apart from the record's own currentPlayer.
void Score::save(DDataOutputStream& out) const
{
    for (int32_t k : kStoredOrder) {
        out.writeInt(values[k]);
    }
    for (const BoardCell& slot : preview) {
        out.writeInt(slot.type);
    }
    for (int32_t p = 0; p < 2; ++p) {
        out.writeInt(playerScore[p]);
        out.writeInt(bonusCubes[p]);
        out.writeInt(moneyCubes[p]);
        out.writeInt(cubesRemoved[p]);
        out.writeInt(targetCubes[p]);
    }
    out.writeInt(currentPlayer);
    out.writeInt(remainingSeconds);
    out.writeInt(heroCode);
    out.writeInt(endReason);
}

// Stores five upgrade levels and then the money, 24 bytes in all. loadMoney insists on that size
// and order, so a new field must be added to both.
void Score::saveMoney()
{
    if (simulation) {
        return;
    }
    ordinary([&] {
        recordio::RecordWriter w;
        for (int32_t u : upgrades) {
            w.out->writeInt(u);
        }
        w.out->writeInt(money);
        recordio::writeFirstRecord(host->recordName(moneyStoreName()), w.bytes());
    });
}

// With no record, or one of the wrong size, money and upgrades stay as they were. Values out of
// range are clamped and used, yet the result is kDamaged as well, so kDamaged alone doesn't tell
// whether the members changed.
Score::MoneyRecord Score::loadMoney()
{
    const DRef<DString> store = host->recordName(moneyStoreName());
    DRef<DbyteArray> data;
    if (!ordinary([&] { data = recordio::readFirstRecord(store); }) || !data) {
        return MoneyRecord::kNone;
    }
    constexpr int32_t kSize = 24;
    if (data->size() != kSize) {
        recordio::keepDamaged(store, {data},
            {"money and upgrades of " + std::to_string(data->size()) + " bytes, not " + std::to_string(kSize),
                "they count as none"});
        return MoneyRecord::kDamaged;
    }
    recordio::RecordReader r(data);
    bool outside = false;
    for (int32_t& u : upgrades) {
        const int32_t read = r.in->readInt();
        // Level 1 is the floor because applyUpgrades and finishLevel count with the level less 1;
        // a 0 would turn a bonus into a loss.
        u = std::clamp(read, 1, kTopUpgradeLevel);
        outside = outside || u != read;
    }
    const int32_t read = r.in->readInt();
    money = std::max(read, 0);
    if (outside || money != read) {
        recordio::keepDamaged(
            store, {data}, {"an upgrade level or an amount of money outside its range", "it is held to its range"});
        return MoneyRecord::kDamaged;
    }
    return MoneyRecord::kRead;
}
