/*
 * Checks which key remap tables are in force for a device name and a version number. Each call to
 * selectKeyRemapTables replaces the state that keyRemapTable reads by mode, so a lookup speaks for
 * the latest selection. Under version 5 the name decides whether modes 1 and 2 have a table, while
 * under 4, 6 and 7 neither has one.
 */
#include "basalt/src/win/microedition/midlet/KeyRemap.h"

#include <gtest/gtest.h>

namespace {

struct RemapCase {
    const char* oem;
    int32_t pairs;  // pairs of the device table (mode 1); 0: none
    bool arrows;  // mode 2 has the arrow rotation
    int32_t from, to;  // one pair of the table
};

TEST(KeyRemap, DeviceTablesOnVersion5)
{
    const RemapCase cases[] = {
        {"Palm Treo 700w", 24, false, 66, 35},
        {"Palm Treo Pro", 28, true, 37, 40},
        {"MotoQ", 23, false, 63, 48},
        {"HERM100", 25, false, 46, 48},
        {"O2Zinc", 25, false, 84, 35},
        {"O2 Xda Zinc", 25, false, 122, 49},
        {"SAMSUNG SCH-i760", 24, false, 68, 35},
        {"Pocket LOOX", 19, false, 77, 56},
        {"HP IPAQ H6340", 20, false, 124, 35},
        {"HP IPAQ HW6515", 20, false, 33, 57},
        {"Acme S710 Phone", 24, false, 88, 35},
        {"Palm Treo 700wx", 0, false, 0, 0},
        {"", 0, false, 0, 0},
    };
    for (const RemapCase& c : cases) {
        SCOPED_TRACE(c.oem);
        selectKeyRemapTables(c.oem, 5);
        EXPECT_EQ(nullptr, keyRemapTable(0));
        EXPECT_EQ(c.pairs, keyRemapPairCount(keyRemapTable(1)));
        EXPECT_EQ(c.arrows ? 4 : 0, keyRemapPairCount(keyRemapTable(2)));
        if (c.pairs > 0) {
            const int32_t* t = keyRemapTable(1);
            bool found = false;
            for (int32_t i = 0; i < c.pairs; ++i) {
                // A table is a flat array in which pair i lies at 2 * i and 2 * i + 1, so 24 pairs
                // are 48 values.
                found = found || (t[2 * i] == c.from && t[2 * i + 1] == c.to);
            }
            EXPECT_TRUE(found);
        }
    }
    EXPECT_EQ(nullptr, keyRemapTable(3));
    EXPECT_EQ(nullptr, keyRemapTable(-1));
}

TEST(KeyRemap, OtherVersionsHaveNoTables)
{
    for (int32_t version : {4, 6, 7}) {
        // This name has both tables under version 5, so the nulls below come from the version and
        // not from the name.
        selectKeyRemapTables("Palm Treo Pro", version);
        EXPECT_EQ(nullptr, keyRemapTable(1));
        EXPECT_EQ(nullptr, keyRemapTable(2));
    }
}

}  // namespace
