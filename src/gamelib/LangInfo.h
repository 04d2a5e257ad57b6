#pragma once
// The languages the game offers ("lang.dat"), the player's choice between
// runs (the record "langid") and the listeners told when it changes.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/common/util/DHashtable.h"
#include "basalt/src/graphics_common/microedition/lcdui/DImage.h"
#include "src/gamelib/DCallBack.h"

class LangInfo : public DObject {
public:
    // The instance, made and initialised on first use.
    static DRef<LangInfo> getInstance();
    // Drops the instance (at shut-down); the next use reads everything anew.
    static void release();

    // Number of language names (0 when there are none).
    static int32_t languageCount();
    // Name and flag image of a language; an index outside the lists raises
    // DIndexOutOfBoundsException. A missing flag image is null.
    static DRef<DString> nameAt(int32_t index);
    static DRef<DImage> flagImageAt(int32_t index);
    static DRef<DString> currentName();
    static DRef<DString> currentId();
    static DRef<DImage> currentFlagImage();
    // The chosen language's index.
    static int32_t currentIndex();
    // Makes the language current (setLanguage on the instance).
    static void select(int32_t index);
    // Whether a language record exists with at least one byte.
    static bool hasStoredLanguage();
    // Registers a callback, called after every change of language; an equal
    // callback registered again replaces the earlier one.
    static void addListener(DRef<DCallBack> callback);

    // A negative index does nothing. A new index becomes current, is stored
    // and every listener is called; the current index again is only stored,
    // once per run.
    void setLanguage(int32_t index);

    int32_t current = -1;
    DRef<DObjectArray> names;
    DRef<DObjectArray> ids;
    DRef<DObjectArray> flags;
    DRef<DHashtable> listeners;
    bool stored = false;

private:
    void init();
    // The stored index; 0 when the record is missing, short or out of range.
    int32_t readLangId();
    void writeLangId(int32_t index);
    DRef<DString> textAt(const DRef<DObjectArray>& list, int32_t index);
};
