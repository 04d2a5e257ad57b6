/*
 * Drives record stores through their life in a temporary registry: opened, filled, read, changed,
 * closed, deleted and found again after the database was closed. Records are numbered values of a
 * registry key, and a backslash in a store's name makes a key below another, so some tests prepare
 * or check the same data through the registry calls. The application name is part of the path of a
 * store and must be set before one is opened. Later tests turn to stores that refuse changes and
 * to what a deletion takes with it.
 */
#include "basalt/src/win/microedition/rms/DRecordStore.h"

#include "basalt/src/common/lang/DString.h"
#include "basalt/src/win/microedition/rms/DamagedRecords.h"
#include "basalt/src/win/microedition/rms/RecordIO.h"
#include "basalt/src/win/lang/EngineHooks.h"
#include "platform/Registry.h"

#include "support/DebugCapture.h"
#include "support/Raises.h"
#include "support/ThrowCount.h"
#include "support/Values.h"
#include "support/TempRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::byteArray;
using testsupport::bytesText;
using testsupport::expectRaises;
using testsupport::str;
namespace reg = platform::registry;

// The temporary registry is a member, so it exists before the constructor body runs and outlives
// the destructor body. The application name is shared state outside the fixture and has to be
// cleared, or it would carry over into the next test.
class RecordStore : public ::testing::Test {
protected:
    testsupport::TempRegistry registry;

    RecordStore() { engineHooks().applicationName = u"Varno"; }
    ~RecordStore() override { engineHooks().applicationName.clear(); }

    // Creates the store by default; tests pass false where the store must already be there, so
    // that the open itself proves it exists.
    DRef<DRecordStore> open(const std::u16string& name, bool create = true)
    {
        return DRecordStore::openRecordStore(str(name), create);
    }

    // Names of the stores directly below the application's key.
    std::vector<std::u16string> stores(const std::u16string& below = u"")
    {
        std::vector<std::u16string> names;
        reg::Key k = reg::kNoKey;
        std::u16string path = u"Software\\Quorvane\\Varno" + (below.empty() ? u"" : u"\\" + below);
        if (reg::openKey(reg::kCurrentUser, path, k) != reg::Status::Ok) {
            // A key that cannot be opened gives an empty list, so an empty result does not tell a
            // missing key from one without stores below it.
            return names;
        }
        std::u16string name;
        for (uint32_t i = 0; reg::enumSubKey(k, i, name) == reg::Status::Ok; ++i) {
            names.push_back(name);
        }
        reg::closeKey(k);
        return names;
    }
};

TEST_F(RecordStore, RecordsAreAddedReadSetAndCounted)
{
    DRef<DRecordStore> rs = open(u"options");
    EXPECT_EQ(rs->getNumRecords(), 0);
    EXPECT_EQ(rs->getNextRecordID(), 1);
    EXPECT_EQ(rs->addRecord(byteArray("first"), 0, 5), 1);
    // An empty record is still a record: it takes id 2 and is counted, and it reads back as an
    // array of length 0, not as null.
    EXPECT_EQ(rs->addRecord(byteArray(""), 0, 0), 2);
    EXPECT_EQ(rs->getNumRecords(), 2);
    EXPECT_EQ(bytesText(rs->getRecord(1)), "first");
    EXPECT_EQ(rs->getRecordSize(2), 0);
    EXPECT_EQ(rs->getRecord(2)->length, 0);
    rs->setRecord(1, byteArray("changed!"), 0, 8);
    EXPECT_EQ(bytesText(rs->getRecord(1)), "changed!");
    EXPECT_EQ(rs->getNumRecords(), 2);

    // The layout is what earlier builds wrote: one binary value per record under the store's key.
    reg::Key k = reg::kNoKey;
    ASSERT_EQ(reg::openKey(reg::kCurrentUser, u"Software\\Quorvane\\Varno\\options", k), reg::Status::Ok);
    uint32_t size = 0, type = 0;
    // "changed!" fills these 8 bytes exactly. The text below is built from size bytes of buf, so
    // longer test data needs a larger buffer.
    uint8_t buf[8];
    EXPECT_EQ(reg::queryValue(k, u"1", size, &type, buf, sizeof buf), reg::Status::Ok);
    EXPECT_EQ(type, reg::kBinary);
    EXPECT_EQ(std::string(buf, buf + size), "changed!");
    reg::closeKey(k);
    EXPECT_TRUE(recordStoreKeyPath(str(u"a\\b"))->equalsLiteral(u"Software\\Quorvane\\Varno\\a\\b"));
}

TEST_F(RecordStore, NextIdFollowsTheLargestLeadingNumber)
{
    DRef<DRecordStore> rs = open(u"ids");
    reg::Key k = reg::kNoKey;
    ASSERT_EQ(reg::openKey(reg::kCurrentUser, u"Software\\Quorvane\\Varno\\ids", k), reg::Status::Ok);
    // The leading numbers are 3, 12, none and 7, so the next id is 12 + 1 = 13. The values are
    // written behind the back of the open store, which must still take them into account.
    for (const char16_t* name : {u"3", u"12", u"x", u"7abc"}) {
        reg::setValue(k, name, reg::kBinary, nullptr, 0);
    }
    EXPECT_EQ(rs->getNextRecordID(), 13);
    // Null data gets the next id as its answer but stores nothing, which is why asking again gives
    // 13 once more. The count of 4 covers the values set above, "x" included.
    EXPECT_EQ(rs->addRecord(DRef<DbyteArray>(), 0, 0), 13);
    EXPECT_EQ(rs->addRecord(DRef<DbyteArray>(), 0, 0), 13) << "null data adds nothing";
    EXPECT_EQ(rs->getNumRecords(), 4);

    // This is the largest int32_t, so there is no next id; the add must raise instead of wrapping
    // to a negative one.
    reg::setValue(k, u"2147483647", reg::kBinary, nullptr, 0);
    expectRaises<DRecordStoreException>([&] { rs->addRecord(byteArray("x"), 0, 1); });
    reg::closeKey(k);
}

TEST_F(RecordStore, OffsetAndCountRules)
{
    DRef<DRecordStore> rs = open(u"ranges");
    DRef<DbyteArray> ten = byteArray("0123456789");
    // The count is cut to what the array holds: from offset 4 of 10 bytes there are 6 left, so 100
    // becomes 6.
    int32_t id = rs->addRecord(ten, 4, 100);
    EXPECT_EQ(bytesText(rs->getRecord(id)), "456789");
    // An offset equal to the length is allowed and leaves 0 bytes. Offset 11 is refused below even
    // with a count of 0.
    id = rs->addRecord(ten, 10, 5);
    EXPECT_EQ(rs->getRecordSize(id), 0);
    rs->setRecord(id, ten, 8, 1);
    EXPECT_EQ(bytesText(rs->getRecord(id)), "8");

    expectRaises<DRecordStoreException>([&] { rs->addRecord(ten, 11, 0); }, "offset past the data");
    expectRaises<DRecordStoreException>([&] { rs->setRecord(id, ten, 11, 0); }, "offset past the data");
    expectRaises<DArrayIndexOutOfBoundsException>([&] { rs->addRecord(ten, -1, 2); }, "negative offset");
    expectRaises<DArrayIndexOutOfBoundsException>([&] { rs->addRecord(ten, 0, -1); }, "negative count");
    expectRaises<DArrayIndexOutOfBoundsException>([&] { rs->setRecord(id, ten, -4, 4); }, "negative offset");
    EXPECT_EQ(rs->getNumRecords(), 2) << "failed calls write nothing";
    EXPECT_EQ(bytesText(rs->getRecord(id)), "8");
}

TEST_F(RecordStore, MissingRecordsAndClosedStores)
{
    DRef<DRecordStore> rs = open(u"errors");
    // Setting a record does not create it. A missing id has its own exception here, while the two
    // reads below raise the general one.
    expectRaises<DInvalidRecordIDException>([&] { rs->setRecord(5, byteArray("x"), 0, 1); });
    expectRaises<DRecordStoreException>([&] { rs->getRecord(5); });
    expectRaises<DRecordStoreException>([&] { rs->getRecordSize(5); });
    EXPECT_EQ(rs->getNumRecords(), 0);

    rs->closeRecordStore();
    // Closing a second time must pass without raising.
    rs->closeRecordStore();
    expectRaises<DRecordStoreNotOpenException>([&] { rs->addRecord(byteArray("x"), 0, 1); });
    expectRaises<DRecordStoreNotOpenException>([&] { rs->setRecord(1, byteArray("x"), 0, 1); });
    expectRaises<DRecordStoreNotOpenException>([&] { rs->getRecordSize(1); });
    expectRaises<DRecordStoreNotOpenException>([&] { rs->getRecord(1); });
    expectRaises<DRecordStoreNotOpenException>([&] { rs->getNumRecords(); });
    // With null data even a closed store answers an id, here the first of an empty store, though
    // the same call with data raises above.
    EXPECT_EQ(rs->addRecord(DRef<DbyteArray>(), 0, 0), 1);
}

// A save that stores nothing says so in one line, whatever refused it: a
// store deleted meanwhile (by this program or another) or a missing record.
TEST_F(RecordStore, EverySaveThatStoresNothingSaysSo)
{
    DRef<DRecordStore> rs = open(u"gone");
    rs->addRecord(byteArray("x"), 0, 1);
    testing::internal::CaptureStderr();
    expectRaises<DInvalidRecordIDException>([&] { rs->setRecord(2, byteArray("y"), 0, 1); });
    // The store is deleted by name while rs is still open. The later saves through rs must notice
    // that and report the deletion, not a closed store.
    DRecordStore::deleteRecordStore(str(u"gone"));
    expectRaises<DRecordStoreException>([&] { rs->addRecord(byteArray("y"), 0, 1); });
    // The exception is the same as for the missing record 2 above; the line on stderr is what
    // tells the two causes apart.
    expectRaises<DInvalidRecordIDException>([&] { rs->setRecord(1, byteArray("y"), 0, 1); });
    const std::string head = "record store \"gone\" not saved: ";
    const std::string tail = " (" + registry.databaseFile() + ")\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        head + "no such record" + tail + head + "the store was deleted" + tail + head + "the store was deleted" + tail);
    // The refused add must not bring the deleted key back.
    EXPECT_TRUE(stores().empty());
}

TEST_F(RecordStore, OpeningAMissingStoreWithoutCreateCreatesNothing)
{
    try {
        open(u"absent", false);
        ADD_FAILURE() << "opened a missing store";
    } catch (DExceptionBase& e) {
        EXPECT_TRUE(e.is<DRecordStoreException>());
    }
    EXPECT_TRUE(stores().empty());
    // The form for stores that may not exist yet answers null instead, with
    // the same debug line and no raise.
    {
        DebugCapture capture;
        EXPECT_EQ(0, testsupport::throwsDuring([] { EXPECT_FALSE(DRecordStore::openIfExists(str(u"absent"))); }));
        EXPECT_EQ(capture.text(),
            "src\\win\\microedition\\rms\\DRecordStore(132) : Exception DRecordStoreNotFoundException(0x4200004)\r\n");
    }
    EXPECT_TRUE(stores().empty());
    // The returned reference is dropped at once, but the store stays: it lives in the registry,
    // not in the object.
    open(u"Absent");
    EXPECT_EQ(open(u"ABSENT", false)->getNumRecords(), 0) << "store names ignore case";
    EXPECT_EQ(DRecordStore::openIfExists(str(u"absent"))->getNumRecords(), 0);
}

TEST_F(RecordStore, BadNamesAreRefusedBeforeTheyReachTheRegistry)
{
    open(u"keep")->addRecord(byteArray("k"), 0, 1);
    expectRaises<DIllegalArgumentException>([&] { DRecordStore::openRecordStore(nullptr, true); });
    // In each of these names some part between the backslashes is empty. Such a path could lead to
    // a key other than the one meant, so the store "keep" is checked afterwards for having
    // survived the deletes.
    for (const char16_t* name : {u"", u"\\", u"a\\", u"\\a", u"a\\\\b"}) {
        expectRaises<DIllegalArgumentException>([&] { open(name); }, "open");
        expectRaises<DIllegalArgumentException>([&] { DRecordStore::deleteRecordStore(str(name)); }, "delete");
    }
    EXPECT_EQ(stores(), std::vector<std::u16string> {u"keep"});
    EXPECT_EQ(open(u"keep", false)->getNumRecords(), 1);

    // This comes last because a store can no longer be opened once the name is gone.
    engineHooks().applicationName.clear();
    expectRaises<DNullPointerException>([&] { open(u"keep"); }, "no application");
}

TEST_F(RecordStore, DeletingAProfileRemovesTheStoresNamedBelowIt)
{
    open(u"Bob")->addRecord(byteArray("b"), 0, 1);
    open(u"Bob\\stats")->addRecord(byteArray("s"), 0, 1);
    open(u"Bob\\saves\\slot1")->addRecord(byteArray("1"), 0, 1);
    open(u"Bobby")->addRecord(byteArray("x"), 0, 1);
    open(u"Ann\\stats");
    // The list follows the order of creation, not the alphabet. Opening "Ann\\stats" also made
    // "Ann", and the deeper stores of Bob are not listed since stores() looks one level down.
    EXPECT_EQ(stores(), (std::vector<std::u16string> {u"Bob", u"Bobby", u"Ann"}));

    // The lower case name finds "Bob" and takes both levels below it. "Bobby" shares only its
    // first letters and must stay, so names are matched by whole parts.
    DRecordStore::deleteRecordStore(str(u"bob"));
    EXPECT_EQ(stores(), (std::vector<std::u16string> {u"Bobby", u"Ann"}));
    EXPECT_EQ(open(u"Bobby", false)->getNumRecords(), 1);
    expectRaises<DRecordStoreNotFoundException>([&] { open(u"Bob\\stats", false); });
    expectRaises<DRecordStoreNotFoundException>([&] { DRecordStore::deleteRecordStore(str(u"Bob")); });

    // Deleting a store below a profile leaves the profile and its other stores.
    DRecordStore::deleteRecordStore(str(u"Ann\\stats"));
    // An empty list would also come from a missing key; the next check shows that "Ann" itself is
    // still there.
    EXPECT_EQ(stores(u"Ann"), std::vector<std::u16string> {});
    EXPECT_EQ(stores(), (std::vector<std::u16string> {u"Bobby", u"Ann"}));
}

// A copy of a damaged record is made whole into an empty store and then
// takes no change, whoever asks: no record written, added or removed, and
// the store not deleted on its own. It goes only with the store it lies
// below, deleted whole (a player deleted).
TEST_F(RecordStore, AKeptCopyIsFilledWholeOnceAndThenTakesNoChange)
{
    const std::vector<DRef<DbyteArray>> records = {byteArray("one"), byteArray(""), byteArray("three")};
    DRef<DRecordStore> copy = open(u"Ann\\keys\\Damaged-2");
    // fillRecords is the way in for a copy, as addRecord is refused on it. It gives the records
    // the ids 1 to 3 in order, the empty one keeping its place, and answers false instead of
    // raising when records are already there.
    EXPECT_TRUE(copy->fillRecords(records));
    EXPECT_FALSE(copy->fillRecords({byteArray("other")})) << "a store that holds records is not filled again";
    testing::internal::CaptureStderr();
    expectRaises<DRecordStoreException>([&] { copy->setRecord(1, byteArray("x"), 0, 1); });
    expectRaises<DRecordStoreException>([&] { copy->addRecord(byteArray("x"), 0, 1); });
    expectRaises<DRecordStoreException>([&] { copy->deleteRecord(3); });
    expectRaises<DRecordStoreException>([&] { copy->updateRecord(1, [](auto&) { return byteArray("x"); }); });
    expectRaises<DRecordStoreException>([&] { DRecordStore::deleteRecordStore(str(u"ann\\KEYS\\damaged-2")); });
    // dropRecord answers false where the store's own methods raise, but it still writes its line
    // to stderr.
    EXPECT_FALSE(recordio::dropRecord(str(u"Ann\\keys\\damaged-2")));
    const std::string refused = "record store \"Ann\\keys\\Damaged-2\" not saved: it keeps a damaged record as it was "
                                "stored\n";
    std::string lines;
    // One line for each of the four changes tried through copy, with the name as it was opened.
    // The delete and the drop that follow show the spelling given to them.
    for (int i = 0; i < 4; ++i) {
        lines += refused;
    }
    lines += "record store \"ann\\KEYS\\damaged-2\" not deleted: it keeps a damaged record, which goes only with the "
             "store it lies below ("
        + registry.databaseFile() + ")\n";
    EXPECT_EQ(lines + "record store \"Ann\\keys\\damaged-2\" not saved: it keeps a damaged record as it was stored\n",
        testing::internal::GetCapturedStderr());
    EXPECT_EQ(3, copy->getNumRecords());
    EXPECT_EQ("one", bytesText(copy->getRecord(1)));
    EXPECT_EQ("", bytesText(copy->getRecord(2)));
    EXPECT_EQ("three", bytesText(copy->getRecord(3)));
    // A store that merely ends in such a name is an ordinary store.
    open(u"damaged-2")->addRecord(byteArray("x"), 0, 1);
    // The store above has no parent and this one has no number after the dash, so neither counts
    // as a kept copy and both take records.
    open(u"Ann\\damaged-x")->addRecord(byteArray("x"), 0, 1);

    DRecordStore::deleteRecordStore(str(u"Ann"));
    EXPECT_EQ(stores(), std::vector<std::u16string> {u"damaged-2"});
}

// The saved game's end drops its record, and its store with it only when
// nothing else lies there: the copies of its damaged records kept below it
// stay, whatever their number, and so does a record another game added.
TEST_F(RecordStore, ARecordDroppedTakesItsStoreOnlyWhenNothingElseLiesThere)
{
    open(u"Ann\\save")->addRecord(byteArray("game"), 0, 4);
    EXPECT_TRUE(recordio::dropRecord(str(u"Ann\\save")));
    EXPECT_EQ(stores(u"Ann"), std::vector<std::u16string> {});

    open(u"Ann\\save")->addRecord(byteArray("game"), 0, 4);
    EXPECT_TRUE(open(u"Ann\\save\\damaged-2")->fillRecords({byteArray("kept")}));
    EXPECT_TRUE(recordio::dropRecord(str(u"Ann\\save")));
    // The key of the saved game has to stay as the parent of the copy, although it holds no record
    // of its own any more.
    EXPECT_EQ(stores(u"Ann\\save"), std::vector<std::u16string> {u"damaged-2"});
    EXPECT_EQ("kept", bytesText(open(u"Ann\\save\\damaged-2", false)->getRecord(1)));
    EXPECT_FALSE(recordio::holdsRecord(str(u"Ann\\save")));
    EXPECT_FALSE(recordio::dropRecord(str(u"Ann\\save"))) << "no record to drop";

    open(u"Ann\\two")->addRecord(byteArray("1"), 0, 1);
    open(u"Ann\\two")->addRecord(byteArray("2"), 0, 1);
    // Only the first record goes. The second keeps its id 2, since ids are not renumbered.
    EXPECT_TRUE(recordio::dropRecord(str(u"Ann\\two")));
    EXPECT_EQ("2", bytesText(open(u"Ann\\two", false)->getRecord(2)));
}

TEST_F(RecordStore, RecordsSurviveReopeningTheDatabase)
{
    DRef<DRecordStore> rs = open(u"saved");
    rs->addRecord(byteArray("level 7"), 0, 7);
    rs->addRecord(byteArray("money"), 0, 5);
    // The store is released before the database closes, and the reopening passes false, so the
    // records read below must come from the database and not from a live object or a new store.
    rs = nullptr;
    reg::closeDatabase();
    rs = open(u"saved", false);
    EXPECT_EQ(rs->getNumRecords(), 2);
    EXPECT_EQ(bytesText(rs->getRecord(1)), "level 7");
    EXPECT_EQ(bytesText(rs->getRecord(2)), "money");
}

TEST_F(RecordStore, TwoOpenStoresShareTheRecords)
{
    DRef<DRecordStore> a = open(u"shared");
    DRef<DRecordStore> b = open(u"shared");
    a->addRecord(byteArray("x"), 0, 1);
    EXPECT_EQ(b->getNumRecords(), 1);
    // The next id takes in the record added through a, so b must look at the registry for each add
    // and cannot keep a count from when it was opened.
    EXPECT_EQ(b->addRecord(byteArray("y"), 0, 1), 2);
    EXPECT_EQ(bytesText(a->getRecord(2)), "y");
}

}  // namespace
