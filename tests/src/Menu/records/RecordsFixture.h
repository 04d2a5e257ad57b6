#pragma once
// A fresh registry and no profiles, statistics or score server for each test.
#include "src/Menu/records/GlobalHiscoreTable.h"
#include "src/Menu/records/Profiles.h"
#include "src/Menu/records/Statistic.h"

#include "basalt/src/win/lang/EngineHooks.h"
#include "basalt/src/win/microedition/rms/RecordIO.h"

#include "support/TempRegistry.h"
#include "support/Values.h"

#include <gtest/gtest.h>

#include <string>

class RecordsTest : public ::testing::Test {
protected:
    RecordsTest() { engineHooks().applicationName = u"Varno"; }
    ~RecordsTest() override
    {
        Profiles::release();
        Statistic::release();
        GlobalHiscoreTable::setScoreServer(nullptr);
        engineHooks().applicationName.clear();
    }

    static DRef<DString> name(const char16_t* text) { return DString::fromLiteral(text); }
    // Record 1 of the store as bytes, "<none>" when it has none.
    static std::string stored(const char16_t* store)
    {
        DRef<DbyteArray> bytes = recordio::readFirstRecord(name(store));
        return bytes ? testsupport::bytesText(bytes) : "<none>";
    }
    static void store(const char16_t* storeName, std::string_view bytes)
    {
        recordio::writeFirstRecord(name(storeName), testsupport::byteArray(bytes));
    }

    testsupport::TempRegistry registry_;
};
