/*
 * Turns two build-time macros into paths, each made on its first call and returned by reference.
 */
#include "tests/support/BuildPaths.h"

namespace testsupport {

const std::filesystem::path& sourceDir()
{
    static const std::filesystem::path dir(BASALT_SOURCE_DIR);
    return dir;
}

const std::filesystem::path& buildDir()
{
    static const std::filesystem::path dir(BASALT_BUILD_DIR);
    return dir;
}

}  // namespace testsupport
