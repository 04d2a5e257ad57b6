// The level flow: the new-or-continue choice, the game states a level
// passes through, the board's frame, the saved game of each mode, and the
// commands of the questions around a level.
#include "src/Menu/game/LevelFlow.h"

#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/win/microedition/rms/RecordIO.h"
#include "projects/guilib/GUIEngine.h"
#include "src/Menu/game/ActionCodes.h"
#include "src/Menu/game/GameBoardArt.h"
#include "src/Menu/game/GameCommands.h"
#include "src/Menu/screens/LevelScreens.h"
#include "src/Menu/screens/ModeScreens.h"
#include "src/Menu/screens/ShopScreen.h"
#include "src/Menu/game/ScreenContext.h"
#include "src/Menu/records/ProfileConfig.h"
#include "src/gamelib/GameLib.h"
#include "src/gamelib/KeyState.h"
#include "src/gamelib/ScreenCanvas.h"
#include "src/varno/RandomDraw.h"
#include "src/varno/Score.h"
#include "src/varno/game/GameBoardHost.h"

#include <algorithm>

namespace {

using screenparts::lit;

// Pairs a hero's name, as the string table writes it, with the code that startLevel passes to the
// board.
struct HeroCode {
    const char16_t* name;
    int32_t code;
};
// The codes jump from 3 to 7, so a hero's place in this list cannot stand in for its code.
constexpr HeroCode kHeroCodes[] = {
    {u"TENGU", 0},
    {u"SYATIHOKO", 1},
    {u"OBAKE", 2},
    {u"NINGYO", 3},
    {u"KICUNE", 7},
    {u"DZUBOKKO", 8},
};

}  // namespace

// The board's host over the game library, with the level end, the store
// names, the level number and the pointer mode of the game.
class LevelFlow::Host : public GameBoardHost {
public:
    // The base starts without sounds and texts, as they may not be loaded yet; connectAssets hands
    // them over later.
    Host(ScreenContext& context, KeyState& keys, LevelFlow& flow)
        : GameBoardHost(keys, nullptr, nullptr), context_(context), flow_(flow)
    {
    }

    void onLevelEnd(int32_t result) override { flow_.onLevelEnd(result); }
    int32_t pointerMode() override { return context_.options().pointerMode(); }
    DRef<DString> recordName(const DRef<DString>& savedGameName) override
    {
        // hasSavedGame and deleteSavedGame go through the same storeName, so they look at the very
        // record the board writes.
        return context_.records().storeName(savedGameName);
    }
    // The board reads and writes the flow's own level_, so there is no second copy to keep in
    // step.
    int32_t currentLevel() override { return flow_.level_; }
    void setCurrentLevel(int32_t level) override { flow_.level_ = level; }
    void statisticTick() override { context_.records().countPlayTime(); }

private:
    ScreenContext& context_;
    // The flow owns this host, so the reference back to it stays valid for the host's life.
    LevelFlow& flow_;
};

// The host receives this flow before it is fully built, which works because the Host constructor
// only stores the reference. The art reads the context's assets, so those must outlive the flow.
LevelFlow::LevelFlow(ScreenContext& context, KeyState& keys)
    : context_(context),
      host_(std::make_unique<Host>(context, keys, *this)),
      art_(std::make_unique<GameBoardArt>(context.assets()))
{
}

LevelFlow::~LevelFlow()
{
    // The board paints through the art and calls the host: it goes first.
    board_.release();
}

// ------------------------------------------------------------------ queries

int32_t LevelFlow::globalLevelIndex(int32_t inMode) const
{
    // Levels are numbered through all modes in mode order, so the counts of the earlier modes are
    // added. With 10 and 20 levels in modes 0 and 1, level 3 of mode 2 becomes 33.
    int32_t index = inMode;
    for (int32_t m = 0; m < mode_ && m < kGameModes; ++m) {
        index += readLevelCount(m);
    }
    return index;
}

int32_t LevelFlow::backgroundFor(int32_t inMode) const
{
    if (mode_ == kModeProgress) {
        // Levels 0 to 9 get picture 1, 10 to 19 picture 2, and from 20 on picture 3.
        return inMode < 10 ? 1 : inMode < 20 ? 2 : 3;
    }
    // A draw of 0 to 2 plus 1 gives pictures 1 to 3. newRandom has to run first, and again after
    // end, which lets random_ go.
    return unsignedRandom(*random_, 3) + 1;
}

int32_t LevelFlow::heroFor(int32_t inMode) const
{
    if (mode_ != kModeProgress) {
        return -1;
    }
    // Level 4 reads "MULYPLAYER_AVATAR_4". A missing entry comes back as the key, matches none of
    // the names and ends as -1, no hero.
    DRef<DString> name = context_.assets().text(lit(u"MULYPLAYER_AVATAR_") + inMode);
    for (const HeroCode& hero : kHeroCodes) {
        if (name->equalsLiteral(hero.name)) {
            return hero.code;
        }
    }
    return -1;
}

int32_t LevelFlow::readLevelCount(int32_t mode) const
{
    // A count outside the range does not return: numberWithin ends the run and throws.
    return context_.assets().numberWithin(lit(gamemodes::row(mode).levelCountKey), 0, ProfileConfig::kMaxLevels);
}

int32_t LevelFlow::randomLevel() const
{
    // No levels, no game: a count of 0 would divide by zero.
    const int32_t n = readLevelCount(mode_);
    if (n <= 0) {
        return -1;
    }
    return unsignedRandom(*random_, n);
}

bool LevelFlow::hasSavedGame() const
{
    // An ordinary exception while looking counts as no saved game. The name comes from mode_, so
    // the mode has to be set before asking.
    return ordinaryOr([&] { return recordio::holdsRecord(context_.records().storeName(savedGameName(mode_))); }, false);
}

void LevelFlow::deleteSavedGame() const
{
    // A damaged saved game kept below its store stays.
    recordio::dropRecord(context_.records().storeName(savedGameName(mode_)));
}

void LevelFlow::saveBoard() const
{
    if (board_) {
        board_->save();
    }
}

// ---------------------------------------------------------- start and end

void LevelFlow::begin()
{
    // shared_ is the generator that newBoard gives to the boards, so begin has to come before the
    // first of them; random_ is a separate one for the flow's own draws.
    shared_ = newRef<DRandom>();
    board_.release();
}

void LevelFlow::newRandom()
{
    random_ = newRef<DRandom>();
}

void LevelFlow::connectAssets()
{
    // The host gets the managers held at this moment, so this has to run after they are loaded and
    // again if the sound manager is replaced.
    host_->setSounds(context_.sounds());
    host_->setTexts(context_.texts());
}

void LevelFlow::readLevelCounts()
{
    // The reached levels are wiped together with the counts, so whatever restores a player's
    // progress has to come after this call.
    std::fill(std::begin(reached_), std::end(reached_), 0);
    std::fill(std::begin(counts_), std::end(counts_), 0);
    // The classic count first, then the others in mode order: a data set
    // without counts names the classic entry.
    counts_[kModeClassic] = readLevelCount(kModeClassic);
    for (int32_t mode = 0; mode < kGameModes; ++mode) {
        if (mode != kModeClassic) {
            counts_[mode] = readLevelCount(mode);
        }
    }
}

void LevelFlow::resetBoard()
{
    level_ = 0;
    board_ = newBoard();
}

void LevelFlow::end()
{
    // The host drops its texts and sounds so that it does not hold on to them after the run. The
    // board stays until begin, a new board or the destructor replaces or releases it.
    random_.release();
    host_->setTexts(nullptr);
    host_->setSounds(nullptr);
}

DRef<CBoard> LevelFlow::newBoard()
{
    // The board times its effects by the frame counts of the game's set,
    // which is only kept while a board is shown.
    GameAssets& assets = context_.assets();
    // A copy of the reference, not a reference to the slot: it has to keep the earlier state,
    // possibly null, while ensure fills the slot.
    DRef<ImageManager> kept = assets.images(GameAssets::kGameSet);
    assets.ensure(GameAssets::kGameSet, true);
    const BoardMetrics metrics = boardMetricsFrom(*art_, context_.displayWidth(), context_.displayHeight());
    // If the set was not loaded before, this puts null back and drops it again; if it was, nothing
    // changes.
    assets.setImages(GameAssets::kGameSet, kept);
    // The board works with bare pointers to the host and the art, so both have to outlive it.
    DRef<CBoard> made = newRef<CBoard>(host_.get(), metrics, shared_);
    made->setArt(art_.get());
    return made;
}

// ------------------------------------------------------------------ moves

void LevelFlow::askNewOrContinue(int32_t mode)
{
    MenuBuilders& kit = context_.kit();
    if (inGame_ && mode != mode_) {
        DRef<GUIWidget> terminate = kit.createMessageBox(u"TERMINATE_CURRENT_GAME", u"YES", 0, u"NO", 0);
        // hasSavedGame looks under mode_, so the new mode has to be in place before the next test.
        mode_ = mode;
        if (hasSavedGame()) {
            DRef<GUIWidget> question = kit.createMessageBox(
                u"ASK_NEW_CONTINUE", u"YES", ACTION_CONTINUE_SAVED_GAME, u"NEW_GAME", ACTION_NEW_GAME);
            // YES closes one question and opens the next, so the choice of saved or new game comes
            // only after the player agrees to end the current one.
            terminate->bindChainedAction(GUI_EVENT_SOFT_LEFT, GUI_ACTION_PUSH_SCREEN, 0, question, nullptr);
        } else {
            // The continue command also serves without a saved game: when the board loads nothing,
            // continueSavedGame starts a level itself.
            terminate->bindChainedAction(GUI_EVENT_SOFT_LEFT, ACTION_CONTINUE_SAVED_GAME, 0, nullptr, nullptr);
        }
        context_.pushScreen(terminate);
        return;
    }
    mode_ = mode;
    if (hasSavedGame()) {
        context_.pushScreen(kit.createMessageBox(
            u"ASK_NEW_CONTINUE", u"YES", ACTION_CONTINUE_SAVED_GAME, u"NEW_GAME", ACTION_NEW_GAME));
    } else {
        startMode();
    }
}

void LevelFlow::startMode()
{
    // An unknown mode has no row to read, so the command does nothing.
    if (!gamemodes::known(mode_)) {
        return;
    }
    int32_t level = 0;
    switch (gamemodes::row(mode_).start) {
    case ModeStart::kMap: board_ = newBoard(); break;
    case ModeStart::kFirstLevel:
        // Once a level beyond the first has been reached the player picks from the list; before
        // that there is no choice and level 0 starts.
        if (reached_[mode_] != 0) {
            context_.pushScreen(screens::createLevelSelectScreen(context_));
            return;
        }
        break;
    case ModeStart::kLevelList: context_.pushScreen(screens::createLevelSelectScreen(context_)); return;
    case ModeStart::kRandomLevel:
        level = randomLevel();
        // randomLevel answers -1 for a mode without levels, and then no game begins.
        if (level < 0) {
            return;
        }
        break;
    }
    level_ = level;
    // The level is loaded before the state changes, because kStartLevel at once brings up the
    // screens that belong to it.
    startLevel(level_);
    setGameState(kStartLevel);
}

void LevelFlow::startLevel(int32_t inMode)
{
    const int32_t background = backgroundFor(inMode);
    const int32_t hero = heroFor(inMode);
    // Background 2 reads "img/back2"; the same number goes to the board, so picture and board
    // agree.
    context_.states().setBackground(GameLib::needImage(lit(u"img/back") + background, false));
    const int32_t index = globalLevelIndex(inMode);
    if (!board_) {
        throwException<DNullPointerException>("src\\Menu\\game\\LevelFlow", __LINE__);
    }
    // The board takes the number counted through all modes, while level_ stays the number within
    // the mode.
    board_->loadLevel(index, mode_, background, hero);
}

bool LevelFlow::continueGame()
{
    // The load comes first because the picture is chosen by the scene it restores. When it fails,
    // continueSavedGame goes on to a level start, which sets the background anew.
    const bool loaded = board_->load(mode_);
    context_.states().setBackground(GameLib::needImage(lit(u"img/back") + board_->rules.scene, false));
    return loaded;
}

void LevelFlow::continueSavedGame()
{
    if (continueGame()) {
        // kPlaying has no work of its own in setGameState; it only records the state, so the board
        // screen is entered here.
        setGameState(kPlaying);
        context_.states().enter(ScreenStates::kBoard);
    } else if (mode_ == kModeHotSeat) {
        startMode();
    } else {
        // With nothing to continue, play resumes at the furthest level reached in this mode.
        level_ = reached_[mode_];
        startLevel(level_);
        setGameState(kStartLevel);
    }
}

void LevelFlow::newGame()
{
    // Only the progress mode asks before starting over; the others go straight to startMode.
    if (mode_ != kModeProgress) {
        startMode();
        return;
    }
    // NO brings the new-or-continue choice back.
    MenuBuilders& kit = context_.kit();
    DRef<GUIWidget> box
        = kit.createMessageBox(u"ASK_NEW_CONTINUE", u"YES", ACTION_CONTINUE_SAVED_GAME, u"NEW_GAME", ACTION_NEW_GAME);
    context_.pushScreen(kit.createQuestion(u"ASK_DELETE_SAVE", ACTION_START_MODE, -1, nullptr, box));
}

void LevelFlow::restartLevel()
{
    // The command can pass here twice: with a game running it asks first, and after YES it returns
    // once that game has ended and restarts the level here.
    if (!inGame_) {
        startLevel(level_);
        setGameState(kStartLevel);
        return;
    }
    // YES queues pop, the end of the interrupted game, then this command again.
    DRef<GUIWidget> question
        = context_.kit().createQuestion(u"TERMINATE_CURRENT_GAME", ACTION_END_INTERRUPTED_GAME, -1, nullptr, nullptr);
    // Chained behind the end of the interrupted game; in the opposite order inGame_ would still be
    // set and the question would come up again.
    question->bindChainedAction(GUI_EVENT_SOFT_LEFT, ACTION_RESTART_LEVEL, 0, nullptr, nullptr);
    context_.pushScreen(question);
}

void LevelFlow::chooseLevel(int32_t level)
{
    // A locked level only becomes the current one: the list stays up.
    level_ = level;
    // With 4 reached, levels 0 to 4 start and level 5 does not.
    if (gamemodes::known(mode_) && level <= reached_[mode_]) {
        // The list is taken down first, so that the level's own screens do not open on top of it.
        context_.popScreen();
        startLevel(level);
        setGameState(kStartLevel);
    }
}

void LevelFlow::nextLevel()
{
    ++level_;
    // In a mode of 30 levels, finishing level 29 makes level_ 30, which ends the mode instead of
    // loading a level that does not exist.
    if (level_ >= counts_[mode_]) {
        setGameState(kLastLevelDone);
        return;
    }
    // The progress is saved before the next level loads, so it is kept even if that load throws.
    setGameState(kLevelDone);
    startLevel(level_);
    context_.resetKeys();
    setGameState(kStartLevel);
}

void LevelFlow::onLevelEnd(int32_t result)
{
    context_.clearKeys();
    lastResult_ = result;
    // The result screen shows for a completed level, and for whatever result in unlimited mode,
    // but not in hot-seat. A level lost in classic mode posts ACTION_LEVEL_DONE instead.
    if ((result != kResultCompleted && mode_ != kModeUnlimited) || mode_ == kModeHotSeat) {
        context_.postAction(ACTION_LEVEL_DONE);
    } else {
        context_.pushScreen(context_.screens().ensure(ScreenId::kLevelResult));
    }
    context_.states().enter(ScreenStates::kMenus);
}

// Only records the change; setGameState adds the screens, saves and key resets that go with it.
void LevelFlow::enter(GameState state)
{
    previousState_ = state_;
    state_ = state;
}

void LevelFlow::setGameState(GameState state)
{
    enter(state);
    ScreenStates& states = context_.states();
    switch (state) {
    case kLevelFailed:
        inGame_ = false;
        context_.resetKeys();
        // The progress mode keeps its saved game, since it goes on to offer a restart; in the
        // other modes the failed game is over.
        if (mode_ != kModeProgress) {
            deleteSavedGame();
        }
        states.leaveMap();
        context_.postToMenu(ACTION_MENU_ITEMS);
        states.enter(ScreenStates::kMenus);
        if (mode_ == kModeProgress) {
            context_.pushScreen(context_.screens().ensure(ScreenId::kRestartQuestion));
        }
        break;
    case kStartLevel:
        // The nested call makes kPlaying the state and kStartLevel the previous one before the
        // screens are built. This case still goes on by its own parameter, not by state_.
        setGameState(kPlaying);
        if (mode_ == kModeProgress) {
            states.enter(ScreenStates::kMap);
            screens::offerShop(context_);
            break;
        }
        context_.pushScreen(context_.screens().ensure(ScreenId::kLevelStart));
        states.enter(ScreenStates::kMenus);
        break;
    case kLevelDone:
    case kLastLevelDone:
        context_.resetKeys();
        // The reached level only grows, so replaying an early level takes nothing away, and the
        // configuration is written only when it changed.
        if (gamemodes::known(mode_) && reached_[mode_] < level_) {
            // After the last of 30 levels level_ is 30, and the limit keeps 29, the highest level
            // that can be chosen.
            reached_[mode_] = std::min(level_, counts_[mode_] - 1);
            context_.records().saveConfig();
        }
        if (state == kLastLevelDone) {
            deleteSavedGame();
            inGame_ = false;
            states.leaveMap();
            context_.postToMenu(ACTION_MENU_ITEMS);
            if (gamemodes::ranked(mode_)) {
                context_.pushScreen(screens::createEndGameScreen(context_));
            }
        }
        break;
    default: break;
    }
}

// --------------------------------------------------------------- the board

void LevelFlow::updateBoard(const Frame& frame)
{
    KeyState& keys = frame.input;
    ScreenStates& states = context_.states();
    // The pause button at the top centre, bounds included.
    if (keys.pointerPressed && context_.assets().images(GameAssets::kGameSet)) {
        const BoardArt::Box b = pauseButtonBox();
        // The touch area is centred like the drawn button: in a frame 240 wide, a button 40 wide
        // covers 100 to 140.
        const int32_t half = b.width / 2;
        const int32_t mid = frame.width / 2;
        if (keys.pointerInRect(mid - half, 0, mid + half, b.height)) {
            // Leaving at once keeps the press from the board, which gets no update in this frame.
            states.pauseLevel();
            return;
        }
    }
    if (keys.actions[kActionSoftRight]) {
        states.pauseLevel();
        return;
    }
    if (context_.options().exitButton() && keys.anyKey && keys.lastKeyCode == kHandheldSoftLeftKey) {
        states.pauseLevel();
        context_.postAction(ACTION_EXIT);
        return;
    }
    if (keys.sequenceCompleted) {
        // Cleared before the level is checked, so a sequence naming a level that does not exist is
        // not tried again next frame.
        keys.sequenceCompleted = 0;
        // Typed levels count from 1: 07 means index 6, and 00 gives -1, which is refused.
        const int32_t typed = keys.sequenceLevel - 1;
        if (gamemodes::known(mode_) && typed >= 0 && typed < counts_[mode_]) {
            level_ = typed;
            startLevel(typed);
            // Set after startLevel, so that loading the level cannot overwrite the amount, and
            // before applyUpgrades, which works on the score.
            board_->score().money = keys.sequenceAmount;
            board_->score().applyUpgrades();
            setGameState(kStartLevel);
            return;
        }
    }
    board_->update();
    // The left soft key is looked at after the board has had its frame; the right one above skips
    // that frame.
    if (keys.actions[kActionSoftLeft]) {
        states.pauseLevel();
    } else if (state_ == kLevelFailed && mode_ == kModeProgress) {
        startLevel(level_);
        // The keys are reset so that a press from the failed try does not act on the restarted
        // level.
        keys.resetKeyState();
        setGameState(kStartLevel);
    } else if (state_ == kLastLevelDone && (keys.anyKey || keys.pointerPressed)) {
        keys.resetKeyState();
        context_.assets().stopSounds();
    }
}

void LevelFlow::paintBoard(const Frame& frame)
{
    const DRef<DGraphics>& g = frame.graphics;
    const int32_t w = frame.width, h = frame.height;
    if (const DRef<DImage>& background = context_.states().background()) {
        // Painted first and centred on the frame; the board and then the pause button go over it.
        g->drawImageOpaque(background, w / 2, h / 2, DGraphics::HCENTER | DGraphics::VCENTER, 0);
    }
    if (board_) {
        board_->paint(*g);
    }
    if (const DRef<ImageManager>& gameImages = context_.assets().images(GameAssets::kGameSet);
        context_.options().touchScreen() && gameImages) {
        // The box comes from the same animation, 104, that is drawn below, so updateBoard's touch
        // area fits the visible button.
        const BoardArt::Box b = pauseButtonBox();
        gameImages->drawAnimation(g, 104, w / 2 - b.width / 2, 0, 0, 0, false, -1);
    }
}

BoardArt::Box LevelFlow::pauseButtonBox()
{
    // Without the set the box is empty, with width and height 0.
    return context_.assets().images(GameAssets::kGameSet) ? art_->box(BoardArt::kGame, 104) : BoardArt::Box {};
}

// ------------------------------------------------------------------ commands

namespace {

// These handlers only pass the command on to the flow. Their rows take one code each, so the
// offset is 0 and goes unused.
void endInterruptedGame(ScreenContext& context, const DRef<GUIAction>&, int32_t)
{
    context.flow().endInterruptedGame();
}

void restartLevel(ScreenContext& context, const DRef<GUIAction>&, int32_t)
{
    context.flow().restartLevel();
}

void startMode(ScreenContext& context, const DRef<GUIAction>&, int32_t)
{
    context.flow().startMode();
}

void newGame(ScreenContext& context, const DRef<GUIAction>&, int32_t)
{
    context.flow().newGame();
}

void continueSavedGame(ScreenContext& context, const DRef<GUIAction>&, int32_t)
{
    context.flow().continueSavedGame();
}

}  // namespace

std::span<const CommandRow> commands::levelFlow()
{
    // Static, because the returned span points into the array and is used after this function
    // ends.
    static constexpr CommandRow rows[] = {
        {ACTION_END_INTERRUPTED_GAME, 1, endInterruptedGame},
        {ACTION_RESTART_LEVEL, 1, restartLevel},
        {ACTION_START_MODE, 1, startMode},
        {ACTION_NEW_GAME, 1, newGame},
        {ACTION_CONTINUE_SAVED_GAME, 1, continueSavedGame},
    };
    return rows;
}
