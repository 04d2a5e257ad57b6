#pragma once
// What the game draws, writes and plays with, owned in one place: the
// string table of the current language, the sounds, the image sets of the
// game's data, the aim line's arrows and the bitmap fonts (the canvas's).
// The game loads them at start-up and as screens need them; a test fills in
// only what it uses.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/graphics_common/microedition/lcdui/DImage.h"
#include "src/gamelib/FontSet.h"
#include "src/gamelib/ImageManager.h"
#include "src/gamelib/StringManager.h"
#include "src/gamelib/sound/SoundManager.h"

#include <cstdint>

class GameAssets {
public:
    // The image sets by the folder of the game's data they are read from.
    enum ImageSet : int32_t {
        kMenuSet,  // "img/Menu"
        kGameSet,  // "img/Game", kept only while a board is shown
        kHeroSet,  // "img/heroes"
        kGlowSet,  // "img/glows"
        kMapSet,  // "img/map"
        kAvatarSet,  // "img/avatar", the screens' titles too
        kHelpCubeSet,  // "img/HelpCubes"
        kImageSets,
    };
    // The game's sounds (GameSound, then the board's, boardsound).
    static constexpr int32_t kSounds = 32;

    // --- texts ---
    // The string table of the current language; null until loaded.
    const DRef<StringManager>& texts() const { return texts_; }
    // Reads the current language's table ("res_<id>.dat") into the table
    // held (a new one the first time), so whoever holds it reads the new
    // language. A table cut short ends the run naming it.
    void loadTexts();
    // The key's text in the current language (the key itself when missing).
    DRef<DString> text(const DRef<DString>& key) const { return texts_->getString(key); }
    // A number of the table. A missing or unreadable entry raises the
    // number-format exception, its message naming what is wrong: the
    // entry, the table, or the file missing from the data; an entry of a
    // table that is there also ends the run with a line naming the archive.
    int32_t number(const DRef<DString>& key) const;
    // A decimal number of the table that must lie within lowest..highest:
    // one outside, or one not written in decimal, is damage of the table,
    // which ends the run with a line naming it, and raises the
    // illegal-argument exception.
    int32_t numberWithin(const DRef<DString>& key, int32_t lowest, int32_t highest) const;

    // --- sounds ---
    const DRef<SoundManager>& sounds() const { return sounds_; }
    // The game's sound table at its starting volumes, switched off until
    // the player's answer.
    void loadSounds();
    // Stops every sound playing; nothing without sounds.
    void stopSounds();

    // --- bitmap fonts ---
    // The game's fonts; null until given.
    const DRef<FontSet>& fonts() const { return fonts_; }
    void setFonts(DRef<FontSet> fonts) { fonts_ = std::move(fonts); }

    // --- image sets ---
    // The set held, null while it is not loaded.
    const DRef<ImageManager>& images(ImageSet set) const { return images_[set]; }
    // Reads the set from the game's data, replacing the one held.
    const DRef<ImageManager>& load(ImageSet set, bool keepPalette);
    // The set held, read first when none is.
    const DRef<ImageManager>& ensure(ImageSet set, bool keepPalette);
    void setImages(ImageSet set, DRef<ImageManager> images) { images_[set] = std::move(images); }
    void drop(ImageSet set) { images_[set].release(); }

    // --- the aim line ---
    // Reads "select_left" (its palette kept, so that the aim line recolours
    // it) and makes its mirror.
    void loadAimArrows();
    // Arrow 0 ("select_left") or 1 (its mirror); null before they are loaded.
    DRef<DImage> aimArrow(int32_t index) const;

    // Lets go of everything, the sounds stopped and released first; the
    // fonts stay, being the canvas's.
    void release();

private:
    DRef<StringManager> texts_;
    DRef<SoundManager> sounds_;
    DRef<ImageManager> images_[kImageSets];
    DRef<FontSet> fonts_;
    DRef<DObjectArray> aimArrows_;
};
