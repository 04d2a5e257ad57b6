#include "PostgresCluster.h"

#include <signal.h>
#include <unistd.h>

namespace scorestest {

namespace {

// The account PostgreSQL runs as when the tests run as root.
std::string account()
{
    return runningAsRoot() ? "postgres" : "";
}

}  // namespace

PostgresCluster::PostgresCluster() : folder_(account())
{
    installed_ = ::access(bin("initdb").c_str(), X_OK) == 0 && ::access(bin("postgres").c_str(), X_OK) == 0;
    if (!installed_) {
        failure_ = "PostgreSQL is not installed (no " + bin("initdb") + ")";
        return;
    }
    SpawnOptions spawn;
    spawn.user = account();
    const Run made = runCommand({bin("initdb"), "-D", folder_ / "data", "-U", "scores", "--auth=trust", "-E", "UTF8",
                                    "--no-sync", "--no-instructions"},
        spawn);
    if (made.status != 0) {
        failure_ = "initdb failed: " + made.out + made.err;
        return;
    }
    port_ = freePort();
    // Its log on the pipe that readLine reads: the LOG lines only, among them
    // the one that says it takes connections (the clients' errors, which a
    // test may cause by the hundred, would fill the pipe).
    spawn.mergeStderr = true;
    std::string error;
    server_
        = Process::spawn({bin("postgres"), "-D", folder_ / "data", "-k", folder_.path(), "-p", std::to_string(port_),
                             "-c", "listen_addresses=", "-c", "log_min_messages=log", "-c", "log_checkpoints=off"},
            spawn, error);
    if (!server_) {
        failure_ = "postgres did not start: " + error;
        return;
    }
    std::string line;
    std::string log;
    while (!ready_ && server_->readLine(line)) {
        log += line + "\n";
        ready_ = line.find("ready to accept connections") != std::string::npos;
    }
    if (!ready_) {
        failure_ = "postgres did not come up: " + log;
    }
}

PostgresCluster::~PostgresCluster()
{
    if (server_) {
        // A fast shutdown: the clients are cut off, the data files closed.
        server_->signal(SIGINT);
        if (!server_->wait()) {
            server_->signal(SIGKILL);
            server_->wait();
        }
    }
}

std::string PostgresCluster::bin(const std::string& program) const
{
    return std::string(SCORES_PG_BINDIR) + "/" + program;
}

PostgresCluster& PostgresCluster::shared()
{
    // Made on first use: a test program none of whose tests runs here (a
    // shard without them, a filter) makes none.
    static PostgresCluster cluster;
    return cluster;
}

std::string PostgresCluster::uri(const std::string& database) const
{
    return "postgresql://scores@/" + database + "?host=" + folder_.path() + "&port=" + std::to_string(port_);
}

std::string PostgresCluster::newDatabase()
{
    const std::string name = "test" + std::to_string(++databases_);
    if (!sql("CREATE DATABASE " + name)) {
        return {};
    }
    return name;
}

std::vector<std::string> PostgresCluster::psql(const std::string& statements, const std::string& database) const
{
    return {bin("psql"), "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-h", folder_.path(), "-p", std::to_string(port_),
        "-U", "scores", "-d", database, "-c", statements};
}

std::unique_ptr<Process> PostgresCluster::sqlInBackground(
    const std::string& statements, const std::string& database, std::string& error) const
{
    SpawnOptions options;
    options.mergeStderr = true;
    return Process::spawn(psql(statements, database), options, error);
}

bool PostgresCluster::sql(const std::string& statements, std::string* output, const std::string& database) const
{
    const Run run = runCommand(psql(statements, database));
    if (output) {
        *output = run.out + run.err;
    }
    return run.status == 0;
}

}  // namespace scorestest
