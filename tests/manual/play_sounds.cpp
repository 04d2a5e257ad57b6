// Plays sounds aloud through the media players, for a person to listen to:
//   play_sounds [game.dat] [snd/name ...]
// Each name is looked for with ".wav", then ".mod", in the archive; without
// names every sound of the game's table is played, each for at most 4 s.
#include "basalt/src/common/io/DArchive.h"
#include "basalt/src/common/io/DByteArrayInputStream.h"
#include "basalt/src/common/microedition/media2/DManager.h"
#include "basalt/src/win/lang/DSystem.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Names carry no extension because entry() appends it. Without names on the command line, this is
// also the playing order.
const char* const GAME_SOUNDS[] = {
    "snd/menu_move",
    "snd/menu_select",
    "snd/menu",
    "snd/map_next_point",
    "snd/cube_start",
    "snd/buy",
    "snd/buy_error",
    "snd/game01",
    "snd/game02",
    "snd/game03",
    "snd/bubble1",
    "snd/bubble2",
    "snd/combo",
    "snd/bonus",
    "snd/cube_clash",
    "snd/cube_clash_crumble",
    "snd/cube_clash_move",
};

// Opens the first of name.wav and name.mod that the current archive holds, so a WAV wins when both
// exist. The found name is written only on success; a name with neither form returns null and
// leaves it untouched. The archive must have been made current before the call.
DRef<DInputStream> entry(const std::string& name, std::string& found)
{
    for (const char* ext : {".wav", ".mod"}) {
        const std::string candidate = name + ext;
        DRef<DString> n = DString::fromNarrow(candidate.c_str());
        if (get7zipEntrySize(n) >= 0) {
            found = candidate;
            return open7zipEntry(n);
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string archive = argc > 1 ? argv[1] : "game.dat";
    std::ifstream in(archive, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened also yields no bytes, so it ends here as an empty one does.
    if (bytes.empty()) {
        std::fprintf(stderr, "cannot read %s\n", archive.c_str());
        return 1;
    }
    std::vector<std::string> names;
    // The first argument is taken as the archive, so sounds can be named only after it.
    for (int i = 2; i < argc; ++i) {
        names.emplace_back(argv[i]);
    }
    if (names.empty()) {
        names.assign(std::begin(GAME_SOUNDS), std::end(GAME_SOUNDS));
    }
    try {
        DRef<DbyteArray> data = newRef<DbyteArray>(static_cast<int32_t>(bytes.size()));
        std::memcpy(data->bytes(), bytes.data(), bytes.size());
        // This has to come before the loop, since entry() looks names up in the current archive.
        setCurrentArchive(DArchive::load(newRef<DByteArrayInputStream>(data), nullptr));
        for (const std::string& name : names) {
            std::string file;
            DRef<DInputStream> stream = entry(name, file);
            if (!stream) {
                std::printf("%-28s missing\n", name.c_str());
                continue;
            }
            // The media type follows the extension that entry() found: for "snd/menu.mod", 12
            // characters, the comparison starts at 8. The length test keeps the subtraction from
            // wrapping below zero.
            const bool music = file.size() > 4 && file.compare(file.size() - 4, 4, ".mod") == 0;
            DRef<DPlayer> player
                = DManager::createPlayer(stream, DString::fromNarrow(music ? "audio/mod" : "audio/x-wav"));
            // Stays null when the sound did not start, and then both the wait and the stop below
            // are skipped.
            DRef<DPlayer> playing;
            player->start(playing);
            std::printf("%-28s %s, %lld ms\n", file.c_str(), playing ? "playing" : "cannot play",
                static_cast<long long>(player->getDuration()));
            // Time is counted in sleeps, not read from a clock: at most 80 sleeps of 50 ms, fewer
            // when the sound ends by itself.
            for (int waited = 0; playing && playing->isPlaying() && waited < 4000; waited += 50) {
                DSystem::sleep(50);
            }
            if (playing) {
                playing->stop();
            }
        }
        DManager::closeSoundLibrary();
    } catch (DExceptionBase& e) {
        std::fprintf(stderr, "exception 0x%x\n", static_cast<unsigned>(e.code));
        return 1;
    }
    return 0;
}
