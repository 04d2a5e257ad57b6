// The whole program over damaged data sets. Without level files it starts,
// and the first level it begins ends the run with the line naming the
// missing level file and a failing status. Everything the run made is freed
// (the ASan build checks that no cycle of screens and pictures outlives it).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>

#include "platform/Registry.h"
#include "support/BuildPaths.h"
#include "support/GameDataVariant.h"
#include "support/GameWalk.h"
#include "support/Values.h"

namespace {

using namespace gamewalk;

using Bytes = std::vector<uint8_t>;

// Writes the default data, changed by variant, as the folder's "game.dat".
void writeGameData(const testsupport::TempFolder& folder, const std::function<Bytes(Bytes)>& variant)
{
    std::ifstream in(testsupport::buildGameData(), std::ios::binary);
    const Bytes changed = variant(Bytes(std::istreambuf_iterator<char>(in), {}));
    std::ofstream(folder.path() / "game.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(changed.data()), std::streamsize(changed.size()));
}

// The line with "{folder}" standing for the data's folder, written out, or
// escaped for a regex.
std::string naming(std::string line, const testsupport::TempFolder& folder, bool regex)
{
    const std::string path = folder.path().string();
    if (const size_t at = line.find("{folder}"); at != std::string::npos) {
        line.replace(at, 8, regex ? std::regex_replace(path, std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") : path);
    }
    return line;
}

// A key device at 240x320 running the game from folder (empty: the default data).
GameWalk::Options keyDevice(std::string name, std::string folder)
{
    return {.touch = false,
        .width = 240,
        .height = 320,
        .commandLine = u"",
        .name = std::move(name),
        .folder = std::move(folder)};
}

// What the first level start reads, missing or damaged (its CRC-32 made
// right, so that only what reads the bytes meets the damage): the level's
// background or its level file. The run ends with the line naming it.
TEST(GameDataFailure, AMissingOrDamagedFileOfALevelEndsTheRunNamingIt)
{
    auto levelFiles = [](const std::string& name) { return std::regex_match(name, std::regex("[0-9]+\\.bin")); };
    struct Case {
        const char* name;
        std::function<Bytes(Bytes)> variant;
        std::string line;  // a regex, after "Error!: game data: "; {folder} the data's folder
    } cases[] = {
        {"no-levels", [&](Bytes data) { return testsupport::hideZipEntries(data, levelFiles); },
            "the level file [0-9]+\\.bin is missing from game\\.dat"},
        {"level-cell",
            [&](Bytes data) {
                return testsupport::changeZipEntries(data, levelFiles, [](Bytes level) {
                    level.at(3) = 99;  // the first cell
                    return level;
                });
            },
            "{folder}/game\\.dat: the level file [0-9]+\\.bin: a cell holds no valid cube type"},
        {"level-cut",
            [&](Bytes data) {
                return testsupport::changeZipEntries(data, levelFiles, [](Bytes level) {
                    level.resize(level.size() / 2);
                    return level;
                });
            },
            "{folder}/game\\.dat: the level file [0-9]+\\.bin: 402 bytes, expected 804"},
        {"level-background",
            [](Bytes data) {
                return testsupport::changeZipEntries(
                    data,
                    [](const std::string& name) { return std::regex_match(name, std::regex("q/img/back[1-9]\\.jpg")); },
                    [](Bytes picture) {
                        picture.at(1) ^= 0xFF;
                        return picture;
                    });
            },
            "{folder}/game\\.dat: the picture q/img/back[1-9]\\.jpg does not decode: not a PNG, JFIF JPEG or GIF "
            "picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempFolder folder;
        writeGameData(folder, c.variant);
        GameWalk walk(keyDevice(c.name, folder.path().string()));
        bool ended = false;
        testing::internal::CaptureStderr();
        walk.run([&] {
            walk.toTheMenus(true);
            walk.choose(u"HOTSEAT_GAME");
            // The hot seat's START screen; START begins the level.
            try {
                walk.softLeft();
                walk.frames(10);
            } catch (const Lost&) {
                ended = walk.ended();
            }
        });
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(ended) << "the run went on";
        EXPECT_EQ(1, walk.status());
        EXPECT_TRUE(std::regex_match(err, std::regex("Error!: game data: " + naming(c.line, folder, true) + "\n")))
            << err;
    }
}

// A sound the data holds damaged, or lacks, is not worth ending the game
// for: the game plays on without it (or with what it holds of one cut
// short), and one line names the entry and the cause, however often the
// sound is asked for.
TEST(GameDataFailure, ADamagedOrMissingSoundIsNamedOnceAndTheGamePlaysOn)
{
    struct Case {
        const char* what;
        std::function<Bytes(Bytes)> variant;
        std::string line;  // after "game data: "
    } cases[] = {
        {"damaged", [](Bytes data) { return testsupport::damageZipEntry(data, "snd/menu.mod"); },
            "{folder}/game.dat: the entry snd/menu.mod fails its CRC-32 check; the game plays on without that sound"},
        {"missing",
            [](Bytes data) {
                return testsupport::hideZipEntries(
                    data, [](const std::string& name) { return name == "snd/menu.mod"; });
            },
            "the sound snd/menu is missing from game.dat; the game plays on without it"},
        {"cut",
            [](Bytes data) {
                return testsupport::changeZipEntries(
                    data, [](const std::string& name) { return name == "snd/menu.mod"; },
                    [](Bytes module) {
                        module.resize(module.size() - 1000);  // into its samples
                        return module;
                    });
            },
            "the sound snd/menu.mod is cut short; the game plays on with what it holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempFolder folder;
        writeGameData(folder, c.variant);
        GameWalk walk(keyDevice(std::string("sound-") + c.what, folder.path().string()));
        testing::internal::CaptureStderr();
        walk.run([&] {
            walk.toTheMenus(true);  // the menu music is asked for
            // Asked for again: off and on in the settings.
            walk.choose(u"SETTINGS");
            walk.choose(u"SOUND_ON");
            walk.choose(u"SOUND_OFF");
            walk.frames(10);
        });
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ("game data: " + naming(c.line, folder, false) + "\n", err);
        EXPECT_EQ(0, walk.status());
    }
}

// A shop whose pictures the data lacks opens with what could be built, and
// one line names what is missing, however often it is opened.
TEST(GameDataFailure, AShopWithoutItsPicturesOpensAndNamesThemOnce)
{
    testsupport::TempFolder folder;
    writeGameData(folder, [](Bytes data) {
        return testsupport::hideZipEntries(data, [](const std::string& name) { return name == "q/img/obitel.bin"; });
    });
    GameWalk walk(keyDevice("no-shop-set", folder.path().string()));
    testing::internal::CaptureStderr();
    walk.run([&] {
        walk.toTheMenus(false);
        walk.toTheJourneyMap();
        for (int i = 0; i < 2; ++i) {
            walk.softRight();  // SHOP
            walk.settle();
            walk.softRight();  // CLOSE
            walk.settle();
        }
        EXPECT_EQ(ScreenStates::kMap, walk.context().states().current()) << walk.seen().describe();
    });
    EXPECT_EQ("game data: img/obitel.bin is missing from game.dat; the shop opens without its wares\n",
        testing::internal::GetCapturedStderr());
    EXPECT_EQ(0, walk.status());
}

// A saved game that does not read (the record store itself opens) counts
// as none: continuing it starts the mode's level instead, and one line names
// its store: its bytes damaged, or its first record gone while others stay.
TEST(GameDataFailure, ASavedGameThatDoesNotReadCountsAsNoneAndIsNamed)
{
    struct Case {
        const char* name;
        void (*fill)(const DRef<DString>& store);
        const char* says;
    };
    const Case cases[] = {
        {"damaged-save",
            [](const DRef<DString>& name) {
                DRecordStore::openRecordStore(name, true)
                    ->addRecord(testsupport::byteArray(std::string(64, '\x7f')), 0, 64);
            },
            "holds a damaged saved game; it counts as none, and the record as stored is kept in \"%s\\damaged-1\""},
        {"first-record-gone",
            [](const DRef<DString>& name) {
                // The store holds a record, but not the first one the game reads.
                namespace reg = platform::registry;
                reg::Key key = reg::kNoKey;
                ASSERT_EQ(reg::Status::Ok, reg::createKey(reg::kCurrentUser, recordStoreKeyPath(name)->view(), key));
                const uint8_t byte = 0;
                ASSERT_EQ(reg::Status::Ok, reg::setValue(key, u"2", reg::kBinary, &byte, 1));
                reg::closeKey(key);
            },
            "holds a saved game that does not read; it counts as none"},
    };
    for (const Case& c : cases) {
        GameWalk walk(keyDevice(c.name, ""));
        std::string store;
        testing::internal::CaptureStderr();
        walk.run([&] {
            walk.toTheMenus(false);
            const DRef<DString> name = Profiles::recordName(savedGameName(kModeProgress));
            store = name->toPlatformText();
            c.fill(name);
            walk.choose(u"SINGLE_GAME");
            walk.choose(u"PROGRESS_GAME");
            walk.softLeft();  // continue the saved game: the mode starts at its level instead
            walk.settle();
            EXPECT_NE(ScreenStates::kBoard, walk.context().states().current()) << c.name << walk.seen().describe();
        });
        const std::string err = testing::internal::GetCapturedStderr();
        std::string says = c.says;
        if (const size_t at = says.find("%s"); at != std::string::npos) {
            says.replace(at, 2, store);
        }
        EXPECT_EQ("record store \"" + store + "\" " + says + "\n", err) << c.name;
        EXPECT_EQ(0, walk.status()) << c.name;
    }
}

// A record store that cannot be opened at all holds no saved game that
// does not read: continuing one says nothing of it (the saves that store
// nothing name the store's cause), and the mode starts at its level.
TEST(GameDataFailure, AStoreThatCannotBeOpenedIsNoSavedGameThatDoesNotRead)
{
    namespace fs = std::filesystem;
    GameWalk walk(keyDevice("no-store", ""));
    testing::internal::CaptureStderr();
    walk.run([&] {
        walk.toTheMenus(false);
        const DRef<DString> name = Profiles::recordName(savedGameName(kModeProgress));
        DRecordStore::openRecordStore(name, true)->addRecord(testsupport::byteArray(std::string(64, '\x7f')), 0, 64);
        walk.choose(u"SINGLE_GAME");
        walk.choose(u"PROGRESS_GAME");
        // The question is asked; when the player answers, a folder stands
        // where the store was.
        platform::registry::closeDatabase();
        const std::string db = platform::registry::databasePath();
        fs::remove(db);
        fs::create_directory(db);
        walk.softLeft();
        walk.settle();
        EXPECT_NE(ScreenStates::kBoard, walk.context().states().current()) << walk.seen().describe();
    });
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(0, walk.status());
}

}  // namespace
