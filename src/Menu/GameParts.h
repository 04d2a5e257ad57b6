#pragma once
// The parts of the game that its screens read and change: the options and
// device facts it started with, the score tables of the current player and
// the hero dialogs of the story.
#include "basalt/src/common/lang/DObject.h"
#include "src/gamelib/StringManager.h"

#include <cstdint>
#include <vector>

class GlobalHiscoreTable;
class HiscoreTable;

// What the game started with: the options of "options.dat", the device, the
// address table of the language, and the player's pointer mode.
class GameOptions {
public:
    // "options.dat": NO_MORE_GAMES, APP_EXIT_BUTTON and NO_ABOUT_URL; a
    // missing or unreadable file leaves them off.
    void readOptionsFile();
    // The device's platform type and its "input.touchscreen" property.
    void readDevice();
    // Whether the pointer counts as a touch screen, and whether the
    // language screen comes first (no language stored, several offered).
    void readStartChoices();
    // The address table of the current language ("url_<id>.dat", else
    // "url.dat"), read into the table held (a new one the first time).
    void loadUrls();
    void releaseUrls() { urls_.release(); }

    bool noMoreGames() const { return noMoreGames_; }
    bool exitButton() const { return exitButton_; }
    bool noAboutUrl() const { return noAboutUrl_; }
    bool chooseLanguage() const { return chooseLanguage_; }
    bool touchScreen() const { return touchScreen_; }
    int32_t platformType() const { return platformType_; }
    int32_t touchInput() const { return touchInput_; }
    // Whether the screens show soft-key labels: without a touch screen, and
    // on the platforms that have soft keys beside one.
    bool softKeys() const { return touchInput_ == 0 || platformType_ == 1 || platformType_ == 2; }
    const DRef<StringManager>& urls() const { return urls_; }
    // The "MOUSE" setting of the configuration record, 0 or 1.
    int32_t pointerMode() const { return pointerMode_; }
    void setPointerMode(int32_t mode) { pointerMode_ = mode; }
    // The next (or previous) pointer mode, round from 1 to 0.
    void stepPointerMode(bool next);

    // What a test or a made context sets in place of reading it.
    void setNoMoreGames(bool on) { noMoreGames_ = on; }
    void setExitButton(bool on) { exitButton_ = on; }
    void setNoAboutUrl(bool on) { noAboutUrl_ = on; }
    void setChooseLanguage(bool on) { chooseLanguage_ = on; }
    void setTouchScreen(bool on) { touchScreen_ = on; }
    void setDevice(int32_t platformType, int32_t touchInput)
    {
        platformType_ = platformType;
        touchInput_ = touchInput;
    }

private:
    bool noMoreGames_ = false;
    bool exitButton_ = false;
    bool noAboutUrl_ = false;
    bool chooseLanguage_ = false;
    bool touchScreen_ = false;
    int32_t platformType_ = 0;
    int32_t touchInput_ = 0;
    DRef<StringManager> urls_;
    int32_t pointerMode_ = 0;
};

// The current player's score tables: classic, arcade, puzzle.
class ScoreTables {
public:
    static constexpr int32_t kTables = 3;

    ScoreTables();
    ~ScoreTables();
    ScoreTables(const ScoreTables&) = delete;
    ScoreTables& operator=(const ScoreTables&) = delete;

    const DRef<HiscoreTable>& local(int32_t table) const { return local_[table]; }
    const DRef<GlobalHiscoreTable>& online(int32_t table) const { return online_[table]; }
    // Reads the player's tables, each local one sized by its mode's level count.
    void load(const int32_t levelCounts[kTables]);
    void releaseLocal();
    // Ends every online request under way.
    void cancelOnline();

    // The table whose request runs while the screen state is the online wait.
    const DRef<GlobalHiscoreTable>& pending() const { return pending_; }
    void setPending(DRef<GlobalHiscoreTable> table);

private:
    DRef<HiscoreTable> local_[kTables];
    DRef<GlobalHiscoreTable> online_[kTables];
    DRef<GlobalHiscoreTable> pending_;
};

// One story dialog between levels.
struct HeroesDialogRecord {
    int32_t index = 0;
    // The level before or after which it plays.
    int32_t level = 0;
    uint8_t beforeLevel = 0;
    uint8_t personFirst = 0;
    int32_t pageCount = 0;
    int32_t background = 0;
};

// The hero dialogs of the text table and the one being played, which pages
// through its copy of the listed record.
class HeroDialogs {
public:
    void add(const HeroesDialogRecord& record) { records_.push_back(record); }
    void clear() { records_.clear(); }
    const std::vector<HeroesDialogRecord>& records() const { return records_; }
    int32_t count() const { return int32_t(records_.size()); }
    // The first listed dialog that plays before (or after) the level; -1 for none.
    int32_t find(int32_t level, bool before) const;
    // Makes the listed dialog the current one, from its first page; false
    // for an index outside the list.
    bool choose(int32_t index);

    // The dialog being played: its pages left and who speaks next.
    const HeroesDialogRecord& current() const { return current_; }
    // The current dialog's page count as listed (its own when it is not listed).
    int32_t listedPages() const;
    // One page shown: the other person speaks next.
    void turnPage();

    // The number of the background picture loaded for a dialog; -1 for none.
    int32_t background() const { return background_; }
    void setBackground(int32_t background) { background_ = background; }
    // The next page step starts with the interlude (the finale's last page was shown).
    bool interludeNext() const { return interludeNext_; }
    void setInterludeNext(bool next) { interludeNext_ = next; }

private:
    std::vector<HeroesDialogRecord> records_;
    HeroesDialogRecord current_;
    int32_t background_ = -1;
    bool interludeNext_ = false;
};
