/*
 * Points the registry at a database file in a newly made folder by setting BASALT_REGISTRY_DB, and
 * restores the variable on destruction. The database is closed before each switch, so a connection
 * never outlives the setting it was opened under.
 */
#include "TempRegistry.h"

#include "platform/Registry.h"

#include <cstdlib>
#include <random>
#include <system_error>

namespace testsupport {

TempFolder::TempFolder()
{
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("basalt-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::error_code ec;
        // False for a name already taken, so another is drawn and an existing folder is never
        // adopted.
        if (std::filesystem::create_directory(path_, ec)) {
            break;
        }
    }
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

TempRegistry::TempRegistry()
{
    if (const char* old = std::getenv("BASALT_REGISTRY_DB")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    platform::registry::closeDatabase();
    platform::registry::boundLockWaits(-1);
    ::setenv("BASALT_REGISTRY_DB", databaseFile().c_str(), 1);
}

TempRegistry::~TempRegistry()
{
    // Closed here because folder_, a member, is removed after this body.
    platform::registry::closeDatabase();
    platform::registry::boundLockWaits(-1);
    // The flag tells an unset variable from one set to empty.
    if (hadPrevious_) {
        ::setenv("BASALT_REGISTRY_DB", previous_.c_str(), 1);
    } else {
        ::unsetenv("BASALT_REGISTRY_DB");
    }
}

}  // namespace testsupport
