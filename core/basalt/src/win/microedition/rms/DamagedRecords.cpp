/*
 * Keeps the original bytes of damaged records from being overwritten. keepDamaged copies them into
 * a numbered store below the one they came from, reports it on stderr and remembers the result in
 * a list that lives as long as the process. mayChange consults that list: while a store's damaged
 * bytes have no copy, it tries the copying again and refuses the change if that fails too. An
 * empty keptIn is the shared sign for bytes that still wait. forgetBelow and forgetDamaged drop
 * entries again, the first when a store has been deleted.
 */
#include "basalt/src/win/microedition/rms/DamagedRecords.h"

#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/win/microedition/rms/DRecordStore.h"
#include "platform/Registry.h"

#include <algorithm>
#include <cstdio>

namespace recordio {
namespace {

using Bytes = std::vector<uint8_t>;

// The stores tried for one damaged record before the keeping gives up.
constexpr int32_t kMaxKept = 1000;

// A damaged record named in this run: in which database, its store, its
// bytes, and where they are kept (empty while they wait to be kept).
struct Named {
    std::string database;
    DRef<DString> store;
    std::vector<Bytes> records;
    std::u16string keptIn;
    std::string noun;
};

std::vector<Named>& namedRecords()
{
    static std::vector<Named> named;
    return named;
}

// Matches the current database as well as the store name, so an entry made under another database
// does not count. The pointer leads into the vector and holds only until an entry is added or
// erased.
Named* find(const DRef<DString>& store)
{
    const std::string database = platform::registry::databasePath();
    for (Named& n : namedRecords()) {
        if (n.database == database && n.store->equalsIgnoreCase(store)) {
            return &n;
        }
    }
    return nullptr;
}

std::string text(std::u16string_view s)
{
    return DString::fromView(s)->toPlatformText();
}

DRef<DbyteArray> arrayOf(const Bytes& bytes)
{
    DRef<DbyteArray> array = newRef<DbyteArray>(int32_t(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), array->bytes());
    return array;
}

// Whether the store holds exactly these records, ids 1 up.
bool holdsExactly(const DRef<DRecordStore>& store, const std::vector<Bytes>& records)
{
    return ordinaryOr(
        [&] {
            // With the counts equal, finding each id from 1 up leaves no room for a further
            // record.
            if (store->getNumRecords() != int32_t(records.size())) {
                return false;
            }
            for (size_t i = 0; i < records.size(); ++i) {
                const DRef<DbyteArray> held = store->getRecord(int32_t(i + 1));
                if (!std::equal(records[i].begin(), records[i].end(), held->bytes(), held->bytes() + held->size())) {
                    return false;
                }
            }
            return true;
        },
        false);
}

// Copies the records into the first free "<store>\damaged-N" in one
// registry transaction, or finds one that holds them already; its name, empty
// when the store refused.
std::u16string keep(const DRef<DString>& store, const std::vector<Bytes>& records)
{
    std::vector<DRef<DbyteArray>> arrays;
    for (const Bytes& r : records) {
        arrays.push_back(arrayOf(r));
    }
    std::u16string kept;
    ordinary([&] {
        // If "\damaged-1" holds other bytes and "\damaged-2" is missing, the second is created and
        // filled. With no records, or with all 1000 numbers taken by other bytes, the name stays
        // empty.
        for (int32_t n = 1; n <= kMaxKept && !records.empty(); ++n) {
            const DRef<DString> aside = store + u"\\damaged-" + n;
            DRef<DRecordStore> held = DRecordStore::openIfExists(aside);
            // Filling claims the store: one another game filled meanwhile
            // serves when it holds the same bytes, else leaves it to the next
            // number.
            if (!held || held->getNumRecords() == 0) {
                held = DRecordStore::openRecordStore(aside, true);
                if (held->fillRecords(arrays)) {
                    kept = aside->view();
                    return;
                }
            }
            if (holdsExactly(held, records)) {
                kept = aside->view();
                return;
            }
        }
    });
    return kept;
}

// Whether store is top or lies below it (store names compare without regard to case).
bool atOrBelow(const DRef<DString>& store, const DRef<DString>& top)
{
    const std::u16string s(store->toLowerCase()->view()), t(top->toLowerCase()->view());
    // For the top "scores" this accepts "scores" and "scores\damaged-1" but not "scores2", where a
    // "2" stands in place of the backslash. The size test comes first so that the index stays
    // inside the name.
    return s.starts_with(t) && (s.size() == t.size() || s[t.size()] == u'\\');
}

void sayKeptLater(const Named& n)
{
    std::fprintf(stderr, "record store \"%s\": the %s as stored is now kept in \"%s\"\n",
        n.store->toPlatformText().c_str(), n.noun.c_str(), text(n.keptIn).c_str());
}

}  // namespace

std::u16string keepDamaged(
    const DRef<DString>& store, const std::vector<DRef<DbyteArray>>& records, const Fault& fault, std::string_view noun)
{
    std::vector<Bytes> copies;
    for (const DRef<DbyteArray>& r : records) {
        copies.emplace_back(r ? Bytes(r->bytes(), r->bytes() + r->size()) : Bytes());
    }
    // The same damage met again prints no second report; it only retries the copying if none has
    // succeeded so far. Other bytes in the same store go on below as new damage.
    if (Named* seen = find(store); seen && seen->records == copies) {
        if (seen->keptIn.empty() && !(seen->keptIn = keep(store, copies)).empty()) {
            sayKeptLater(*seen);
        }
        return seen->keptIn;
    }
    // The copying runs while the entry is built, so the report below can already say where the
    // bytes are kept or that they still wait.
    Named n {
        platform::registry::databasePath(), DString::copyOf(store), copies, keep(store, copies), std::string(noun)};
    const std::string tail = n.keptIn.empty()
        ? ", and the " + n.noun + " stays as stored until it can be kept aside"
        : ", and the " + n.noun + " as stored is kept in \"" + text(n.keptIn) + "\"";
    std::fprintf(stderr, "record store \"%s\" holds %s; %s%s\n", store->toPlatformText().c_str(), fault.what.c_str(),
        fault.outcome.c_str(), tail.c_str());
    // Taken out before the entry is moved into the list, as n must not be read after that.
    const std::u16string kept = n.keptIn;
    // An entry with other bytes is replaced, so a store has one entry per database, for the damage
    // seen last.
    if (Named* seen = find(store)) {
        *seen = std::move(n);
    } else {
        namedRecords().push_back(std::move(n));
    }
    return kept;
}

bool isKeptCopy(const DRef<DString>& store)
{
    const std::u16string s(store->toLowerCase()->view());
    const size_t slash = s.rfind(u'\\');
    constexpr std::u16string_view kPrefix = u"damaged-";
    const std::u16string_view last = std::u16string_view(s).substr(slash == std::u16string::npos ? 0 : slash + 1);
    // At least one digit is needed, since all_of accepts an empty rest: "scores\damaged-12" is a
    // kept copy, while "scores\damaged-" and a top-level "damaged-12" are not.
    return slash != std::u16string::npos && last.size() > kPrefix.size() && last.starts_with(kPrefix)
        && std::all_of(last.begin() + kPrefix.size(), last.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

bool mayChange(const DRef<DString>& store)
{
    if (isKeptCopy(store)) {
        std::fprintf(stderr, "record store \"%s\" not saved: it keeps a damaged record as it was stored\n",
            store->toPlatformText().c_str());
        return false;
    }
    Named* waiting = find(store);
    // No damage is known of the store, or its bytes have been copied already, so nothing would be
    // lost by the change.
    if (!waiting || !waiting->keptIn.empty()) {
        return true;
    }
    waiting->keptIn = keep(store, waiting->records);
    if (waiting->keptIn.empty()) {
        std::fprintf(stderr, "record store \"%s\" not saved: the %s as stored could not be kept aside first\n",
            store->toPlatformText().c_str(), waiting->noun.c_str());
        return false;
    }
    sayKeptLater(*waiting);
    return true;
}

void forgetBelow(const DRef<DString>& store)
{
    const std::string database = platform::registry::databasePath();
    std::erase_if(namedRecords(), [&](const Named& n) { return n.database == database && atOrBelow(n.store, store); });
}

void forgetDamaged()
{
    // Empties the list for all databases. Damage met again is then reported anew, while keep still
    // finds a copy that holds the same bytes and uses it.
    namedRecords().clear();
}

}  // namespace recordio
