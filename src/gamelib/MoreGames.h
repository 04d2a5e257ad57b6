#pragma once
// The catalogue of further games: one entry per title, with an icon, a
// description in the current language and, where one is known, a web
// address; read from the game's resources under "moregames/" and shown as a
// scrolling panel of rows built with the widget library. Choosing a row
// that has an address posts the caller's action with that address.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/common/util/DVector.h"
#include "basalt/src/graphics_common/microedition/lcdui/DImage.h"
#include "projects/guilib/GUIAnimation.h"
#include "projects/guilib/GUIWidget.h"
#include "src/gamelib/ImageFont.h"
#include "src/gamelib/StringManager.h"

#include <cstdint>

class MoreGames : public DObject {
public:
    // The singleton, made and loaded on the first call, which also registers
    // it for changes of language.
    static DRef<MoreGames> getInstance();
    static void release();

    // Reads what is still missing (list, addresses, icons) and the
    // descriptions of the current language. A missing list reads as empty;
    // a damaged table of addresses or descriptions (a bare include line) is
    // named once on stderr and left empty.
    void load();
    // Reloads the descriptions when the code differs, ignoring case.
    void setLanguage(DRef<DString> code);
    // The language listener.
    static void languageChanged(intptr_t word);

    // 0 while the list has not been read.
    int32_t getCount();
    // An index outside the list raises DArrayIndexOutOfBoundsException.
    DRef<DString> getId(int32_t index);
    // The entry's address, null when it has none.
    DRef<DString> getUrl(int32_t index);
    // The entry's icon, null when missing; an index outside the array
    // raises DIndexOutOfBoundsException.
    DRef<DImage> getIcon(int32_t index);

    // The list panel: a new one when the holder is empty, else the given one
    // filled. One row per entry with the icon and the capitalised
    // description in `font`; the focused row shows `highlight` (made when
    // the holder is empty). Up plays `soundId` (none below 0). Null for a
    // null font or an action code below 0.
    static DRef<GUIWidget> createScreen(DRef<ImageFont> font, int32_t actionCode, DRef<GUIAnimation>& highlight,
        int32_t soundId, DRef<GUIWidget>& panel);
    // Sizes the panel's rows to its tallest description as it reads now and
    // stacks them. A panel built before the language was chosen holds the
    // words of another language after the choice: its screen calls this
    // when it is shown.
    static void fitRows(const DRef<GUIWidget>& panel);

    DRef<DVector> ids;
    DRef<StringManager> descriptions;
    DRef<StringManager> urls;
    DRef<DObjectArray> icons;
    DRef<DString> language;

private:
    // A row's text as the rows show it: the entry's key through the
    // upper-cased descriptions, justified in the font, the icon as "%ICON%".
    void setUpText(const DRef<GUIText>& text, int32_t index, const DRef<GUIBitmapFont>& font, int32_t gap);
};
