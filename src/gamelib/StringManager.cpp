/*
 * Wraps a DStringManager, which does the parsing and holds the entries, and gives it the game
 * library's resource search, so that includes are found the same way as the files named by
 * callers. On top of the plain table come values upper-cased on reading, and parseWhole and
 * loadWhole, which turn a damaged file into a line of text instead of an exception. The static
 * helpers work on what they are given and touch no table.
 */
#include "src/gamelib/StringManager.h"

#include "basalt/src/common/io/DResourceLocator.h"
#include "basalt/src/common/lang/DStringBuffer.h"
#include "basalt/src/common/lang/Ordinary.h"
#include "src/gamelib/GameLib.h"

#include <algorithm>

namespace {

// Includes of every table are opened through the resource search; the
// locator has no owner to count.
class SearchLocator : public DResourceLocator {
public:
    SearchLocator() : DResourceLocator(nullptr) {}
    DRef<DInputStream> open(DRef<DString> name) override { return GameLib::openResource(name); }
};

// One locator, made on the first call, is shared by all tables; it keeps no state of its own.
SearchLocator& searchLocator()
{
    static SearchLocator locator;
    return locator;
}

}  // namespace

StringManager::StringManager() : table_(new DStringManager())
{
    table_->setResourceLocator(DInterfaceRef<DResourceLocator>(&searchLocator()));
}

// Delegating first gives the table its locator, which must be in place before load meets an
// include.
StringManager::StringManager(DRef<DString> name, int32_t encoding) : StringManager()
{
    load(name, encoding, true, false);
}

void StringManager::load(DRef<DString> name, int32_t encoding, bool newTable, bool upperCaseKeys)
{
    parse(name, GameLib::openResource(name), encoding, newTable, upperCaseKeys);
}

void StringManager::parse(
    DRef<DString> name, DRef<DInputStream> stream, int32_t encoding, bool newTable, bool upperCaseKeys)
{
    table_->parse(name, stream, encoding, newTable, upperCaseKeys);
}

DRef<DString> StringManager::readWholeFile(DRef<DString> name, int32_t encoding)
{
    return table_->readWholeFile(name, encoding);
}

DRef<DString> StringManager::getString(DRef<DString> key)
{
    // getValue tells an absent key by null, so the key comes back in its own case rather than
    // upper-cased.
    if (upperCaseValues) {
        DRef<DString> value = table_->getValue(key);
        return value ? value->toUpperCase() : key;
    }
    return table_->getString(key);
}

DRef<DString> StringManager::getValue(DRef<DString> key)
{
    return table_->getValue(key);
}

int32_t StringManager::getInt(DRef<DString> key, int32_t defaultValue)
{
    return table_->getInt(key, defaultValue);
}

void StringManager::put(DRef<DString> key, DRef<DString> value)
{
    table_->put(key, value);
}

int32_t StringManager::size()
{
    return table_->size();
}

std::u16string StringManager::parseWhole(const DRef<DString>& name, DRef<DInputStream> stream, int32_t encoding)
{
    std::u16string_view fault;
    try {
        parse(name, stream, encoding, true, false);
        // A cut record raises nothing here, so it has to be asked for after the parse.
        if (cutShort()) {
            fault = u"a record runs past its end";
        }
    } catch (DExceptionBase& e) {
        if (e.is<DUTFDataFormatException>()) {
            fault = u"a record is not UTF-8";
        } else if (e.is<DStringIndexOutOfBoundsException>()) {
            fault = u"a directive ends before the name of its file";
        } else {
            throw;
        }
    }
    if (fault.empty()) {
        return {};
    }
    // Started anew with nothing read.
    parse(name, nullptr, encoding, true, false);
    // The view below points into the string that entry or name holds, so entry has to live until
    // the copy is made at the return.
    const DRef<DString> entry = GameLib::archiveEntry(name);
    std::u16string_view file = (entry ? entry : name)->view();
    if (file.starts_with(u'/')) {
        file.remove_prefix(1);
    }
    return std::u16string(file) + u" is damaged: " + std::u16string(fault);
}

std::u16string StringManager::loadWhole(const DRef<DString>& name, int32_t encoding)
{
    return parseWhole(name, GameLib::openResource(name), encoding);
}

DRef<StringManager> StringManager::setUpperCaseValues(bool flag)
{
    upperCaseValues = flag;
    return DRef<StringManager>(this);
}

DRef<DObjectArray> StringManager::split(DRef<DString> text, char16_t separator)
{
    return splitAt(text, separator);
}

DRef<DString> StringManager::readLine(DRef<DDataInputStream> in, int32_t encoding)
{
    return ordinaryOr<DEOFException::CODE>([&] { return in->readLineOrEnd(encoding); }, DRef<DString>());
}

char16_t StringManager::readUtf8Char(DRef<DDataInputStream> in)
{
    return in->readUtf8Char();
}

DRef<DString> StringManager::readAvailable(DRef<DDataInputStream> in)
{
    DRef<DStringBuffer> text(new DStringBuffer());
    // An error part way drops the bytes already read too. The cast through a signed unit widens by
    // sign: byte 0xE9 becomes 0xFFE9.
    const bool read = ordinary([&] {
        while (in->available() > 0) {
            text->appendChar(char16_t(int16_t(in->readByte())));
        }
    });
    if (!read) {
        return nullptr;
    }
    return text->length() > 0 ? text->toString() : nullptr;
}
