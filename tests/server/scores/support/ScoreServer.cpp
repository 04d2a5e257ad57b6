/*
 * Starts the server program, takes its ports from the lines it prints on stdout and ends it with
 * SIGTERM. The constructor reads one line for each listener in a fixed order, and port_ stays or
 * returns to 0 when an expected line is missing, which makes started() false. stderr goes to a log
 * file, which failure() falls back on when the spawn itself gave no error.
 */
#include "ScoreServer.h"

#include <signal.h>

#include <atomic>

namespace scorestest {

std::string programPath()
{
    return SCORES_PROGRAM;
}

ScoreServer::ScoreServer(const std::string& folder, const Options& options)
{
    static std::atomic<int> started {0};
    // The counter gives each server of this test program its own log, even when two share a
    // folder.
    logPath_ = folder + "/server-" + std::to_string(++started) + ".log";
    std::vector<std::string> argv = {programPath(), "--listen", "127.0.0.1:0", "--db", options.db};
    bool rate = false;
    bool metrics = false;
    for (const std::string& a : options.arguments) {
        // Only the exact words count.
        rate |= a == "--rate";
        metrics |= a == "--metrics";
    }
    if (!rate) {
        argv.insert(argv.end(), {"--rate", "0"});
    }
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
    SpawnOptions spawn = options.spawn;
    spawn.stderrPath = logPath_;
    process_ = Process::spawn(argv, spawn, error_);
    std::string line;
    const std::string prefix = "listening on 127.0.0.1:";
    if (process_ && process_->readLine(line) && line.compare(0, prefix.size(), prefix) == 0) {
        port_ = uint16_t(std::stoi(line.substr(prefix.size())));
    }
    // The metrics listener's line comes next (its address the tests' own).
    const std::string metricsPrefix = "metrics on 127.0.0.1:";
    if (port_ && metrics) {
        if (process_->readLine(line) && line.compare(0, metricsPrefix.size(), metricsPrefix) == 0) {
            metricsPort_ = uint16_t(std::stoi(line.substr(metricsPrefix.size())));
        } else {
            // The process may still be running, but without its metrics line it counts as not
            // started.
            port_ = 0;
        }
    }
}

std::string ScoreServer::failure() const
{
    return error_.empty() ? log() : error_;
}

std::optional<int> ScoreServer::stop()
{
    if (!process_) {
        return std::nullopt;
    }
    process_->signal(SIGTERM);
    return process_->wait();
}

Run runProgram(const std::vector<std::string>& arguments, const SpawnOptions& options)
{
    std::vector<std::string> argv = {programPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runCommand(argv, options);
}

}  // namespace scorestest
