#pragma once
// A private PostgreSQL cluster for one test: made by initdb in a folder of
// its own, listening on a Unix socket in that folder only (its port a free
// one, which names the socket), run as the account "postgres" when the tests
// run as root (PostgreSQL refuses root), waited for with a bound and stopped
// by its pid.
#include "Process.h"

#include <memory>
#include <string>

namespace scorestest {

class PostgresCluster {
public:
    PostgresCluster();
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // Whether the server is up; when not, why (PostgreSQL missing included).
    bool ready() const { return ready_; }
    const std::string& failure() const { return failure_; }
    // Its programs were found: without them the tests are skipped.
    bool installed() const { return installed_; }
    // A libpq URI of its database for the superuser "scores".
    std::string uri() const;
    // Runs SQL through psql as the superuser; false with its output on failure.
    bool sql(const std::string& statements, std::string* output = nullptr) const;

private:
    std::string bin(const std::string& program) const;

    TempFolder folder_;
    std::unique_ptr<Process> server_;
    uint16_t port_ = 0;
    bool installed_ = false;
    bool ready_ = false;
    std::string failure_;
};

}  // namespace scorestest
