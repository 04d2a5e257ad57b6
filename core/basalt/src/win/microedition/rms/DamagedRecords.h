#pragma once
// Stored records that do not read as what they hold. A reader that finds
// one hands it here: its bytes are kept in a store of their own below its
// store before anything writes over them, and one line on stderr names it,
//   record store "<store>" holds <what>; <outcome>, and the <noun> as stored
//   is kept in "<store>\damaged-N"
// where N is the first number free (a store of that name that holds the same
// bytes already serves, so that a record read damaged again at the next start
// is not kept twice). Read again within the run, the same bytes are neither
// named nor kept again. Where they cannot be kept (the store refuses the
// write, a lock, a read-only store), the line ends ", and the <noun> stays as
// stored until it can be kept aside", and nothing writes over the record or
// removes its store until they are kept: each write of this library tries to
// keep them first, and while it cannot, stores nothing and says so in one line.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DPrimitives.h"
#include "basalt/src/common/lang/DString.h"

#include <string>
#include <string_view>
#include <vector>

namespace recordio {

// What is wrong in a stored record and what the game makes of it, in the
// words of the line that names it ("holds <what>; <outcome>").
struct Fault {
    std::string what;
    std::string outcome;
    explicit operator bool() const { return !what.empty(); }
};

// Keeps the store's records as read (record 1 first) and names the fault, as
// above; noun is what the line calls the record ("record", "list"). The name
// of the store that keeps them, empty while they cannot be kept.
std::u16string keepDamaged(const DRef<DString>& store, const std::vector<DRef<DbyteArray>>& records, const Fault& fault,
    std::string_view noun = "record");

// Whether the store's records may be written over or removed now: true
// unless a damaged record of the store waits to be kept aside and still
// cannot be, in which case one line says the save stored nothing. Every
// write of this library asks it first; a writer of its own asks it too.
bool mayReplace(const DRef<DString>& store);

// Forgets the damaged records named so far, as at the end of a run: read
// again, they are named again.
void forgetDamaged();

}  // namespace recordio
