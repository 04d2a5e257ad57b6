// Reads the generated "game.dat" back through the runtime's own readers and
// checks what the game relies on: the tables, the packs, and that the zip and
// the 7z build hold the same files.
#include "basalt/src/common/io/DArchive.h"
#include "basalt/src/common/io/DDataInputStream.h"
#include "basalt/src/common/io/DStringManager.h"
#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/DString.h"
#include "support/BuildPaths.h"
#include "support/FakeSystem.h"
#include "support/Values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using testsupport::str;

namespace {

// Characters outside ASCII turn into '?', so this suits only comparisons with plain ASCII text.
std::string narrow(const DRef<DString>& s)
{
    std::string out;
    for (char16_t c : s->view()) {
        out += c < 0x80 ? char(c) : '?';
    }
    return out;
}

// Reads in blocks until the stream returns zero or less, then closes it; the caller must not read
// from it afterwards.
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

// Opens both archives once for the whole suite and shares them between the tests, which only read.
// Apart from the comparison of the two archives, the tests look at the zip alone and rely on that
// comparison to cover the 7z.
class GameData : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::filesystem::path zip = testsupport::buildGameData();
        const std::filesystem::path seven = testsupport::buildDir() / "gamedata" / "game.7z";
        // Both archives are named relative to the zip's folder, which is the program folder only
        // until this function returns. The 7z lies elsewhere in the build, hence the relative
        // path.
        testsupport::ScopedProgramFolder folder(zip.parent_path().string());
        zip_ = openArchive(ascii(zip.filename().string()), str(u""));
        seven_ = openArchive(ascii(std::filesystem::relative(seven, zip.parent_path()).string()), str(u""));
    }

    static void TearDownTestSuite()
    {
        // Drops the references when the suite ends instead of leaving them to static destruction.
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

    // A missing key is recorded as a failure but does not stop the test. The -1 returned then also
    // fails the callers' lower bounds, and a loop counting up to it runs zero times.
    static int32_t number(const DRef<DStringManager>& t, const std::string& key)
    {
        DRef<DString> v = t->getValue(ascii(key));
        EXPECT_TRUE(v) << key << " missing";
        return v ? DInteger::parseInt(v) : -1;
    }

    static DRef<DDataInputStream> data(const std::string& name)
    {
        return newRef<DDataInputStream>(zip_->openEntry(ascii(name)));
    }

    // Every file the game opens by a fixed or counted name.
    static std::vector<std::string> requiredNames()
    {
        // Adds up to 292 names: 11 fixed ones, 10 packs, 101 levels, 32 sounds and 46 for each of
        // the three folders.
        std::vector<std::string> names
            = {"lang.dat", "options.dat", "url.dat", "url_en.dat", "url_de.dat", "res_en.dat", "res_de.dat",
                "moregames/moregames.txt", "moregames/url.txt", "moregames/desc/en.txt", "moregames/desc/de.txt"};
        for (const auto& [pack, folder] : packs()) {
            names.push_back(pack);
        }
        for (int n = 0; n < kLevels; n++) {
            names.push_back(std::to_string(n) + ".bin");
        }
        for (const char* s : kSounds) {
            names.push_back(std::string("snd/") + s);
        }
        for (const char* folder : {"s", "q", "v"}) {
            for (const auto& [set, count] : sets()) {
                names.push_back(std::string(folder) + "/" + set + ".bin");
                names.push_back(std::string(folder) + "/" + set + ".png");
            }
            // Only page 0 of a font is required here; the font test finds further pages by
            // counting up.
            for (const char* font : kFonts) {
                names.push_back(std::string(folder) + "/" + font + "_0");
                names.push_back(std::string(folder) + "/" + font + "_0.png");
            }
            for (const char* image :
                {"img/quorvane.png", "img/developer.png", "img/splash.jpg", "img/back0.jpg", "img/back1.jpg",
                    "img/back2.jpg", "img/back3.jpg", "img/back4.jpg", "map.jpg", "logo.png", "select_left.png",
                    "lang_en.png", "lang_de.png", "img/input_top.png", "img/input_midd.png", "img/input_bot.png"}) {
                names.push_back(std::string(folder) + "/" + image);
            }
        }
        return names;
    }

    // Image set names with the number of animations each must hold, the same in all three folders.
    // A changed set needs its count changed here too.
    static std::map<std::string, int> sets()
    {
        return {{"img/Menu", 44}, {"img/Game", 133}, {"img/HelpCubes", 10}, {"img/avatar", 14}, {"img/glows", 68},
            {"img/map", 30}, {"img/heroes", 11}, {"img/obitel", 4}};
    }

    // Levels are numbered from 0, so the last file is 100.bin. The string tables' level counts
    // must add up to the same number.
    static constexpr int kLevels = 101;
    static constexpr const char* kFonts[] = {"menu", "menu_sel", "menu_black", "game_light", "game", "score", "time"};
    static constexpr const char* kSounds[] = {"menu_move.wav", "menu_select.wav", "menu.mod", "map_next_point.wav",
        "cube_start.wav", "buy.wav", "buy_error.wav", "game01.mod", "game02.mod", "game03.mod", "bubble1.wav",
        "bubble2.wav", "combo.wav", "bonus.wav", "cube_clash.wav", "cube_clash_crumble.wav", "cube_clash_move.wav",
        "cube_coin.wav", "cube_explode.wav", "cube_fall_crumble.wav", "cube_flash.wav", "cubes_disappear.wav",
        "cube_lift.wav", "cube_move.wav", "cubes_integrate.wav", "lose.wav", "old_ship.wav", "water_drop1.wav",
        "water_drop2.wav", "water_drop3.wav", "win.wav", "tick.wav"};

    // Each resolution pack with the folder its PATH record must name; several resolutions share
    // one folder.
    static std::map<std::string, std::string> packs()
    {
        return {{"240x320.dat", "q"}, {"320x240.dat", "q"}, {"240x240.dat", "q"}, {"176x208.dat", "s"},
            {"176x220.dat", "s"}, {"480x640.dat", "v"}, {"640x480.dat", "v"}, {"480x480.dat", "v"},
            {"480x800.dat", "v"}, {"800x480.dat", "v"}};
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
        // An assertion, so that files of different length are reported by their sizes and the
        // contents are not compared.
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
    // LANG and ID are parallel lists: the name and the id of a language stand at the same index,
    // and English comes first.
    ASSERT_EQ(2, ids->length);
    ASSERT_EQ(names->length, ids->length);
    EXPECT_EQ("en", narrow(staticRefCast<DString>(ids->at(0))));

    // Stays -1 until the first table is read, which therefore has nothing to be compared with.
    // Only the number of keys is compared, not their names.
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
        // The six modes share out the level files between them, so this is kLevels.
        EXPECT_EQ(101, total);
        int32_t dialogs = number(t, "HEROES_DIALOG_COUNT");
        // Record 12 exists only if the count is at least 13; a table without dialogs is fine as
        // well.
        EXPECT_TRUE(dialogs == 0 || dialogs >= 13) << "records 0 and 11 chain into 1 and 12";
        for (int32_t d = 0; d < dialogs; d++) {
            // A dialog 3 of two pages needs DIALOG_COUNT3 = 2 and the texts DIALOG3_0 and
            // DIALOG3_1.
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
    // Compared as UTF-16 because the word holds a letter outside ASCII, which also shows that the
    // table was decoded properly.
    EXPECT_TRUE(de->getString(str(u"CLOSE"))->view() == u"Schließen");

    DRef<DStringManager> options = table("options.dat", 1);
    for (const char16_t* key : {u"NO_MORE_GAMES", u"APP_EXIT_BUTTON", u"NO_ABOUT_URL"}) {
        // The default of -1 makes an absent option fail instead of passing as 0.
        EXPECT_EQ(0, options->getInt(str(key), -1));
    }
    for (const char* url : {"url.dat", "url_en.dat", "url_de.dat"}) {
        // Index 0 means that the address begins with the scheme; finding it further on is not
        // enough.
        EXPECT_EQ(0, table(url, 1)->getString(str(u"VENDOR_URL"))->indexOfString(str(u"http://")));
    }
}

TEST_F(GameData, LevelFilesFollowTheBoardRules)
{
    for (int n = 0; n < kLevels; n++) {
        SCOPED_TRACE(std::to_string(n) + ".bin");
        std::string name = std::to_string(n) + ".bin";
        // 201 four-byte integers: 192 cells, 5 weights and 4 closing values, so 768 + 20 + 16
        // bytes.
        ASSERT_EQ(804, zip_->getEntrySize(ascii(name)));
        DRef<DDataInputStream> in = data(name);
        // Three layers of 8 by 8 cells, the lowest first; a cell's index is layer * 64 + row * 8 +
        // column. A negative value is an empty cell.
        int32_t cells[192];
        int stars = 0, coloured = 0;
        for (int32_t& c : cells) {
            c = in->readInt();
            EXPECT_TRUE(c == -1 || (c >= 0 && c <= 24) || (c >= 45 && c <= 59)) << c;
            // Values 6 to 11 count as stars and as coloured too; 24 is allowed on the board but is
            // not a colour.
            stars += c >= 6 && c <= 11;
            coloured += (c >= 0 && c < 24) || c >= 45;
        }
        int32_t weights[5];
        for (int32_t& w : weights) {
            w = in->readInt();
            EXPECT_GE(w, 0);
        }
        // Declarators are evaluated from left to right, so the four values are read in file order.
        // The last one is read without being checked.
        int32_t time = in->readInt(), goal = in->readInt(), a = in->readInt(), b = in->readInt();
        in->close();
        EXPECT_GT(coloured, 0) << "the supply draws only colours on the board";
        // A filled cell needs a filled one directly beneath it, 64 places earlier: cell 130 rests
        // on cell 66. The loop skips the lowest layer, which has nothing below.
        for (int i = 64; i < 192; i++) {
            EXPECT_TRUE(cells[i] < 0 || cells[i - 64] >= 0) << "cell " << i << " floats";
        }
        // Only the lowest layer is checked: with the rule above, an empty cell there means an
        // empty column over it.
        for (int k = 0; k < 8; k++) {
            EXPECT_EQ(-1, cells[k]) << "launcher edge row 0";
            EXPECT_EQ(-1, cells[k * 8]) << "launcher edge column 0";
        }
        ASSERT_GE(goal, 0);
        ASSERT_LE(goal, 6);
        if (goal == 6) {
            // An odd number of stars cannot be split evenly between two players.
            EXPECT_TRUE(stars >= 5 && stars % 2 == 1) << stars << " stars in a duel";
            EXPECT_GT(time, 0);
        }
        if (goal == 5) {
            EXPECT_EQ(-1, time);
        }
        if (goal == 0 || goal == 2) {
            EXPECT_GT(a, 0);
        }
        // The last six levels are the two-player mode: duels on a board mirrored across the diagonal.
        if (n >= kLevels - 6) {
            EXPECT_EQ(6, goal);
            for (int i = 0; i < 192; i++) {
                // Swaps row and column within the layer: cell 67 is layer 1, row 0, column 3, and
                // its mirror is 64 + 3 * 8 + 0 = 88.
                EXPECT_EQ(cells[i], cells[i / 64 * 64 + i % 8 * 8 + i % 64 / 8]);
            }
        }
        (void)b;
    }
}

TEST_F(GameData, FontPagesStartWithTheSpaceAndHoldEveryGermanLetter)
{
    for (const char* folder : {"s", "q", "v"}) {
        for (const char* font : kFonts) {
            std::string base = std::string(folder) + "/" + font + "_";
            SCOPED_TRACE(base);
            std::u16string all;
            // Pages are numbered without gaps, and the first missing number ends the font. A font
            // with no pages at all is caught by the check for an empty string below.
            for (int page = 0; zip_->hasEntry(ascii(base + std::to_string(page))); page++) {
                ASSERT_TRUE(zip_->hasEntry(ascii(base + std::to_string(page) + ".png")));
                DRef<DDataInputStream> in = data(base + std::to_string(page));
                int count = in->readByte();
                // Passes over the second header byte, which must be consumed to reach the glyphs.
                in->readByte();
                ASSERT_GT(count, 0);
                for (int g = 0; g < count; g++) {
                    // A glyph is a string of exactly one character followed by one byte that must
                    // be positive.
                    DRef<DString> c = in->readUTF();
                    ASSERT_EQ(1, c->length());
                    all += c->charAt(0);
                    EXPECT_GT(in->readByte(), 0);
                }
                EXPECT_EQ(-1, in->read()) << "nothing after the glyphs";
                in->close();
            }
            ASSERT_FALSE(all.empty());
            EXPECT_EQ(u' ', all[0]);
            // Searched in the characters of all pages together, so a letter may be on any page.
            for (char16_t c : std::u16string(u"AZaz09%.?\u00e4\u00f6\u00fc\u00df\u00c4\u00d6\u00dc")) {
                EXPECT_NE(std::u16string::npos, all.find(c)) << int(c);
            }
        }
    }
}

TEST_F(GameData, ImageSetsHoldTheAnimationsTheGameDraws)
{
    // The side of a board cell in pixels for each folder.
    const std::map<std::string, int> cells = {{"s", 18}, {"q", 26}, {"v", 52}};
    for (const auto& [folder, cell] : cells) {
        for (const auto& [set, count] : sets()) {
            std::string name = folder + "/" + set;
            SCOPED_TRACE(name);
            std::string png = entry(name + ".png");
            ASSERT_GT(png.size(), 26u);
            // Byte 25 is the colour type in the PNG header, where 3 means palette; the size check
            // above keeps the index in range.
            EXPECT_EQ(3, png[25]) << "palette PNG";
            DRef<DDataInputStream> in = data(name + ".bin");
            int frames = in->readShort();
            // Four numbers for each picture; the third and fourth serve below as its width and
            // height.
            std::vector<std::array<int, 4>> rects(static_cast<size_t>(frames));
            for (auto& r : rects) {
                for (int& v : r) {
                    v = in->readShort();
                }
            }
            ASSERT_EQ(count, in->readShort());
            for (int a = 0; a < count; a++) {
                // The number of frames in this animation; the top bit must be clear.
                int word = in->readUnsignedShort();
                ASSERT_EQ(0, word & 0x8000);
                // Inverted extremes, so the first part replaces all four. If the first frame has
                // no parts, right - left stays negative and cannot match a cell.
                int left = 1 << 30, top = 1 << 30, right = -left, bottom = -top;
                for (int f = 0; f < word; f++) {
                    int parts = in->readUnsignedShort();
                    // With the top bit set, the frame has no parts of its own and the low 15 bits
                    // are an index below the frame count: 0x8002 needs at least three frames.
                    if (parts & 0x8000) {
                        EXPECT_LT(parts & 0x7FFF, word);
                        continue;
                    }
                    for (int p = 0; p < parts; p++) {
                        int x = in->readShort(), y = in->readShort(), img = in->readUnsignedShort() & 0x7FFF;
                        in->readByte();
                        ASSERT_LT(img, frames);
                        // The box comes from the first frame only. A part at x = -9 of a picture
                        // 18 wide gives left -9 and right 9, which fits the cell of folder "s".
                        if (f == 0) {
                            left = std::min(left, x);
                            top = std::min(top, y);
                            right = std::max(right, x + rects[size_t(img)][2]);
                            bottom = std::max(bottom, y + rects[size_t(img)][3]);
                        }
                    }
                }
                // The stone's box is the board cell; the board's cubes share it.
                if ((set == "img/HelpCubes" && a == 6) || (set == "img/Game" && a >= 9 && a <= 100)) {
                    EXPECT_EQ(cell, right - left) << "animation " << a;
                    EXPECT_EQ(cell, bottom - top) << "animation " << a;
                }
                // A nonzero byte announces an extra block for each frame: a count, then five
                // shorts per record, or nothing more if the count's top bit is set. The values are
                // not checked, but they must be read for the next animation to start at the right
                // place.
                if (in->readByte() != 0) {
                    for (int f = 0; f < word; f++) {
                        int records = in->readUnsignedShort();
                        for (int r = 0; !(records & 0x8000) && r < records * 5; r++) {
                            in->readShort();
                        }
                    }
                }
            }
            // Also catches a layout read wrongly above, which would leave bytes over.
            EXPECT_EQ(-1, in->read()) << "nothing after the animations";
            in->close();
        }
    }
}

TEST_F(GameData, SoundsProbeAsPcmWaveOrFourChannelModules)
{
    for (const char* s : kSounds) {
        std::string name = std::string("snd/") + s;
        SCOPED_TRACE(name);
        std::string bytes = entry(name);
        if (name.ends_with(".wav")) {
            // A RIFF header, a 16-byte format chunk and a data chunk header take 44 bytes, so a
            // longer file has something after them.
            ASSERT_GT(bytes.size(), 44u);
            EXPECT_EQ("RIFF", bytes.substr(0, 4));
            EXPECT_EQ("WAVEfmt ", bytes.substr(8, 8));
            // These are the low bytes of little-endian 16-bit fields; their high bytes are not
            // looked at.
            EXPECT_EQ(1, bytes[20]) << "PCM";
            EXPECT_EQ(1, bytes[22]) << "mono";
            EXPECT_EQ(16, bytes[34]) << "16-bit";
        } else {
            // The tag that marks a four-channel module occupies bytes 1080 to 1083, so pattern
            // data can begin only after 1084 bytes.
            ASSERT_GT(bytes.size(), 1084u);
            EXPECT_EQ("M.K.", bytes.substr(1080, 4));
        }
    }
}

}  // namespace
