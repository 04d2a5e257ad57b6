#pragma once
// A private PostgreSQL cluster: made by initdb in a folder of its own,
// listening on a Unix socket in that folder only (its port a free one, which
// names the socket), run as the account "postgres" when the tests run as root
// (PostgreSQL refuses root), waited for with a bound and stopped by its pid.
// A test program makes one, when a test first asks for it, and each test
// takes a database of its own there.
#include "Process.h"

#include <memory>
#include <string>
#include <vector>

namespace scorestest {

class PostgresCluster {
public:
    PostgresCluster();
    ~PostgresCluster();
    // The test program's cluster, stopped when the program ends.
    static PostgresCluster& shared();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // Whether the server is up; when not, why (PostgreSQL missing included).
    bool ready() const { return ready_; }
    const std::string& failure() const { return failure_; }
    // Its programs were found: without them the tests are skipped.
    bool installed() const { return installed_; }
    // A libpq URI of a database for the superuser "scores".
    std::string uri(const std::string& database = "postgres") const;
    // Makes a database no test has used: its name.
    std::string newDatabase();
    // Runs SQL through psql as the superuser; false with its output on failure.
    bool sql(
        const std::string& statements, std::string* output = nullptr, const std::string& database = "postgres") const;

    // Starts psql on the SQL and leaves it running (a lock held, say); null
    // with the cause in error.
    std::unique_ptr<Process> sqlInBackground(
        const std::string& statements, const std::string& database, std::string& error) const;

private:
    std::vector<std::string> psql(const std::string& statements, const std::string& database) const;
    std::string bin(const std::string& program) const;

    TempFolder folder_;
    std::unique_ptr<Process> server_;
    uint16_t port_ = 0;
    int databases_ = 0;
    bool installed_ = false;
    bool ready_ = false;
    std::string failure_;
};

}  // namespace scorestest
