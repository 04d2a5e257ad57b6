#pragma once
// What cubematch-scores does once its command line is read: serve until
// SIGTERM or SIGINT, or run one of the operator's commands.
#include "server/scores/Settings.h"
#include "server/scores/Store.h"

#include <cstdio>
#include <string>

namespace scores {

// The whole program: its exit status (0, 1 for a failure named in one line
// on stderr, 2 for a command line it does not take).
int runProgram(const std::vector<std::string>& arguments);

// The operator's commands over an open store; their output on out.
int listRows(Store& store, int table, int64_t count, std::FILE* out);
int removeName(Store& store, int table, const std::string& name, std::FILE* out);
// Puts a backup in place of the SQLite file db (see restoreSqliteFile).
int restore(const std::string& db, const std::string& backup, std::FILE* out);

// A socket bound to host:port and listening; -1 with a cause when not. The
// port it took is written back.
int openListener(const std::string& host, uint16_t& port, std::string& error);

}  // namespace scores
