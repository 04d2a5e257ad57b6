#pragma once
// Case mapping of single UTF-16 units, as the platform's wide-text casing does.
//
// Surface at a glance:
//   toLowerUnit / toUpperUnit - map one unit; units without a case come back unchanged

namespace platform {

// The lower-case form of the unit (Unicode simple case mapping); surrogates unchanged.
char16_t toLowerUnit(char16_t unit);

// The upper-case form of the unit (Unicode simple case mapping); surrogates unchanged.
char16_t toUpperUnit(char16_t unit);

}  // namespace platform
