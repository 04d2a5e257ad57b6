#pragma once
// The hero dialogs of the story, as the text table lists them.
#include <cstdint>
#include <vector>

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
