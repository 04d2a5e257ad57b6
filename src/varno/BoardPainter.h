#pragma once
// Paints a board from its state: the aim line, the cells, the scene's
// ambience, the launchers, the decorations and the heads-up display. It
// advances only what is shown (animation frames, the end of one-shot
// effects) and plays the scene's ambient sounds through the host.
#include "src/varno/BoardArt.h"

#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DString.h"

#include <cstdint>
#include <vector>

class BoardHost;
class CBoard;
class DGraphics;
class DPaletteRaz;
struct BoardCell;

class BoardPainter {
public:
    // Reads the aim line's palettes ("PAL_COLORS_COUNT", "PAL_COLORS<i>")
    // from the host's texts.
    BoardPainter(CBoard& board, BoardArt& art);

    void paint(DGraphics& g);

    // Parts, in paint order.
    void paintAimLine(DGraphics& g);
    void paintCell(DGraphics& g, BoardCell& cell);
    void paintScore(DGraphics& g);
    void paintResult(DGraphics& g);
    void paintTurnBanner(DGraphics& g);
    void paintDuelMessage(DGraphics& g);

    // The duel message's lines for the screen width, filled greedily.
    std::vector<DRef<DString>> duelMessageLines();
    // The palettes of the aim line; null entries where the table has none.
    const std::vector<DRef<DPaletteRaz>>& palettes() const { return palettes_; }

private:
    void drawCube(DGraphics& g, int32_t type, int32_t x, int32_t y, int32_t& frame, int32_t alpha);
    void drawEffect(DGraphics& g, BoardCell& cell, int32_t x, int32_t y);
    // The time drawn from (x, y) on; it belongs in the field.
    void drawTime(DGraphics& g, int32_t seconds, int32_t x, int32_t y, const BoardArt::Box& field, bool colon);
    // The field a text of a panel drawn at (panelX, panelY) belongs in: its
    // point record's box where that has a size, else the whole panel.
    BoardArt::Box field(int32_t animation, int32_t panelX, int32_t panelY, const BoardArt::Box& point);
    void drawStrip(DGraphics& g, int32_t x, int32_t y, int32_t width, int32_t left, int32_t middle, int32_t right);
    // Copies of a piece from x while they fit into width, the last one cut.
    void tile(DGraphics& g, int32_t animation, int32_t x, int32_t y, int32_t width);
    void playAmbience();
    int32_t heroPicture();

    CBoard& board_;
    BoardArt& art_;
    BoardHost& host_;
    int32_t w_;
    int32_t h_;
    std::vector<DRef<DPaletteRaz>> palettes_;
};
