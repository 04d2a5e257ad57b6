#pragma once
// A test of the program itself: a folder of its own, the server started in
// it over an SQLite file, and the operator's list read back.
#include <gtest/gtest.h>

#include "Http.h"
#include "Process.h"
#include "ScoreServer.h"

#include <memory>
#include <string>
#include <vector>

namespace scorestest {

// Whether the build is AddressSanitizer's (with UndefinedBehaviorSanitizer
// beside it), whose checks take descriptors of their own.
#if defined(__has_feature)
#define SCORESTEST_HAS_FEATURE(x) __has_feature(x)
#else
#define SCORESTEST_HAS_FEATURE(x) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || SCORESTEST_HAS_FEATURE(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

class ServerTest : public ::testing::Test {
protected:
    explicit ServerTest(const std::string& user = "") : folder_(user) {}

    std::string db() const { return folder_ / "scores.db"; }

    // The server over db(), or a failed test naming why it did not start.
    std::unique_ptr<ScoreServer> start(std::vector<std::string> arguments = {}, SpawnOptions spawn = {})
    {
        ScoreServer::Options options;
        options.db = db();
        options.arguments = std::move(arguments);
        options.spawn = spawn;
        auto server = std::make_unique<ScoreServer>(folder_.path(), options);
        EXPECT_TRUE(server->started()) << server->failure();
        return server;
    }

    // The operator's list of a table: one line per shown row.
    std::vector<std::string> listed(const std::string& table = "s_Varno_type1", const std::string& db = "")
    {
        const scorestest::Run run = runProgram({"--db", db.empty() ? this->db() : db, "list", table, "100000"});
        EXPECT_EQ(0, run.status) << run.err;
        std::vector<std::string> lines;
        for (size_t at = 0; at < run.out.size();) {
            const size_t end = run.out.find('\n', at);
            lines.push_back(run.out.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }

    static Entry entry(const std::string& name, int score, uint32_t installation = 1)
    {
        Entry e;
        e.name = name;
        e.score = std::to_string(score);
        e.installation[0] = installation;
        return e;
    }

    TempFolder folder_;
};

}  // namespace scorestest
