/*
 * Holds one row of scores per level and turns the table into record bytes and back. setup fixes
 * the name and level count and fills the table with zeros. load and save do nothing without that
 * name, and load pads to that level count. Stored bytes are parsed into a separate table that
 * replaces the current one only once it is complete.
 */
#include "src/Menu/records/HiscoreTable.h"

#include "src/Menu/records/Profiles.h"

#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/win/microedition/rms/RecordIO.h"

#include <algorithm>

namespace {

DRef<DintArray> scoreRow(int32_t score)
{
    DRef<DintArray> row = newRef<DintArray>(1);
    row->at(0) = score;
    return row;
}

// The rows of a stored table, at least minRows of them; null when it does
// not read. What is wrong in it goes into fault.
DRef<DintArray2d> readRows(const DRef<DbyteArray>& bytes, int32_t minRows, recordio::Fault& fault)
{
    recordio::RecordReader r(bytes);
    const int32_t stored = r.remaining() < 4 ? -1 : r.in->readInt();
    // The count is already consumed here and each row needs at least its length byte, so a count
    // above the remaining bytes cannot be true. This also bounds the allocation below. A record
    // under 4 bytes takes the same exit through -1.
    if (stored < 0 || stored > r.remaining()) {
        fault = {"a score table that does not read", "it counts as none"};
        return nullptr;
    }
    // The larger count wins: 12 stored rows with minRows 20 give 20 rows, the last 8 zero, while
    // 25 stored rows all stay.
    const int32_t total = std::max(stored, minRows);
    DRef<DintArray2d> read = newRef<DintArray2d>(total);
    int32_t i = 0;
    for (; i < stored && r.remaining() > 0; ++i) {
        const int32_t length = r.in->readByte();
        if (length < 0 && !fault) {
            fault = {"a row of negative length", "it reads 0"};
        }
        const int32_t n = std::max<int32_t>(length, 0);
        // A length byte is at most 127, so the product cannot overflow. Breaking leaves i on the
        // incomplete row, so that row is zeroed below too.
        if (n * 4 > r.remaining()) {
            break;
        }
        DRef<DintArray> row = newRef<DintArray>(n);
        for (int32_t k = 0; k < n; ++k) {
            row->at(k) = r.in->readInt();
        }
        read->setRow(i, row);
    }
    // A cut-short table replaces an earlier negative-length fault, while leftover bytes are
    // reported only when nothing else was wrong.
    if (i < stored) {
        fault = {"a score table cut short", "the scores past its end read 0"};
    } else if (r.remaining() > 0 && !fault) {
        fault = {"a score table with bytes past its last row", "they are left out"};
    }
    for (; i < total; ++i) {
        read->setRow(i, scoreRow(0));
    }
    return read;
}

}  // namespace

HiscoreTable::HiscoreTable() = default;

void HiscoreTable::setup(const DRef<DString>& tableName, int32_t count)
{
    levelCount = std::max(count, 0);
    rows = newRef<DintArray2d>(levelCount);
    for (int32_t i = 0; i < levelCount; ++i) {
        rows->setRow(i, scoreRow(0));
    }
    name = tableName;
}

int32_t HiscoreTable::rowCount() const
{
    return rows ? rows->length : 0;
}

int32_t HiscoreTable::getLevelScore(int32_t level) const
{
    if (level < 0 || level >= rowCount()) {
        return 0;
    }
    DintArray* row = rows->row(level);
    return row && row->size() > 0 ? row->at(0) : 0;
}

void HiscoreTable::setLevelScore(int32_t level, int32_t score)
{
    if (level >= 0 && level < rowCount()) {
        // The new row holds a single score, so further scores of a longer stored row are dropped.
        rows->setRow(level, scoreRow(score));
    }
}

bool HiscoreTable::readRecord(const DRef<DbyteArray>& bytes, int32_t minRows, recordio::Fault* fault)
{
    recordio::Fault found;
    // Null bytes give false with no fault, so a missing record is not treated as damage.
    const DRef<DintArray2d> read = bytes ? readRows(bytes, minRows, found) : DRef<DintArray2d>();
    if (fault) {
        *fault = found;
    }
    if (read) {
        rows = read;
    }
    return bool(read);
}

DRef<DbyteArray> HiscoreTable::writeRecord() const
{
    recordio::RecordWriter w;
    const int32_t n = rowCount();
    w.out->writeInt(n);
    for (int32_t i = 0; i < n; ++i) {
        DintArray* row = rows->row(i);
        // Rows longer than a signed length byte cannot be read back; keep their first scores.
        const int32_t length = row ? std::min(row->size(), 127) : 0;
        w.out->writeByte(length);
        for (int32_t k = 0; k < length; ++k) {
            w.out->writeInt(row->at(k));
        }
    }
    return w.bytes();
}

bool HiscoreTable::load()
{
    if (!name) {
        return false;
    }
    const DRef<DString> store = Profiles::recordName(name);
    DRef<DbyteArray> bytes;
    if (!ordinary([&] { bytes = recordio::readFirstRecord(store); })) {
        return false;
    }
    recordio::Fault fault;
    const bool read = readRecord(bytes, levelCount, &fault);
    // Checked apart from read, because a table can be taken and still have a fault, such as a
    // cut-short one. The original bytes are kept before a later save can overwrite them.
    if (fault) {
        recordio::keepDamaged(store, {bytes}, fault);
    }
    return read;
}

void HiscoreTable::save()
{
    if (name) {
        ordinary([&] { recordio::writeFirstRecord(Profiles::recordName(name), writeRecord()); });
    }
}
