#pragma once
// The online score table of one game mode. submit sends the player's total
// to the score server (an HTTP POST to "http://<SCORE_SERVER>/servlet/
// submit_scores_pos?<query>") and poll, called once per frame, reads the
// server's table from the answer without ever waiting. The last table
// received is cached in record 1 of "<player>\<table name>" (count int32,
// count UTF names, count int32 scores, count int32 positions).
//
// The rows of an answer replace the table only when the server ended the
// body with a clean close, the body is at most kMaxBody bytes and as long
// as its "Content-Length" (when it has one). After a failure, a time-out
// (15 s of connecting or silence), a reset or a broken answer (also a whole
// one without a single valid row) the table is the cached one again,
// hasNewRows() answers false, failure() says which of them it was, as the
// player is told, and one line on stderr names the server and the cause.
#include "src/Menu/records/ScoreRows.h"

#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DPrimitives.h"
#include "basalt/src/common/lang/DString.h"

#include <cstdint>
#include <string>

class DHttpConnection;
class DInputStream;

class GlobalHiscoreTable : public DObject {
public:
    static constexpr int32_t kMaxRows = ScoreRowReader::kMaxRows;
    // Most bytes an answer's body may take: fifty rows need a few KiB.
    static constexpr int32_t kMaxBody = 256 * 1024;

    // Why the request that ended last brought no table.
    enum class Failure : int32_t {
        kNone,  // it brought one, or none has ended
        kUnreachable,  // no connection could be made
        kTimedOut,  // 15 s of connecting or of silence
        kRefused,  // the answer's status is not 200
        kUnreadable,  // the answer is malformed, cut off, too long or holds no valid row
    };

    // No rows, no connection, game id -1, no table name.
    GlobalHiscoreTable();
    ~GlobalHiscoreTable() override;

    // The score server, "host[:port]": the configuration entry
    // "SCORE_SERVER" unless setScoreServer gave one. Null when neither is set.
    static DRef<DString> scoreServer();
    // Overrides the configuration entry; null goes back to it.
    static void setScoreServer(const DRef<DString>& host);
    // Whether scoreServer() names one a request can go to: "host[:port]" with
    // a host of letters, digits, '.' and '-' and a port of 1 to 65535.
    static bool scoreServerValid();

    // Cancels a request under way and sets both.
    void setTable(int32_t gameId, const DRef<DString>& tableName);
    // Reads the cache: true when read; a store without a record leaves the
    // rows; an unreadable record empties them, and is kept aside and named
    // (DamagedRecords.h).
    bool load();
    // Writes the rows as the cache; on a store failure the rows are dropped.
    void save();

    // Opens the request: false without a name, a game id, a table name, a
    // valid score server, or when the connection cannot be opened (failure()
    // is then kUnreachable).
    bool submit(const DRef<DString>& name, int32_t score);
    // 1 while the request is under way (or nothing is asked), 0 when it has
    // just ended, with or without new rows.
    int32_t poll();
    // Drops the connection; the rows stay.
    void cancel();
    // Whether the request that ended last brought a table (a clean close
    // after a 200 answer, at least one row).
    bool hasNewRows() const { return newRows_; }
    // Why the request that ended last brought no table (kNone while one runs).
    Failure failure() const { return failure_; }
    bool requestOpen() const;

    // The submission URL for the rows, or null when the game id is below 0,
    // there is no table name or no valid score server.
    DRef<DString> buildSubmitUrl(const DRef<DObjectArray>& rowNames, const DRef<DintArray>& rowScores) const;
    // "%XX" for every byte of the text's UTF-8 form.
    static DRef<DString> urlEncodeUtf(const DRef<DString>& text);

    // The cache record's bytes: false (and no rows) when the count is below
    // 0, beyond what the bytes hold or above kMaxRows, a name is not a UTF
    // record or bytes are left over.
    bool readRecord(const DRef<DbyteArray>& bytes);
    DRef<DbyteArray> writeRecord() const;

    DRef<DObjectArray> names;
    DRef<DintArray> scores;
    DRef<DintArray> positions;
    int32_t count = 0;
    int32_t gameId = -1;
    DRef<DString> tableName;

private:
    void dropRows();
    // Ends the request: after a clean close (kNone) the answer's rows are
    // taken; a failure brings the cache back and its cause is said in one line.
    int32_t end(Failure kind, const char* cause = nullptr);
    // Whether the head of an answer whose connection closed is whole.
    bool headCanComplete();

    DRef<DHttpConnection> connection_;
    DRef<DInputStream> body_;
    // The body's bytes so far and its declared length (-1: none).
    int32_t bodyBytes_ = 0;
    int32_t declaredLength_ = -1;
    // "host[:port]" of the request under way, for the failure line.
    std::string server_;
    bool sent_ = false;
    bool newRows_ = false;
    Failure failure_ = Failure::kNone;
    ScoreRowReader reader_;
};
