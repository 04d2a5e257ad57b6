// Key remap tables of the devices whose keyboards send letter codes for the
// digit keys, and the engine's device detection that picks one.
#include "basalt/src/win/microedition/midlet/KeyRemap.h"

#include <cstring>

namespace {

// Pairs {from, to}, ending with a zero code.
constexpr int32_t kArrowRotation[] = {37, 40, 39, 38, 38, 37, 40, 39, 0, 0};

// The macro leaves out the terminator so that two tables can share these pairs. A table that uses
// it must end with its own 0, 0. Several keys may give one code: 121 and 122 both become 42.
#define TREO_700W_PAIRS                                                                                                \
    101, 49, 114, 50, 116, 51, 100, 52, 102, 53, 103, 54, 120, 55, 99, 56, 118, 57, 121, 42, 122, 42, 98, 35, 69, 49,  \
        82, 50, 84, 51, 68, 52, 70, 53, 71, 54, 88, 55, 67, 56, 86, 57, 89, 42, 90, 42, 66, 35

constexpr int32_t kTreo700w[] = {TREO_700W_PAIRS, 0, 0};
// The same arrow pairs as kArrowRotation come first, so one table for this device covers arrows
// and letters together.
constexpr int32_t kTreoPro[] = {37, 40, 39, 38, 38, 37, 40, 39, TREO_700W_PAIRS, 0, 0};
constexpr int32_t kMotoQ[] = {119, 49, 101, 50, 114, 51, 115, 52, 100, 53, 102, 54, 122, 55, 120, 56, 99, 57, 63, 48,
    97, 42, 103, 35, 87, 49, 69, 50, 82, 51, 83, 52, 68, 53, 70, 54, 90, 55, 88, 56, 67, 57, 65, 42, 71, 35, 0, 0};
constexpr int32_t kS710[]
    = {114, 49, 116, 50, 121, 51, 100, 52, 102, 53, 103, 54, 99, 55, 118, 56, 98, 57, 101, 48, 115, 42, 120, 35, 82, 49,
        84, 50, 89, 51, 68, 52, 70, 53, 71, 54, 67, 55, 86, 56, 66, 57, 69, 48, 83, 42, 88, 35, 0, 0};
constexpr int32_t kHerm100[]
    = {122, 49, 121, 49, 117, 50, 105, 51, 104, 52, 106, 53, 107, 54, 98, 55, 110, 56, 109, 57, 46, 48, 118, 42, 116,
        35, 90, 49, 89, 49, 85, 50, 73, 51, 72, 52, 74, 53, 75, 54, 66, 55, 78, 56, 77, 57, 86, 42, 84, 35, 0, 0};
constexpr int32_t kIpaq[] = {117, 49, 105, 50, 111, 51, 106, 52, 107, 53, 108, 54, 110, 55, 109, 56, 33, 57, 46, 48, 39,
    42, 124, 35, 85, 49, 73, 50, 79, 51, 74, 52, 75, 53, 76, 54, 78, 55, 77, 56, 0, 0};
constexpr int32_t kSamsungI760[]
    = {113, 49, 119, 50, 101, 51, 114, 52, 116, 53, 121, 54, 117, 55, 105, 56, 111, 57, 112, 48, 104, 42, 100, 35, 81,
        49, 87, 50, 69, 51, 82, 52, 84, 53, 89, 54, 85, 55, 73, 56, 79, 57, 80, 48, 72, 42, 68, 35, 0, 0};
constexpr int32_t kPocketLoox[] = {117, 49, 105, 50, 111, 51, 106, 52, 107, 53, 108, 54, 110, 55, 109, 56, 45, 57, 58,
    48, 44, 42, 85, 49, 73, 50, 79, 51, 74, 52, 75, 53, 76, 54, 78, 55, 77, 56, 0, 0};

struct Device {
    const char* oem;
    const int32_t* table;
};

constexpr Device kDevices[] = {
    {"Palm Treo 700w", kTreo700w},
    {"Palm Treo Pro", kTreoPro},
    {"MotoQ", kMotoQ},
    {"HERM100", kHerm100},
    {"O2Zinc", kHerm100},
    {"O2 Xda Zinc", kHerm100},
    {"SAMSUNG SCH-i760", kSamsungI760},
    {"Pocket LOOX", kPocketLoox},
    {"HP IPAQ H6340", kIpaq},
    {"HP IPAQ HW6515", kIpaq},
};

// Indexed by input mode. The entries point into the constant tables above, so nothing here is
// owned or freed, and they stay null until selectKeyRemapTables runs.
const int32_t* g_tables[3] = {nullptr, nullptr, nullptr};

}  // namespace

const int32_t* keyRemapTable(int32_t inputMode)
{
    return inputMode >= 0 && inputMode < 3 ? g_tables[inputMode] : nullptr;
}

void selectKeyRemapTables(const std::string& oem, int32_t versionMajor)
{
    // Cleared before any early return, so a second call cannot leave the tables of a previous
    // device behind.
    g_tables[0] = g_tables[1] = g_tables[2] = nullptr;
    if (versionMajor != 5) {
        return;
    }
    for (const Device& d : kDevices) {
        // The whole text must match, including case. The S710 test further down accepts its name
        // anywhere in the text and is reached only when no entry here matched.
        if (oem == d.oem) {
            g_tables[1] = d.table;
            // Comparing table addresses singles out this device: mode 1 gets arrows and letters,
            // mode 2 the arrows alone. For other devices mode 2 stays null.
            if (d.table == kTreoPro) {
                g_tables[2] = kArrowRotation;
            }
            return;
        }
    }
    if (oem.find("S710") != std::string::npos) {
        g_tables[1] = kS710;
    }
}

int32_t keyRemapPairCount(const int32_t* table)
{
    int32_t n = 0;
    // Only the "from" code of a pair is tested. For kArrowRotation, table[0], [2], [4] and [6] are
    // nonzero and table[8] is 0, so the result is 4. A null table counts as 0.
    while (table && table[2 * n] != 0) {
        ++n;
    }
    return n;
}
