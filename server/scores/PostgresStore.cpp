#include "server/scores/PostgresStore.h"

#include "server/scores/Limits.h"
#include "src/scores/ScoreProtocol.h"

#include <libpq-fe.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <utility>
#include <vector>

namespace scores {

namespace {

// The schema's version, kept in the store's meta table.
constexpr int64_t kSchemaVersion = 1;

constexpr const char* kSchema = R"sql(
SELECT pg_advisory_xact_lock(2700001);
CREATE TABLE IF NOT EXISTS meta (key text PRIMARY KEY, value bigint NOT NULL);
INSERT INTO meta VALUES ('schema', 1), ('changes', 0) ON CONFLICT DO NOTHING;
CREATE TABLE IF NOT EXISTS scores (
    id bigserial PRIMARY KEY,
    score_table text NOT NULL,
    installation text NOT NULL,
    name text NOT NULL,
    score integer NOT NULL,
    reached bigint NOT NULL,
    changed bigint NOT NULL,
    hidden boolean NOT NULL DEFAULT false,
    UNIQUE (score_table, installation, name));
CREATE INDEX IF NOT EXISTS scores_changed ON scores (changed);
CREATE TABLE IF NOT EXISTS hidden_names (
    score_table text NOT NULL, name text NOT NULL, PRIMARY KEY (score_table, name));
CREATE TABLE IF NOT EXISTS installations (
    installation text PRIMARY KEY,
    minutes bigint NOT NULL, runs bigint NOT NULL, width bigint NOT NULL, height bigint NOT NULL,
    platform bigint NOT NULL, system_language text NOT NULL, game_language text NOT NULL,
    last_seen bigint NOT NULL);
)sql";
static_assert(kSchemaVersion == 1, "the schema above is version 1");

// The statements, prepared once per session under their index as name.
enum Sql { kStore, kStatistics, kStamp, kFind, kChanges, kNames, kList, kCounter, kHideName, kHideRows, kSqlCount };
constexpr std::array<const char*, kSqlCount> kSql = {
    // A batch's rows at once (no two the same), each with a number of its
    // own below 0 that kStamp turns into its change: each row raised to its
    // score when that is better, or made when there is none, hidden when
    // its name is; each row's id with its number. A row that exists is only
    // updated, since an insert takes the next row number even when it ends
    // as an update: row numbers follow rows, not submissions (the rank
    // index holds a slot per number). The score is compared again in the
    // update, and a row another server made since it was looked for is
    // raised instead of made (its id then comes only when it was raised).
    // Rows are locked in the order of their keys, as in the installations'
    // statement, so that two servers' batches wait for each other (over a
    // row both change) but never deadlock.
    R"sql(WITH input AS (
    SELECT * FROM unnest($1::text[], $2::text[], $3::text[], $4::integer[], $5::bigint[])
        AS i (score_table, installation, name, score, change)
), found AS (
    SELECT s.id, i.change, i.score FROM input i JOIN scores s
        ON s.score_table = i.score_table AND s.installation = i.installation AND s.name = i.name
    ORDER BY s.score_table, s.installation, s.name FOR UPDATE OF s
), raised AS (
    UPDATE scores s SET score = f.score, reached = f.change, changed = f.change
    FROM found f WHERE s.id = f.id AND s.score < f.score
), made AS (
    INSERT INTO scores (score_table, installation, name, score, reached, changed, hidden)
    SELECT i.score_table, i.installation, i.name, i.score, i.change, i.change,
        EXISTS (SELECT 1 FROM hidden_names h WHERE h.score_table = i.score_table AND h.name = i.name)
    FROM input i WHERE NOT EXISTS (SELECT 1 FROM found f WHERE f.change = i.change)
    ORDER BY i.score_table, i.installation, i.name
    ON CONFLICT (score_table, installation, name) DO UPDATE
    SET score = excluded.score, reached = excluded.reached, changed = excluded.changed
    WHERE excluded.score > scores.score
    RETURNING id, changed
)
SELECT id, change FROM found UNION ALL SELECT id, changed FROM made)sql",
    // A batch's installations at once, no two the same.
    R"sql(INSERT INTO installations
SELECT i.*, $9::bigint FROM unnest($1::text[], $2::bigint[], $3::bigint[], $4::bigint[], $5::bigint[], $6::bigint[],
    $7::text[], $8::text[]) AS i (installation)
ORDER BY i.installation
ON CONFLICT (installation) DO UPDATE SET minutes = excluded.minutes, runs = excluded.runs,
    width = excluded.width, height = excluded.height, platform = excluded.platform,
    system_language = excluded.system_language, game_language = excluded.game_language,
    last_seen = excluded.last_seen)sql",
    // The change counter taken for $1 changes at the end of their
    // transaction, so that its lock, which orders the servers' commits, is
    // held only while it commits (and is taken after the rows' locks, in
    // every transaction); the rows changed numbered -1, -2, ... take the
    // counter's numbers in that order, as their time reached when that is
    // numbered too. The counter as it now is.
    R"sql(WITH counter AS (UPDATE meta SET value = value + $1 WHERE key = 'changes' RETURNING value),
stamped AS (
    UPDATE scores SET changed = counter.value - $1 - scores.changed,
        reached = CASE WHEN scores.reached < 0 THEN counter.value - $1 - scores.reached ELSE scores.reached END
    FROM counter WHERE scores.changed < 0
)
SELECT value FROM counter)sql",
    "SELECT id, score FROM scores WHERE score_table = $1 AND installation = $2 AND name = $3",
    "SELECT id, score_table, score, reached, hidden, changed FROM scores WHERE changed > $1",
    "SELECT id, name FROM scores WHERE id = ANY ($1::bigint[])",
    R"sql(SELECT name, score, installation FROM scores WHERE score_table = $1 AND NOT hidden
ORDER BY score DESC, reached LIMIT $2)sql",
    "SELECT value FROM meta WHERE key = 'changes'",
    "INSERT INTO hidden_names VALUES ($1, $2) ON CONFLICT DO NOTHING",
    // Numbered -1 for kStamp, locked in the order of their keys.
    R"sql(UPDATE scores SET hidden = true, changed = -1 WHERE id IN (
    SELECT id FROM scores WHERE score_table = $1 AND name = $2 AND NOT hidden
    ORDER BY score_table, installation, name FOR UPDATE))sql",
};

// libpq's messages end in a line feed, may run over several lines and
// begin with their severity.
std::string firstLine(const char* message)
{
    std::string text = message ? message : "";
    text = text.substr(0, text.find('\n'));
    for (const char* severity : {"ERROR:  ", "FATAL:  "}) {
        if (text.starts_with(severity)) {
            text.erase(0, std::strlen(severity));
        }
    }
    return text;
}

// A connection to the URI, with bounds on a silent network for what neither
// the URI nor libpq's environment variables set: the URI comes last, so
// that what it says wins.
PGconn* connect(const std::string& uri)
{
    using std::chrono::milliseconds;
    const std::array<std::pair<const char*, std::string>, 6> bounds = {{
        {"connect_timeout", std::to_string(kPostgresConnectTimeout.count())},
        {"keepalives", "1"},
        {"keepalives_idle", std::to_string(kPostgresSilenceLimit.count() / 2)},
        {"keepalives_interval", std::to_string(kPostgresSilenceLimit.count() / 4)},
        {"keepalives_count", "3"},
        {"tcp_user_timeout", std::to_string(std::chrono::duration_cast<milliseconds>(kPostgresSilenceLimit).count())},
    }};
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    PQconninfoOption* defaults = PQconndefaults();
    for (const auto& [keyword, value] : bounds) {
        bool inEnvironment = false;
        for (const PQconninfoOption* o = defaults; o && o->keyword; ++o) {
            inEnvironment |= std::strcmp(o->keyword, keyword) == 0 && o->envvar && std::getenv(o->envvar);
        }
        if (!inEnvironment) {
            keywords.push_back(keyword);
            values.push_back(value.c_str());
        }
    }
    PQconninfoFree(defaults);
    keywords.insert(keywords.end(), {"dbname", nullptr});
    values.insert(values.end(), {uri.c_str(), nullptr});
    return PQconnectdbParams(keywords.data(), values.data(), 1);
}

// A result, cleared when let go.
class Result {
public:
    explicit Result(PGresult* result) : result_(result) {}
    ~Result() { PQclear(result_); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    int rows() const { return PQntuples(result_); }
    std::string_view view(int row, int column) const
    {
        return {PQgetvalue(result_, row, column), size_t(PQgetlength(result_, row, column))};
    }
    std::string text(int row, int column) const { return std::string(view(row, column)); }
    int64_t integer(int row, int column) const { return std::stoll(PQgetvalue(result_, row, column)); }
    int64_t affected() const { return std::stoll(PQcmdTuples(result_)); }

private:
    PGresult* result_;
};

// Appends an element to a PostgreSQL array literal: "{" before the first,
// "}" after the last.
void addElement(std::string& array, std::string_view text)
{
    array += array.size() > 1 ? ",\"" : "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            array += '\\';
        }
        array += c;
    }
    array += '"';
}

void addElement(std::string& array, int64_t number)
{
    array += array.size() > 1 ? "," : "";
    array += std::to_string(number);
}

// A batch as kStore and kStatistics take it: its rows, each once with the
// best score it was sent (numbered -1, -2, ... in the order they first
// come), and its installations, each once with the statistics it was last
// sent, as array literals.
struct Batch {
    explicit Batch(std::span<Submission* const> batch)
    {
        std::unordered_map<std::string, size_t> rowOfKey;
        std::vector<const Submission*> best;
        std::unordered_map<std::string_view, const Statistics*> lastOf;
        std::vector<std::string_view> installationOrder;
        for (const Submission* s : batch) {
            const std::string key = std::to_string(s->table) + '\0' + s->statistics.installation + '\0' + s->name;
            const auto [at, isNew] = rowOfKey.try_emplace(key, best.size());
            if (isNew) {
                best.push_back(s);
            } else if (s->score > best[at->second]->score) {
                best[at->second] = s;
            }
            rowOf.push_back(at->second);
            if (lastOf.insert_or_assign(s->statistics.installation, &s->statistics).second) {
                installationOrder.push_back(s->statistics.installation);
            }
        }
        rows = best.size();
        for (size_t r = 0; r < rows; ++r) {
            addElement(tables, scoreprotocol::kTables[size_t(best[r]->table)]);
            addElement(installations, best[r]->statistics.installation);
            addElement(names, best[r]->name);
            addElement(scores, best[r]->score);
            addElement(numbers, -int64_t(r) - 1);
        }
        for (const std::string_view installation : installationOrder) {
            const Statistics& st = *lastOf[installation];
            addElement(seen, st.installation);
            addElement(minutes, st.minutes);
            addElement(runs, st.runs);
            addElement(widths, st.width);
            addElement(heights, st.height);
            addElement(platforms, st.platform);
            addElement(systemLanguages, st.systemLanguage);
            addElement(gameLanguages, st.gameLanguage);
        }
        for (std::string* array : {&tables, &installations, &names, &scores, &numbers, &seen, &minutes, &runs, &widths,
                 &heights, &platforms, &systemLanguages, &gameLanguages}) {
            *array += '}';
        }
    }

    // Per submission, its row's place.
    std::vector<size_t> rowOf;
    size_t rows = 0;
    std::string tables = "{", installations = "{", names = "{", scores = "{", numbers = "{";
    std::string seen = "{", minutes = "{", runs = "{", widths = "{", heights = "{", platforms = "{",
                systemLanguages = "{", gameLanguages = "{";
};

class PostgresStore final : public Store {
public:
    explicit PostgresStore(const std::string& uri) : conn_(connect(uri))
    {
        if (PQstatus(conn_) != CONNECTION_OK) {
            const std::string cause = firstLine(PQerrorMessage(conn_));
            PQfinish(conn_);
            throw StoreError(cause);
        }
        try {
            setUpSession(false);
            makeSchema();
            prepare();
        } catch (...) {
            PQfinish(conn_);
            throw;
        }
    }

    ~PostgresStore() override { PQfinish(conn_); }

    void submit(std::span<Submission* const> batch, std::vector<int64_t>& ids) override
    {
        const Batch b(batch);
        ids.assign(batch.size(), 0);
        inTransaction([&] {
            std::vector<int64_t> idOfRow(b.rows, 0);
            const Result stored = run(kStore, {b.tables, b.installations, b.names, b.scores, b.numbers});
            for (int r = 0; r < stored.rows(); ++r) {
                idOfRow[size_t(-stored.integer(r, 1) - 1)] = stored.integer(r, 0);
            }
            run(kStatistics,
                {b.seen, b.minutes, b.runs, b.widths, b.heights, b.platforms, b.systemLanguages, b.gameLanguages,
                    std::to_string(int64_t(std::time(nullptr)))});
            stamp(b.rows);
            for (size_t i = 0; i < batch.size(); ++i) {
                ids[i] = idOfRow[b.rowOf[i]];
                if (ids[i] == 0) {
                    // Made by another server meanwhile, and not raised.
                    const Submission& s = *batch[i];
                    ids[i] = run(kFind,
                        {std::string(scoreprotocol::kTables[size_t(s.table)]), s.statistics.installation, s.name})
                                 .integer(0, 0);
                }
            }
        });
    }

    int64_t rows(const std::function<void(int64_t)>& sized, const std::function<void(const RowChange&)>& each) override
    {
        int64_t last = 0;
        // A cursor, so that a table of millions of rows comes a slice at a time.
        inTransaction([&] {
            sized(checked(PQexec(conn_, "SELECT coalesce(max(id), 0) FROM scores")).integer(0, 0));
            exec("DECLARE every_row NO SCROLL CURSOR FOR SELECT id, score_table, score, reached, hidden, changed FROM "
                 "scores");
            for (;;) {
                Result slice = checked(PQexec(conn_, "FETCH 10000 FROM every_row"));
                if (slice.rows() == 0) {
                    break;
                }
                last = std::max(last, report(slice, each));
            }
        });
        return last;
    }

    int64_t changesSince(int64_t since, const std::function<void(const RowChange&)>& each) override
    {
        reconnectIfLost();
        return std::max(since, report(run(kChanges, {std::to_string(since)}), each));
    }

    std::vector<std::string> names(std::span<const int64_t> ids) override
    {
        reconnectIfLost();
        std::string array = "{";
        for (const int64_t id : ids) {
            array += (array.size() > 1 ? "," : "") + std::to_string(id);
        }
        array += "}";
        Result found = run(kNames, {array});
        std::unordered_map<int64_t, std::string> byId;
        for (int r = 0; r < found.rows(); ++r) {
            byId[found.integer(r, 0)] = found.text(r, 1);
        }
        std::vector<std::string> out;
        for (const int64_t id : ids) {
            out.push_back(byId[id]);
        }
        return out;
    }

    std::vector<ListedRow> list(int table, int64_t count) override
    {
        reconnectIfLost();
        Result rows = run(kList, {std::string(scoreprotocol::kTables[size_t(table)]), std::to_string(count)});
        std::vector<ListedRow> out;
        for (int r = 0; r < rows.rows(); ++r) {
            out.push_back({r + 1, rows.text(r, 0), int32_t(rows.integer(r, 1)), rows.text(r, 2)});
        }
        return out;
    }

    void check() override
    {
        reconnectIfLost();
        if (run(kCounter, {}).rows() == 0) {
            throw StoreError(kNoCounter);
        }
    }

    int64_t remove(int table, const std::string& name) override
    {
        int64_t hidden = 0;
        inTransaction([&] {
            const std::string t(scoreprotocol::kTables[size_t(table)]);
            run(kHideName, {t, name});
            hidden = run(kHideRows, {t, name}).affected();
            stamp(1);
        });
        return hidden;
    }

private:
    // Every transaction on disk before it returns, and no statement (a wait
    // for another server's lock included) without end.
    void setUpSession(bool prepared)
    {
        exec("SET synchronous_commit = on");
        exec(("SET statement_timeout = " + std::to_string(kStatementTimeout.count())).c_str());
        if (prepared) {
            prepare();
        }
    }

    void prepare()
    {
        for (size_t i = 0; i < kSql.size(); ++i) {
            checked(PQprepare(conn_, std::to_string(i).c_str(), kSql[i], 0, nullptr));
        }
    }

    // A server restarted or a connection cut: the next operation connects
    // again, and fails (503) only when that does not work.
    void reconnectIfLost()
    {
        if (PQstatus(conn_) == CONNECTION_OK) {
            return;
        }
        PQreset(conn_);
        if (PQstatus(conn_) != CONNECTION_OK) {
            throw StoreError("the connection to PostgreSQL is lost: " + firstLine(PQerrorMessage(conn_)));
        }
        setUpSession(true);
    }

    Result run(Sql sql, std::initializer_list<std::string> values)
    {
        std::array<const char*, 12> params {};
        size_t n = 0;
        for (const std::string& v : values) {
            params[n++] = v.c_str();
        }
        PGresult* r
            = PQexecPrepared(conn_, std::to_string(int(sql)).c_str(), int(n), params.data(), nullptr, nullptr, 0);
        return checked(r);
    }

    void exec(const char* sql) { checked(PQexec(conn_, sql)); }

    Result checked(PGresult* r)
    {
        const ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const std::string cause = firstLine(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_));
            PQclear(r);
            throw StoreError(cause.empty() ? firstLine(PQerrorMessage(conn_)) : cause);
        }
        return Result(r);
    }

    template <typename Work>
    void inTransaction(const Work& work)
    {
        reconnectIfLost();
        exec("BEGIN");
        try {
            work();
            exec("COMMIT");
        } catch (...) {
            PQclear(PQexec(conn_, "ROLLBACK"));
            throw;
        }
    }

    // Calls each for rows read as kChanges reads them: the highest change among them.
    static int64_t report(const Result& rows, const std::function<void(const RowChange&)>& each)
    {
        int64_t last = 0;
        for (int r = 0; r < rows.rows(); ++r) {
            RowChange row;
            row.id = rows.integer(r, 0);
            row.table = scoreprotocol::tableIndex(rows.view(r, 1));
            row.score = int32_t(rows.integer(r, 2));
            row.reached = rows.integer(r, 3);
            row.visible = rows.view(r, 4) != "t";
            last = std::max(last, rows.integer(r, 5));
            if (row.table >= 0) {
                each(row);
            }
        }
        return last;
    }

    void stamp(size_t changes)
    {
        if (run(kStamp, {std::to_string(changes)}).rows() == 0) {
            throw StoreError(kNoCounter);
        }
    }

    // Made on first use: a database that has the schema is only read, so a
    // role without the right to create tables can serve it.
    int64_t schemaVersion()
    {
        Result made = checked(PQexec(conn_, "SELECT to_regclass('meta') IS NOT NULL"));
        if (made.text(0, 0) != "t") {
            return 0;
        }
        Result schema = checked(PQexec(conn_, "SELECT value FROM meta WHERE key = 'schema'"));
        return schema.rows() > 0 ? schema.integer(0, 0) : 0;
    }

    void makeSchema()
    {
        int64_t version = schemaVersion();
        if (version == 0) {
            try {
                inTransaction([&] { exec(kSchema); });
            } catch (const StoreError& e) {
                throw StoreError(std::string("cannot make the tables: ") + e.what());
            }
        } else if (version > kSchemaVersion) {
            throw StoreError("the tables are of schema version " + std::to_string(version) + "; this program knows "
                + std::to_string(kSchemaVersion));
        }
    }

    PGconn* conn_;
};

}  // namespace

std::unique_ptr<Store> openPostgresStore(const std::string& uri)
{
    return std::make_unique<PostgresStore>(uri);
}

}  // namespace scores
