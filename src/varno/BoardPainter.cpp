/*
 * Paints the board for one tick and moves its animations on as it does so. CBoard's rules hold the
 * state: paint() walks the cells, scene picture, decorations and display, and each draw hands back
 * the next frame, which is stored in the cell, popup, scene or score it belongs to. Painting
 * therefore changes the rules' state: an effect that has run out puts its cell back to rest here,
 * so an extra paint runs the pictures ahead. The art's current font is shared too, and text is
 * measured and drawn with whichever font was set last. The constructor reads the beam palettes
 * once from the language texts, and boardMetricsFrom() measures the same art for the rules.
 */
#include "src/varno/BoardPainter.h"

#include "src/util/DQueue.h"
#include "src/varno/Board.h"
#include "src/varno/BoardHost.h"
#include "src/varno/BoardMetrics.h"
#include "src/varno/BoardSounds.h"
#include "src/varno/CubeType.h"
#include "src/varno/FireBug.h"
#include "src/varno/RandomDraw.h"
#include "src/varno/GameModes.h"

#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"
#include "basalt/src/razterizer/microedition/lcdui/DPaletteRaz.h"

#include <algorithm>

namespace {

constexpr int32_t kTopLeft = DGraphics::TOP | DGraphics::LEFT;

// Wraps the literal as it stands; host_.text() instead looks its argument up as a key in the
// current language.
DRef<DString> text(const char16_t* literal)
{
    return DString::fromLiteral(literal);
}

// Checked at compile time because paintScore() draws a mode's icon from the kGame set by this
// number without testing it.
constexpr bool modeIconsInTheGameSet()
{
    for (const GameModeRow& mode : gamemodes::kRows) {
        if (mode.icon < 0 || mode.icon >= BoardMetrics::kGameAnimations) {
            return false;
        }
    }
    return true;
}
static_assert(modeIconsInTheGameSet(),
    "a mode's icon is an animation of the game's set: a new one grows the set (BoardMetrics::kGameAnimations)");

}  // namespace

// Copies box sizes and frame counts out of the art, so whoever holds the metrics can time effects
// without the pictures.
BoardMetrics boardMetricsFrom(BoardArt& art, int32_t screenW, int32_t screenH)
{
    BoardMetrics m;
    m.screenW = screenW;
    m.screenH = screenH;
    BoardArt::Box cell = art.box(BoardArt::kHelpCubes, 6);
    m.cellW = cell.width;
    m.cellH = cell.height;
    BoardArt::Box button = art.box(BoardArt::kAvatar, 4);
    m.duelButtonW = button.width;
    m.duelButtonH = button.height;
    // An animation the set lacks reports 0 frames and is stored as 1, the same value
    // BoardMetrics::frameCount() gives for an index out of range. The upper bound keeps the count
    // within int16_t.
    for (int32_t a = 0; a < BoardMetrics::kGameAnimations; ++a) {
        m.gameFrames[size_t(a)] = int16_t(std::clamp(art.frameCount(BoardArt::kGame, a), 1, 32767));
    }
    return m;
}

// The board must already have its host, which is dereferenced here.
BoardPainter::BoardPainter(CBoard& board, BoardArt& art)
    : board_(board), art_(art), host_(*board.host()), w_(board.metrics().screenW), h_(board.metrics().screenH)
{
    int32_t count = 0;
    // A missing text comes back as its own key, which does not parse as a number, so the beam then
    // simply goes without palettes.
    if (!tryParseInt(host_.text(u"PAL_COLORS_COUNT"), count) || count <= 0) {
        return;
    }
    palettes_.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        DRef<DString> key = text(u"PAL_COLORS") + i;
        DRef<DString> value = host_.text(key->chars());
        // Getting the key back means there is no such text. The slot stays null rather than being
        // dropped, because paintAimLine() finds a palette by its position.
        if (value->equals(key.get())) {
            continue;
        }
        std::vector<int32_t> colours;
        std::u16string_view rest = value->view();
        // Splits at semicolons and skips parts that are empty or not numbers: "5;;x;9" gives the
        // two colours 5 and 9. A trailing semicolon adds nothing.
        while (!rest.empty()) {
            size_t cut = rest.find(u';');
            std::u16string_view part = rest.substr(0, cut);
            int32_t colour;
            if (!part.empty() && tryParseInt(DString::fromView(part), colour)) {
                colours.push_back(colour);
            }
            rest = cut == std::u16string_view::npos ? std::u16string_view() : rest.substr(cut + 1);
        }
        DRef<DintArray> array(new DintArray(int32_t(colours.size())));
        std::copy(colours.begin(), colours.end(), array->data());
        palettes_[size_t(i)] = newRef<DPaletteRaz>(array);
    }
}

// Layers go from back to front: aim line, board cells, scene picture, launchers, decorations,
// display. Moving a step changes what covers what.
void BoardPainter::paint(DGraphics& g)
{
    BoardRules& r = board_.rules;
    // The line shows only while the rules wait for a launch, a cube is loaded and the level has no
    // result yet.
    if (r.state == BoardRules::kIdle && r.launcherCube != -1 && r.score.result == kResultNone) {
        paintAimLine(g);
    }
    // Overlapping cubes depend on the drawing order, so the launchers from 8 up use a second order
    // for the board cells. The launcher row itself takes its order from listA in both cases.
    const uint8_t* order = r.currentLauncher >= 8 ? r.listB : r.listA;
    for (int32_t i = 0; i < kBoardCells; ++i) {
        paintCell(g, r.cells[order[i]]);
    }
    if (r.scene >= 1 && r.scene <= 3) {
        // Scenes 1 to 3 use avatar animations 10 to 12, centred on the screen. The stored frame is
        // also the clock for playAmbience().
        r.sceneFrame = art_.draw(g, BoardArt::kAvatar, 9 + r.scene, w_ / 2, h_ / 2, r.sceneFrame, -1);
    }
    if (!r.launchersHidden) {
        for (int32_t i = kBoardCells; i < kAllCells; ++i) {
            paintCell(g, r.cells[r.listA[i]]);
        }
    }
    if (const DRef<DVector>& bugs = board_.decorations()) {
        for (int32_t i = 0; i < bugs->size(); ++i) {
            const CFireBug* bug = static_cast<const CFireBug*>(bugs->elementAt(i));
            art_.draw(g, BoardArt::kGlows, bug->picture, bug->x, bug->y, 0, bug->alpha);
        }
    }
    // Has to follow the scene's draw, since the sounds are tied to the frame number that draw has
    // just stored.
    playAmbience();
    paintScore(g);
}

// Sounds go off at fixed frames of the scene's loop. The number tested is the next frame to be
// drawn, so 0 in scene 2 means that the loop has just ended and starts again.
void BoardPainter::playAmbience()
{
    BoardRules& r = board_.rules;
    int32_t f = r.sceneFrame;
    if (r.scene == 1 && f == 3) {
        host_.playSound(boardsound::kBubble1);
    } else if (r.scene == 1 && (f == 98 || f == 288)) {
        host_.playSound(boardsound::kBubble2);
    } else if (r.scene == 2 && (f == 0 || f == 200)) {
        host_.playSound(boardsound::kOldShip);
    } else if (r.scene == 3 && f == 50) {
        // Picks one of the drop sounds by drawing from the rules' own random, so painting also
        // moves that generator on.
        host_.playSound(boardsound::kWaterDrop1 + nonNegativeRandom(*r.random, 3));
    }
}

void BoardPainter::paintAimLine(DGraphics& g)
{
    const BoardAimLine& aim = board_.rules.aim;
    // With an end point set, the beam is cut off there: side 1 keeps what lies left of x1, side 0
    // what lies right of it, both from y1 down. With x1 at 0 the beam is drawn whole.
    if (aim.x1 > 0) {
        if (aim.side == 1) {
            g.setClip(0, aim.y1, aim.x1, h_);
        } else {
            g.setClip(aim.x1, aim.y1, w_, h_);
        }
    }
    DRef<DPaletteRaz> palette;
    // Cube colours count from 1 and palettes from 0, so colour 3 takes palettes_[2]. A colour of
    // -1, or one beyond the list, leaves the palette null.
    if (!palettes_.empty() && aim.colour1 > 0 && aim.colour1 <= int32_t(palettes_.size())) {
        palette = palettes_[size_t(aim.colour1 - 1)];
    }
    int32_t anchor = DGraphics::BOTTOM | (aim.side == 1 ? DGraphics::LEFT : DGraphics::RIGHT);
    art_.drawBeam(g, aim.side, aim.x0, aim.y0, anchor, aim.level, palette);
    if (aim.x1 > 0) {
        // Opens the clip to the whole screen, not to what it was before; otherwise the cells
        // painted next would be cut to the beam's area.
        g.setClip(0, 0, w_, h_);
    }
}

// Writes the next frame back through the reference. An empty or fully transparent cube returns
// early, so its frame stands still meanwhile.
void BoardPainter::drawCube(DGraphics& g, int32_t type, int32_t x, int32_t y, int32_t& frame, int32_t alpha)
{
    if (type == -1 || alpha == 0) {
        return;
    }
    frame = art_.draw(g, BoardArt::kGame, cube::idleAnimation(type), x, y, frame, alpha);
}

// Plays one frame of the cell's effect. When the last has been drawn, next is 0: a queued
// nextEffect takes over from its first frame, otherwise the cell goes to rest and the following
// paint shows its plain cube.
void BoardPainter::drawEffect(DGraphics& g, BoardCell& cell, int32_t x, int32_t y)
{
    int32_t next = art_.draw(g, BoardArt::kGame, cell.effect, x, y, cell.effectFrame, -1);
    cell.effectFrame = next;
    if (next == 0) {
        if (cell.nextEffect != -1) {
            cell.effect = cell.nextEffect;
            cell.nextEffect = -1;
        } else {
            cell.motion = BoardCell::kRest;
        }
    }
}

// The motion decides which looks are drawn and where: x, y is the cell's own place, and dx, dy
// shift the moving cube. Where two cubes are drawn, frame and frame2 keep their idle animations
// apart.
void BoardPainter::paintCell(DGraphics& g, BoardCell& c)
{
    switch (c.motion) {
    case BoardCell::kRest: drawCube(g, c.type, c.x, c.y, c.frame, c.alpha); break;
    case BoardCell::kOverlay: drawCube(g, c.overlay, c.x + c.dx, c.y + c.dy, c.frame, c.alpha); break;
    case BoardCell::kLift:
        drawCube(g, c.overlay2, c.x, c.y, c.frame, c.alpha);
        drawCube(g, c.overlay, c.x + c.dx, c.y + c.dy, c.frame2, c.alpha);
        break;
    case BoardCell::kCrumble:
        // A cube passing over a crumbling cell is drawn under the effect; with overlay at -1 only
        // the effect shows.
        drawCube(g, c.overlay, c.x + c.dx, c.y + c.dy, c.frame, c.alpha);
        drawEffect(g, c, c.x, c.y);
        break;
    case BoardCell::kChange:
        drawCube(g, c.overlay2, c.x, c.y, c.frame, c.alpha);
        drawCube(g, c.previousLook, c.x + c.dx, c.y + c.dy, c.frame2, c.alpha);
        drawEffect(g, c, c.x + c.dx, c.y + c.dy);
        break;
    // The remaining removal motions show just their effect; the cube itself is no longer drawn.
    default: drawEffect(g, c, c.x, c.y); break;
    }
}

// Draws minutes and seconds as two strings: 65 seconds gives "1:" and "05". The caller must have
// set the font, as the widths are measured with it.
void BoardPainter::drawTime(DGraphics& g, int32_t seconds, int32_t x, int32_t y, const BoardArt::Box& field, bool colon)
{
    DRef<DString> minutes = DInteger::toString(seconds / 60) + (colon ? u":" : u"");
    int32_t s = seconds % 60;
    DRef<DString> rest = (s < 10 ? text(u"0") : text(u"")) + DInteger::toString(s);
    art_.drawStringIn(g, minutes, field, x, y, kTopLeft, 255);
    // While the colon is blinked off, its width is added back so that the seconds do not jump
    // sideways.
    int32_t x2 = x + art_.stringWidth(minutes) + (colon ? 0 : art_.stringWidth(text(u":")));
    art_.drawStringIn(g, rest, field, x2, y, kTopLeft, 255);
}

// The box a panel's text belongs in, in screen coordinates. A point record without a size gives
// only a position, so the whole panel's box is used instead.
BoardArt::Box BoardPainter::field(int32_t animation, int32_t panelX, int32_t panelY, const BoardArt::Box& point)
{
    if (point.width > 0 && point.height > 0) {
        return {panelX + point.x, panelY + point.y, point.width, point.height};
    }
    const BoardArt::Box panel = art_.box(BoardArt::kGame, animation);
    return {panelX + panel.x, panelY + panel.y, panel.width, panel.height};
}

int32_t BoardPainter::heroPicture()
{
    // Outside the progress mode there is no hero; a hero without a picture
    // shows the default one.
    const Score& s = board_.rules.score;
    int32_t hero = s.getMode() == kModeProgress ? s.heroCode : -1;
    if (hero < 0 || art_.frameCount(BoardArt::kAvatar, hero) <= 0) {
        return 4;
    }
    return hero;
}

// Besides reading the score, this advances the frames of the preview slots, the duel picture, the
// popups and the turn banner.
void BoardPainter::paintScore(DGraphics& g)
{
    Score& s = board_.rules.score;
    for (BoardCell& slot : s.preview) {
        paintCell(g, slot);
    }

    art_.setFont(BoardArt::kTimeFont);
    art_.draw(g, BoardArt::kGame, 107, 0, 0, 0, -1);
    BoardArt::Box p;
    if (art_.point(BoardArt::kGame, 107, 1, p)) {
        // A level without a time limit shows icon 117 centred in the field. So does a duel, whose
        // clock is drawn further down in the panel of the player to move.
        if (s.timeLimit == -1 || s.goal() == kGoalDuel) {
            BoardArt::Box icon = art_.box(BoardArt::kGame, 117);
            art_.draw(g, BoardArt::kGame, 117, p.x + ((p.width - icon.width) >> 1),
                p.y + ((p.height - icon.height) >> 1), 0, -1);
        } else {
            drawTime(g, s.remainingSeconds, p.x, p.y, field(107, 0, 0, p), s.blink);
        }
    }

    art_.setFont(BoardArt::kScoreFont);
    int32_t a = s.values[Score::kGoalA];
    // Shows how many cubes are still to go, not how many are done. Removing more than asked holds
    // at 0: a goal of 30 with 34 removed shows 0. A colour goal of -1 has no counter.
    if ((s.goal() == kGoalCubeCount || (s.goal() == kGoalColour && a != -1))
        && art_.point(BoardArt::kGame, 107, 0, p)) {
        int32_t done = s.goal() == kGoalCubeCount ? s.cubesRemoved[s.currentPlayer] : s.targetCubes[s.currentPlayer];
        art_.drawStringIn(g, DInteger::toString(std::max(0, a - done)), field(107, 0, 0, p), p.x, p.y, kTopLeft, 255);
    }

    int32_t panelX = w_ - art_.box(BoardArt::kGame, 110).width;
    art_.draw(g, BoardArt::kGame, 110, panelX, 0, 0, -1);
    if (s.goal() != kGoalDuel && art_.point(BoardArt::kGame, 110, 0, p)) {
        DRef<DString> points = DInteger::toString(s.playerScore[0]);
        // Right-aligned: the text's width is taken off the field's right edge, so the score grows
        // to the left.
        art_.drawStringIn(
            g, points, field(110, panelX, 0, p), panelX + p.x + p.width - art_.stringWidth(points), p.y, kTopLeft, 255);
    }
    if (art_.point(BoardArt::kGame, 110, 1, p)) {
        // The clamp keeps a mode outside the table, such as -1, from indexing past its rows.
        const int32_t icon = gamemodes::row(std::clamp(s.getMode(), 0, kGameModes - 1)).icon;
        art_.draw(g, BoardArt::kGame, icon, panelX + p.x, p.y, 0, -1);
    }

    if (s.goal() == kGoalDuel) {
        int32_t state = s.duelOutcome == 0 ? 4 : s.duelOutcome == 2 ? 5 : 6;
        BoardArt::Box stateBox = art_.box(BoardArt::kAvatar, state);
        bool hotSeat = s.getMode() == kModeHotSeat;
        // The counter panels stand on top of the two avatars. Two players sharing the screen have
        // no avatars, so there the counters go down to the bottom edge.
        int32_t bottom = h_;
        if (!hotSeat) {
            bottom = h_ - stateBox.height;
            s.hudFrame = art_.draw(g, BoardArt::kAvatar, state, 0, bottom, s.hudFrame, -1);
            art_.draw(g, BoardArt::kAvatar, heroPicture(), w_ - stateBox.width, bottom, 0, -1);
        }
        int32_t countersY = bottom - art_.box(BoardArt::kGame, 108).height;
        art_.draw(g, BoardArt::kGame, 108, 0, countersY, 0, -1);
        if (art_.point(BoardArt::kGame, 108, 0, p)) {
            art_.drawStringIn(g, DInteger::toString(s.bonusCubes[0]), field(108, 0, countersY, p), p.x, countersY + p.y,
                kTopLeft, 255);
        }
        int32_t rightX = w_ - art_.box(BoardArt::kGame, 109).width;
        art_.draw(g, BoardArt::kGame, 109, rightX, countersY, 0, -1);
        if (art_.point(BoardArt::kGame, 109, 0, p)) {
            art_.drawStringIn(g, DInteger::toString(s.bonusCubes[1]), field(109, rightX, countersY, p), rightX + p.x,
                countersY + p.y, kTopLeft, 255);
        }
        paintTurnBanner(g);

        // paintTurnBanner() has left the game font selected, so the time font must be set again
        // before drawTime().
        art_.setFont(BoardArt::kTimeFont);
        int32_t timeY = h_ - art_.box(BoardArt::kGame, 105).height;
        int32_t panels[2] = {stateBox.width, w_ - stateBox.width - art_.box(BoardArt::kGame, 106).width};
        for (int32_t player = 0; player < 2; ++player) {
            int32_t animation = 105 + player;
            art_.draw(g, BoardArt::kGame, animation, panels[player], timeY, 0, -1);
            // Both panels are drawn, but only the player to move gets a clock.
            if (player == s.currentPlayer && s.timeLimit != -1 && art_.point(BoardArt::kGame, animation, 0, p)) {
                drawTime(g, s.remainingSeconds, panels[player] + p.x, timeY + p.y,
                    field(animation, panels[player], timeY, p), s.blink);
            }
        }
        art_.setFont(BoardArt::kScoreFont);
    }

    DQueue& popups = *s.popups;
    int32_t cubeW = art_.box(BoardArt::kGame, 1).width, cubeH = art_.box(BoardArt::kGame, 1).height;
    // The queue carries its own read position, so it is rewound before each walk; next() gives
    // null at the end.
    popups.rewind();
    for (DRef<DObject> o = popups.next(); o; o = popups.next()) {
        scoreInfo& info = *static_cast<scoreInfo*>(o.get());
        // The floor of 0 matters: at age 128 the sum is 255 - 256 = -1, which draw() takes as
        // fully drawn instead of invisible.
        int32_t fade = std::max(0, 255 - 2 * info.age);
        if (info.bonus || info.money) {
            info.frame = art_.draw(
                g, BoardArt::kGame, info.bonus ? 101 : 102, info.x, info.y - info.age / 2, info.frame, fade);
        } else if (s.goal() != kGoalDuel) {
            if (info.combo) {
                int32_t badgeW = art_.box(BoardArt::kGame, 103).width;
                // The badge sits about one cube height above the text and rises at half its speed.
                // The text also fades twice as fast and is gone by age 64.
                info.frame = art_.draw(g, BoardArt::kGame, 103, info.x - badgeW / 4,
                    info.y - 2 * (cubeH / 2) - info.age / 2, info.frame, fade);
            }
            art_.drawString(g, info.text, info.x + cubeW / 2, info.y - info.age + cubeH / 2,
                DGraphics::HCENTER | DGraphics::VCENTER, std::max(0, 255 - 4 * info.age));
        }
    }

    // The result and the duel message come last so that they cover the display and the popups.
    if (s.result != kResultNone) {
        paintResult(g);
    }
    if (s.duelMessage) {
        paintDuelMessage(g);
    }
}

// Fills a width with copies of one piece and cuts the last: a width of 50 with pieces of 20 draws
// at 0, 20 and 40, the last showing 10 pixels.
void BoardPainter::tile(DGraphics& g, int32_t animation, int32_t x, int32_t y, int32_t width)
{
    int32_t pieceW = art_.box(BoardArt::kGame, animation).width;
    // A piece without width would never advance the loop below.
    if (pieceW <= 0 || width <= 0) {
        return;
    }
    int32_t cx = g.getClipX(), cy = g.getClipY(), cw = g.getClipWidth(), ch = g.getClipHeight();
    int32_t tx = g.getTranslateX(), ty = g.getTranslateY();
    int32_t covered = 0;
    for (; covered + pieceW <= width; covered += pieceW) {
        art_.draw(g, BoardArt::kGame, animation, x + covered, y, 0, -1);
    }
    if (covered < width) {
        // Only the width is meant to be cut, so the clip reaches far above and below y. clipRect()
        // narrows the clip already in force, which is put back afterwards.
        g.clipRect(x + covered, y - 4096, width - covered, 8192);
        art_.draw(g, BoardArt::kGame, animation, x + covered, y, 0, -1);
        g.setClip(cx - tx, cy - ty, cw, ch);
    }
}

// Lays a band across the screen at mid-height: left end, filler, centre piece, filler, right end.
// Both fillers are fill / 2 wide, which keeps the centre piece midway between the ends.
void BoardPainter::paintResult(DGraphics& g)
{
    const Score& s = board_.rules.score;
    int32_t left = art_.box(BoardArt::kGame, 129).width, centre = art_.box(BoardArt::kGame, 130).width;
    int32_t right = art_.box(BoardArt::kGame, 131).width;
    int32_t y = (h_ - art_.box(BoardArt::kGame, 129).height) >> 1;
    int32_t fill = w_ - centre - right - left;
    art_.draw(g, BoardArt::kGame, 129, 0, y, 0, -1);
    tile(g, 132, left, y, fill / 2);
    art_.draw(g, BoardArt::kGame, 130, left + fill / 2, y, 0, -1);
    tile(g, 132, left + fill / 2 + centre, y, fill / 2);
    art_.draw(g, BoardArt::kGame, 131, left + 2 * (fill / 2) + centre, y, 0, -1);

    DRef<DString> message;
    // Hot seat is tested before the result, since its message names the player with more bonus
    // cubes, or a draw, whether the level counts as failed or completed.
    if (s.getMode() == kModeHotSeat) {
        if (s.bonusCubes[0] == s.bonusCubes[1]) {
            message = host_.text(u"HOT_SEAT_RESULT2");
        } else {
            message = host_.text(u"HOT_SEAT_RESULT1")
                          ->replaceAll(text(u"%PLAYER_ID%"), text(s.bonusCubes[0] > s.bonusCubes[1] ? u"1" : u"2"));
        }
    } else if (s.result == kResultFailed) {
        // A failure for any other reason has no text, and the band is then left empty.
        const char16_t* key = s.endReason == kEndNoLaunch ? u"NO_FIRE"
            : s.endReason == kEndNoBonusLeft              ? u"DEFEATED"
            : s.endReason == kEndTimeUp                   ? u"END_TIME"
                                                          : nullptr;
        if (key) {
            message = host_.text(key);
        }
    } else {
        message = host_.text(u"LEVEL COMPLETE");
    }
    if (message) {
        art_.setFont(BoardArt::kGameFont);
        art_.drawStringIn(g, message, {0, y, w_, art_.box(BoardArt::kGame, 129).height}, w_ >> 1,
            (h_ - art_.fontHeight()) >> 1, DGraphics::TOP | DGraphics::HCENTER, 255);
    }
}

// Breaks the message at spaces into lines below 7/8 of the screen width. It leaves the game font
// selected, and paintDuelMessage() relies on that to measure and draw the lines.
std::vector<DRef<DString>> BoardPainter::duelMessageLines()
{
    art_.setFont(BoardArt::kGameFont);
    DRef<DString> message = host_.text(board_.rules.score.duelOutcome == 2 ? u"GAME_BOSS_WIN" : u"GAME_BOSS_DEFEATED");
    int32_t limit = w_ - w_ / 8, space = art_.stringWidth(text(u" "));
    std::vector<DRef<DString>> lines;
    std::u16string line;
    std::u16string_view rest = message->view();
    while (!rest.empty()) {
        size_t cut = rest.find(u' ');
        std::u16string_view word = rest.substr(0, cut);
        rest = cut == std::u16string_view::npos ? std::u16string_view() : rest.substr(cut + 1);
        int32_t wordW = art_.stringWidth(DString::fromView(word));
        int32_t lineW = art_.stringWidth(DString::fromView(line));
        // Reaching the limit already breaks: with a limit of 210, a line of 150 and a space of 6,
        // a word of 53 still fits and one of 54 starts a new line. A word wider than the limit is
        // not split but gets a line to itself.
        if (!line.empty() && wordW + lineW + space >= limit) {
            lines.push_back(DString::fromView(line));
            line.clear();
        }
        if (!line.empty()) {
            line += u' ';
        }
        line += word;
    }
    if (!line.empty()) {
        lines.push_back(DString::fromView(line));
    }
    return lines;
}

void BoardPainter::drawStrip(
    DGraphics& g, int32_t x, int32_t y, int32_t width, int32_t left, int32_t middle, int32_t right)
{
    int32_t leftW = art_.box(BoardArt::kGame, left).width, rightW = art_.box(BoardArt::kGame, right).width;
    art_.draw(g, BoardArt::kGame, left, x, y, 0, -1);
    // If the two ends alone exceed the width, the filler is left out and the right end follows the
    // left directly.
    int32_t inner = std::max(0, width - leftW - rightW);
    tile(g, middle, x + leftW, y, inner);
    art_.draw(g, BoardArt::kGame, right, x + leftW + inner, y, 0, -1);
}

// Builds a frame around the text from nine pieces: 0 to 2 for the top, 3 to 5 for the rows, 6 to 8
// for the bottom. The top edge lies above the text area, so the rows cover exactly the height of
// the lines.
void BoardPainter::paintDuelMessage(DGraphics& g)
{
    std::vector<DRef<DString>> lines = duelMessageLines();
    int32_t fontH = art_.fontHeight();
    int32_t total = int32_t(lines.size()) * fontH;
    int32_t x = w_ >> 4, width = w_ - w_ / 8;
    int32_t top = (h_ - total) >> 1;
    drawStrip(g, x, top - art_.box(BoardArt::kGame, 1).height, width, 0, 1, 2);
    // At least 1, because the height is used as a divisor below.
    int32_t rowH = std::max(1, art_.box(BoardArt::kGame, 4).height);
    int32_t y = top;
    for (int32_t i = 0; i < total / rowH; ++i, y += rowH) {
        drawStrip(g, x, y, width, 3, 4, 5);
    }
    // A last partial row is clipped to what is left: 50 pixels of text with rows of 16 take three
    // full rows and 2 pixels of a fourth, so the bottom edge starts right under the text. tile()
    // puts back this narrowed clip, not the full one, so the right end is cut as well.
    if (total % rowH != 0) {
        int32_t cx = g.getClipX(), cy = g.getClipY(), cw = g.getClipWidth(), ch = g.getClipHeight();
        int32_t tx = g.getTranslateX(), ty = g.getTranslateY();
        g.clipRect(0, y, w_, total % rowH);
        drawStrip(g, x, y, width, 3, 4, 5);
        g.setClip(cx - tx, cy - ty, cw, ch);
        y += total % rowH;
    }
    drawStrip(g, x, y, width, 6, 7, 8);
    for (size_t i = 0; i < lines.size(); ++i) {
        art_.drawStringIn(g, lines[i], {x, top, width, total}, w_ >> 1, top + int32_t(i) * fontH,
            DGraphics::TOP | DGraphics::HCENTER, 255);
    }
}

// Tells whose turn it is, over a glow centred on the line of text. It leaves the game font
// selected.
void BoardPainter::paintTurnBanner(DGraphics& g)
{
    Score& s = board_.rules.score;
    art_.setFont(BoardArt::kGameFont);
    DRef<DString> message;
    if (s.getMode() == kModeHotSeat) {
        message = host_.text(u"PLAYER_TURN") + u" " + (s.currentPlayer + 1);
    } else if (s.currentPlayer == 0) {
        message = host_.text(s.fear ? u"AI_FEAR" : u"PLAYER_TURN");
    } else {
        message = host_.text(u"AI_TURN");
    }
    int32_t yb = h_ - art_.box(BoardArt::kGlows, 3).height / 2 - art_.box(BoardArt::kGame, 105).height - 3;
    // Glows 3 and 4 belong to the first player, 5 and 6 to the second; the higher of each pair is
    // used while the banner's alpha is not 255.
    int32_t glow = (s.currentPlayer == 0 ? 3 : 5) + (s.bannerAlpha == 255 ? 0 : 1);
    BoardArt::Box b = art_.box(BoardArt::kGlows, glow);
    int32_t gx = (w_ + b.x - (b.x + b.width)) >> 1;
    int32_t gy = yb + (art_.fontHeight() >> 1) - (b.height >> 1);
    int32_t next = art_.draw(g, BoardArt::kGlows, glow, gx, gy, s.bannerFrame, -1);
    // The glow plays once and holds its last frame.
    if (next != 0) {
        s.bannerFrame = next;
    }
    art_.drawString(g, message, (w_ - art_.stringWidth(message)) >> 1, yb, kTopLeft, s.bannerAlpha);
}
