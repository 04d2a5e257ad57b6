// Fills a score database with rows for the benchmark: scores_fill DB COUNT
// stores COUNT submissions of distinct installations with random scores in
// the classic table, through the server's own store (an SQLite file or a
// PostgreSQL URI, as --db takes them), 10,000 a transaction.
//
// scores_fill --read DB is the yardstick of the server's start: SQLite alone
// reading every column of every row of an SQLite file through its C API,
// nothing printed but a sum of what it read.
#include "server/scores/Store.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

int readEveryRow(const char* path)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* rows = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(db, "SELECT * FROM scores", -1, &rows, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "scores_fill: %s: %s\n", path, sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    const int columns = sqlite3_column_count(rows);
    long long sum = 0;
    while (sqlite3_step(rows) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            sum += sqlite3_column_type(rows, c) == SQLITE_TEXT ? sqlite3_column_bytes(rows, c)
                                                               : sqlite3_column_int64(rows, c);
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
        return readEveryRow(argv[2]);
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
                std::snprintf(installation, sizeof installation, "%032lx", done);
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
