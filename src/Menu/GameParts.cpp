/*
 * Keeps what the game learns at start, the score tables of the current player and the story
 * dialogs. The three classes share no state. The option readers each fill their own fields, and
 * the address table can be read again after a language change. Score tables have to be loaded
 * before online requests are cancelled, since the cancel loop calls through each entry unchecked.
 * A dialog is found by level, made current by its list index and then paged through a copy, so the
 * list stays as it was added.
 */
#include "src/Menu/GameParts.h"

#include "basalt/src/common/io/DArchive.h"
#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/win/lang/DSystem.h"
#include "src/Menu/GlobalHiscoreTable.h"
#include "src/Menu/HiscoreTable.h"
#include "src/gamelib/LangInfo.h"

namespace {

DRef<DString> lit(const char16_t* s)
{
    return DString::fromLiteral(s);
}

// The game's id at the score server and the tables' names, local and online.
constexpr int32_t kScoreGameId = 27;
constexpr const char16_t* kLocalTables[ScoreTables::kTables] = {u"hsClassic", u"hsArcade", u"hsPuzzle"};
constexpr const char16_t* kOnlineTables[ScoreTables::kTables] = {u"s_Varno_type1", u"s_Varno_type2", u"s_Varno_type3"};

}  // namespace

// ------------------------------------------------------------------ options

void GameOptions::readOptionsFile()
{
    // The flags are assigned after the load returns, so a load that throws leaves them at their
    // earlier values, which are false at start.
    ordinary([&] {
        DRef<StringManager> options = newRef<StringManager>();
        options->load(lit(u"options.dat"), 1, true, false);
        noMoreGames_ = options->getInt(lit(u"NO_MORE_GAMES"), 0) != 0;
        exitButton_ = options->getInt(lit(u"APP_EXIT_BUTTON"), 0) != 0;
        noAboutUrl_ = options->getInt(lit(u"NO_ABOUT_URL"), 0) != 0;
    });
}

void GameOptions::readDevice()
{
    platformType_ = DSystem::getPlatformType();
    touchInput_ = DSystem::getIntProperty(lit(u"input.touchscreen"));
}

void GameOptions::readStartChoices()
{
    touchScreen_ = DSystem::getIntProperty(lit(u"input.touchscreen")) != 0;
    chooseLanguage_ = !LangInfo::hasStoredLanguage() && LangInfo::languageCount() > 1;
}

void GameOptions::loadUrls()
{
    DRef<DString> name = lit(u"/url_") + LangInfo::currentId() + u".dat";
    if (get7zipEntrySize(name) < 0) {
        name = lit(u"/url.dat");
    }
    // One manager is reused for each reload, so code that kept a reference to it sees the new
    // language's addresses. After releaseUrls() a new one is made.
    if (!urls_) {
        urls_ = newRef<StringManager>();
    }
    urls_->load(name, 1, true, false);
}

void GameOptions::stepPointerMode(bool next)
{
    // With two modes both directions wrap to the same place: 1 + 1 = 2 becomes 0, and 0 - 1 = -1
    // becomes 1.
    pointerMode_ += next ? 1 : -1;
    if (pointerMode_ < 0) {
        pointerMode_ = 1;
    } else if (pointerMode_ > 1) {
        pointerMode_ = 0;
    }
}

// ------------------------------------------------------------- score tables

ScoreTables::ScoreTables() = default;
ScoreTables::~ScoreTables() = default;

void ScoreTables::load(const int32_t levelCounts[kTables])
{
    // levelCounts follows the order of the name arrays above. Both kinds of table are made anew,
    // so a reference copied earlier still holds the former player's table.
    for (int32_t i = 0; i < kTables; ++i) {
        local_[i] = newRef<HiscoreTable>();
        local_[i]->setup(lit(kLocalTables[i]), levelCounts[i]);
        local_[i]->load();
    }
    for (int32_t i = 0; i < kTables; ++i) {
        online_[i] = newRef<GlobalHiscoreTable>();
        online_[i]->setTable(kScoreGameId, lit(kOnlineTables[i]));
        online_[i]->load();
    }
}

void ScoreTables::releaseLocal()
{
    for (DRef<HiscoreTable>& table : local_) {
        table.release();
    }
}

void ScoreTables::cancelOnline()
{
    for (DRef<GlobalHiscoreTable>& table : online_) {
        table->cancel();
    }
}

void ScoreTables::setPending(DRef<GlobalHiscoreTable> table)
{
    pending_ = std::move(table);
}

// ------------------------------------------------------------- hero dialogs

int32_t HeroDialogs::find(int32_t level, bool before) const
{
    for (size_t i = 0; i < records_.size(); ++i) {
        if (records_[i].level == level && (records_[i].beforeLevel != 0) == before) {
            return int32_t(i);
        }
    }
    return -1;
}

bool HeroDialogs::choose(int32_t index)
{
    if (index < 0 || index >= count()) {
        return false;
    }
    // A copy, because turnPage() counts its pages down while listedPages() still needs the full
    // count from the list.
    current_ = records_[size_t(index)];
    return true;
}

int32_t HeroDialogs::listedPages() const
{
    // The record's own index serves as its list position here, so the two have to agree. In a list
    // of 3, index 5 falls back to the current count, which turnPage() may have lowered.
    const int32_t n = current_.index;
    return n >= 0 && n < count() ? records_[size_t(n)].pageCount : current_.pageCount;
}

void HeroDialogs::turnPage()
{
    current_.personFirst = !current_.personFirst;
    --current_.pageCount;
}
