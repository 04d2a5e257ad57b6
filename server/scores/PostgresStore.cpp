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
enum Sql {
    kReserve,
    kFind,
    kRaise,
    kUpsert,
    kStatistics,
    kChanges,
    kNames,
    kList,
    kCounter,
    kHideName,
    kHideRows,
    kSqlCount
};
constexpr std::array<const char*, kSqlCount> kSql = {
    "UPDATE meta SET value = value + $1 WHERE key = 'changes' RETURNING value",
    "SELECT id, score FROM scores WHERE score_table = $1 AND installation = $2 AND name = $3",
    // The score compared again: another server may have raised the row since.
    "UPDATE scores SET score = $2, reached = $3, changed = $3 WHERE id = $1 AND score < $2",
    // A row another server made since it was looked for is raised instead.
    R"sql(INSERT INTO scores (score_table, installation, name, score, reached, changed, hidden)
VALUES ($1, $2, $3, $4, $5, $5, EXISTS (SELECT 1 FROM hidden_names WHERE score_table = $1 AND name = $3))
ON CONFLICT (score_table, installation, name) DO UPDATE
SET score = excluded.score, reached = excluded.reached, changed = excluded.changed
WHERE excluded.score > scores.score
RETURNING id)sql",
    R"sql(INSERT INTO installations VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)
ON CONFLICT (installation) DO UPDATE SET minutes = excluded.minutes, runs = excluded.runs,
    width = excluded.width, height = excluded.height, platform = excluded.platform,
    system_language = excluded.system_language, game_language = excluded.game_language,
    last_seen = excluded.last_seen)sql",
    "SELECT id, score_table, score, reached, hidden, changed FROM scores WHERE changed > $1",
    "SELECT id, name FROM scores WHERE id = ANY ($1::bigint[])",
    R"sql(SELECT name, score, installation FROM scores WHERE score_table = $1 AND NOT hidden
ORDER BY score DESC, reached LIMIT $2)sql",
    "SELECT value FROM meta WHERE key = 'changes'",
    "INSERT INTO hidden_names VALUES ($1, $2) ON CONFLICT DO NOTHING",
    "UPDATE scores SET hidden = true, changed = $3 WHERE score_table = $1 AND name = $2 AND NOT hidden",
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
    std::string text(int row, int column) const { return PQgetvalue(result_, row, column); }
    int64_t integer(int row, int column) const { return std::stoll(PQgetvalue(result_, row, column)); }
    int64_t affected() const { return std::stoll(PQcmdTuples(result_)); }

private:
    PGresult* result_;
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
        ids.assign(batch.size(), 0);
        const std::string now = std::to_string(int64_t(std::time(nullptr)));
        inTransaction([&] {
            const int64_t first = reserve(int64_t(batch.size())) - int64_t(batch.size()) + 1;
            for (size_t i = 0; i < batch.size(); ++i) {
                const Submission& b = *batch[i];
                const std::string table(scoreprotocol::kTables[size_t(b.table)]);
                const Statistics& st = b.statistics;
                ids[i] = store(table, b, std::to_string(first + int64_t(i)));
                run(kStatistics,
                    {st.installation, std::to_string(st.minutes), std::to_string(st.runs), std::to_string(st.width),
                        std::to_string(st.height), std::to_string(st.platform), st.systemLanguage, st.gameLanguage,
                        now});
            }
        });
    }

    int64_t changesSince(int64_t since, const std::function<void(const RowChange&)>& each) override
    {
        reconnectIfLost();
        Result changes = run(kChanges, {std::to_string(since)});
        int64_t last = since;
        for (int r = 0; r < changes.rows(); ++r) {
            RowChange row;
            row.id = changes.integer(r, 0);
            row.table = scoreprotocol::tableIndex(changes.text(r, 1));
            row.score = int32_t(changes.integer(r, 2));
            row.reached = changes.integer(r, 3);
            row.visible = changes.text(r, 4) != "t";
            last = std::max(last, changes.integer(r, 5));
            if (row.table >= 0) {
                each(row);
            }
        }
        return last;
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
            const std::string change = std::to_string(reserve(1));
            const std::string t(scoreprotocol::kTables[size_t(table)]);
            run(kHideName, {t, name});
            hidden = run(kHideRows, {t, name, change}).affected();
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

    // A submission's row, raised to its score when that is better or made
    // when there is none: its id. An insert takes the next row number even
    // when it ends as an update, so a row that exists is only updated, and
    // row numbers follow rows, not submissions (the rank index holds a slot
    // per number).
    int64_t store(const std::string& table, const Submission& b, const std::string& change)
    {
        const std::string& installation = b.statistics.installation;
        const std::string score = std::to_string(b.score);
        Result found = run(kFind, {table, installation, b.name});
        if (found.rows() > 0) {
            const std::string id = found.text(0, 0);
            if (found.integer(0, 1) < b.score) {
                run(kRaise, {id, score, change});
            }
            return found.integer(0, 0);
        }
        Result made = run(kUpsert, {table, installation, b.name, score, change});
        return made.rows() > 0 ? made.integer(0, 0) : run(kFind, {table, installation, b.name}).integer(0, 0);
    }

    int64_t reserve(int64_t count)
    {
        Result reserved = run(kReserve, {std::to_string(count)});
        if (reserved.rows() == 0) {
            throw StoreError(kNoCounter);
        }
        return reserved.integer(0, 0);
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
