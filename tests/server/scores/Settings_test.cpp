// The command line read by getopt_long: every option with its value after a
// space or an '=', the defaults, the operator's commands after the options,
// and each mistake named in one line.
#include "server/scores/Settings.h"

#include <gtest/gtest.h>

namespace {

using scores::Settings;

TEST(SettingsTest, EachOptionTakesItsValueAfterASpaceOrAnEqualsSign)
{
    const std::vector<std::vector<std::string>> forms = {
        {"--listen", "[::1]:0", "--db", "x.db", "--rate", "5", "--max-connections", "7",
            "--max-connections-per-address", "0", "--metrics", "127.0.0.1:9100"},
        {"--listen=[::1]:0", "--db=x.db", "--rate=5", "--max-connections=7", "--max-connections-per-address=0",
            "--metrics=127.0.0.1:9100"},
    };
    for (const auto& arguments : forms) {
        Settings s;
        std::string error;
        ASSERT_TRUE(scores::parseSettings(arguments, s, error)) << error;
        EXPECT_EQ(Settings::Command::Serve, s.command);
        EXPECT_EQ("[::1]:0", s.listen.text());
        EXPECT_EQ("x.db", s.db);
        EXPECT_EQ(5u, s.ratePerMinute);
        EXPECT_EQ(7u, s.maxConnections);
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
    ASSERT_TRUE(scores::parseSettings({"--db=x.db", "remove", "s_Varno_type2", "--rude"}, s, error)) << error;
    EXPECT_EQ(Settings::Command::Remove, s.command);
    EXPECT_EQ(1, s.table);
    EXPECT_EQ("--rude", s.name);
    Settings list;
    ASSERT_TRUE(scores::parseSettings({"list", "s_Varno_type3", "7"}, list, error)) << error;
    EXPECT_EQ(Settings::Command::List, list.command);
    EXPECT_EQ(7, list.count);
    Settings restore;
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
        EXPECT_FALSE(scores::parseSettings(c.arguments, s, error)) << c.arguments[0];
        EXPECT_EQ(0u, error.find(c.error)) << error;
        EXPECT_EQ(std::string::npos, error.find('\n'));
    }
}

}  // namespace
