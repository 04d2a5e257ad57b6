#pragma once
// Points the registry at a fresh database in a temporary folder for the life
// of the object, so tests never touch the user's own registry; the lock
// waits are unbounded again at both ends, whatever a game's frames bounded.

#include <filesystem>
#include <string>

namespace testsupport {

// A fresh, empty folder under the system's temporary folder, removed on destruction.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class TempRegistry {
public:
    TempRegistry();
    ~TempRegistry();
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;

    const std::filesystem::path& folder() const { return folder_.path(); }
    std::string databaseFile() const { return (folder_.path() / "registry.db").string(); }

private:
    TempFolder folder_;
    std::string previous_;
    bool hadPrevious_ = false;
};

}  // namespace testsupport
