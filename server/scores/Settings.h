#pragma once
// The command line of cubematch-scores:
//   cubematch-scores [--listen HOST:PORT] [--db FILE|URI] [--rate N] [--max-connections N]
//   cubematch-scores [--db FILE|URI] list TABLE [N]
//   cubematch-scores [--db FILE|URI] remove TABLE NAME
#include <cstdint>
#include <string>
#include <vector>

namespace scores {

struct Settings {
    enum class Command { Serve, List, Remove, Help };
    Command command = Command::Serve;
    // Where to listen; port 0 takes a free one.
    std::string host = "0.0.0.0";
    uint16_t port = 8080;
    // An SQLite file or a PostgreSQL URI; empty for the default file.
    std::string db;
    unsigned maxConnections;
    // Submissions per address and minute; 0 for no limit.
    unsigned ratePerMinute;
    // list and remove: the table, the rows to list, the name to remove.
    int table = -1;
    int64_t count = 50;
    std::string name;

    Settings();
};

// Reads the arguments (without the program's name); false with a one-line
// cause when they are not a command line of the program.
bool parseSettings(const std::vector<std::string>& arguments, Settings& settings, std::string& error);

// The text of --help.
const char* usageText();

// "scores.db" in the folder of the game's records (XDG_DATA_HOME, else
// ~/.local/share), which is made when missing; empty with a cause when there
// is no such folder.
std::string defaultDatabase(std::string& error);

}  // namespace scores
