#pragma once
// The options and device facts the game started with, and the address
// table of the current language.
#include "basalt/src/common/lang/DObject.h"
#include "src/gamelib/StringManager.h"

#include <cstdint>

// What the game started with: the options of "options.dat", the device, the
// address table of the language, and the player's pointer mode.
class GameOptions {
public:
    // "options.dat": NO_MORE_GAMES, APP_EXIT_BUTTON and NO_ABOUT_URL; a
    // missing or unreadable file leaves them off, and so does a damaged
    // one, named once on stderr.
    void readOptionsFile();
    // The device's platform type and its "input.touchscreen" property.
    void readDevice();
    // Whether the pointer counts as a touch screen, and whether the
    // language screen comes first (no language stored, several offered).
    void readStartChoices();
    // The address table of the current language ("url_<id>.dat", else
    // "url.dat"), read into the table held (a new one the first time). A
    // damaged one is named once on stderr and left empty.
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
    // The maker's address ("VENDOR_URL" of the address table); null when
    // the table lacks it, as a damaged one does.
    DRef<DString> vendorUrl() const;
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
