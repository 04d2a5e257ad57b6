#pragma once
// The board object the game keeps for the current profile: its rules, its
// random generator, the popup queue and the decorations, the level file and
// the saved game. Painting reads it from outside (BoardPainter).
#include "src/util/DQueue.h"
#include "src/varno/BoardMetrics.h"
#include "src/varno/BoardRules.h"

#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/util/DRandom.h"
#include "basalt/src/common/util/DVector.h"

#include <cstdint>
#include <memory>

class BoardArt;
class BoardHost;
class BoardPainter;
class DGraphics;

class CBoard : public DObject {
public:
    static constexpr int32_t kDecorations = 10;

    // The board's own random is seeded from the clock; shared is the game's.
    CBoard(BoardHost* host, const BoardMetrics& metrics, DRef<DRandom> shared);
    ~CBoard() override;

    // Reads the level file "<level>.bin" and starts the level. Mode -1 (or
    // any mode outside 0..5) raises DArrayIndexOutOfBoundsException; a
    // missing or malformed level file raises DIOException and leaves the
    // board as it was, a malformed one after the host has ended the run
    // naming it ("the level file 7.bin: 402 bytes, expected 804").
    void loadLevel(int32_t level, int32_t mode, int32_t scene, int32_t hero);
    // Starts an already read level.
    void startLevel(const LevelData& level, int32_t mode, int32_t scene, int32_t hero);
    void randomizeCellFrames() { rules.randomizeCellFrames(); }
    void selectLauncher(int32_t k) { rules.selectLauncher(k); }
    // One tick.
    void update();
    // Writes the saved game of the level's mode.
    void save() { rules.save(); }
    // Writes the money record (after a purchase).
    void saveMoney() { rules.score.saveMoney(); }
    // Restores the saved game of a mode; false when there is none or it is damaged.
    bool load(int32_t mode);
    DRef<DString> getLevelStatistics() { return rules.score.getLevelStatistics(); }
    // The pictures to paint with; painting without them draws nothing.
    void setArt(BoardArt* art);
    // Draws the board, the launcher, the decorations and the display.
    void paint(DGraphics& g);

    Score& score() { return rules.score; }
    DRandom& boardRandom() { return *random_; }
    DRandom& sharedRandom() { return *shared_; }
    DQueue& popups() { return *popups_; }
    // The decorations of scene 3, null in other scenes.
    const DRef<DVector>& decorations() const { return decorations_; }
    const BoardMetrics& metrics() const { return metrics_; }
    BoardHost* host() const { return host_; }

    BoardRules rules;

private:
    void updateDecorations();

    BoardHost* host_;
    BoardMetrics metrics_;
    DRef<DRandom> random_;
    DRef<DRandom> shared_;
    DRef<DQueue> popups_;
    DRef<DVector> decorations_;
    std::unique_ptr<BoardPainter> painter_;
};
