#pragma once
// Table of key=value texts read from the system's own text format: "//"
// comments, '=' entries, and include directives that pull further files into
// the table or replace a value by a file's whole text.
#include "basalt/src/common/io/DInputStream.h"
#include "basalt/src/common/io/DResourceLocator.h"
#include "basalt/src/common/lang/DInterface.h"
#include "basalt/src/common/lang/DObject.h"

#include <cstdint>
#include <string>
#include <vector>

class DHashtable;
class DString;

class DStringManager : public DObject {
public:
    // Nested includes deeper than this are skipped like files that cannot be opened.
    static constexpr std::size_t kMaxIncludeDepth = 16;

    // An empty table (11 buckets, 75 %), no base name, no locator.
    DStringManager();

    // Reads the stream line by line in the encoding (0 bytes, 1 UTF records,
    // 2 UTF-8) into the table and closes it. With newTable the table starts
    // empty and name becomes the folder base of includes (also for a null
    // stream, which adds nothing).
    void parse(DRef<DString> name, DRef<DInputStream> stream, int32_t encoding, bool newTable, bool upperCaseKeys);
    // Opens the name through the locator and parses it into this table; a
    // missing resource adds nothing. Without a locator raises DNullPointerException.
    void load(DRef<DString> name, int32_t encoding, bool upperCaseKeys);
    // Every line of the named resource followed by LF; empty when it is
    // missing. Without a locator raises DNullPointerException.
    DRef<DString> readWholeFile(DRef<DString> name, int32_t encoding);

    // Stores the value under the key as given, replacing an earlier one.
    void put(DRef<DString> key, DRef<DString> value);
    // The value, or the key itself when absent.
    DRef<DString> getString(DRef<DString> key);
    // The value, or null when absent.
    DRef<DString> getValue(DRef<DString> key);
    // The value as an integer (decimal, or hexadecimal after "0x"); the
    // default when absent or unparsable.
    int32_t getInt(DRef<DString> key, int32_t defaultValue);
    // Width and height from values like "240x320", "(240 x 320)" or
    // "240;320"; -1 for what is absent or unparsable.
    void getResolution(DRef<DString> key, int32_t& width, int32_t& height);

    // The locator through which includes are opened.
    void setResourceLocator(DInterfaceRef<DResourceLocator> locator);
    // Number of entries.
    int32_t size();
    // A file read into the table since it was last started anew (an include
    // too) ended inside a record: the lines before it were read, it was not.
    bool cutShort() const { return cutShort_; }

private:
    // The name of an included file: text from index on, lower-cased, trimmed,
    // below the base name's folder.
    DRef<DString> includeName(const DRef<DString>& text, int32_t index);

    DRef<DHashtable> table_;
    DRef<DString> baseName_;
    DInterfaceRef<DResourceLocator> locator_;
    // Names being parsed, outermost first, so that include cycles stop.
    std::vector<std::u16string> parsing_;
    bool cutShort_ = false;
};

// The text cut at every ';', untrimmed, empty parts kept ("" gives one empty part).
DRef<DObjectArray> splitAtSemicolon(DRef<DString> text);
// The same cut at any separator unit.
DRef<DObjectArray> splitAt(DRef<DString> text, char16_t separator);
