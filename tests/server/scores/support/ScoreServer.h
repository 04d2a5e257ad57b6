#pragma once
// cubematch-scores as the tests run it: on 127.0.0.1 and a free port, its
// access lines into a file of the test's folder, ready once it has said
// where it listens, stopped by its pid.
#include "Process.h"

#include <memory>
#include <string>
#include <vector>

namespace scorestest {

// The program under test.
std::string programPath();

class ScoreServer {
public:
    struct Options {
        // --db: a file or a PostgreSQL URI.
        std::string db;
        // Further arguments (--rate 0 unless they name a rate).
        std::vector<std::string> arguments;
        SpawnOptions spawn;
    };

    // Starts the server; started() says whether it said where it listens.
    ScoreServer(const std::string& folder, const Options& options);

    bool started() const { return port_ != 0; }
    // What went wrong when it did not start: its stderr.
    std::string failure() const;
    uint16_t port() const { return port_; }
    // The metrics listener's, when started with --metrics (0 otherwise).
    uint16_t metricsPort() const { return metricsPort_; }
    Process& process() { return *process_; }
    // Its stderr so far.
    std::string log() const { return readFile(logPath_); }
    // SIGTERM and the exit status (bounded wait).
    std::optional<int> stop();

private:
    std::string logPath_;
    std::unique_ptr<Process> process_;
    uint16_t port_ = 0;
    uint16_t metricsPort_ = 0;
    std::string error_;
};

// Runs the program to its end (the operator's commands): its status and output.
Run runProgram(const std::vector<std::string>& arguments, const SpawnOptions& options = {});

}  // namespace scorestest
