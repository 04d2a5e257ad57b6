/*
 * Builds SQLite database files in four earlier layouts, to be opened by code that has to cope with
 * them. Each layout is one SQL script that creates the tables and sets the schema number and
 * counters in meta. The two later scripts carry their own score rows, while the two earlier ones
 * share a separate script of rows, which the building function adds when it finds no score rows in
 * the text. All four end up with the same five scores, so one set of expectations can serve them
 * all; a change to a row has to be made in each script that holds it.
 */
#pragma once
// Files of the SQLite store's older schemas, as an older server left them:
// each with rows of two tables, a tie, a hidden name, an installation with
// two rows and the change counter past the last change, in pages of 1 KiB
// before version 3.
#include <sqlite3.h>

#include <string>
#include <string_view>

namespace scorestest {

// Here id is the table's rowid, changes are found through an index on changed, and there is
// neither a changes table nor a pruned counter. The page size has to come before the switch to
// WAL, since SQLite does not change the page size of a database in WAL mode. The counter stands at
// 9 while the highest changed value is 8, so a next change numbered from the rows would differ
// from one numbered from the counter.
inline constexpr const char* kFirstTables = R"sql(
PRAGMA page_size = 1024;
PRAGMA journal_mode = WAL;
CREATE TABLE meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL);
INSERT INTO meta VALUES ('schema', 1), ('changes', 9);
CREATE TABLE scores (
    id INTEGER PRIMARY KEY, score_table TEXT NOT NULL, installation TEXT NOT NULL, name TEXT NOT NULL,
    score INTEGER NOT NULL, reached INTEGER NOT NULL, changed INTEGER NOT NULL, hidden INTEGER NOT NULL DEFAULT 0,
    UNIQUE (score_table, installation, name));
CREATE INDEX scores_changed ON scores (changed);
CREATE TABLE hidden_names (score_table TEXT NOT NULL, name TEXT NOT NULL, PRIMARY KEY (score_table, name));
CREATE TABLE installations (
    installation TEXT PRIMARY KEY, minutes INTEGER NOT NULL, runs INTEGER NOT NULL, width INTEGER NOT NULL,
    height INTEGER NOT NULL, platform INTEGER NOT NULL, system_language TEXT NOT NULL, game_language TEXT NOT NULL,
    last_seen INTEGER NOT NULL);
)sql";
// The primary key is now the table, installation and name, without a rowid, and id is merely
// unique. The two entries in changes repeat rows 3 and 5 of kOlderRows: change 5 is row 3 with 500
// points and hidden, change 8 is row 5 with 300 points and shown. They have to agree with those
// rows in score, reached and hidden. Neither entry is at or below the pruned value, 2.
inline constexpr const char* kSecondTables = R"sql(
PRAGMA page_size = 1024;
PRAGMA journal_mode = WAL;
CREATE TABLE meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL);
INSERT INTO meta VALUES ('schema', 2), ('changes', 9), ('pruned', 2);
CREATE TABLE scores (
    id INTEGER NOT NULL UNIQUE, score_table TEXT NOT NULL, installation TEXT NOT NULL, name TEXT NOT NULL,
    score INTEGER NOT NULL, reached INTEGER NOT NULL, changed INTEGER NOT NULL, hidden INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (score_table, installation, name)) WITHOUT ROWID;
CREATE TABLE changes (
    change INTEGER PRIMARY KEY, id INTEGER NOT NULL, score_table TEXT NOT NULL, score INTEGER NOT NULL,
    reached INTEGER NOT NULL, hidden INTEGER NOT NULL);
INSERT INTO changes VALUES (5, 3, 's_Varno_type1', 500, 3, 1), (8, 5, 's_Varno_type1', 300, 8, 0);
CREATE TABLE hidden_names (score_table TEXT NOT NULL, name TEXT NOT NULL, PRIMARY KEY (score_table, name));
CREATE TABLE installations (
    installation TEXT PRIMARY KEY, minutes INTEGER NOT NULL, runs INTEGER NOT NULL, width INTEGER NOT NULL,
    height INTEGER NOT NULL, platform INTEGER NOT NULL, system_language TEXT NOT NULL, game_language TEXT NOT NULL,
    last_seen INTEGER NOT NULL) WITHOUT ROWID;
)sql";
// Version 3 kept each installation's statistics in its rows, and had the
// same rows as the others once upgraded.
inline constexpr const char* kThirdTables = R"sql(
PRAGMA journal_mode = WAL;
CREATE TABLE meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL);
INSERT INTO meta VALUES ('schema', 3), ('changes', 9), ('pruned', 2);
CREATE TABLE scores (
    id INTEGER NOT NULL UNIQUE, score_table TEXT NOT NULL, installation TEXT NOT NULL, name TEXT NOT NULL,
    score INTEGER NOT NULL, reached INTEGER NOT NULL, changed INTEGER NOT NULL, hidden INTEGER NOT NULL DEFAULT 0,
    minutes INTEGER NOT NULL, runs INTEGER NOT NULL, width INTEGER NOT NULL, height INTEGER NOT NULL,
    platform INTEGER NOT NULL, system_language TEXT NOT NULL, game_language TEXT NOT NULL,
    last_seen INTEGER NOT NULL,
    PRIMARY KEY (score_table, installation, name)) WITHOUT ROWID;
CREATE TABLE changes (
    change INTEGER PRIMARY KEY, id INTEGER NOT NULL, score_table TEXT NOT NULL, score INTEGER NOT NULL,
    reached INTEGER NOT NULL, hidden INTEGER NOT NULL);
INSERT INTO changes VALUES (5, 3, 's_Varno_type1', 500, 3, 1), (8, 5, 's_Varno_type1', 300, 8, 0);
CREATE TABLE hidden_names (score_table TEXT NOT NULL, name TEXT NOT NULL, PRIMARY KEY (score_table, name));
CREATE VIEW installations AS
SELECT installation, minutes, runs, width, height, platform, system_language, game_language,
    max(last_seen) AS last_seen
FROM scores GROUP BY installation;
INSERT INTO scores VALUES
    (1, 's_Varno_type1', 'i1', 'ann', 100, 1, 1, 0, 5, 2, 240, 320, 2, 'en', 'de', 1000),
    (2, 's_Varno_type1', 'i2', 'bob', 100, 2, 2, 0, 1, 1, 176, 208, 1, 'fr', 'fr', 1001),
    (3, 's_Varno_type1', 'i3', 'rude', 500, 3, 5, 1, 9, 9, 240, 320, 2, 'en', 'en', 1002),
    (4, 's_Varno_type2', 'i1', 'ann', 7, 4, 4, 0, 5, 2, 240, 320, 2, 'en', 'de', 1000),
    (5, 's_Varno_type1', 'i4', 'cid', 300, 8, 8, 0, 0, 1, 240, 320, 2, 'en', 'en', 1003);
INSERT INTO hidden_names VALUES ('s_Varno_type1', 'rude');
)sql";
// The fourth: every new row written into scores, the journal for returning
// players alone.
inline constexpr const char* kFourthTables = R"sql(
PRAGMA journal_mode = WAL;
CREATE TABLE meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL);
INSERT INTO meta VALUES ('schema', 4), ('changes', 9), ('pruned', 2), ('folded', 0);
CREATE TABLE scores (
    id INTEGER NOT NULL UNIQUE, score_table TEXT NOT NULL, installation TEXT NOT NULL, name TEXT NOT NULL,
    score INTEGER NOT NULL, reached INTEGER NOT NULL, changed INTEGER NOT NULL, hidden INTEGER NOT NULL DEFAULT 0,
    minutes INTEGER NOT NULL, runs INTEGER NOT NULL, width INTEGER NOT NULL, height INTEGER NOT NULL,
    platform INTEGER NOT NULL, system_language TEXT NOT NULL, game_language TEXT NOT NULL,
    last_seen INTEGER NOT NULL,
    PRIMARY KEY (score_table, installation, name)) WITHOUT ROWID;
CREATE TABLE changes (
    change INTEGER PRIMARY KEY, id INTEGER NOT NULL, score_table TEXT NOT NULL, score INTEGER NOT NULL,
    reached INTEGER NOT NULL, hidden INTEGER NOT NULL);
INSERT INTO changes VALUES (5, 3, 's_Varno_type1', 500, 3, 1), (8, 5, 's_Varno_type1', 300, 8, 0);
CREATE TABLE hidden_names (score_table TEXT NOT NULL, name TEXT NOT NULL, PRIMARY KEY (score_table, name));
CREATE TABLE journal (
    seq INTEGER PRIMARY KEY, id INTEGER NOT NULL, score_table TEXT NOT NULL, installation TEXT NOT NULL,
    name TEXT NOT NULL, score INTEGER NOT NULL, reached INTEGER NOT NULL, changed INTEGER NOT NULL,
    minutes INTEGER NOT NULL, runs INTEGER NOT NULL, width INTEGER NOT NULL, height INTEGER NOT NULL,
    platform INTEGER NOT NULL, system_language TEXT NOT NULL, game_language TEXT NOT NULL,
    last_seen INTEGER NOT NULL);
CREATE VIEW installations AS
SELECT installation, minutes, runs, width, height, platform, system_language, game_language, last_seen
FROM (SELECT *, row_number() OVER (PARTITION BY installation ORDER BY last_seen DESC, seq DESC) AS latest
    FROM (SELECT installation, minutes, runs, width, height, platform, system_language, game_language, last_seen,
            0 AS seq
        FROM scores
        UNION ALL
        SELECT installation, minutes, runs, width, height, platform, system_language, game_language, last_seen, seq
        FROM journal WHERE seq > (SELECT value FROM meta WHERE key = 'folded')))
WHERE latest = 1;
INSERT INTO scores VALUES
    (1, 's_Varno_type1', 'i1', 'ann', 100, 1, 1, 0, 5, 2, 240, 320, 2, 'en', 'de', 1000),
    (2, 's_Varno_type1', 'i2', 'bob', 100, 2, 2, 0, 1, 1, 176, 208, 1, 'fr', 'fr', 1001),
    (3, 's_Varno_type1', 'i3', 'rude', 500, 3, 5, 1, 9, 9, 240, 320, 2, 'en', 'en', 1002),
    (4, 's_Varno_type2', 'i1', 'ann', 7, 4, 4, 0, 5, 2, 240, 320, 2, 'en', 'de', 1000),
    (5, 's_Varno_type1', 'i4', 'cid', 300, 8, 8, 0, 0, 1, 240, 320, 2, 'en', 'en', 1003);
INSERT INTO hidden_names VALUES ('s_Varno_type1', 'rude');
)sql";
// Values go in by position, so this fits only tables with the column order of the first two
// scripts: eight columns in scores, nine in installations. Rows 1 and 2 tie at 100 in one table
// and differ in reached, 1 against 2. Row 3 is the hidden one, and the only one whose changed, 5,
// is later than its reached, 3. Rows 1 and 4 belong to the same installation, i1, in two tables.
inline constexpr const char* kOlderRows = R"sql(
INSERT INTO scores VALUES
    (1, 's_Varno_type1', 'i1', 'ann', 100, 1, 1, 0),
    (2, 's_Varno_type1', 'i2', 'bob', 100, 2, 2, 0),
    (3, 's_Varno_type1', 'i3', 'rude', 500, 3, 5, 1),
    (4, 's_Varno_type2', 'i1', 'ann', 7, 4, 4, 0),
    (5, 's_Varno_type1', 'i4', 'cid', 300, 8, 8, 0);
INSERT INTO hidden_names VALUES ('s_Varno_type1', 'rude');
INSERT INTO installations VALUES
    ('i1', 5, 2, 240, 320, 2, 'en', 'de', 1000), ('i2', 1, 1, 176, 208, 1, 'fr', 'fr', 1001),
    ('i3', 9, 9, 240, 320, 2, 'en', 'en', 1002), ('i4', 0, 1, 240, 320, 2, 'en', 'en', 1003);
)sql";

// Makes the file at path with tables, and kOlderRows when they come without
// rows (kFirstTables, kSecondTables): "" when done, else SQLite's message.
inline std::string makeOlderFile(const std::string& path, const char* tables)
{
    // Stays null only if SQLite cannot allocate a connection; both sqlite3_errmsg and
    // sqlite3_close accept that.
    sqlite3* db = nullptr;
    std::string error;
    // Decided by the text alone, so a script with rows must spell the words exactly this way. If
    // kOlderRows were run after the third or fourth script, its eight values would not fit the
    // sixteen columns of scores, and the insert would fail.
    const bool withRows = std::string_view(tables).find("INSERT INTO scores") != std::string_view::npos;
    // Stops at the first step that fails, so the message read next belongs to that step. No
    // transaction surrounds the scripts: statements before the failing one stay in the file. The
    // tables are created without IF NOT EXISTS, so a path that already holds such a file gives an
    // error rather than a mixture.
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK || sqlite3_exec(db, tables, nullptr, nullptr, nullptr) != SQLITE_OK
        || (!withRows && sqlite3_exec(db, kOlderRows, nullptr, nullptr, nullptr) != SQLITE_OK)) {
        // Copied before the close, because the text belongs to the connection.
        error = sqlite3_errmsg(db);
    }
    // Needed after a failed open too, as SQLite usually hands out a connection even then. Closing
    // the last connection also moves the write-ahead log into the database file, so the file at
    // path is complete by itself.
    sqlite3_close(db);
    return error;
}

}  // namespace scorestest
