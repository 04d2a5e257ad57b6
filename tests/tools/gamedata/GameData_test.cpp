// Reads the generated "game.dat" back through the runtime's own readers and
// checks what the game relies on: the tables, the packs, and that the zip and
// the 7z build hold the same files.
#include "basalt/src/common/io/DArchive.h"
#include "basalt/src/common/io/DDataInputStream.h"
#include "basalt/src/common/io/DStringManager.h"
#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/DString.h"
#include "support/FakeSystem.h"
#include "support/Values.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using testsupport::str;

namespace {

std::string narrow(const DRef<DString>& s)
{
    std::string out;
    for (char16_t c : s->view()) {
        out += c < 0x80 ? char(c) : '?';
    }
    return out;
}

std::string readAll(const DRef<DInputStream>& in)
{
    std::string out;
    uint8_t buf[4096];
    for (int32_t n; (n = in->read(buf, sizeof buf)) > 0;) {
        out.append(reinterpret_cast<const char*>(buf), size_t(n));
    }
    in->close();
    return out;
}

DRef<DString> ascii(const std::string& s)
{
    return DString::fromNarrow(s.c_str());
}

class GameData : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::filesystem::path zip(GAMEDATA_ZIP);
        std::filesystem::path seven(GAMEDATA_7Z);
        testsupport::ScopedProgramFolder folder(zip.parent_path().string());
        zip_ = openArchive(ascii(zip.filename().string()), str(u""));
        seven_ = openArchive(ascii(std::filesystem::relative(seven, zip.parent_path()).string()), str(u""));
    }

    static void TearDownTestSuite()
    {
        zip_ = nullptr;
        seven_ = nullptr;
    }

    static std::string entry(const std::string& name) { return readAll(zip_->openEntry(ascii(name))); }

    static DRef<DStringManager> table(const std::string& name, int32_t encoding)
    {
        DRef<DStringManager> t = newRef<DStringManager>();
        t->parse(ascii(name), zip_->openEntry(ascii(name)), encoding, true, false);
        return t;
    }

    static int32_t number(const DRef<DStringManager>& t, const std::string& key)
    {
        DRef<DString> v = t->getValue(ascii(key));
        EXPECT_TRUE(v) << key << " missing";
        return v ? DInteger::parseInt(v) : -1;
    }

    // Every file the game opens by a fixed or counted name.
    static std::vector<std::string> requiredNames()
    {
        std::vector<std::string> names = {"lang.dat", "options.dat", "url.dat", "url_en.dat", "url_de.dat",
                                          "res_en.dat", "res_de.dat"};
        for (const auto& [pack, folder] : packs()) {
            names.push_back(pack);
        }
        return names;
    }

    static std::map<std::string, std::string> packs()
    {
        return {{"240x320.dat", "q"}, {"320x240.dat", "q"}, {"240x240.dat", "q"},
                {"176x208.dat", "s"}, {"176x220.dat", "s"}, {"480x640.dat", "v"},
                {"640x480.dat", "v"}, {"480x480.dat", "v"}, {"480x800.dat", "v"},
                {"800x480.dat", "v"}};
    }

    static DRef<DArchive> zip_;
    static DRef<DArchive> seven_;
};

DRef<DArchive> GameData::zip_;
DRef<DArchive> GameData::seven_;

TEST_F(GameData, ZipAndSevenZipServeTheSameFiles)
{
    for (const std::string& name : requiredNames()) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(zip_->hasEntry(ascii(name)));
        ASSERT_EQ(zip_->getEntrySize(ascii(name)), seven_->getEntrySize(ascii(name)));
        EXPECT_EQ(entry(name), readAll(seven_->openEntry(ascii(name))));
    }
}

TEST_F(GameData, ResolutionPacksNameTheirClassFolder)
{
    for (const auto& [pack, folder] : packs()) {
        SCOPED_TRACE(pack);
        DRef<DStringManager> t = table(pack, 0);
        EXPECT_EQ(1, t->size());
        ASSERT_TRUE(t->getValue(str(u"PATH")));
        EXPECT_EQ(folder, narrow(t->getValue(str(u"PATH"))));
    }
}

TEST_F(GameData, EveryListedLanguageHasAFullStringTable)
{
    DRef<DStringManager> langs = table("lang.dat", 1);
    DRef<DObjectArray> names = splitAtSemicolon(langs->getString(str(u"LANG")));
    DRef<DObjectArray> ids = splitAtSemicolon(langs->getString(str(u"ID")));
    ASSERT_EQ(2, ids->length);
    ASSERT_EQ(names->length, ids->length);
    EXPECT_EQ("en", narrow(staticRefCast<DString>(ids->at(0))));

    int32_t keys = -1;
    for (int32_t i = 0; i < ids->length; i++) {
        std::string id = narrow(staticRefCast<DString>(ids->at(i)));
        SCOPED_TRACE(id);
        DRef<DStringManager> t = table("res_" + id + ".dat", 1);
        // Both languages hold the same keys; the shared ones carry the same numbers.
        if (keys >= 0) {
            EXPECT_EQ(keys, t->size());
        }
        keys = t->size();
        int32_t total = 0;
        for (const char* mode : {"PROGRESS", "CLASSIC", "ARCADE", "PUZZLE", "ANLIM", "HOTSEAT"}) {
            int32_t n = number(t, std::string("COUNT_LEVELS_") + mode);
            EXPECT_GE(n, 1) << mode;
            total += n;
        }
        EXPECT_LE(number(t, "COUNT_LEVELS_PROGRESS"), 30);
        EXPECT_EQ(101, total);
        int32_t dialogs = number(t, "HEROES_DIALOG_COUNT");
        EXPECT_TRUE(dialogs == 0 || dialogs >= 13) << "records 0 and 11 chain into 1 and 12";
        for (int32_t d = 0; d < dialogs; d++) {
            int32_t pages = number(t, "DIALOG_COUNT" + std::to_string(d));
            EXPECT_GE(pages, 1);
            for (int32_t p = 0; p < pages; p++) {
                EXPECT_TRUE(t->getValue(ascii("DIALOG" + std::to_string(d) + "_" + std::to_string(p))));
            }
        }
        EXPECT_EQ(6, number(t, "PAL_COLORS_COUNT"));
        EXPECT_TRUE(t->getValue(str(u"LEVEL COMPLETE")));
        // Help texts keep their line breaks inside one record.
        EXPECT_NE(-1, t->getString(str(u"HELP_STR1"))->indexOf(u'\n'));
    }
    DRef<DStringManager> de = table("res_de.dat", 1);
    EXPECT_TRUE(de->getString(str(u"CLOSE"))->view() == u"Schließen");

    DRef<DStringManager> options = table("options.dat", 1);
    for (const char16_t* key : {u"NO_MORE_GAMES", u"APP_EXIT_BUTTON", u"NO_ABOUT_URL"}) {
        EXPECT_EQ(0, options->getInt(str(key), -1));
    }
    for (const char* url : {"url.dat", "url_en.dat", "url_de.dat"}) {
        EXPECT_EQ(0, table(url, 1)->getString(str(u"VENDOR_URL"))->indexOfString(str(u"http://")));
    }
}

}  // namespace
