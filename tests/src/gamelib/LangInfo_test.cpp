// Languages: the list from "lang.dat", the stored choice and its listeners.
#include "src/gamelib/LangInfo.h"

#include "basalt/src/common/lang/RunFailure.h"

#include "GameLibFixtures.h"

#include <algorithm>
#include <optional>

#include "support/Raises.h"

namespace {

using namespace gltest;

// The words noteCall received, in call order. The callback is a plain function given one word, so
// it reports through a global, which SetUp empties for the next test.
std::vector<intptr_t> g_calls;

void noteCall(intptr_t word)
{
    g_calls.push_back(word);
}

class Languages : public GameLibTest {
protected:
    void SetUp() override
    {
        GameLibTest::SetUp();
        g_calls.clear();
    }
    // LangInfo is static state: without the release the next test could still see this one's
    // languages.
    void TearDown() override
    {
        LangInfo::release();
        GameLibTest::TearDown();
    }
    void mountLanguages(const std::string& names = "English;Deutsch", const std::string& ids = "en;de")
    {
        mount({{"lang.dat", utfRecords({"LANG=" + names, "ID=" + ids})}, {"lang_de.png", solidPng(3, 2, 0xFF0000)}});
    }
    // Gives nullopt for a missing file, which the tests tell apart from a file with other bytes.
    std::optional<Bytes> record(const std::filesystem::path& folder)
    {
        std::ifstream in(folder / "langid", std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    void storeIn(const std::filesystem::path& folder, const Bytes& bytes)
    {
        std::filesystem::create_directories(folder);
        // The temporary stream closes at the end of the statement, so the bytes are written out
        // before LangInfo looks for them.
        std::ofstream(folder / "langid", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

// The names decide the count: the trailing ';' adds a third, empty name although there are two
// ids.
TEST_F(Languages, ListsComeFromLangDat)
{
    mountLanguages("English;Deutsch;", "en;de");
    ASSERT_EQ(3, LangInfo::languageCount());
    EXPECT_EQ("Deutsch", narrow(LangInfo::nameAt(1)));
    EXPECT_EQ("", narrow(LangInfo::nameAt(2)));
    EXPECT_FALSE(LangInfo::flagImageAt(0));  // no "lang_en" image
    ASSERT_TRUE(LangInfo::flagImageAt(1));
    EXPECT_EQ(3, LangInfo::flagImageAt(1)->getWidth());
    EXPECT_EQ(0, LangInfo::currentIndex());
    EXPECT_EQ("en", narrow(LangInfo::currentId()));
    EXPECT_EQ(DIndexOutOfBoundsException::CODE, testsupport::codeOf([] { LangInfo::nameAt(3); }));
}

// A lang.dat that is there but damaged ends the run naming what is wrong in
// it: a record that runs past its end (a length damaged, or the file cut
// short) or that is not UTF-8, or a list it lacks.
TEST_F(Languages, ADamagedLangDatIsNamed)
{
    const Bytes whole = utfRecords({"LANG=English;Deutsch", "ID=en;de"});
    Bytes longRecord = whole;
    // Byte 0 belongs to the first record's length, so the flipped bits make it claim more than the
    // file holds. Byte 2 is the first byte of text, and 0xFF occurs in no valid UTF-8.
    longRecord[0] ^= 0xFF;
    Bytes notUtf8 = whole;
    notUtf8[2] = 0xFF;
    struct Case {
        Bytes file;
        std::string fault;
    } cases[] = {
        {longRecord, "a record runs past its end"},
        {Bytes(whole.begin(), whole.end() - 3), "a record runs past its end"},
        {notUtf8, "a record is not UTF-8"},
        {utfRecords({"LANG=English;Deutsch"}), "it holds no ID list"},
        {utfRecords({"ID=en;de"}), "it holds no LANG list"},
    };
    for (const Case& c : cases) {
        // The list is kept once read, so each case drops it before mounting its file;
        // languageCount below is called just to have it read.
        LangInfo::release();
        mount({{"lang.dat", c.file}});
        resetRunFailure();
        testing::internal::CaptureStderr();
        LangInfo::languageCount();
        EXPECT_EQ(
            "Error!: game data: " + programFolder().string() + "/game.dat: lang.dat is damaged: " + c.fault + "\n",
            testing::internal::GetCapturedStderr());
    }
    resetRunFailure();
}

// With no lists to read, the keys LANG and ID themselves serve as the one name and the one id.
TEST_F(Languages, WithoutLangDatOneLanguageNamedByTheKeys)
{
    mount({});
    ASSERT_EQ(1, LangInfo::languageCount());
    EXPECT_EQ("LANG", narrow(LangInfo::currentName()));
    EXPECT_EQ("ID", narrow(LangInfo::currentId()));
}

TEST_F(Languages, TheStoredIndexIsReadWhereverItLies)
{
    // The record is four bytes, high byte first: 0, 0, 0, 1 is index 1. 7 is beyond the two
    // languages and four 0xFF bytes are -1; both fall back to 0. hasStoredLanguage is true even
    // for these, so it does not vouch for a usable index.
    struct Case {
        bool inUserFolder;
        Bytes bytes;
        int32_t index;
    } cases[] = {
        {true, {0, 0, 0, 1}, 1},
        {false, {0, 0, 0, 1}, 1},  // an older record beside the program
        {true, {0, 1}, 0},  // short
        {true, {0, 0, 0, 7}, 0},  // beyond the list
        {true, {0xFF, 0xFF, 0xFF, 0xFF}, 0},
    };
    for (const Case& c : cases) {
        // Both places are emptied, or a record left by the case before could be found instead of
        // this one.
        std::filesystem::remove(userFolder() / "langid");
        std::filesystem::remove(programFolder() / "langid");
        storeIn(c.inUserFolder ? userFolder() : programFolder(), c.bytes);
        LangInfo::release();
        mountLanguages();
        EXPECT_TRUE(LangInfo::hasStoredLanguage());
        EXPECT_EQ(c.index, LangInfo::currentIndex()) << c.bytes.size();
    }
    std::filesystem::remove(userFolder() / "langid");
    std::filesystem::remove(programFolder() / "langid");
    EXPECT_FALSE(LangInfo::hasStoredLanguage());
}

TEST_F(Languages, SelectingStoresTheChoiceAndTellsListenersOfChanges)
{
    mountLanguages();
    LangInfo::addListener(newRef<DCallBack>(&noteCall, 7));
    LangInfo::addListener(newRef<DCallBack>(&noteCall, 7));  // equal: replaces
    LangInfo::addListener(newRef<DCallBack>(&noteCall, 8));

    LangInfo::select(0);  // the current one: stored, nobody told
    EXPECT_EQ(std::optional<Bytes>(Bytes {0, 0, 0, 0}), record(userFolder()));
    EXPECT_TRUE(g_calls.empty());
    // With the file gone, a second select of the same index would show any new write.
    std::filesystem::remove(userFolder() / "langid");
    LangInfo::select(0);  // stored once per run only
    EXPECT_FALSE(record(userFolder()));

    LangInfo::select(1);
    EXPECT_EQ(std::optional<Bytes>(Bytes {0, 0, 0, 1}), record(userFolder()));
    // Sorted so that the test does not depend on the order in which listeners are called.
    std::sort(g_calls.begin(), g_calls.end());
    EXPECT_EQ((std::vector<intptr_t> {7, 8}), g_calls);
    EXPECT_EQ("de", narrow(LangInfo::currentId()));

    LangInfo::select(-1);
    EXPECT_EQ(1, LangInfo::currentIndex());
    EXPECT_FALSE(record(programFolder()));  // nothing is written beside the program
}

TEST_F(Languages, AChoiceThatCannotBeStoredSaysSoAndKeepsTheStoredOne)
{
    mountLanguages();
    storeIn(userFolder(), Bytes {0, 0, 0, 0});
    // A folder where the new record is written first.
    std::filesystem::create_directory(userFolder() / "langid.new");
    testing::internal::CaptureStderr();
    LangInfo::select(1);
    EXPECT_EQ("record file \"langid\" not saved: Is a directory (" + userFolder().string() + ")\n",
        testing::internal::GetCapturedStderr());
    // With a folder in the way of langid.new the new record cannot be written, and the old langid
    // is left unreplaced with index 0.
    EXPECT_EQ(std::optional<Bytes>(Bytes {0, 0, 0, 0}), record(userFolder()));
    std::filesystem::remove_all(userFolder() / "langid.new");
    std::filesystem::remove(userFolder() / "langid");
}

}  // namespace
