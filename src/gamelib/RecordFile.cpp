/*
 * Reads and writes small files as whole blocks of bytes. read tries the folder of the record
 * store's database first and falls back to the program's folder, so a file there serves until
 * write has made the user's own. write fills a ".new" file beside the target and renames it over
 * the target as the last step; on failure it tries to remove that file and returns false.
 */
#include "src/gamelib/RecordFile.h"

#include "platform/File.h"
#include "platform/Registry.h"
#include "platform/System.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace recordfile {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> userFolder()
{
    // A database at "/data/store.db" gives the folder "/data"; an empty path means there is no
    // user folder.
    const std::string database = platform::registry::databasePath();
    if (database.empty()) {
        return std::nullopt;
    }
    return fs::path(database).parent_path();
}

std::optional<std::vector<uint8_t>> readPath(const fs::path& path)
{
    platform::file::Handle h = platform::file::openRead(path.string());
    if (h == platform::file::kInvalidFile) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[256];
    for (;;) {
        const int64_t n = platform::file::read(h, chunk, sizeof chunk);
        // Zero or a negative count ends the loop, and the bytes gathered so far are returned. An
        // empty file gives an empty vector, not nullopt.
        if (n <= 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    platform::file::close(h);
    return bytes;
}

}  // namespace

std::optional<std::vector<uint8_t>> read(const std::string& name)
{
    if (std::optional<fs::path> folder = userFolder()) {
        if (auto bytes = readPath(*folder / name)) {
            return bytes;
        }
    }
    return readPath(fs::path(platform::programFolder()) / name);
}

bool write(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::optional<fs::path> folder = userFolder();
    if (!folder) {
        std::fprintf(stderr, "record file \"%s\" not saved: no data folder\n", name.c_str());
        return false;
    }
    std::error_code error;
    // The error is not checked here: without the folder, opening the temporary file fails and that
    // is reported.
    fs::create_directories(*folder, error);
    // Written beside, pushed to the device and renamed over, so a failed
    // write, a kill or a power cut leaves the old record whole.
    const fs::path target = *folder / name;
    const fs::path temporary = *folder / (name + ".new");
    platform::file::Handle h = platform::file::createWrite(temporary.string());
    const bool written = h != platform::file::kInvalidFile && platform::file::write(h, bytes.data(), bytes.size())
        && platform::file::flush(h);
    if (!written) {
        // Taken before the close below, which could change errno.
        error.assign(errno, std::generic_category());
    }
    platform::file::close(h);
    if (written) {
        fs::rename(temporary, target, error);
    }
    if (!written || error) {
        // The program goes on without the record: say so whatever the debug output.
        std::fprintf(
            stderr, "record file \"%s\" not saved: %s (%s)\n", name.c_str(), error.message().c_str(), folder->c_str());
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    }
    return true;
}

}  // namespace recordfile
