// Resource search: archive before loose files, the bare name before the
// resource folders, images from the archive only.
#include "src/gamelib/GameLib.h"

#include "basalt/src/common/lang/RunFailure.h"

#include "GameLibFixtures.h"
#include "support/Raises.h"

namespace {

using namespace gltest;

// Checks which of several files with one name GameLib picks, by giving each candidate different
// contents or a different picture width. Most tests set the resource folders where they matter,
// mount an archive, write loose files beside it and then ask for a single name. Streams may come
// from the archive or from loose files, pictures from the archive alone. The later tests cover
// what is reported when a picture is damaged or missing, and how lengths are found.
class ResourceSearch : public GameLibTest {
protected:
    std::string opened(const std::string& name)
    {
        DRef<DInputStream> s = GameLib::openResource(str(name));
        return s ? readAll(s) : "<none>";
    }
};

TEST_F(ResourceSearch, OpenResourceFollowsTheSearchOrder)
{
    setFolders({"img240/", "common/"});
    // In the second case img240/ wins because it is first in the folder list, though common/ sorts
    // before it by name. In the third, an archive entry in the last folder still beats the loose
    // file with the bare name: the archive is searched through before any loose file. The last
    // asks for a path with "..", which finds nothing although the file is there.
    struct Case {
        std::map<std::string, Bytes> archive;
        std::map<std::string, Bytes> loose;
        std::string name;
        std::string expected;
    } cases[] = {
        {{{"data/x.bin", bytesOf("bare")}, {"img240/data/x.bin", bytesOf("f1")}}, {}, "/data/x.bin", "bare"},
        {{{"common/data/x.bin", bytesOf("f2")}, {"img240/data/x.bin", bytesOf("f1")}}, {}, "/data/x.bin", "f1"},
        {{{"common/data/x.bin", bytesOf("f2")}}, {{"data/x.bin", bytesOf("loose")}}, "data/x.bin", "f2"},
        {{}, {{"data/x.bin", bytesOf("loose")}, {"img240/data/x.bin", bytesOf("lf1")}}, "/data/x.bin", "loose"},
        {{}, {{"common/data/x.bin", bytesOf("lf2")}}, "/data/x.bin", "lf2"},
        {{{"other", bytesOf("o")}}, {}, "/data/x.bin", "<none>"},
        {{}, {{"secret", bytesOf("s")}}, "img/../secret", "<none>"},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps loose files of one from answering another. It is
        // declared before the program folder's override, so the override ends first and the
        // directory goes last.
        testsupport::TempFolder scratch;
        testsupport::ScopedProgramFolder folder(scratch.path().string());
        for (const auto& [name, data] : c.loose) {
            std::filesystem::create_directories((scratch.path() / name).parent_path());
            // The temporary stream is closed at the end of the statement, so the data is on disk
            // before the search opens it.
            std::ofstream(scratch.path() / name, std::ios::binary) << std::string(data.begin(), data.end());
        }
        mount(c.archive);
        EXPECT_EQ(c.expected, opened(c.name)) << c.name << " expecting " << c.expected;
    }
}

TEST_F(ResourceSearch, BeforeTheResolutionPackOnlyBareNamesAreTried)
{
    mount({{"img240/a", bytesOf("in folder")}});
    EXPECT_EQ("<none>", opened("a"));
    DRef<DObjectArray> folders = GameLib::getResourceFolders();
    // The list holds one empty prefix, so the only candidate is the bare name and img240/a stays
    // out of reach.
    ASSERT_EQ(1, folders->length);
    EXPECT_EQ("", narrow(DRef<DString>(static_cast<DString*>(folders->at(0).get()))));
}

TEST_F(ResourceSearch, AFailingArchiveEntryEndsTheSearch)
{
    ziptest::Entry broken = ziptest::stored("a", "xyz");
    // The entry is listed in the archive but cannot be unpacked. Being found is enough to end the
    // search, so the loose file of the same name is not used instead.
    broken.method = 99;
    setCurrentArchive(DArchive::load(memoryStream(ziptest::build({broken})), nullptr));
    writeLoose("a", bytesOf("loose"));
    EXPECT_EQ("<none>", opened("a"));
}

TEST_F(ResourceSearch, WithoutAnArchiveLooseFilesAreFound)
{
    writeLoose("res.dat", bytesOf("k=v"));
    EXPECT_EQ("k=v", opened("/res.dat"));
    EXPECT_EQ(3, GameLib::getResourceLength(str("res.dat")));
}

TEST_F(ResourceSearch, ImagesComeFromTheArchiveOnlyPngBeforeJpg)
{
    setFolders({"img240/", "common/"});
    // 27 bytes are 3 x 3 pixels of three channels. Every candidate has its own width, so the width
    // alone tells which was loaded.
    const Bytes jpg = testimg::writeJpeg(3, 3, std::vector<uint8_t>(27, 200));
    struct Case {
        std::map<std::string, Bytes> archive;
        int expectedWidth;  // 0: no image
    } cases[] = {
        {{{"logo.png", solidPng(1, 1, 0)}, {"logo.jpg", jpg}, {"img240/logo.png", solidPng(2, 2, 0)}}, 1},
        {{{"logo.jpg", jpg}, {"img240/logo.png", solidPng(2, 2, 0)}}, 3},
        {{{"common/logo.png", solidPng(4, 4, 0)}, {"img240/logo.jpg", jpg}}, 3},
        {{{"common/logo.png", solidPng(4, 4, 0)}}, 4},
        {{}, 0},
    };
    // Width 5 appears in no case: the loose picture is passed over even when the archive has
    // nothing, which gives 0. The third case gives 3, as a JPEG in an earlier folder goes before a
    // PNG in a later one.
    writeLoose("logo.png", solidPng(5, 5, 0));
    for (const Case& c : cases) {
        mount(c.archive);
        DRef<DImage> image = GameLib::loadImage(str("/logo"), false);
        EXPECT_EQ(c.expectedWidth, image ? image->getWidth() : 0);
    }
}

// A picture the archive holds whose bytes do not decode is damaged data: the
// run ends naming it and the decoder's cause, and no other candidate stands
// in. One cut short is drawn with what it holds and named once.
TEST_F(ResourceSearch, DamagedPicturesAreNamed)
{
    setFolders({"common/"});
    Bytes rgb(64 * 64 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) {
        // Varied bytes keep the JPEG from shrinking to almost nothing, so cutting it to two thirds
        // removes picture data and leaves the header whole.
        rgb[i] = static_cast<uint8_t>(i * 37 % 251);
    }
    const Bytes jpg = testimg::writeJpeg(64, 64, rgb);
    const Bytes png = solidPng(4, 4, 0);
    const std::string failure = "Error!: game data: " + programFolder().string() + "/game.dat: the picture ";
    struct Case {
        std::map<std::string, Bytes> archive;
        std::string lines;
        int width;  // 0: no image
    } cases[] = {
        {{{"logo.png", bytesOf("not an image")}, {"common/logo.png", png}},
            failure + "logo.png does not decode: not a PNG, JFIF JPEG or GIF picture\n", 0},
        {{{"common/logo.png", Bytes(png.begin(), png.end() - 20)}},
            failure + "common/logo.png does not decode: read past end of data\n", 0},
        {{{"logo.jpg", Bytes(jpg.begin(), jpg.begin() + static_cast<long>(jpg.size() * 2 / 3))}},
            "game data: the picture logo.jpg is cut short; the game plays on with what it holds\n", 64},
        {{{"logo.jpg", jpg}}, "", 64},
    };
    for (const Case& c : cases) {
        // Both the run's failure and the list of reports already made last beyond one load; kept,
        // they could silence the line the next case expects.
        resetRunFailure();
        GameLib::forgetDataReports();
        mount(c.archive);
        testing::internal::CaptureStderr();
        // The second load must give the same result without writing the line again.
        for (int i = 0; i < 2; ++i) {
            DRef<DImage> image = GameLib::loadImage(str("logo"), false);
            EXPECT_EQ(c.width, image ? image->getWidth() : 0) << c.lines;
        }
        EXPECT_EQ(c.lines, testing::internal::GetCapturedStderr());
    }
    // The failures provoked here must not reach the tests that follow.
    resetRunFailure();
}

// A picture the game cannot do without raises where it is missing, naming it.
TEST_F(ResourceSearch, ANeededPictureThatIsMissingRaisesNamingIt)
{
    mount({{"img/back1.png", solidPng(2, 2, 0)}});
    EXPECT_EQ(2, GameLib::needImage(str("/img/back1"), false)->getWidth());
    std::u16string said;
    testsupport::expectRaises<DNullPointerException>([&] {
        try {
            GameLib::needImage(str("/img/back0"), false);
        } catch (DExceptionBase& e) {
            said = e.getMessage();
            // A bare throw passes on the original object with its real type, which expectRaises
            // checks; throwing e would copy it as the base class.
            throw;
        }
    });
    EXPECT_EQ(u"game data: the picture img/back0 (.png or .jpg) is missing from game.dat", said);
}

TEST_F(ResourceSearch, ResourceLengthOfTheArchiveEntry)
{
    mount({{"a.bin", Bytes(17)}});
    writeLoose("b.bin", Bytes(5));
    EXPECT_EQ(17, GameLib::getResourceLength(str("a.bin")));
    // With an archive mounted, the length of a loose file is not looked up and -1 is returned.
    // Without one, as in WithoutAnArchiveLooseFilesAreFound, the loose file is measured.
    EXPECT_EQ(-1, GameLib::getResourceLength(str("b.bin")));
}

}  // namespace
