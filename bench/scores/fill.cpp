// Fills a score database with rows for the benchmark: scores_fill DB COUNT
// stores COUNT submissions of distinct installations with random scores in
// the classic table, through the server's own store (an SQLite file or a
// PostgreSQL URI, as --db takes them), 10,000 a transaction.
#include "server/scores/Store.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: scores_fill DB COUNT\n");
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
