// fuzz-libs: game_records
// The game's record readers on arbitrary bytes; the first byte picks the
// reader (profile list, configuration, installation record, local score
// table, online table cache). A record a reader takes must hold what the
// game relies on, and what it read must write back into bytes that read
// again to the same record.
#include "src/Menu/records/GlobalHiscoreTable.h"
#include "src/Menu/records/HiscoreTable.h"
#include "src/Menu/records/ProfileConfig.h"
#include "src/Menu/records/Profiles.h"
#include "src/Menu/records/Statistic.h"

#include "platform/Debug.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

DRef<DbyteArray> bytesOf(const uint8_t* data, size_t size)
{
    DRef<DbyteArray> a(new DbyteArray(int32_t(size)));
    if (size > 0) {
        std::memcpy(a->bytes(), data, size);
    }
    return a;
}

bool same(const DRef<DbyteArray>& a, const DRef<DbyteArray>& b)
{
    return a->size() == b->size() && std::memcmp(a->bytes(), b->bytes(), size_t(a->size())) == 0;
}

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// Reads, writes, reads the written bytes and writes again: both writes agree.
template <class Record, class Read>
void roundTrip(const DRef<DbyteArray>& bytes, Read read)
{
    Record first;
    if (!read(first, bytes)) {
        return;
    }
    DRef<DbyteArray> written = first.writeRecord();
    Record second;
    check(read(second, written));
    check(same(written, second.writeRecord()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (platform::swapDebugSink([](std::u16string_view) {}), true);
    (void)quiet;
    if (size < 1 || size > 1 << 16) {
        return 0;
    }
    const DRef<DbyteArray> bytes = bytesOf(data + 1, size - 1);
    switch (data[0] % 5) {
    case 0:
        roundTrip<Profiles>(bytes, [](Profiles& p, const DRef<DbyteArray>& b) {
            const bool ok = p.readRecord(b);
            check(p.count >= 0 && p.count <= Profiles::kMaxProfiles && p.names && p.names->length == p.count);
            check(p.getCurrent() >= -1 && p.getCurrent() < p.count);
            return ok;
        });
        break;
    case 1:
        roundTrip<ProfileConfig>(bytes, [](ProfileConfig& c, const DRef<DbyteArray>& b) {
            const bool ok = ProfileConfig::taken(c.readRecord(b));
            check(c.sfxVolume >= 0 && c.sfxVolume <= 64 && c.musicVolume >= 0 && c.musicVolume <= 64);
            check(c.pointerMode == 0 || c.pointerMode == 1);
            for (int32_t level : c.levelReached) {
                check(level >= 0);
            }
            return ok;
        });
        break;
    case 2: roundTrip<Statistic>(bytes, [](Statistic& s, const DRef<DbyteArray>& b) { return s.readRecord(b); }); break;
    case 3: {
        const int32_t minRows = data[0] >> 3;
        roundTrip<HiscoreTable>(bytes, [minRows](HiscoreTable& t, const DRef<DbyteArray>& b) {
            if (!t.readRecord(b, minRows)) {
                return false;
            }
            check(t.rowCount() >= minRows);
            for (int32_t i = 0; i < t.rowCount(); ++i) {
                check(t.rows->row(i) != nullptr);
                t.getLevelScore(i);
            }
            return true;
        });
        break;
    }
    default:
        roundTrip<GlobalHiscoreTable>(bytes, [](GlobalHiscoreTable& t, const DRef<DbyteArray>& b) {
            const bool ok = t.readRecord(b);
            check(ok || t.count == 0);
            for (int32_t i = 0; i < t.count; ++i) {
                check(t.names && i < t.names->length && t.names->at(i) != nullptr);
            }
            return ok;
        });
        break;
    }
    return 0;
}
