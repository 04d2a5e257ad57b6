#pragma once
// Key remap tables by canvas input mode, chosen once by device detection.
#include <cstdint>
#include <string>

// The table of an input mode (0..2): pairs {from, to} ending with a zero
// code; null when the device has none or the mode is out of range.
const int32_t* keyRemapTable(int32_t inputMode);

// Picks the tables of the device named by its OEM text; only devices of system
// version 5 have any. Mode 0 never has a table.
void selectKeyRemapTables(const std::string& oem, int32_t versionMajor);

// Number of pairs before the terminating zero code.
int32_t keyRemapPairCount(const int32_t* table);
