/*
 * Loads the string table, sounds, image sets and aim arrows into slots that the rest of the game
 * reads through getters. loadTexts has to run before number and numberWithin, which read texts_
 * without a null test. numberWithin checks how the entry is written, then lets number parse it and
 * word a missing one. Damage found in the table goes to GameLib::endOnDataFailure, and the number
 * readers also throw, so no caller carries on with an invented value. Sounds and pictures are
 * picked by tables whose order has to match the ids used as indexes.
 */
#include "src/Menu/game/GameAssets.h"

#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/Ordinary.h"

#include "src/Menu/builders/MenuBuilders.h"
#include "src/Menu/builders/GameSounds.h"
#include "src/gamelib/GameLib.h"
#include "src/gamelib/LangInfo.h"
#include "src/varno/BoardSounds.h"

namespace {

using screenparts::lit;

// Indexed by ImageSet, so the order has to follow the enum: kMapSet is 4 and finds "img/map". A
// set added to the enum without a name here would leave a null pointer at the end.
constexpr const char16_t* kImageSetNames[GameAssets::kImageSets] = {
    u"img/Menu",
    u"img/Game",
    u"img/heroes",
    u"img/glows",
    u"img/map",
    u"img/avatar",
    u"img/HelpCubes",
};

// One row per sound; loadSounds splits the rows into the parallel arrays that SoundManager::init
// takes.
struct SoundEntry {
    int32_t id;
    const char16_t* name;
    int32_t unloadClass;
    int32_t group;
};

// Unload class 1 sounds go whenever the menus are entered; the groups pause
// and resume together.
constexpr SoundEntry kSoundTable[GameAssets::kSounds] = {
    {kMenuMoveSound, u"snd/menu_move", 0, 2},
    {kMenuSelectSound, u"snd/menu_select", 0, 2},
    {kMenuMusic, u"snd/menu", 0, 0},
    {kMapPointSound, u"snd/map_next_point", 0, 3},
    {kCubeStartSound, u"snd/cube_start", 0, 3},
    {kBuySound, u"snd/buy", 0, 3},
    {kBuyErrorSound, u"snd/buy_error", 0, 3},
    {kGameMusic1, u"snd/game01", 1, 1},
    {kGameMusic2, u"snd/game02", 1, 1},
    {kGameMusic3, u"snd/game03", 1, 1},
    {boardsound::kBubble1, u"snd/bubble1", 1, 3},
    {boardsound::kBubble2, u"snd/bubble2", 1, 3},
    {boardsound::kCombo, u"snd/combo", 1, 3},
    {boardsound::kBonus, u"snd/bonus", 1, 3},
    {boardsound::kClash, u"snd/cube_clash", 1, 3},
    {boardsound::kClashCrumble, u"snd/cube_clash_crumble", 1, 3},
    {boardsound::kClashMove, u"snd/cube_clash_move", 1, 3},
    {boardsound::kCoin, u"snd/cube_coin", 1, 3},
    {boardsound::kExplode, u"snd/cube_explode", 1, 3},
    {boardsound::kFallCrumble, u"snd/cube_fall_crumble", 1, 3},
    {boardsound::kFlash, u"snd/cube_flash", 1, 3},
    {boardsound::kDisappear, u"snd/cubes_disappear", 1, 3},
    {boardsound::kLift, u"snd/cube_lift", 1, 3},
    {boardsound::kMove, u"snd/cube_move", 1, 3},
    {boardsound::kIntegrate, u"snd/cubes_integrate", 1, 3},
    {boardsound::kLose, u"snd/lose", 1, 3},
    {boardsound::kOldShip, u"snd/old_ship", 1, 3},
    {boardsound::kWaterDrop1, u"snd/water_drop1", 1, 3},
    {boardsound::kWaterDrop1 + 1, u"snd/water_drop2", 1, 3},
    {boardsound::kWaterDrop1 + 2, u"snd/water_drop3", 1, 3},
    {boardsound::kWin, u"snd/win", 1, 3},
    {boardsound::kTick, u"snd/tick", 1, 3},
};

// Every sound's name stands at its id; the board's follow the game's own.
constexpr bool soundsInPlace()
{
    // A row inserted in the wrong place shifts the later ones off their ids and stops the build. A
    // row left out at the end is caught too, as its id would be 0.
    for (int32_t i = 0; i < GameAssets::kSounds; ++i) {
        if (kSoundTable[i].id != i) {
            return false;
        }
    }
    // kGameSounds has to be the place of the first board sound: ten game sounds fill rows 0 to 9,
    // so kBubble1 stands at 10.
    return kSoundTable[kGameSounds].id == boardsound::kBubble1;
}
static_assert(soundsInPlace(), "the sound table lists each sound at its id");

// The file to blame for an entry missing from the string table: the language
// list when it is missing (its stand-in names a table that does not exist),
// else the table itself when that is missing; empty when both exist.
std::u16string missingTextFile()
{
    // Opening is the test for existence, and the first name that fails is returned, so lang.dat is
    // blamed when both are absent.
    for (DRef<DString> name : {lit(u"lang.dat"), u"res_" + LangInfo::currentId() + u".dat"}) {
        if (!GameLib::openResource(name)) {
            return std::u16string(name->view());
        }
    }
    return {};
}

// Damage of the string table: the run ends with a line naming it.
[[noreturn]] void endOnDamage(const DRef<DString>& what)
{
    // The run's failure is noted first; the throw then keeps the noreturn promise without relying
    // on endOnDataFailure to stay away.
    const std::u16string text(what->view());
    GameLib::endOnDataFailure(text);
    throw DExceptionBase::withFormat(DIllegalArgumentException::CODE, u"game data: %s", text.c_str());
}

}  // namespace

void GameAssets::loadTexts()
{
    if (!texts_) {
        texts_ = newRef<StringManager>();
    }
    // An id of "en" gives "res_en.dat".
    const DRef<DString> name = u"res_" + LangInfo::currentId() + u".dat";
    // The game has no words without its table: a damaged one ends the run.
    if (const std::u16string damage = texts_->loadWhole(name, 1); !damage.empty()) {
        GameLib::endOnDataFailure(damage);
    }
}

int32_t GameAssets::number(const DRef<DString>& key) const
{
    // A missing key comes back as the key itself, which is no number when it is a word, so missing
    // and malformed entries both arrive in the catch below.
    DRef<DString> value = texts_->getString(key);
    try {
        return DInteger::parseInt(value);
    } catch (DExceptionBase& e) {
        // Only ordinary exceptions are reworded as data damage; others pass through unchanged.
        if (!e.is(DExceptionBase::ORDINARY)) {
            throw;
        }
        const std::u16string table(u"res_" + std::u16string(LangInfo::currentId()->view()) + u".dat");
        std::u16string what = u"the entry " + std::u16string(key->view());
        // Text that differs from the key proves the entry exists, so its content is at fault; text
        // equal to the key is taken as a missing entry.
        if (!value->equals(key.get())) {
            what += u" of " + table + u" is not a number";
        } else if (const std::u16string missing = missingTextFile(); !missing.empty()) {
            // With a whole file absent only the exception is raised; endOnDataFailure is not
            // called on this path.
            throw DExceptionBase::withFormat(e, u"game data: %s is missing from game.dat", missing.c_str());
        } else {
            what += u" is missing from " + table;
        }
        // The run's line names the archive too, which the message has no room for.
        GameLib::endOnDataFailure(what);
        throw DExceptionBase::withFormat(e, u"game data: %s", what.c_str());
    }
}

int32_t GameAssets::numberWithin(const DRef<DString>& key, int32_t lowest, int32_t highest) const
{
    const DRef<DString> damage = u"res_" + LangInfo::currentId() + u".dat is damaged: its entry " + key;
    // A count is written in decimal; "0x20", " 12" or "12a" is damage, not a count.
    if (const DRef<DString> value = texts_->getValue(key)) {
        // A missing entry gives null and skips this check, leaving number to word the complaint.
        // The radix is fixed at 10 here because number's own parse is not the one that enforces
        // decimal writing.
        if (!ordinary([&] { DInteger::parseIntRadix(value, 10); })) {
            endOnDamage(damage + u" is not a decimal number");
        }
    }
    const int32_t n = number(key);
    // Both bounds are allowed: for 0 to 50, the values 0 and 50 pass and 51 is damage.
    if (n < lowest || n > highest) {
        endOnDamage(damage + u" is " + n + u", outside " + lowest + u" to " + highest);
    }
    return n;
}

void GameAssets::loadSounds()
{
    // The three arrays share one index, which is also the sound id thanks to the static_assert.
    // Row 2, kMenuMusic, becomes the name "snd/menu" with class 0 and group 0.
    DRef<DObjectArray> names = newRef<DObjectArray>(kSounds);
    DRef<DintArray> classes = newRef<DintArray>(kSounds);
    DRef<DintArray> groups = newRef<DintArray>(kSounds);
    for (int32_t i = 0; i < kSounds; ++i) {
        names->at(i) = lit(kSoundTable[i].name).get();
        classes->at(i) = kSoundTable[i].unloadClass;
        groups->at(i) = kSoundTable[i].group;
    }
    // Unlike loadTexts, this makes a new manager at each call, so whoever kept the previous one
    // has to be handed this one.
    sounds_ = newRef<SoundManager>();
    sounds_->init(names, classes, groups, 4, 1);
    sounds_->setSfxVolume(30);
    sounds_->setMusicVolume(20);
    sounds_->enabled = false;
}

void GameAssets::stopSounds()
{
    // The test lets this be called before loadSounds and after release.
    if (sounds_) {
        sounds_->stop(-1, false);
    }
}

const DRef<ImageManager>& GameAssets::load(ImageSet set, bool keepPalette)
{
    // The caller gets a reference to the slot, not a copy: a later load, setImages, drop or
    // release changes what it sees. Copy the DRef to keep the set.
    images_[set] = screenparts::loadImageSet(kImageSetNames[set], keepPalette);
    return images_[set];
}

const DRef<ImageManager>& GameAssets::ensure(ImageSet set, bool keepPalette)
{
    // keepPalette counts only when the set is read now; a set already held is returned as it was
    // loaded.
    return images_[set] ? images_[set] : load(set, keepPalette);
}

void GameAssets::loadAimArrows()
{
    // The array is made before the picture is read, so without the picture both places stay empty
    // and aimArrow answers null.
    aimArrows_ = newRef<DObjectArray>(2);
    if (DRef<DImage> arrow = GameLib::loadImage(lit(u"select_left"), true)) {
        aimArrows_->at(0) = arrow.get();
        // Transform 2 gives the mirrored copy, so one picture in the data serves both sides.
        aimArrows_->at(1) = DImage::createTransformedImage(arrow, 2).get();
    }
}

DRef<DImage> GameAssets::aimArrow(int32_t index) const
{
    // The array has two places, so indexes -1 and 2 both give null instead of reaching outside it.
    if (!aimArrows_ || index < 0 || index >= aimArrows_->length) {
        return nullptr;
    }
    // The cast holds because loadAimArrows stores nothing but DImage objects in the array.
    return DRef<DImage>(static_cast<DImage*>(aimArrows_->at(index).get()));
}

void GameAssets::release()
{
    // The manager's own release runs while it is still held; the call with a dot below only lets
    // go of the reference.
    if (sounds_) {
        sounds_->release();
    }
    sounds_.release();
    for (DRef<ImageManager>& set : images_) {
        set.release();
    }
    aimArrows_.release();
    // After this text and number have no table to read, until loadTexts makes a new one.
    texts_.release();
}
