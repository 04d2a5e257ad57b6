#pragma once
// The command line of cubematch-scores: options (each as "--name VALUE" or
// "--name=VALUE"), then a command (none to serve, list, remove or restore).
// Its options are the rows of optionRows(), which usageText() prints.
#include "server/scores/Limits.h"

#include <cstdint>
#include <span>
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
    Endpoint listen;
    // The metrics listener; none when its host is empty.
    Endpoint metrics;
    // An SQLite file or a PostgreSQL URI; empty for the default file.
    std::string db;
    unsigned maxConnections = 0;
    // Connections one address may hold open at once; 0 for no limit.
    unsigned maxConnectionsPerAddress = 0;
    // Submissions per address and minute; 0 for no limit.
    unsigned ratePerMinute = 0;
    // list and remove: the table, the rows to list, the name to remove.
    int table = -1;
    int64_t count = kDefaultListRows;
    std::string name;
    // restore: the backup to put in place.
    std::string backup;

    // Every option at its default.
    Settings();
};

// One option: everything the parser, the usage text and the documentation
// (the manual page, the service's defaults file, which a test holds to these
// rows) say of it.
struct OptionRow {
    // Written "--name"; letter, when not 0, is its one-letter form "-l".
    const char* name;
    char letter;
    // The value's name in the usage ("N"; alternatives split by '|'), or
    // nullptr for an option without a value.
    const char* argument;
    // The value taken when the option is not given, as it would be written
    // ("1000"), or nullptr when there is none to write.
    const char* defaultValue;
    // What it sets, for the usage: lower case, no full stop.
    const char* help;
    // Applies a value (empty for an option without one); false when the
    // value is not one the option takes.
    bool (*set)(const std::string& value, Settings& settings);
};

// Every option, in the order the usage lists them.
std::span<const OptionRow> optionRows();

// Reads the arguments (without the program's name); false with a one-line
// cause when they are not a command line of the program.
bool parseSettings(const std::vector<std::string>& arguments, Settings& settings, std::string& error);

// The text of --help.
std::string usageText();

// "scores.db" in the folder of the game's records (XDG_DATA_HOME, else
// ~/.local/share), which is made when missing; empty with a cause when there
// is no such folder.
std::string defaultDatabase(std::string& error);

}  // namespace scores
