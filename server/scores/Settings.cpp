#include "server/scores/Settings.h"

#include "server/scores/Limits.h"
#include "src/scores/ScoreProtocol.h"

#include <charconv>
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
bool parseListen(const std::string& text, Settings& settings)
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
    settings.host = host;
    settings.port = port;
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

}  // namespace

Settings::Settings() : maxConnections(kDefaultMaxConnections), ratePerMinute(kDefaultRatePerMinute)
{
}

bool parseSettings(const std::vector<std::string>& arguments, Settings& settings, std::string& error)
{
    std::vector<std::string> words;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--help" || a == "-h") {
            settings.command = Settings::Command::Help;
            return true;
        }
        if (a.size() < 2 || a.compare(0, 2, "--") != 0 || !words.empty()) {
            words.push_back(a);
            continue;
        }
        if (i + 1 == arguments.size()) {
            error = a + " needs a value";
            return false;
        }
        const std::string& value = arguments[++i];
        bool ok = true;
        if (a == "--listen") {
            ok = parseListen(value, settings);
        } else if (a == "--db") {
            settings.db = value;
            ok = !value.empty();
        } else if (a == "--rate") {
            ok = parseNumber<unsigned>(value, settings.ratePerMinute, 0, 1000000);
        } else if (a == "--max-connections") {
            ok = parseNumber<unsigned>(value, settings.maxConnections, 1, 1000000);
        } else {
            error = "unknown option " + a;
            return false;
        }
        if (!ok) {
            error = "bad value for " + a + ": " + value;
            return false;
        }
    }
    return parseCommand(words, settings, error);
}

static_assert(kDefaultRatePerMinute == 60 && kDefaultMaxConnections == 1000, "the usage names the defaults");

const char* usageText()
{
    return "usage: cubematch-scores [--listen HOST:PORT] [--db FILE|postgresql://...] [--rate N]\n"
           "                        [--max-connections N]\n"
           "       cubematch-scores [--db ...] list TABLE [N]\n"
           "       cubematch-scores [--db ...] remove TABLE NAME\n"
           "\n"
           "Serves the game's world score tables (s_Varno_type1 classic, s_Varno_type2 arcade,\n"
           "s_Varno_type3 puzzle). --listen defaults to 0.0.0.0:8080 (port 0 takes a free one);\n"
           "--db to scores.db in the game's data folder; --rate is the submissions an address\n"
           "may make per minute (60; 0 for no limit); --max-connections the connections open\n"
           "at once (1000). list prints a table's first N shown rows (50); remove hides a name\n"
           "in a table, its rows and any it gets later.\n";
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
