#pragma once
// Every limit of the score server, stated once. The settings that an
// operator may change (see Settings.h) take their defaults from here.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace scores {

// The request as it arrives: the request line ("POST /path?query HTTP/1.1")
// and the header lines together, each without its line end.
inline constexpr size_t kMaxRequestLine = 8 * 1024;
inline constexpr size_t kMaxHeaders = 16 * 1024;
// Memory freed that the server keeps for its next connections rather than
// give back to the system at once.
inline constexpr size_t kKeptFreeMemory = 32 * 1024 * 1024;
// A client must have sent its whole request head within this time of its
// first bytes (or of its last answer), and have read an answer, or closed
// after a refusal, within it too. Until its first bytes, a connection is
// held by the kernel for at least as long (the listener's deferred accept).
inline constexpr std::chrono::seconds kHeadTimeout {10};

// GET /healthz answers 503 when the store has not answered a read within
// this time.
inline constexpr std::chrono::milliseconds kHealthLimit {1000};

// A submission: the game sends one row, a name of 1 to 32 characters and a
// score that is a decimal 32-bit number.
inline constexpr int kRowsPerSubmission = 1;
inline constexpr size_t kMaxNameCharacters = 32;
// The statistics' language codes are short; anything longer is not the game's.
inline constexpr size_t kMaxLanguageBytes = 32;

// Descriptors the server needs besides its connections: the database and
// its journal, the listeners, the library's event descriptors, the standard
// streams.
inline constexpr unsigned kReservedDescriptors = 64;
// Connections open at once on the metrics listener: scrapes come from a
// monitoring system or two.
inline constexpr unsigned kMetricsConnections = 16;

// Default settings.
// Connections open at once: one waiting for its client holds no buffer
// (bench_scores' rows part reads the memory of the server with a million
// rows and this many idle).
inline constexpr unsigned kDefaultMaxConnections = 10000;
// Connections one address may hold open at once: one address cannot take
// every connection, and the players behind one shared address (a carrier's
// or a school's) never come near it, each submission holding a connection
// for a moment.
inline constexpr unsigned kDefaultMaxConnectionsPerAddress = 100;
// Submissions an address may make per minute, and at once after a pause.
inline constexpr unsigned kDefaultRatePerMinute = 60;
// Rows `list` prints when its command line names no number.
inline constexpr unsigned kDefaultListRows = 50;
// Addresses the rate limit remembers at once; those that have used nothing
// for a minute are forgotten first.
inline constexpr size_t kMaxRateAddresses = 100000;

// Submissions stored in one transaction at most (one disk flush for all).
inline constexpr size_t kMaxBatch = 512;
// How long a stop waits for the requests under way: their heads may take
// kHeadTimeout, their answers a store's statement limit.
inline constexpr std::chrono::seconds kDrainLimit {30};
// A PostgreSQL statement (a lock held by another server included) that takes
// longer fails the batch, which is answered 503.
inline constexpr std::chrono::milliseconds kStatementTimeout {10000};
// A PostgreSQL server that does not answer a connection attempt within this
// time fails it (libpq's connect_timeout).
inline constexpr std::chrono::seconds kPostgresConnectTimeout {10};
// A connection to PostgreSQL over which nothing comes back for this long
// (data sent and not acknowledged, or keepalive probes unanswered) is given
// up as lost: a silent network would otherwise hold the committer for the
// system's TCP time-outs, many minutes. Longer than a statement may take.
inline constexpr std::chrono::seconds kPostgresSilenceLimit {20};
static_assert(kPostgresSilenceLimit > kStatementTimeout);
// How long SQLite waits for a lock held by another process (a moderation
// command) before the batch fails.
inline constexpr std::chrono::milliseconds kSqliteBusyTimeout {5000};
// How long a store opening waits for another process that holds the SQLite
// file: a server upgrading it or writing it anew, or a restore.
inline constexpr std::chrono::minutes kSqliteStartLockWait {5};
// An SQLite file up to this size is checked (PRAGMA quick_check) before the
// server listens; a larger one while it serves, so that its start stays
// within twice the time SQLite takes to read its rows.
inline constexpr int64_t kSqliteForegroundCheckBytes = 32 * 1024 * 1024;
// SQLite's page cache, and the log it writes before copying the pages back
// into the file. Rows are found in the row cache (SqliteRowCache), so the
// page cache holds the pages that lead to them and those a fold and the
// appends share; its size also bounds the memory of a fold's sort.
inline constexpr int64_t kSqliteCacheBytes = 12 * 1024 * 1024;
// The page cache while a start reads every row, each page once: SQLite's
// own default size.
inline constexpr int64_t kSqliteScanCacheBytes = 2 * 1024 * 1024;
inline constexpr int64_t kSqliteCheckpointBytes = 16 * 1024 * 1024;
// Entries of returning players' journal folded into their rows at once:
// enough that among a million rows most pages take several, few enough that
// the last entry of each, kept in memory, and the fold's sort stay small.
inline constexpr int64_t kSqliteFoldRows = 384 * 1024;
// Entries folded with each batch at least; beyond that, each batch folds its
// share of what is left, so that a fold ends an eighth of a fold before the
// next is due.
inline constexpr int64_t kSqliteFoldStep = 16;
// Changes the SQLite store keeps for the server processes that share it to
// follow; one that has fallen further behind reads every row anew.
inline constexpr int64_t kKeptChanges = 100000;

}  // namespace scores
