// The operator's commands beside a running server, and the start-up that
// fails: one line naming the cause and a status other than 0.
#include "ServerFixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace scorestest;

// The remove command runs as a process of its own on the database the server has open, and the
// server's next answers must show its effect without a restart.
TEST_F(ServerTest, ListAndRemoveWorkBesideTheRunningServer)
{
    auto server = start();
    ASSERT_EQ(200, submit(server->port(), entry("good", 300, 1)).status);
    ASSERT_EQ(200, submit(server->port(), entry("rude", 500, 2)).status);
    ASSERT_EQ(200, submit(server->port(), entry("fine", 100, 3)).status);
    const std::vector<std::string> before = listed();
    ASSERT_EQ(3u, before.size());
    // Rows come by score, highest first, so rude leads although it was submitted second. Tabs part
    // the place, the score, the name and the last column.
    EXPECT_EQ("1\t500\trude\t00000002000000020000000300000004", before[0]);
    const scorestest::Run removed = runProgram({"--db", db(), "remove", "s_Varno_type1", "rude"});
    EXPECT_EQ(0, removed.status) << removed.err;
    EXPECT_EQ("rude is hidden in s_Varno_type1 (rows hidden now: 1), and so is any row it gets later\n", removed.out);
    // The running server's next answer, and any later one of that name.
    EXPECT_EQ("1-*-good-*-300\n2-*-fine-*-100\n", submit(server->port(), entry("fine", 50, 3)).body);
    // Hiding goes by name, not by row: 900 would take first place and comes with another last
    // argument than the first rude entry, yet the answer stays the same.
    EXPECT_EQ("1-*-good-*-300\n2-*-fine-*-100\n", submit(server->port(), entry("rude", 900, 4)).body);
    EXPECT_EQ(2u, listed().size());
    // Another table has gained no rows from any of this.
    EXPECT_TRUE(listed("s_Varno_type3").empty());
}

TEST_F(ServerTest, AStartThatFailsSaysWhyInOneLine)
{
    // A port that is taken.
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the kernel picks a free one at bind, and getsockname below reads which.
    // The socket stays open until every case has run, which keeps that port busy.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(0, ::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, ::listen(taken, 1));
    ::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string busy = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    {
        // The temporary stream is closed at the end of the statement, so all 4096 bytes are in the
        // file before any run opens it.
        std::ofstream(folder_ / "not-a-database") << std::string(4096, 'z');
    }
    // Status 2 is for arguments refused as given, such as port 70000, above 65535; status 1 is for
    // a start or command that fails on a port, a file or a database.
    struct Case {
        std::vector<std::string> arguments;
        int status;
        // Only a part of the message, since the full line may hold text that varies, such as the
        // busy port.
        std::string said;
    } cases[] = {
        {{"--colour", "red"}, 2, "unknown option --colour"},
        {{"--listen", "nowhere"}, 2, "bad value for --listen: nowhere"},
        {{"--listen", "127.0.0.1:70000"}, 2, "bad value for --listen"},
        {{"--rate", "-1"}, 2, "bad value for --rate"},
        {{"--db"}, 2, "--db needs a value"},
        {{"--db", db(), "list"}, 2, "usage: list TABLE [N]"},
        {{"--db", db(), "list", "s_Varno_type7"}, 2, "no table s_Varno_type7"},
        {{"--db", db(), "list", "s_Varno_type1", "0"}, 2, "list takes a number of rows above 0"},
        {{"--db", db(), "shout"}, 2, "unknown command shout"},
        {{"--db", "postgresql://nobody@/none", "restore", "backup.db"}, 2,
            "restore puts a backup in place of an SQLite file"},
        {{"--db", db(), "--listen", busy}, 1, "cannot listen on 127.0.0.1:"},
        {{"--db", db(), "--listen=127.0.0.1:0", "--metrics=" + busy}, 1, "cannot listen on 127.0.0.1:"},
        {{"--db", folder_ / "missing/folder/scores.db", "--listen", "127.0.0.1:0"}, 1,
            folder_ / "missing/folder/scores.db: "},
        {{"--db", folder_ / "not-a-database", "list", "s_Varno_type1"}, 1, "file is not a database"},
        {{"--db", "postgresql://nobody@/none?host=" + folder_.path() + "&port=1", "--listen", "127.0.0.1:0"}, 1,
            "connection to server"},
    };
    for (const Case& c : cases) {
        const scorestest::Run run = runProgram(c.arguments);
        std::string shown;
        for (const std::string& a : c.arguments) {
            shown += a + " ";
        }
        EXPECT_EQ(c.status, run.status) << shown << run.err;
        // Position 0 means the line begins with the program's name.
        EXPECT_EQ(0u, run.err.find("cubematch-scores: ")) << shown << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.said)) << shown << run.err;
        // The first newline is also the last character, so there is exactly one line. For empty
        // output both sides would be npos and agree; the prefix check above is what fails then.
        EXPECT_EQ(run.err.size() - 1, run.err.find('\n')) << shown << run.err;
        EXPECT_EQ("", run.out) << shown;
        // A start that cannot listen has made no database file.
        EXPECT_FALSE(std::filesystem::exists(db())) << shown;
    }
    ::close(taken);
}

}  // namespace
