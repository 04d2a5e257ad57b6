#pragma once
// The default data set "game.dat" of the build, mounted as the game mounts
// it for one screen size: the archive, the resolution pack's resource
// folders, the canvas's bitmap fonts and screen size, and the English text
// table. Everything is put back when the scope ends. Header-only: users
// link the game library.
#include "src/gamelib/GameLib.h"
#include "src/gamelib/FontSet.h"
#include "src/gamelib/StringManager.h"

#include "basalt/src/common/io/DArchive.h"
#include "basalt/src/razterizer/microedition/lcdui/DImageFactoryRaz.h"
#include "support/FakeSystem.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace testsupport {

class DefaultGameData {
public:
    // zip: the data set's path; nothing is mounted when it does not exist.
    DefaultGameData(const std::string& zip, int32_t width, int32_t height) : path_(zip)
    {
        if (!std::filesystem::exists(path_)) {
            return;
        }
        installRasterImageFactory();
        folder_ = std::make_unique<ScopedProgramFolder>(path_.parent_path().string());
        open7zipArchive(DString::fromNarrow(path_.filename().string().c_str()), DString::fromLiteral(u""));
        GameLib::readResolutionPack(width, height);
        fonts->load(DString::fromLiteral(u""));
        texts = newRef<StringManager>();
        texts->load(DString::fromLiteral(u"res_en.dat"), 1, true, false);
        mounted_ = true;
    }
    ~DefaultGameData()
    {
        if (mounted_) {
            GameLib::setResourceFolders(nullptr);
            close7zipArchive();
        }
    }
    DefaultGameData(const DefaultGameData&) = delete;
    DefaultGameData& operator=(const DefaultGameData&) = delete;

    bool mounted() const { return mounted_; }
    // The folder the data set lies in (the build folder).
    std::filesystem::path folder() const { return path_.parent_path(); }

    DRef<StringManager> texts;
    // The game's bitmap fonts of the screen size, loaded from the data set.
    DRef<FontSet> fonts = newRef<FontSet>();

private:
    std::filesystem::path path_;
    bool mounted_ = false;
    std::unique_ptr<ScopedProgramFolder> folder_;
};

}  // namespace testsupport
