/*
 * Fills a table from lines of text and answers typed lookups on it. parse takes a file line by
 * line: an include line goes through load, which opens the file and calls parse again on the same
 * table, while an include in a value is replaced by the text from readWholeFile. The base name,
 * the stack of names being parsed and the cut-short flag are shared by these nested calls. A
 * locator has to be set before any text with includes is parsed.
 */
#include "basalt/src/common/io/DStringManager.h"

#include "basalt/src/common/io/DDataInputStream.h"
#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/DSourceModules.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/common/lang/DStringBuffer.h"
#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/common/util/DHashtable.h"

#include <algorithm>

namespace {

constexpr const char* kModule = dmodule::DStringManager;

struct Directive {
    std::u16string_view text;
    // Where the file name starts: past the directive and one separator unit, so 9 for the eight
    // units of "#INCLUDE".
    int32_t nameIndex;
    int32_t encoding;  // -1: the encoding of the file being parsed
};

// Tested in this order, so the longer directives win over "#INCLUDE".
constexpr Directive kDirectives[] = {
    {u"#INCLUDE_JAVAUTF", 17, DDataInputStream::kUtfRecords},
    {u"#INCLUDE_TXT", 13, DDataInputStream::kBytes},
    {u"#INCLUDE", 9, -1},
};

// Matches the start of the text in any letter case. The result points into the static table, so it
// needs no release.
const Directive* directiveOf(const DRef<DString>& text)
{
    DRef<DString> upper = text->toUpperCase();
    for (const auto& d : kDirectives) {
        if (upper->view().starts_with(d.text)) {
            return &d;
        }
    }
    return nullptr;
}

// The next line, or null at the end of the input however the reader reports
// it; an input that ends inside a record sets cutShort.
DRef<DString> nextLine(DDataInputStream& in, int32_t encoding, bool& cutShort)
{
    DRef<DString> line;
    // When the read raises at the end of the input, line is still null, so the caller's loop stops
    // just as it does at a regular end.
    if (!ordinary<DEOFException::CODE>([&] { line = in.readLineOrEnd(encoding); })) {
        cutShort = true;
    }
    return line;
}

// Closes the stream on every way out of a parse.
class Closer {
public:
    explicit Closer(DRef<DInputStream> s) : s_(s) {}
    ~Closer()
    {
        if (s_) {
            // An exception leaving a destructor would end the program, so a failing close is
            // dropped here.
            try {
                s_->close();
            } catch (DExceptionBase&) {
            }
        }
    }
    Closer(const Closer&) = delete;
    Closer& operator=(const Closer&) = delete;

private:
    DRef<DInputStream> s_;
};

}  // namespace

DStringManager::DStringManager() : table_(new DHashtable(11, 75))
{
}

void DStringManager::setResourceLocator(DInterfaceRef<DResourceLocator> locator)
{
    locator_ = locator;
}

int32_t DStringManager::size()
{
    return table_->size();
}

DRef<DString> DStringManager::includeName(const DRef<DString>& text, int32_t index)
{
    // With the base name "lang/en.txt", the line "#include Common.TXT" gives "common.txt" here and
    // "lang/common.txt" at the end.
    DRef<DString> name = text->substringFrom(index)->toLowerCase()->trim();
    // Blanks alone after the directive name no file, no more than a line
    // that ends at the directive: both are a bare include, which its reader
    // names, where this one would open the base folder and quietly add nothing.
    if (name->length() == 0) {
        throwException<DStringIndexOutOfBoundsException>(kModule, __LINE__);
    }
    if (!baseName_) {
        return name;
    }
    int32_t slash = baseName_->lastIndexOf(u'/');
    if (slash < 0) {
        return name;
    }
    // slash + 1 keeps the slash itself: it is at 4 in "lang/en.txt", so the first five units,
    // "lang/", are taken.
    return baseName_->substring(0, slash + 1) + name;
}

void DStringManager::parse(
    DRef<DString> name, DRef<DInputStream> stream, int32_t encoding, bool newTable, bool upperCaseKeys)
{
    DRef<DDataInputStream> in(new DDataInputStream(stream));
    // Included files come with newTable false. Their own includes are therefore looked up below
    // the folder of the name that started the table, not below that of the including file.
    if (newTable) {
        table_ = new DHashtable(11, 75);
        baseName_ = name;
        cutShort_ = false;
    }
    if (!stream) {
        return;
    }
    Closer closer(stream);
    // A null name takes a place too, so that the depth is counted and pop_back has its match.
    parsing_.push_back(name ? std::u16string(name->view()) : std::u16string());
    // Takes the name off on an exception as well; a name left behind would make load skip that
    // file from then on.
    struct Pop {
        std::vector<std::u16string>& v;
        ~Pop() { v.pop_back(); }
    } pop {parsing_};

    while (DRef<DString> line = nextLine(*in, encoding, cutShort_)) {
        // Comments and directives count only at the very start of a line: "  //a=b" is an entry
        // with the key "  //a".
        if (line->view().starts_with(u"//")) {
            continue;
        }
        if (const Directive* d = directiveOf(line)) {
            // The name is worked out outside the guard around load, so a bare include raises out
            // of this parse. Entries an included file added before it failed stay in the table.
            DRef<DString> file = includeName(line, d->nameIndex);
            ordinary([&] { load(file, d->encoding < 0 ? encoding : d->encoding, upperCaseKeys); });
            continue;
        }
        // The first '=' divides the line and neither side is trimmed: "a=b=c" gives the key "a"
        // and the value "b=c".
        int32_t eq = line->indexOf(u'=');
        if (eq < 0) {
            continue;
        }
        DRef<DString> key = line->substring(0, eq);
        DRef<DString> value = line->substringFrom(eq + 1);
        if (upperCaseKeys) {
            key = key->toUpperCase();
        }
        if (const Directive* d = directiveOf(value)) {
            value = readWholeFile(includeName(value, d->nameIndex), d->encoding < 0 ? encoding : d->encoding);
        }
        // Later entries replace earlier ones, so a line below an include overrides the same key
        // from the included file, and one above it is overridden.
        put(key, value);
    }
}

// Just the files still open in parsing_ are refused; one included twice in a row is parsed twice.
// The outermost file counts in parsing_, so sixteen levels of includes fit below it.
void DStringManager::load(DRef<DString> name, int32_t encoding, bool upperCaseKeys)
{
    if (!locator_) {
        throwException<DNullPointerException>(kModule, 207);
    }
    // A file already being parsed would include itself forever.
    if (parsing_.size() > kMaxIncludeDepth
        || (name && std::find(parsing_.begin(), parsing_.end(), name->view()) != parsing_.end())) {
        return;
    }
    DRef<DInputStream> stream = locator_->open(name);
    parse(name, stream, encoding, false, upperCaseKeys);
}

// Takes the lines as they are: comments stay in and directives are not followed, so this cannot
// recurse and needs no entry in parsing_.
DRef<DString> DStringManager::readWholeFile(DRef<DString> name, int32_t encoding)
{
    if (!locator_) {
        throwException<DNullPointerException>(kModule, 226);
    }
    DRef<DStringBuffer> text(new DStringBuffer());
    DRef<DInputStream> stream = locator_->open(name);
    if (stream) {
        Closer closer(stream);
        DRef<DDataInputStream> in(new DDataInputStream(stream));
        while (DRef<DString> line = nextLine(*in, encoding, cutShort_)) {
            text->append(line);
            text->appendChar(u'\n');
        }
    }
    return text->toString();
}

void DStringManager::put(DRef<DString> key, DRef<DString> value)
{
    table_->put(key, value);
}

DRef<DString> DStringManager::getValue(DRef<DString> key)
{
    // The cast is unchecked. It holds because put, the one way into the table, accepts nothing but
    // strings as values.
    return DRef<DString>(static_cast<DString*>(table_->get(key)));
}

DRef<DString> DStringManager::getString(DRef<DString> key)
{
    DRef<DString> value = getValue(key);
    return value ? value : key;
}

int32_t DStringManager::getInt(DRef<DString> key, int32_t defaultValue)
{
    DRef<DString> value = getValue(key);
    // Relies on tryParseInt leaving n as it is when the value does not parse.
    int32_t n = defaultValue;
    if (value) {
        tryParseInt(value, n);
    }
    return n;
}

void DStringManager::getResolution(DRef<DString> key, int32_t& width, int32_t& height)
{
    width = -1;
    height = -1;
    DRef<DString> value = getValue(key);
    if (!value) {
        return;
    }
    // Brings the accepted forms down to one: "(240 X 320)" becomes " 240 ; 320 ", whose parts trim
    // to 240 and 320.
    value = value->toLowerCase()->replace(u'(', u' ')->replace(u')', u' ')->replace(u'x', u';');
    DRef<DObjectArray> parts = splitAtSemicolon(value);
    if (parts->length < 2) {
        return;
    }
    auto trimmed = [&](int32_t i) { return static_cast<DString*>(parts->at(i).get())->trim(); };
    // The height is tried only after a good width, so "wide;320" leaves both at -1. Parts after
    // the second are ignored.
    if (tryParseInt(trimmed(0), width)) {
        tryParseInt(trimmed(1), height);
    }
}

// Counts the separators to size the array, then fills it from the back. For "a;b;" there are three
// slots: the cut at 3 gives an empty last part, the cut at 1 gives "b", and "a" is left for slot
// 0.
DRef<DObjectArray> splitAt(DRef<DString> text, char16_t separator)
{
    std::u16string_view units = text->view();
    int32_t count = int32_t(std::count(units.begin(), units.end(), separator)) + 1;
    DRef<DObjectArray> parts(new DObjectArray(count));
    int32_t end = text->length();
    for (int32_t slot = count - 1; slot > 0; --slot) {
        // Finds a separator on each pass, because the loop runs exactly once per separator
        // counted.
        int32_t cut = int32_t(units.substr(0, std::size_t(end)).rfind(separator));
        parts->at(slot) = text->substring(cut + 1, end).get();
        end = cut;
    }
    parts->at(0) = text->substring(0, end).get();
    return parts;
}

DRef<DObjectArray> splitAtSemicolon(DRef<DString> text)
{
    return splitAt(text, u';');
}
