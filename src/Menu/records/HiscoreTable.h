#pragma once
// The local score table of one game mode for the current player: the best
// score of each level, kept as record 1 of "<player>\<name>" (row count
// int32, then per row its length as one signed byte and that many int32).
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DPrimitives.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/win/microedition/rms/DamagedRecords.h"

#include <cstdint>

class HiscoreTable : public DObject {
public:
    // No rows, no name.
    HiscoreTable();

    // levelCount rows of one score 0 each; name is the store suffix.
    void setup(const DRef<DString>& name, int32_t levelCount);
    // Replaces the rows by the stored ones when the player's store has a
    // readable record; a stored table with fewer rows than the level count
    // given to setup gets rows of 0 added. A damaged record is kept aside
    // and named (DamagedRecords.h).
    bool load();
    // Store failures are dropped.
    void save();

    // The level's best score; 0 outside the table or for an empty row.
    int32_t getLevelScore(int32_t level) const;
    // The level's row becomes the one score; ignored outside the table.
    void setLevelScore(int32_t level, int32_t score);
    int32_t rowCount() const;

    // Reads the record's bytes, padding to at least minRows rows. A row
    // count below 0 or beyond the bytes (one length byte per row at least)
    // is unreadable (false, rows untouched); a record that ends inside its
    // rows keeps the rows read, and the rest read 0; a row of negative
    // length reads 0, and bytes past the last row are left out. What was
    // wrong goes into fault when one is given (none for a sound record).
    bool readRecord(const DRef<DbyteArray>& bytes, int32_t minRows, recordio::Fault* fault = nullptr);
    DRef<DbyteArray> writeRecord() const;

    DRef<DintArray2d> rows;
    DRef<DString> name;
    // The level count given to setup.
    int32_t levelCount = 0;
};
