#include "src/gamelib/RecordFile.h"

#include "platform/File.h"
#include "platform/Registry.h"
#include "platform/System.h"

#include <filesystem>

namespace recordfile {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> userFolder()
{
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
        if (n <= 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    platform::file::close(h);
    return bytes;
}

} // namespace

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
        return false;
    }
    std::error_code error;
    fs::create_directories(*folder, error);
    // Written beside and renamed over, so a failed write leaves the old record.
    const fs::path target = *folder / name;
    const fs::path temporary = *folder / (name + ".new");
    platform::file::Handle h = platform::file::createWrite(temporary.string());
    if (h == platform::file::kInvalidFile) {
        return false;
    }
    const bool written = platform::file::write(h, bytes.data(), bytes.size());
    platform::file::close(h);
    if (written) {
        fs::rename(temporary, target, error);
    }
    if (!written || error) {
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

} // namespace recordfile
