/*
 * Turns the command line into Settings, writes the usage text and finds the default database file.
 * One table, kOptionRows, drives the options throughout: the constructor passes each default
 * through its row's setter, parseSettings() builds getopt_long's tables from the rows and calls
 * the same setters, and usageText() prints them. Once the options are read, the words left over go
 * to parseCommand(), which relies on settings.db being set by then. Failures come back as false,
 * or as an empty path, with a message in error.
 */
#include "server/scores/Settings.h"

#include "server/scores/Limits.h"
#include "server/scores/Store.h"
#include "src/scores/ScoreProtocol.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace scores {

namespace {

// The folder of the game's records under the user's data folder.
constexpr const char* kDataFolder = "Quorvane";
constexpr const char* kDatabaseFile = "scores.db";

// The whole text has to be the number: from_chars takes no leading space or '+', and reports a
// value too large for the type. value may be written even when the answer is false ("12x" leaves
// 12 in it), so callers must not use it then.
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
    // The last colon parts the port from the host, since an IPv6 host has colons of its own:
    // "[::1]:8080" gives "[::1]" and "8080".
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    std::string host = text.substr(0, colon);
    if (host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        // An IPv6 address without brackets is refused, because in "::1:8080" the port cannot be
        // told from the address.
        return false;
    }
    uint16_t port = 0;
    if (host.empty() || !parseNumber<uint16_t>(text.substr(colon + 1), port, 0, 65535)) {
        return false;
    }
    // Written only once both parts have passed, so a refused text leaves the endpoint as it was.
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

// The words after the options: nothing (serve), list, remove or restore.
bool parseCommand(const std::vector<std::string>& words, Settings& settings, std::string& error)
{
    if (words.empty()) {
        return true;
    }
    if (words[0] == "list" && (words.size() == 2 || words.size() == 3)) {
        settings.command = Settings::Command::List;
        // Without N, settings.count keeps the value it came with. N is checked before the table,
        // so its error is the one told when both are wrong.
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
    if (words[0] == "restore" && words.size() == 2 && !words[1].empty()) {
        settings.command = Settings::Command::Restore;
        settings.backup = words[1];
        // The options have been read already, so this sees what --db gave.
        if (isPostgresUri(settings.db)) {
            error = "restore puts a backup in place of an SQLite file; a PostgreSQL database is restored with "
                    "PostgreSQL's own tools";
            return false;
        }
        return true;
    }
    // A known command comes this far when its number of words is wrong, or when restore is given
    // an empty name; it gets its usage line.
    error = words[0] == "list"  ? "usage: list TABLE [N]"
        : words[0] == "remove"  ? "usage: remove TABLE NAME"
        : words[0] == "restore" ? "usage: restore BACKUP"
                                : "unknown command " + words[0];
    return false;
}

// A number's decimal text, made as the program compiles, so that a row can
// name a default that Limits.h states.
template <unsigned Value>
struct Decimal {
    // Room for the 10 digits of the largest 32-bit number, 4294967295, and the closing NUL, which
    // the zeroed array provides.
    char text[11] {};
    constexpr Decimal()
    {
        // Starts at 1 so that 0 still gets a digit. For 120 the rest runs 12, 1, 0, so the length
        // is 3, and the digits are then laid down from the right: 0, 2, 1.
        int length = 1;
        for (unsigned rest = Value / 10; rest != 0; rest /= 10) {
            ++length;
        }
        unsigned rest = Value;
        for (int i = length - 1; i >= 0; --i, rest /= 10) {
            text[i] = char('0' + rest % 10);
        }
    }
};
// A variable with static storage, so that a pointer to its text can stand in the constant table
// below.
template <unsigned Value>
inline constexpr Decimal<Value> kDecimal {};

// A row without an argument name is an option that takes no value, and one without a default is
// passed over by the constructor. A row's place gives its getopt_long code (kFirstOption plus its
// index) and its place in the usage text. Each setter answers false for a value it refuses.
constexpr OptionRow kOptionRows[] = {
    {"listen", 0, "HOST:PORT", "0.0.0.0:8080",
        "the address and port to listen on, an IPv6 address in brackets, port 0 for a free one",
        [](const std::string& value, Settings& s) { return parseEndpoint(value, s.listen); }},
    {"db", 0, "FILE|URI", nullptr,
        "the SQLite file (by default scores.db in the game's data folder) or a PostgreSQL URI "
        "(postgresql://...)",
        [](const std::string& value, Settings& s) {
            s.db = value;
            return !value.empty();
        }},
    {"rate", 0, "N", kDecimal<kDefaultRatePerMinute>.text,
        "the submissions one address may make per minute, 0 for no limit",
        [](const std::string& value, Settings& s) {
            return parseNumber<unsigned>(value, s.ratePerMinute, 0, 1000000);
        }},
    {"max-connections", 0, "N", kDecimal<kDefaultMaxConnections>.text, "the connections open at once",
        [](const std::string& value, Settings& s) {
            // The low bound is 1 here: 0 does not mean "no limit" as it does for the per-address
            // options.
            return parseNumber<unsigned>(value, s.maxConnections, 1, 1000000);
        }},
    {"max-connections-per-address", 0, "N", kDecimal<kDefaultMaxConnectionsPerAddress>.text,
        "the connections one address may hold open at once (IPv6 by its /64), 0 for no limit",
        [](const std::string& value, Settings& s) {
            return parseNumber<unsigned>(value, s.maxConnectionsPerAddress, 0, 1000000);
        }},
    {"metrics", 0, "HOST:PORT", nullptr, "serves GET /metrics on an address of its own",
        [](const std::string& value, Settings& s) { return parseEndpoint(value, s.metrics); }},
    {"help", 'h', nullptr, nullptr, "prints this and ends",
        [](const std::string&, Settings& s) {
            s.command = Settings::Command::Help;
            return true;
        }},
};

// getopt_long's table: each row's long option answers with its row's number
// after the numbers of the characters.
constexpr int kFirstOption = 256;
// The table is one entry longer than the rows: getopt_long needs an all-zero entry to know where
// it ends. With a null flag pointer it returns the entry's last member, and codes from 256 up
// cannot be mistaken for a letter, ':' or '?'.
constexpr auto kLongOptions = [] {
    std::array<option, std::size(kOptionRows) + 1> table {};
    for (size_t i = 0; i < std::size(kOptionRows); ++i) {
        table[i] = {kOptionRows[i].name, kOptionRows[i].argument ? required_argument : no_argument, nullptr,
            kFirstOption + int(i)};
    }
    return table;
}();

// The row of what getopt_long answered (a row's number or its letter).
const OptionRow* rowOf(int code)
{
    if (code >= kFirstOption && code < kFirstOption + int(std::size(kOptionRows))) {
        return &kOptionRows[code - kFirstOption];
    }
    for (const OptionRow& row : kOptionRows) {
        if (row.letter != 0 && row.letter == code) {
            return &row;
        }
    }
    // No row: the code is an unknown letter, or the 0 that optopt holds after an unknown long
    // option.
    return nullptr;
}

// The option getopt_long stopped at, as it was written (without a value
// given with '=').
std::string writtenOption(char* const* argv, int index)
{
    const std::string word = argv[index];
    return word.substr(0, word.find('='));
}

}  // namespace

// The reverse of parseEndpoint(), which keeps an IPv6 host without its brackets: host "::1" and
// port 8080 give "[::1]:8080".
std::string Endpoint::text() const
{
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

Settings::Settings()
{
    // Defaults take the same path as values from the command line, so the usage text and the
    // settings cannot differ on them.
    for (const OptionRow& row : kOptionRows) {
        if (row.defaultValue != nullptr && !row.set(row.defaultValue, *this)) {
            std::abort();  // a row whose default its own option refuses
        }
    }
}

std::span<const OptionRow> optionRows()
{
    return kOptionRows;
}

bool parseSettings(const std::vector<std::string>& arguments, Settings& settings, std::string& error)
{
    // getopt_long wants writable char pointers, so the arguments are copied. argv points into
    // these strings, so words must not grow or change while argv is in use.
    std::vector<std::string> words = arguments;
    std::vector<char*> argv = {const_cast<char*>("cubematch-scores")};
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // getopt_long keeps its place in globals: 0 starts it afresh. '+' stops
    // at the first word that is not an option (a name to remove may begin
    // with "--"), ':' reports a missing value apart from an unknown option.
    std::string letters = "+:";
    // Builds the short options after the two leading marks, a ':' following each letter that takes
    // a value. With help the one row that has a letter, the result is "+:h".
    for (const OptionRow& row : kOptionRows) {
        if (row.letter != 0) {
            letters += row.argument ? std::string {row.letter, ':'} : std::string {row.letter};
        }
    }
    optind = 0;
    // Keeps getopt_long from printing messages of its own; the errors are worded below.
    opterr = 0;
    const int argc = int(argv.size()) - 1;
    for (int code = 0; (code = getopt_long(argc, argv.data(), letters.c_str(), kLongOptions.data(), nullptr)) != -1;) {
        // For ':' and '?' the option at fault is in optopt: a row's code for a known long option,
        // the character for an unknown letter, 0 for an unknown long option.
        const OptionRow* row = rowOf(code == ':' || code == '?' ? optopt : code);
        if (code == ':') {
            error = std::string("--") + row->name + " needs a value";
            return false;
        }
        if (code == '?') {
            // A row found here means a value given to an option that takes none, as in "--help=x".
            // For an unknown long option the name is read from the word itself, which optind has
            // already passed.
            error = row != nullptr                    ? std::string("--") + row->name + " takes no value"
                : optopt > 0 && optopt < kFirstOption ? std::string("unknown option -") + char(optopt)
                                                      : "unknown option " + writtenOption(argv.data(), optind - 1);
            return false;
        }
        const std::string value = optarg ? optarg : "";
        if (!row->set(value, settings)) {
            error = std::string("bad value for --") + row->name + ": " + value;
            return false;
        }
        // Help ends the parsing at once: options after it are not looked at, while a mistake
        // before it has already been reported.
        if (settings.command == Settings::Command::Help) {
            return true;
        }
    }
    // parseEndpoint() accepts no empty host, so an empty one means that --metrics was not given.
    // Port 0 asks for a free port, so two such endpoints do not clash.
    if (!settings.metrics.host.empty() && settings.metrics.port != 0 && settings.metrics.host == settings.listen.host
        && settings.metrics.port == settings.listen.port) {
        error = "--metrics needs an address of its own, not the --listen one";
        return false;
    }
    // argv holds the program name first, so argv[optind] is words[optind - 1]. For "--rate 5 list
    // TABLE", optind ends at 3 and the command starts at words[2], "list".
    return parseCommand(std::vector<std::string>(words.begin() + (optind - 1), words.end()), settings, error);
}

namespace {

constexpr size_t kUsageWidth = 80;

// Appends words to text, each line broken before kUsageWidth and the lines
// after the first indented to column indent.
void appendWrapped(std::string& text, const std::string& words, size_t indent)
{
    // The width already used on the last line. Without a line break in text, rfind gives npos, and
    // npos + 1 wraps to 0, so the whole text counts.
    size_t column = text.size() - (text.rfind('\n') + 1);
    for (size_t at = 0; at < words.size();) {
        const size_t space = words.find(' ', at);
        const std::string word = words.substr(at, space == std::string::npos ? std::string::npos : space - at);
        at = space == std::string::npos ? words.size() : space + 1;
        // A line may fill all 80 columns. At the indent itself there is neither a break nor a
        // space, so a word too long for any line is put there whole rather than looping over empty
        // lines.
        if (column > indent && column + 1 + word.size() > kUsageWidth) {
            text += '\n' + std::string(indent, ' ');
            column = indent;
        } else if (column > indent) {
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
    }
}

// "--name ARGUMENT", "--name, -l".
std::string optionTag(const OptionRow& row)
{
    std::string tag = std::string("--") + row.name;
    if (row.argument) {
        tag += std::string(" ") + row.argument;
    }
    if (row.letter != 0) {
        tag += std::string(", -") + row.letter;
    }
    return tag;
}

}  // namespace

std::string usageText()
{
    const std::string program = "cubematch-scores";
    std::string synopsis;
    std::string db;
    for (const OptionRow& row : kOptionRows) {
        // Options without a value, such as --help, are left out of the synopsis and appear in the
        // list below alone.
        if (row.argument) {
            synopsis += (synopsis.empty() ? "[" : " [") + optionTag(row) + "]";
        }
        if (std::string_view(row.name) == "db") {
            db = "[" + optionTag(row) + "]";
        }
    }
    std::string text = "usage: " + program + " ";
    // Indenting by the text's own length, 24 columns here, lines up the wrapped options under the
    // first one.
    appendWrapped(text, synopsis, text.size());
    text += "\n       " + program + " " + db + " list TABLE [N]";
    text += "\n       " + program + " " + db + " remove TABLE NAME";
    // Names FILE alone, since parseCommand() refuses restore with a PostgreSQL URI.
    text += "\n       " + program + " [--db FILE] restore BACKUP\n\n";
    appendWrapped(text,
        "Serves the game's world score tables (s_Varno_type1 classic, s_Varno_type2 arcade, s_Varno_type3 "
        "puzzle). list prints a table's first N shown rows ("
            + std::string(kDecimal<kDefaultListRows>.text)
            + "); remove hides a name in a table, its rows and "
              "any it gets later; restore puts a checked backup in place of a stopped server's SQLite file, its old "
              "log removed.",
        0);
    text += "\n\nEach option takes its value after a space or an '=':\n";
    // The widest tag has to be known before the first row is printed, hence two passes over the
    // rows.
    size_t width = 0;
    for (const OptionRow& row : kOptionRows) {
        width = std::max(width, optionTag(row).size());
    }
    for (const OptionRow& row : kOptionRows) {
        const std::string tag = optionTag(row);
        // Pads each tag to the same column, width + 4, which is also the indent of the wrapped
        // help. The widest tag, "--max-connections-per-address N", has 31 characters, so help
        // starts after 35.
        text += "  " + tag + std::string(width + 2 - tag.size(), ' ');
        const std::string defaultText = row.defaultValue ? std::string("; default ") + row.defaultValue : "";
        appendWrapped(text, row.help + defaultText, width + 4);
        text += '\n';
    }
    return text;
}

// Makes the folder if need be but not the file: with HOME=/home/u and no XDG_DATA_HOME, the answer
// is /home/u/.local/share/Quorvane/scores.db.
std::string defaultDatabase(std::string& error)
{
    namespace fs = std::filesystem;
    fs::path base;
    // Only an absolute path counts; an empty or relative XDG_DATA_HOME falls through to HOME, so
    // the database never depends on the working directory.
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
    // A folder that already exists is no error, so this can run at every start.
    fs::create_directories(folder, ec);
    if (ec) {
        error = "cannot make the data folder " + folder.string() + ": " + ec.message();
        return {};
    }
    return (folder / kDatabaseFile).string();
}

}  // namespace scores
