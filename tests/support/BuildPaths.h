#pragma once
// Where the tests find the repository's files and what the build wrote. Only
// BuildPaths.cpp is told the two folders (by the configuration), so no other
// compilation names them and a build folder elsewhere, or a clone at another
// path, reuses what the compiler cache holds.

#include <filesystem>

namespace testsupport {

// The repository's root.
const std::filesystem::path& sourceDir();
// The build folder: the programs, "game.dat", the pictures tests paint.
const std::filesystem::path& buildDir();

// The tests' data files, tests/data.
inline std::filesystem::path testData()
{
    return sourceDir() / "tests" / "data";
}
// The default data set the build generates.
inline std::filesystem::path buildGameData()
{
    return buildDir() / "game.dat";
}

}  // namespace testsupport
