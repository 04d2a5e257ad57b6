#pragma once
// Stored records that do not read as what they hold. A reader that finds
// one hands it here: its bytes are kept in a store of their own below its
// store before anything writes over them, and one line on stderr names it,
//   record store "<store>" holds <what>; <outcome>, and the <noun> as stored
//   is kept in "<store>\damaged-N"
// where N is the first number free (a store of that name that holds the same
// bytes already serves, so that a record read damaged again at the next start
// is not kept twice). The copy is written in one registry transaction: it is
// whole or absent. Read again within the run, the same bytes are neither
// named nor kept again. Where they cannot be kept (the store refuses the
// write, a lock, a read-only store), the line ends ", and the <noun> stays as
// stored until it can be kept aside", and the record store changes none of
// the store's records until they are kept: each change tries to keep them
// first, and while it cannot, stores nothing and says so in one line. A kept
// copy takes no change at all; it goes only with the store it lies below,
// when that store is deleted whole (DRecordStore::deleteRecordStore).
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

// Asked by the record store before it changes a store's records: false,
// after one line that says the change stored nothing, when the store is a
// kept copy ("<store>\damaged-N", which takes no change once made), or when a
// damaged record of the store waits to be kept aside and still cannot be.
bool mayChange(const DRef<DString>& store);

// Whether the store is a kept copy, "<store>\damaged-N" without regard to case.
bool isKeptCopy(const DRef<DString>& store);

// The record store deleted the store with every store below it: the damaged
// records named there are forgotten, as their copies went with it.
void forgetBelow(const DRef<DString>& store);

// Forgets the damaged records named so far, as at the end of a run: read
// again, they are named again.
void forgetDamaged();

}  // namespace recordio
