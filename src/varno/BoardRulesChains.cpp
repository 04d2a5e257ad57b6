// Chains of matching cubes, their removal and the falls that follow.
#include "src/varno/BoardRules.h"

#include "src/varno/BoardMetrics.h"
#include "src/varno/BoardSounds.h"
#include "src/varno/CubeType.h"

#include <algorithm>

// Removes groups of three or more touching cubes and lets what stood on them drop. checkChains
// walks the matching neighbours of one cell and passes each group to removeCube; update waits
// until removalWait has run out and calls afterRemoval, which starts a fall if a cube has an empty
// cell below it. A fall takes at most two steps of one layer, and the landed cells go back through
// checkChains, so one chain can set off another.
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
    // The type is tested again because the first colour's pass may have emptied the cell.
    for (int32_t m = 0; m < matchCount && cells[i].type != -1; ++m) {
        int32_t t = matchTypes[m];
        // Depth-first walk with an explicit stack of (cell, next neighbour);
        // the order equals the recursive visit from the neighbours of i.
        bool listedFlag[kBoardCells] = {};
        int16_t chain[kBoardCells];
        int32_t chainCount = 0;
        // The start cell is stacked unlisted and listed only when a matching neighbour looks back
        // at it, so it can be stacked twice; hence the extra slot. A lone cube counts 0, a pair 2.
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
            // Without the edge tests an index would wrap: cell 8 minus 1 is cell 7, at the far end
            // of another row.
            case 0: j = column > 0 ? cell - 1 : -1; break;
            case 1: j = column < 7 ? cell + 1 : -1; break;
            case 2: j = row > 0 ? cell - 8 : -1; break;
            case 3: j = row < 7 ? cell + 8 : -1; break;
            case 4: j = layer < 2 ? cell + 64 : -1; break;
            default: j = layer > 0 ? cell - 64 : -1; break;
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
    // Counted first, since startRemoval wipes the type.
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
        // With colours 2 and 5 and removedColour 1, colour 2 goes and the cube becomes type 4.
        int32_t remaining = a - 1 == cell.removedColour ? b : a;
        cell.dx = cell.dy = 0;
        return startChange(cell, BoardCell::kChange, remaining - 1);
    }
    int32_t old = cell.type;
    // For the rules the cell is empty at once; only the effect plays on.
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
        // A cube in the top layer also falls when the gap is two layers down, together with the
        // one beneath it.
        if (cells[i - 64].type == -1 || (i >= 128 && cells[i - 128].type == -1)) {
            falling.push(i);
        }
    }
}

void BoardRules::fallTick()
{
    flightProgress += fallSpeed;
    // At a cell height of 40 the limit is 11 and the speed 4, so the third tick ends the step.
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
        // The list runs from lower to higher layers, so each cell is vacated before the cube above
        // moves in.
        int32_t i = falling.items[n];
        cells[i].endOverlay();
        int32_t type = cells[i].type;
        // A plain cube that drops a second layer cracks.
        if (state == kSecondFall && cube::isPlainCube(type)) {
            type = cube::crackCube(type);
            playSound(boardsound::kFallCrumble);
        }
        cells[i - 64].setType(type);
        cells[i].setType(-1);
        // Landed means on the floor or on a cube; others fall on in the second step.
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
    // A cell emptied by an earlier chain has type -1 and gets no walk.
    for (int32_t n = 0; n < count; ++n) {
        checkChains(cellsToCheck[n]);
    }
}
