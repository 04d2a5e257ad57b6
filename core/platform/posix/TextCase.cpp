#include "platform/TextCase.h"

#include <locale.h>
#include <wctype.h>

namespace platform {

namespace {

// The C locale only knows ASCII cases; C.UTF-8 carries the full Unicode tables.
locale_t unicodeLocale()
{
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (l == static_cast<locale_t>(0)) {
            l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(0));
        }
        return l;
    }();
    return loc;
}

char16_t mapUnit(char16_t unit, bool upper)
{
    if (unit >= 0xD800 && unit <= 0xDFFF) {
        return unit;
    }
    locale_t loc = unicodeLocale();
    wint_t c = static_cast<wint_t>(unit);
    wint_t r;
    if (loc != static_cast<locale_t>(0)) {
        r = upper ? towupper_l(c, loc) : towlower_l(c, loc);
    } else {
        r = upper ? towupper(c) : towlower(c);
    }
    // A mapping that leaves the 16-bit range cannot be stored in one unit.
    return r <= 0xFFFF ? static_cast<char16_t>(r) : unit;
}

}  // namespace

char16_t toLowerUnit(char16_t unit)
{
    return mapUnit(unit, false);
}

char16_t toUpperUnit(char16_t unit)
{
    return mapUnit(unit, true);
}

}  // namespace platform
