// The command line read by getopt_long: every option with its value after a
// space or an '=', the defaults, the operator's commands after the options,
// and each mistake named in one line; the manual page and the service's
// files name the options as the table of options does.
#include "server/scores/Settings.h"

#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace {

using scores::OptionRow;
using scores::Settings;

TEST(SettingsTest, EachOptionTakesItsValueAfterASpaceOrAnEqualsSign)
{
    // Both lists carry the same options and values, so the one set of expectations in the loop
    // holds for each; a value changed in one has to be changed in the other and below.
    const std::vector<std::vector<std::string>> forms = {
        {"--listen", "[::1]:0", "--db", "x.db", "--rate", "5", "--max-connections", "7",
            "--max-connections-per-address", "0", "--metrics", "127.0.0.1:9100"},
        {"--listen=[::1]:0", "--db=x.db", "--rate=5", "--max-connections=7", "--max-connections-per-address=0",
            "--metrics=127.0.0.1:9100"},
    };
    for (const auto& arguments : forms) {
        // Fresh settings for each form, so that a value left by the first cannot satisfy the
        // checks of the second.
        Settings s;
        std::string error;
        ASSERT_TRUE(scores::parseSettings(arguments, s, error)) << error;
        EXPECT_EQ(Settings::Command::Serve, s.command);
        EXPECT_EQ("[::1]:0", s.listen.text());
        EXPECT_EQ("x.db", s.db);
        EXPECT_EQ(5u, s.ratePerMinute);
        EXPECT_EQ(7u, s.maxConnections);
        // Zero is a value this option takes, while --max-connections=0 is among the mistakes
        // further down.
        EXPECT_EQ(0u, s.maxConnectionsPerAddress);
        EXPECT_EQ("127.0.0.1:9100", s.metrics.text());
    }
    Settings defaults;
    std::string error;
    ASSERT_TRUE(scores::parseSettings({}, defaults, error));
    EXPECT_EQ("0.0.0.0:8080", defaults.listen.text());
    EXPECT_EQ(100u, defaults.maxConnectionsPerAddress);
    EXPECT_TRUE(defaults.metrics.host.empty());
}

TEST(SettingsTest, TheCommandsFollowTheOptionsAndTakeTheirWordsAsTheyAre)
{
    Settings s;
    std::string error;
    // Options are read only up to the command: "--rude" after "remove" is the player's name and
    // not an unknown option. The table's name ending in type2 gives table 1.
    ASSERT_TRUE(scores::parseSettings({"--db=x.db", "remove", "s_Varno_type2", "--rude"}, s, error)) << error;
    EXPECT_EQ(Settings::Command::Remove, s.command);
    EXPECT_EQ(1, s.table);
    EXPECT_EQ("--rude", s.name);
    Settings list;
    ASSERT_TRUE(scores::parseSettings({"list", "s_Varno_type3", "7"}, list, error)) << error;
    EXPECT_EQ(Settings::Command::List, list.command);
    EXPECT_EQ(7, list.count);
    Settings restore;
    // "x.db" is taken as the value of --db, so "restore" is the first word that can be the
    // command; "--backup.db" after it is a plain word again.
    ASSERT_TRUE(scores::parseSettings({"--db", "x.db", "restore", "--backup.db"}, restore, error)) << error;
    EXPECT_EQ(Settings::Command::Restore, restore.command);
    EXPECT_EQ("--backup.db", restore.backup);
    Settings help;
    ASSERT_TRUE(scores::parseSettings({"--rate", "1", "--help"}, help, error));
    EXPECT_EQ(Settings::Command::Help, help.command);
}

TEST(SettingsTest, EachMistakeIsNamedInOneLine)
{
    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } cases[] = {
        {{"--colour", "red"}, "unknown option --colour"},
        {{"--colour=red"}, "unknown option --colour"},
        {{"-x"}, "unknown option -x"},
        {{"--db"}, "--db needs a value"},
        {{"--metrics"}, "--metrics needs a value"},
        {{"--db="}, "bad value for --db: "},
        {{"--listen=nowhere"}, "bad value for --listen: nowhere"},
        {{"--listen", "::1:80"}, "bad value for --listen: ::1:80"},
        {{"--max-connections=0"}, "bad value for --max-connections: 0"},
        {{"--max-connections-per-address", "-1"}, "bad value for --max-connections-per-address: -1"},
        {{"--help=me"}, "--help takes no value"},
        {{"--listen=127.0.0.1:9000", "--metrics=127.0.0.1:9000"}, "--metrics needs an address of its own"},
        {{"list"}, "usage: list TABLE [N]"},
        {{"restore"}, "usage: restore BACKUP"},
        {{"restore", "a.db", "b.db"}, "usage: restore BACKUP"},
        {{"shout"}, "unknown command shout"},
    };
    for (const auto& c : cases) {
        Settings s;
        std::string error;
        // The first argument labels a failure, so each case needs at least one.
        EXPECT_FALSE(scores::parseSettings(c.arguments, s, error)) << c.arguments[0];
        // Found at position 0 means that the message begins with the expected text; what follows
        // it is left open, so a message may say more than the case lists.
        EXPECT_EQ(0u, error.find(c.error)) << error;
        EXPECT_EQ(std::string::npos, error.find('\n'));
    }
}

std::vector<std::string> fileLines(const std::string& name)
{
    std::ifstream in(testsupport::sourceDir() / "dist" / "scores" / name);
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value. A file that
    // does not open gives no lines, and the tests then fail on the entries or variables they miss.
    EXPECT_TRUE(in) << name;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A line of the manual page as its reader sees it: a font request's words
// joined (without a space when the fonts alternate), the escapes resolved;
// other requests show nothing.
std::string rendered(const std::string& line)
{
    std::string text = line;
    if (line.starts_with('.')) {
        static const std::regex font(R"(^\.(B|I|BI|IB|RB|BR|IR|RI)(?: (.*))?$)");
        std::smatch request;
        if (!std::regex_match(line, request, font)) {
            return "";
        }
        // The first group is a quoted word without its quotes and with its spaces, the second a
        // bare word; which of the two matched tells which to take.
        static const std::regex word(R"re("([^"]*)"|(\S+))re");
        // A named copy, because the iterators below point into it and a temporary would be gone
        // after the first step.
        const std::string words = request[2];
        text.clear();
        for (auto it = std::sregex_iterator(words.begin(), words.end(), word); it != std::sregex_iterator(); ++it) {
            // A two-letter request alternates fonts and joins its words as they are: .BI "\-\-db "
            // PATH gives "\-\-db PATH", whose space comes from inside the quotes. A one-letter
            // request puts a space between words.
            text += (text.empty() || request[1].length() == 2 ? "" : " ") + (*it)[(*it)[1].matched ? 1 : 2].str();
        }
    }
    // The longer escapes come first, since the first alternative that fits wins: with the single
    // character ahead, \fB would lose only its "\f" and leave a "B" in the text.
    static const std::regex escape(R"(\\(f.|\(..|.))");
    std::string plain;
    auto at = text.cbegin();
    for (auto it = std::sregex_iterator(text.begin(), text.end(), escape); it != std::sregex_iterator(); ++it) {
        plain.append(at, text.cbegin() + it->position());
        const std::string what = (*it)[1];
        // Escapes other than these three vanish, font changes among them: \fB\-\-db\fR becomes
        // "--db".
        plain += what == "-" ? "-" : what == "(aq" ? "'" : what == "e" ? "\\" : "";
        at = text.cbegin() + it->position() + it->length();
    }
    return plain.append(at, text.cend());
}

// The option's tags as a list of options would show them, one for each of
// its argument's alternatives: "--name VALUE", "--name, -l".
std::vector<std::string> tags(const OptionRow& row)
{
    std::vector<std::string> alternatives;
    // An option without an argument gives an empty stream, from which getline reads no
    // alternative.
    std::stringstream argument(row.argument ? row.argument : "");
    for (std::string alternative; std::getline(argument, alternative, '|');) {
        alternatives.push_back(" " + alternative);
    }
    std::vector<std::string> found;
    // The single empty alternative lets an option without an argument still get one tag, its name
    // and letter alone.
    for (const std::string& alternative : alternatives.empty() ? std::vector<std::string> {""} : alternatives) {
        found.push_back(std::string("--") + row.name + alternative
            + (row.letter ? std::string(", -") + row.letter : std::string()));
    }
    return found;
}

// Whether a text gives value as a default is given: "(" and the value, which
// the next character does not go on; digits may be grouped ("10,000").
bool namesDefault(const std::string& given, const std::string& value)
{
    // The lookahead leaves the three digits unconsumed, so that they can precede the next comma:
    // "1,000,000" becomes "1000000". Only the given text is changed, so value has to come without
    // commas.
    static const std::regex grouped(R"((\d),(?=\d{3}))");
    const std::string text = std::regex_replace(given, grouped, "$1");
    for (size_t at = text.find("(" + value); at != std::string::npos; at = text.find("(" + value, at + 1)) {
        const size_t after = at + 1 + value.size();
        // For the value "100", "(100 in all)" counts and "(1000)" does not, as a digit follows. A
        // '.' or ':' also goes on, so that part of an address is not taken for the whole. The cast
        // keeps isalnum from getting a negative char.
        if (after == text.size() || !(std::isalnum(uint8_t(text[after])) || text[after] == '.' || text[after] == ':')) {
            return true;
        }
    }
    return false;
}

TEST(SettingsTest, TheManualPageNamesEachOptionOfTheTableWithItsDefault)
{
    std::string synopsis;
    std::map<std::string, std::string> entries;  // an option's tag, and what follows it
    std::string section;
    // Points into the map, whose elements stay where they are when others are added; null outside
    // an option's entry.
    std::string* entry = nullptr;
    const std::vector<std::string> lines = fileLines("cubematch-scores.8");
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].starts_with(".SH ")) {
            section = lines[i].substr(4);
            entry = nullptr;
        } else if (section == "SYNOPSIS" && lines[i] != ".br") {
            synopsis += (synopsis.empty() ? "" : " ") + rendered(lines[i]);
        } else if (section == "SYNOPSIS") {
            // The first .br ends the form that is compared; under the changed section name the
            // lines of the other forms are passed over.
            section = "SYNOPSIS, the other forms";
        } else if (section == "OPTIONS" && lines[i] == ".TP" && i + 1 < lines.size()) {
            // The line after .TP is the tag, consumed here so that it is not added to the entry's
            // text as well.
            entry = &entries[rendered(lines[++i])];
        } else if (entry) {
            *entry += " " + rendered(lines[i]);
        }
    }
    // Built in the table's order, so the synopsis has to keep that order too. It shows an argument
    // whole, with its '|', where the entries have one tag for each alternative.
    std::string expected = "cubematch-scores";
    for (const OptionRow& row : scores::optionRows()) {
        if (row.argument) {
            expected += std::string(" [--") + row.name + " " + row.argument + "]";
        }
        for (const std::string& tag : tags(row)) {
            // Stops the test here, because entries[tag] below would create the missing entry.
            ASSERT_TRUE(entries.count(tag)) << "no entry " << tag;
            if (row.defaultValue) {
                EXPECT_TRUE(namesDefault(entries[tag], row.defaultValue)) << tag << " says" << entries[tag];
            }
            // What is left after the loop is what the page has beyond the table.
            entries.erase(tag);
        }
    }
    EXPECT_EQ(expected, synopsis);
    for (const auto& [tag, text] : entries) {
        ADD_FAILURE() << "the manual page has an option the table lacks: " << tag;
    }
}

TEST(SettingsTest, TheServiceDefaultsFileNamesEachOptionOfTheTableWithItsDefault)
{
    // The unit gives some options from variables, whose values the defaults
    // file and the unit's own Environment= set; the rest come in OPTIONS,
    // which the defaults file's comments list.
    std::map<std::string, std::string> variables;  // option, variable
    std::map<std::string, std::string> unitValues;
    static const std::regex given(R"(--([a-z-]+) \$\{([A-Z_]+)\})");
    // Searched for within an Environment= line, this passes over the word "Environment" itself,
    // whose lower-case letters keep it from matching, and finds each assignment after it.
    static const std::regex assignment(R"(([A-Z_]+)=(\S*))");
    for (const std::string& line : fileLines("cubematch-scores.service")) {
        const auto [pattern, into] = line.starts_with("ExecStart=") ? std::pair {&given, &variables}
            : line.starts_with("Environment=")                      ? std::pair {&assignment, &unitValues}
                                                                    : std::pair {nullptr, nullptr};
        // The iterator needs some pattern even for a line of neither kind, so it gets one that
        // goes unused: the condition tests the pointer before anything else.
        for (auto it = std::sregex_iterator(line.begin(), line.end(), pattern ? *pattern : given);
             pattern && it != std::sregex_iterator(); ++it) {
            (*into)[(*it)[1]] = (*it)[2];
        }
    }
    // Without this, a unit whose ExecStart= line no longer fits the pattern would show up only as
    // options missing from the comments.
    ASSERT_FALSE(variables.empty());
    std::map<std::string, std::string> fileValues;
    std::map<std::string, std::string> entries;  // "--name ARGUMENT", and its comment
    std::string* entry = nullptr;
    static const std::regex listed(R"(^#   (--[a-z-]+ \S+)(.*)$)");
    // At least five spaces after the '#' continue a comment, where exactly three start an option.
    static const std::regex more(R"(^#     +(.*)$)");
    std::smatch match;
    for (const std::string& line : fileLines("cubematch-scores.default")) {
        if (std::regex_match(line, match, listed)) {
            entry = &(entries[match[1]] = match[2]);
        } else if (entry && std::regex_match(line, match, more)) {
            *entry += " " + match[1].str();
        } else if (entry = nullptr; std::regex_match(line, match, assignment)) {
            // The whole line has to be an assignment here, so one that is commented out sets
            // nothing.
            fileValues[match[1]] = match[2];
        }
    }
    for (const OptionRow& row : scores::optionRows()) {
        if (!row.argument) {
            continue;
        }
        if (variables.count(row.name)) {
            const std::string& variable = variables[row.name];
            ASSERT_TRUE(fileValues.count(variable)) << variable;
            if (row.defaultValue) {
                EXPECT_EQ(row.defaultValue, fileValues[variable]) << variable;
                EXPECT_EQ(row.defaultValue, unitValues[variable]) << variable;
            }
            // Such an option is not erased from entries, so listing it in the comments as well
            // fails the check at the end: it belongs in one place or the other.
            continue;
        }
        // The argument stays whole here, alternatives and all, and the letter is left out, unlike
        // the manual page's tags.
        const std::string tag = std::string("--") + row.name + " " + row.argument;
        ASSERT_TRUE(entries.count(tag)) << "no entry " << tag;
        if (row.defaultValue) {
            EXPECT_TRUE(namesDefault(entries[tag], row.defaultValue)) << tag << " says" << entries[tag];
        }
        entries.erase(tag);
    }
    for (const auto& [tag, text] : entries) {
        ADD_FAILURE() << "the defaults file lists an option the table lacks: " << tag;
    }
}

}  // namespace
