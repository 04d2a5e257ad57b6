#pragma once
// The game's key=value text tables ("//" comments, '=' entries, include and
// value directives), read through the game library's resource search.
#include "basalt/src/common/io/DDataInputStream.h"
#include "basalt/src/common/io/DStringManager.h"
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DString.h"

#include <string>

class StringManager : public DObject {
public:
    // An empty table, no base name.
    StringManager();
    // The same, then load(name, encoding, true, false).
    StringManager(DRef<DString> name, int32_t encoding);

    // Opens the name through the resource search and parses it; a name found
    // nowhere adds nothing (with newTable, leaves an empty table).
    void load(DRef<DString> name, int32_t encoding, bool newTable, bool upperCaseKeys);
    // Reads the stream (encoding 0 bytes, 1 UTF records, 2 UTF-8) into the
    // table and closes it; includes open through the resource search.
    void parse(DRef<DString> name, DRef<DInputStream> stream, int32_t encoding, bool newTable, bool upperCaseKeys);
    // Every line of the named resource plus one LF each; empty when missing.
    DRef<DString> readWholeFile(DRef<DString> name, int32_t encoding);

    // The value (upper-cased while the upper-case-values flag is set), or
    // the key itself when absent.
    DRef<DString> getString(DRef<DString> key);
    // The value, or null when absent.
    DRef<DString> getValue(DRef<DString> key);
    // The value as an integer; the default when absent or unparsable.
    int32_t getInt(DRef<DString> key, int32_t defaultValue);
    // Stores the pair unchanged, replacing an earlier value.
    void put(DRef<DString> key, DRef<DString> value);
    // Number of entries.
    int32_t size();
    // A file read since the table was last started anew ended inside a
    // record: the lines before it were read, it was not.
    bool cutShort() const { return table_->cutShort(); }
    // Parses the stream as a new table, as parse (name, stream, encoding,
    // true, false) does, and answers what the run's lines say of a damaged
    // one: "<entry> is damaged: a record runs past its end" (the table cut
    // short too), "... a record is not UTF-8" or "... a directive ends
    // before the name of its file" (a bare "#INCLUDE"), naming the archive entry
    // the name leads to. A damaged table is left empty, so that no part of
    // it is used; the answer is empty when it was read whole or the stream
    // is null.
    std::u16string parseWhole(const DRef<DString>& name, DRef<DInputStream> stream, int32_t encoding);
    // parseWhole of the name opened through the resource search: how every
    // table of the game data is read, so that its damage is named rather
    // than raised.
    std::u16string loadWhole(const DRef<DString>& name, int32_t encoding);
    // Sets the flag; the stored values stay as read. Returns this table.
    DRef<StringManager> setUpperCaseValues(bool flag);

    // The text cut at every separator unit, untrimmed, empty parts kept.
    static DRef<DObjectArray> split(DRef<DString> text, char16_t separator);
    // One line in the encoding; null at the end of the data. Only the
    // end-of-file family ends a line quietly; other errors reach the caller.
    static DRef<DString> readLine(DRef<DDataInputStream> in, int32_t encoding);
    // One unit of UTF-8 (lead byte from 0xE0: three bytes; from 0x80: two).
    static char16_t readUtf8Char(DRef<DDataInputStream> in);
    // The bytes the stream reports available, one unit each by sign
    // extension; null when nothing was read or an ordinary error came.
    static DRef<DString> readAvailable(DRef<DDataInputStream> in);

    bool upperCaseValues = false;

private:
    DRef<DStringManager> table_;
};
