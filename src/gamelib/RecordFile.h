#pragma once
// Small record files the game library keeps between runs. They are written
// to the user's data folder (the folder of the record store), never into the
// program's folder; reads look in the user's data folder first and then in
// the program's folder.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace recordfile {

// The file's whole contents, or nothing when it exists in neither folder.
std::optional<std::vector<uint8_t>> read(const std::string& name);
// Replaces the file in the user's data folder; false, with one line on
// stderr, when it cannot be written.
bool write(const std::string& name, const std::vector<uint8_t>& bytes);

}  // namespace recordfile
