#include "server/scores/Settings.h"

#include "server/scores/Limits.h"
#include "src/scores/ScoreProtocol.h"

#include <getopt.h>

#include <charconv>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace scores {

namespace {

// The folder of the game's records under the user's data folder.
constexpr const char* kDataFolder = "Quorvane";
constexpr const char* kDatabaseFile = "scores.db";

template <typename Number>
bool parseNumber(const std::string& text, Number& value, Number low, Number high)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && stop == end && value >= low && value <= high;
}

// "HOST:PORT" or "[IPv6]:PORT".
bool parseEndpoint(const std::string& text, Endpoint& endpoint)
{
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    std::string host = text.substr(0, colon);
    if (host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        return false;
    }
    uint16_t port = 0;
    if (host.empty() || !parseNumber<uint16_t>(text.substr(colon + 1), port, 0, 65535)) {
        return false;
    }
    endpoint = {host, port};
    return true;
}

bool parseTable(const std::string& text, Settings& settings, std::string& error)
{
    settings.table = scoreprotocol::tableIndex(text);
    if (settings.table < 0) {
        error = "no table " + text + " (the tables are " + std::string(scoreprotocol::kTables[0]) + ", "
            + std::string(scoreprotocol::kTables[1]) + " and " + std::string(scoreprotocol::kTables[2]) + ")";
        return false;
    }
    return true;
}

// The words after the options: nothing (serve), list or remove.
bool parseCommand(const std::vector<std::string>& words, Settings& settings, std::string& error)
{
    if (words.empty()) {
        return true;
    }
    if (words[0] == "list" && (words.size() == 2 || words.size() == 3)) {
        settings.command = Settings::Command::List;
        if (words.size() == 3 && !parseNumber<int64_t>(words[2], settings.count, 1, INT64_MAX)) {
            error = "list takes a number of rows above 0, not " + words[2];
            return false;
        }
        return parseTable(words[1], settings, error);
    }
    if (words[0] == "remove" && words.size() == 3) {
        settings.command = Settings::Command::Remove;
        settings.name = words[2];
        return parseTable(words[1], settings, error);
    }
    error = words[0] == "list" || words[0] == "remove"
        ? "usage: " + words[0] + (words[0] == "list" ? " TABLE [N]" : " TABLE NAME")
        : "unknown command " + words[0];
    return false;
}

// The options, each with a value but --help. getopt_long answers an option
// with its number: its row in kOptions after the numbers of the characters.
enum Option { kListen, kDb, kRate, kMaxConnections, kMaxPerAddress, kMetrics, kHelp, kOptionCount };
constexpr int kFirstOption = 256;
constexpr option kOptions[] = {
    {"listen", required_argument, nullptr, kFirstOption + kListen},
    {"db", required_argument, nullptr, kFirstOption + kDb},
    {"rate", required_argument, nullptr, kFirstOption + kRate},
    {"max-connections", required_argument, nullptr, kFirstOption + kMaxConnections},
    {"max-connections-per-address", required_argument, nullptr, kFirstOption + kMaxPerAddress},
    {"metrics", required_argument, nullptr, kFirstOption + kMetrics},
    {"help", no_argument, nullptr, kFirstOption + kHelp},
    {nullptr, 0, nullptr, 0},
};
static_assert(std::size(kOptions) == kOptionCount + 1, "one row per option");

bool setOption(int option, const std::string& value, Settings& settings)
{
    switch (option - kFirstOption) {
    case kListen: return parseEndpoint(value, settings.listen);
    case kDb: settings.db = value; return !value.empty();
    case kRate: return parseNumber<unsigned>(value, settings.ratePerMinute, 0, 1000000);
    case kMaxConnections: return parseNumber<unsigned>(value, settings.maxConnections, 1, 1000000);
    case kMaxPerAddress: return parseNumber<unsigned>(value, settings.maxConnectionsPerAddress, 0, 1000000);
    case kMetrics: return parseEndpoint(value, settings.metrics);
    default: return false;
    }
}

// The option getopt_long stopped at, as it was written (without a value
// given with '=').
std::string writtenOption(char* const* argv, int index)
{
    const std::string word = argv[index];
    return word.substr(0, word.find('='));
}

}  // namespace

std::string Endpoint::text() const
{
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

Settings::Settings()
    : maxConnections(kDefaultMaxConnections),
      maxConnectionsPerAddress(kDefaultMaxConnectionsPerAddress),
      ratePerMinute(kDefaultRatePerMinute)
{
}

bool parseSettings(const std::vector<std::string>& arguments, Settings& settings, std::string& error)
{
    std::vector<std::string> words = arguments;
    std::vector<char*> argv = {const_cast<char*>("cubematch-scores")};
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // getopt_long keeps its place in globals: 0 starts it afresh. '+' stops
    // at the first word that is not an option (a name to remove may begin
    // with "--"), ':' reports a missing value apart from an unknown option.
    optind = 0;
    opterr = 0;
    const int argc = int(argv.size()) - 1;
    for (int option = 0; (option = getopt_long(argc, argv.data(), "+:h", kOptions, nullptr)) != -1;) {
        if (option == 'h' || option == kFirstOption + kHelp) {
            settings.command = Settings::Command::Help;
            return true;
        }
        const char* name = option >= kFirstOption ? kOptions[option - kFirstOption].name : "";
        if (option == ':') {
            error = std::string("--") + kOptions[optopt - kFirstOption].name + " needs a value";
            return false;
        }
        if (option == '?') {
            error = optopt == kFirstOption + kHelp    ? "--help takes no value"
                : optopt > 0 && optopt < kFirstOption ? std::string("unknown option -") + char(optopt)
                                                      : "unknown option " + writtenOption(argv.data(), optind - 1);
            return false;
        }
        if (!setOption(option, optarg, settings)) {
            error = std::string("bad value for --") + name + ": " + optarg;
            return false;
        }
    }
    if (!settings.metrics.host.empty() && settings.metrics.port != 0 && settings.metrics.host == settings.listen.host
        && settings.metrics.port == settings.listen.port) {
        error = "--metrics needs an address of its own, not the --listen one";
        return false;
    }
    return parseCommand(std::vector<std::string>(words.begin() + (optind - 1), words.end()), settings, error);
}

static_assert(kDefaultRatePerMinute == 60 && kDefaultMaxConnections == 10000 && kDefaultMaxConnectionsPerAddress == 100,
    "the usage names the defaults");

const char* usageText()
{
    return "usage: cubematch-scores [--listen HOST:PORT] [--db FILE|postgresql://...] [--rate N]\n"
           "                        [--max-connections N] [--max-connections-per-address N]\n"
           "                        [--metrics HOST:PORT]\n"
           "       cubematch-scores [--db ...] list TABLE [N]\n"
           "       cubematch-scores [--db ...] remove TABLE NAME\n"
           "\n"
           "Serves the game's world score tables (s_Varno_type1 classic, s_Varno_type2 arcade,\n"
           "s_Varno_type3 puzzle). --listen defaults to 0.0.0.0:8080 (port 0 takes a free one);\n"
           "--db to scores.db in the game's data folder; --rate is the submissions an address\n"
           "may make per minute (60; 0 for no limit); --max-connections the connections open\n"
           "at once (10000), --max-connections-per-address those of one address (100; IPv6 by\n"
           "its /64; 0 for no limit). --metrics serves GET /metrics on an address of its own.\n"
           "list prints a table's first N shown rows (50); remove hides a name in a table, its\n"
           "rows and any it gets later. Each option takes its value after a space or an '='.\n";
}

std::string defaultDatabase(std::string& error)
{
    namespace fs = std::filesystem;
    fs::path base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
        base = data;
    } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
        base = fs::path(home) / ".local" / "share";
    } else {
        error = "no data folder (neither XDG_DATA_HOME nor HOME is set): name a database with --db";
        return {};
    }
    const fs::path folder = base / kDataFolder;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        error = "cannot make the data folder " + folder.string() + ": " + ec.message();
        return {};
    }
    return (folder / kDatabaseFile).string();
}

}  // namespace scores
