/*
 * Gathers the start-up settings from options.dat, the device properties and the stored language,
 * and holds the address table. Damage in either file is only reported and play goes on, whereas a
 * damaged string table ends the run. loadUrls picks its file by the current language, so it has to
 * run again after the language changes.
 */
#include "src/Menu/game/GameOptions.h"

#include "basalt/src/common/io/DArchive.h"
#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/win/lang/DSystem.h"
#include "src/gamelib/GameLib.h"
#include "src/gamelib/LangInfo.h"

namespace {

DRef<DString> lit(const char16_t* s)
{
    return DString::fromLiteral(s);
}

}  // namespace

void GameOptions::readOptionsFile()
{
    ordinary([&] {
        const DRef<DString> name = lit(u"options.dat");
        DRef<StringManager> options = newRef<StringManager>();
        if (const std::u16string damage = options->loadWhole(name, 1); !damage.empty()) {
            GameLib::reportDataFault(damage, u"the game plays on with the default options");
            return;
        }
        // A missing entry counts as 0, and a number other than 0 switches the option on.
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
    // With two languages and none stored this is true; with a single language it is false, as
    // there is nothing to choose.
    chooseLanguage_ = !LangInfo::hasStoredLanguage() && LangInfo::languageCount() > 1;
}

void GameOptions::loadUrls()
{
    DRef<DString> name = lit(u"/url_") + LangInfo::currentId() + u".dat";
    // A negative size means the archive has no table for this language.
    if (get7zipEntrySize(name) < 0) {
        name = lit(u"/url.dat");
    }
    if (!urls_) {
        urls_ = newRef<StringManager>();
    }
    // No part of a damaged table is used.
    if (const std::u16string damage = urls_->loadWhole(name, 1); !damage.empty()) {
        GameLib::reportDataFault(damage, u"the game plays on without its addresses");
    }
}

DRef<DString> GameOptions::vendorUrl() const
{
    return urls_ ? urls_->getValue(lit(u"VENDOR_URL")) : nullptr;
}

void GameOptions::stepPointerMode(bool next)
{
    pointerMode_ += next ? 1 : -1;
    // Stepping on from 1 gives 2, which wraps to 0; stepping back from 0 gives -1, which wraps to
    // 1.
    if (pointerMode_ < 0) {
        pointerMode_ = 1;
    } else if (pointerMode_ > 1) {
        pointerMode_ = 0;
    }
}
