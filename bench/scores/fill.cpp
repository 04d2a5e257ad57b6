// Fills a score database with rows for the benchmark: scores_fill DB COUNT
// stores COUNT submissions of distinct installations with random scores in
// the classic table, through the server's own store (an SQLite file or a
// PostgreSQL URI, as --db takes them), 10,000 a transaction. As the game's
// random installations are, the rows' keys are in no order of their ids.
//
// scores_fill --read DB is the yardstick of the server's start: SQLite alone
// reading the columns a start reads of every row of an SQLite file
// (kSqliteRows) through its C API, nothing printed but a sum of what it read.
#include "server/scores/SqliteStore.h"
#include "server/scores/Store.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Row r's installation is the four words ((r + 1) * m) mod 2^32 for these,
// as submit.lua computes them for its returning players.
constexpr uint32_t kWordMultipliers[] = {0x9E3779B1, 0x85EBCA77, 0xC2B2AE3D, 0x27D4EB2F};

int readRows(const char* path)
{
    // SQLite at its quickest, as the server uses it: no mutexes, no memory
    // statistics, each column read by the accessor of its declared type.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    sqlite3* db = nullptr;
    sqlite3_stmt* rows = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(db, scores::kSqliteRows, -1, &rows, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "scores_fill: %s: %s\n", path, sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    std::vector<bool> text;
    for (int c = 0; c < sqlite3_column_count(rows); ++c) {
        const char* type = sqlite3_column_decltype(rows, c);
        text.push_back(type && std::strcmp(type, "TEXT") == 0);
    }
    long long sum = 0;
    while (sqlite3_step(rows) == SQLITE_ROW) {
        for (int c = 0; c < int(text.size()); ++c) {
            if (text[size_t(c)]) {
                const unsigned char* value = sqlite3_column_text(rows, c);
                sum += (value ? value[0] : 0) + sqlite3_column_bytes(rows, c);
            } else {
                sum += sqlite3_column_int64(rows, c);
            }
        }
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    std::printf("%lld\n", sum);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) {
        return readRows(argv[2]);
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: scores_fill DB COUNT\n       scores_fill --read DB\n");
        return 2;
    }
    const long count = std::atol(argv[2]);
    try {
        auto store = scores::openStore(argv[1]);
        std::mt19937 random(1);
        std::vector<scores::Submission> batch(10000);
        std::vector<scores::Submission*> pointers;
        std::vector<int64_t> ids;
        for (long done = 0; done < count;) {
            pointers.clear();
            for (scores::Submission& s : batch) {
                if (done == count) {
                    break;
                }
                char installation[33];
                const auto row = uint32_t(done + 1);
                std::snprintf(installation, sizeof installation, "%08x%08x%08x%08x", row * kWordMultipliers[0],
                    row * kWordMultipliers[1], row * kWordMultipliers[2], row * kWordMultipliers[3]);
                s.table = 0;
                s.name = "filler" + std::to_string(done % 1000);
                s.score = int32_t(random() % 1000000);
                s.statistics.installation = installation;
                s.statistics.systemLanguage = "en";
                s.statistics.gameLanguage = "en";
                pointers.push_back(&s);
                ++done;
            }
            store->submit(pointers, ids);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "scores_fill: %s\n", e.what());
        return 1;
    }
    return 0;
}
