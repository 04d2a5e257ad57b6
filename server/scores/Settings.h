#pragma once
// The command line of cubematch-scores (each option as "--name VALUE" or
// "--name=VALUE"):
//   cubematch-scores [--listen HOST:PORT] [--db FILE|URI] [--rate N] [--max-connections N]
//                    [--max-connections-per-address N] [--metrics HOST:PORT]
//   cubematch-scores [--db FILE|URI] list TABLE [N]
//   cubematch-scores [--db FILE|URI] remove TABLE NAME
//   cubematch-scores [--db FILE] restore BACKUP
#include <cstdint>
#include <string>
#include <vector>

namespace scores {

// A host and a port to listen on; port 0 takes a free one.
struct Endpoint {
    std::string host;
    uint16_t port = 0;

    // "HOST:PORT", an IPv6 host in brackets.
    std::string text() const;
};

struct Settings {
    enum class Command { Serve, List, Remove, Restore, Help };
    Command command = Command::Serve;
    Endpoint listen {"0.0.0.0", 8080};
    // The metrics listener; none when its host is empty.
    Endpoint metrics;
    // An SQLite file or a PostgreSQL URI; empty for the default file.
    std::string db;
    unsigned maxConnections;
    // Connections one address may hold open at once; 0 for no limit.
    unsigned maxConnectionsPerAddress;
    // Submissions per address and minute; 0 for no limit.
    unsigned ratePerMinute;
    // list and remove: the table, the rows to list, the name to remove.
    int table = -1;
    int64_t count = 50;
    std::string name;
    // restore: the backup to put in place.
    std::string backup;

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
