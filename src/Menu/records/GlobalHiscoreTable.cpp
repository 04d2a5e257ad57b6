/*
 * Sends a player's score to a score server over HTTP and keeps the table of rows that comes back,
 * with a copy in the local record store. submit builds the address and opens the connection;
 * repeated calls of poll then take it through connecting, sending, the head and the body without
 * waiting. connection_, sent_ and body_ together tell which stage is reached, and cancel resets
 * them as one. Once polling has begun, a request finishes through end, which either takes over the
 * parsed rows or reloads the cached ones. Writing new rows to the cache is a separate call to
 * save.
 */
#include "src/Menu/records/GlobalHiscoreTable.h"

#include "src/Menu/records/Profiles.h"
#include "src/Menu/records/Statistic.h"
#include "src/scores/ScoreProtocol.h"

#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/common/microedition/io/DConnector.h"
#include "basalt/src/common/microedition/io/DHttpConnection.h"
#include "basalt/src/win/microedition/io/DSocketConnection.h"
#include "basalt/src/win/lang/DSystem.h"
#include "basalt/src/win/microedition/rms/DamagedRecords.h"
#include "basalt/src/win/microedition/rms/RecordIO.h"

#include <cstdio>
#include <string>

namespace {

DRef<DString>& serverOverride()
{
    // One host for all tables, created at first use; null means that no override is set.
    static DRef<DString> host;
    return host;
}

// Anything but "host[:port]" could change where the request goes or its path.
bool validServer(const DRef<DString>& server)
{
    if (!server || server->length() == 0) {
        return false;
    }
    std::u16string_view s = server->view();
    const size_t colon = s.find(u':');
    // Without a colon the position is npos and substr gives the whole text as the host.
    std::u16string_view host = s.substr(0, colon);
    if (host.empty()) {
        return false;
    }
    for (char16_t c : host) {
        // Only ASCII letters, digits, dots and hyphens pass, so a slash, a question mark or an at
        // sign cannot reach the address. A bracketed IPv6 address is refused too.
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.'
            || c == u'-';
        if (!ok) {
            return false;
        }
    }
    if (colon == std::u16string_view::npos) {
        return true;
    }
    std::u16string_view port = s.substr(colon + 1);
    // Five digits at most keep the sum below within int32_t; the range is tested at the end, so
    // 70000 passes here and fails there, as does 0.
    if (port.empty() || port.size() > 5) {
        return false;
    }
    int32_t value = 0;
    for (char16_t c : port) {
        if (c < u'0' || c > u'9') {
            return false;
        }
        value = value * 10 + (c - u'0');
    }
    return value > 0 && value < 65536;
}

// Bytes taken from the body per poll, so one frame never reads without end.
constexpr int32_t kReadPerPoll = 16 * 1024;

using Failure = GlobalHiscoreTable::Failure;

// What went wrong, as the failure line says it.
constexpr const char* kNoConnection = "no connection could be made";
constexpr const char* kTimedOut = "no answer for 15 s";
constexpr const char* kBrokenAnswer = "the answer is malformed or cut off";
constexpr const char* kLongAnswer = "the answer is longer than 256 KiB";
constexpr const char* kShortAnswer = "the answer is shorter than its Content-Length";
constexpr const char* kNoValidRow = "the answer holds no valid row";
// Changing either limit stops the build until the texts above are changed with it.
static_assert(
    GlobalHiscoreTable::kMaxBody == 256 * 1024 && DHttpConnection::kTimeoutMs == 15000, "the lines name the limits");

// Closing the connection after the answer matters to poll: for a body without a declared length,
// the close is the only sign that it is whole.
constexpr const char16_t* kRequestProperties[][2] = {
    {u"Content-Type", u"text/xml"},
    {u"User-Agent", u"Mozilla/5.0"},
    {u"Accept-Language", u"en"},
    {u"Accept-Charset", u"utf-8; q=0.8"},
    {u"Accept", u"*/*"},
    {u"Connection", u"close"},
};

}  // namespace

GlobalHiscoreTable::GlobalHiscoreTable() = default;

GlobalHiscoreTable::~GlobalHiscoreTable()
{
    cancel();
}

DRef<DString> GlobalHiscoreTable::scoreServer()
{
    // The override goes before the setting; passing null to setScoreServer brings the setting
    // back.
    if (serverOverride()) {
        return serverOverride();
    }
    return DSystem::getSetting(DString::fromLiteral(u"SCORE_SERVER"));
}

void GlobalHiscoreTable::setScoreServer(const DRef<DString>& host)
{
    serverOverride() = host;
}

bool GlobalHiscoreTable::scoreServerValid()
{
    return validServer(scoreServer());
}

void GlobalHiscoreTable::setTable(int32_t id, const DRef<DString>& name)
{
    // The answer of a running request would belong to the previous table, so it is abandoned
    // before the id and name change.
    cancel();
    gameId = id;
    tableName = name;
}

void GlobalHiscoreTable::dropRows()
{
    // The count goes with the arrays, since it is the bound by which they are read.
    count = 0;
    names = nullptr;
    scores = nullptr;
    positions = nullptr;
}

bool GlobalHiscoreTable::readRecord(const DRef<DbyteArray>& bytes)
{
    // -1 stands for a record that cannot be used. Everything is read into locals, and the table's
    // own fields change only after the whole record has been accepted.
    int32_t n = -1;
    DRef<DObjectArray> readNames;
    DRef<DintArray> readScores;
    DRef<DintArray> readPositions;
    const bool ok = bytes && ordinary([&] {
        recordio::RecordReader r(bytes);
        n = r.in->readInt();
        // Each row takes its name's two length bytes and two int32 at least,
        // and no answer holds more rows than the cache can have taken.
        if (n < 0 || n > r.remaining() / 10 || n > kMaxRows) {
            // The return leaves only the lambda, which still counts as having succeeded; n carries
            // the refusal out. The check comes before the arrays are made, so a damaged count
            // cannot ask for huge ones: 35 bytes left allow 3 rows, and a count of 4 is refused.
            n = -1;
            return;
        }
        readNames = newRef<DObjectArray>(n);
        readScores = newRef<DintArray>(n);
        readPositions = newRef<DintArray>(n);
        for (int32_t i = 0; i < n; ++i) {
            // The record is stored by column: all names, then all scores, then all positions, as
            // writeRecord lays them out.
            readNames->at(i) = r.in->readUTF().get();
        }
        for (int32_t i = 0; i < n; ++i) {
            readScores->at(i) = r.in->readInt();
        }
        for (int32_t i = 0; i < n; ++i) {
            readPositions->at(i) = r.in->readInt();
        }
        // Bytes left over mean that the count does not fit the content, so the record is refused
        // although each read succeeded.
        if (r.remaining() != 0) {
            n = -1;
        }
    });
    if (!ok || n < 0) {
        dropRows();
        return false;
    }
    count = n;
    names = readNames;
    scores = readScores;
    positions = readPositions;
    return true;
}

DRef<DbyteArray> GlobalHiscoreTable::writeRecord() const
{
    recordio::RecordWriter w;
    // The order of fields must match readRecord. An empty table is written as a count of 0 alone
    // and reads back as a valid table without rows.
    w.out->writeInt(count);
    for (int32_t i = 0; i < count; ++i) {
        w.out->writeUTF(staticRefCast<DString>(names->at(i)));
    }
    for (int32_t i = 0; i < count; ++i) {
        w.out->writeInt(scores->at(i));
    }
    for (int32_t i = 0; i < count; ++i) {
        w.out->writeInt(positions->at(i));
    }
    return w.bytes();
}

bool GlobalHiscoreTable::load()
{
    if (!tableName) {
        return false;
    }
    const DRef<DString> store = Profiles::recordName(tableName);
    DRef<DbyteArray> bytes;
    // A store that cannot be read leaves no rows, so those of an earlier load are not taken for
    // this table's.
    if (!ordinary([&] { bytes = recordio::readFirstRecord(store); })) {
        dropRows();
        return false;
    }
    if (bytes && !readRecord(bytes)) {
        // The damaged bytes are handed over to be kept before a later save can replace them.
        // readRecord has already dropped the rows.
        recordio::keepDamaged(store, {bytes}, {"a cached score table that does not read", "it counts as none"});
        return false;
    }
    // False when nothing is stored; a stored table with no rows still counts as loaded.
    return bool(bytes);
}

void GlobalHiscoreTable::save()
{
    const bool saved
        = tableName && ordinary([&] { recordio::writeFirstRecord(Profiles::recordName(tableName), writeRecord()); });
    if (!saved) {
        // Rows that could not be written, or have no table name to be written under, are dropped
        // from memory as well.
        dropRows();
    }
}

DRef<DString> GlobalHiscoreTable::urlEncodeUtf(const DRef<DString>& text)
{
    return percentEncode(text, false);
}

DRef<DString> GlobalHiscoreTable::buildSubmitUrl(
    const DRef<DObjectArray>& rowNames, const DRef<DintArray>& rowScores) const
{
    DRef<DString> server = scoreServer();
    // Null tells submit that no request can be made: the id, the table name and a well-formed
    // server are all required.
    if (gameId < 0 || !tableName || !validServer(server)) {
        return nullptr;
    }
    std::u16string url = u"http://";
    url += server->view();
    url.append(scoreprotocol::kSubmitPath.begin(), scoreprotocol::kSubmitPath.end());
    // With id 7, table t and one row of Ann with 250 points, the query reads
    // ?id=7&table=t&n0=Ann&s0=250, followed by the statistic's parameters if there is one.
    url += u"?id=";
    url += DInteger::toString(gameId)->view();
    url += u"&table=";
    url += tableName->view();
    // Arrays of unequal length cannot be paired, so the address is then built without any rows.
    if (rowNames && rowScores && rowNames->length == rowScores->length) {
        // k numbers the rows sent and i the rows given. A null name is skipped without leaving a
        // gap: if row 0 has none, row 1 goes out as n0 and s0.
        int32_t k = 0;
        for (int32_t i = 0; i < rowNames->length; ++i) {
            DRef<DString> name = staticRefCast<DString>(rowNames->at(i));
            if (!name) {
                continue;
            }
            const DRef<DString> number = DInteger::toString(k);
            url += u"&n";
            url += number->view();
            url += u'=';
            url += urlEncodeUtf(name)->view();
            url += u"&s";
            url += number->view();
            url += u'=';
            url += urlEncodeUtf(DInteger::toString(rowScores->at(i)))->view();
            ++k;
        }
    }
    // Asks for an instance that already exists, so that sending a score does not create one.
    if (DRef<Statistic> statistic = Statistic::existingInstance()) {
        url += statistic->getQueryParams()->view();
    }
    return DString::fromView(url);
}

bool GlobalHiscoreTable::submit(const DRef<DString>& name, int32_t score)
{
    if (!name) {
        return false;
    }
    DRef<DObjectArray> rowNames = newRef<DObjectArray>(1);
    rowNames->at(0) = name.get();
    DRef<DintArray> rowScores = newRef<DintArray>(1);
    rowScores->at(0) = score;
    // Built before the cancel below, so a submit that cannot be made leaves a running request and
    // the last result untouched.
    DRef<DString> url = buildSubmitUrl(rowNames, rowScores);
    if (!url) {
        return false;
    }
    cancel();
    newRows_ = false;
    failure_ = Failure::kNone;
    reader_ = ScoreRowReader();
    // Kept as text for the failure line, which end may print many frames later, when the setting
    // could be another.
    server_ = scoreServer()->toPlatformText();
    const bool opened = ordinary([&] {
        DRef<DHttpConnection> c = dynamicRefCast<DHttpConnection>(DConnector::open(url, DConnector::READ_WRITE, true));
        c->setRequestMethod(DHttpConnection::POST());
        for (const auto& property : kRequestProperties) {
            c->setRequestProperty(DString::fromLiteral(property[0]), DString::fromLiteral(property[1]));
        }
        // Assigned last, so an exception in the steps above leaves no half-prepared connection for
        // poll to find. The request itself is sent by poll once the socket is connected.
        connection_ = c;
    });
    if (!opened) {
        // No poll follows a failed open, so the failure is recorded here; end is not reached and
        // the rows in memory stay.
        failure_ = Failure::kUnreachable;
    }
    return opened;
}

bool GlobalHiscoreTable::requestOpen() const
{
    return bool(connection_);
}

void GlobalHiscoreTable::cancel()
{
    // Releases the body stream ahead of its connection and returns to the stage before a request.
    // The reader, the failure and newRows_ are left alone, which lets end cancel first and still
    // use the parsed rows.
    body_ = nullptr;
    connection_ = nullptr;
    sent_ = false;
    bodyBytes_ = 0;
    declaredLength_ = -1;
}

int32_t GlobalHiscoreTable::end(Failure kind, const char* cause)
{
    // The connection is finished with in either outcome, so requestOpen is false from here on.
    cancel();
    if (kind == Failure::kNone) {
        // The reader is closed off only for a whole answer. Rows parsed before a failure are not
        // used: five good rows followed by a time-out still leave the cached table.
        reader_.finish();
    }
    const std::vector<ScoreRow>& rows = reader_.rows();
    if (kind == Failure::kNone && !rows.empty()) {
        count = int32_t(rows.size());
        names = newRef<DObjectArray>(count);
        scores = newRef<DintArray>(count);
        positions = newRef<DintArray>(count);
        for (int32_t i = 0; i < count; ++i) {
            names->at(i) = rows[size_t(i)].name.get();
            scores->at(i) = rows[size_t(i)].score;
            positions->at(i) = rows[size_t(i)].position;
        }
        newRows_ = true;
    } else {
        // A whole answer without one row the table can take is as broken.
        if (kind == Failure::kNone) {
            kind = Failure::kUnreadable;
            cause = kNoValidRow;
        }
        failure_ = kind;
        std::fprintf(stderr, "score server %s: %s; the cached table stays\n", server_.c_str(), cause);
        // Puts the cached rows back in place; its result does not matter here, as the failure is
        // already recorded.
        load();
    }
    reader_ = ScoreRowReader();
    // Always 0, the value by which poll reports that the request is over, so that poll can return
    // end(...) directly.
    return 0;
}

bool GlobalHiscoreTable::headCanComplete()
{
    // Closed: whatever is left of the head has arrived, and each call reads
    // or parses some of it, so a bounded number of calls settles it now.
    for (int32_t i = 0; i < DHttpConnection::kMaxHead; ++i) {
        // 1 means that the head is settled. The number of tries is bounded by the largest head, so
        // a connection that makes no progress cannot hold the frame.
        if (connection_->readResponse() == 1) {
            return true;
        }
        if (connection_->requestState() == DHttpConnection::FAILED) {
            return false;
        }
    }
    return false;
}

int32_t GlobalHiscoreTable::poll()
{
    // 1 means nothing has ended in this call, which holds for no request at all as well as for one
    // still under way.
    if (!connection_) {
        return 1;
    }
    try {
        if (!sent_) {
            // While the socket connects, each poll only looks at its state. The request goes out
            // in the poll that finds it connected, and the answer is first looked for in the next
            // one.
            const int32_t state = connection_->getConnectionState();
            if (state == DSocketConnection::CONNECTED) {
                sent_ = true;
                connection_->sendRequest();
            } else if (state == DSocketConnection::CLOSED) {
                return end(Failure::kUnreachable, kNoConnection);
            } else if (connection_->checkTimeout() == 1) {
                return end(Failure::kTimedOut, kTimedOut);
            }
            return 1;
        }
        if (!body_) {
            if (connection_->readResponse() == 0) {
                // A server that has closed may still have left unread bytes of the head, so they
                // are worked through before the answer is called broken. If the head completes, a
                // later poll goes on from it.
                if (connection_->getConnectionState() == DSocketConnection::CLOSED && !headCanComplete()) {
                    return end(Failure::kUnreadable, kBrokenAnswer);
                }
                return connection_->checkTimeout() == 1 ? end(Failure::kTimedOut, kTimedOut) : 1;
            }
            if (connection_->requestState() == DHttpConnection::FAILED) {
                // A status line that stopped arriving fails by the time-out.
                return connection_->checkTimeout() == 1 ? end(Failure::kTimedOut, kTimedOut)
                                                        : end(Failure::kUnreadable, kBrokenAnswer);
            }
            if (const int32_t code = connection_->getResponseCode(); code != 200) {
                const std::string status = "the answer has the status " + std::to_string(code);
                return end(Failure::kRefused, status.c_str());
            }
            // -1 means that the answer declares no length; any lower value is treated as a
            // malformed head. A declared length above the limit is refused before any of the body
            // is read.
            declaredLength_ = connection_->getLength();
            if (declaredLength_ < -1) {
                return end(Failure::kUnreadable, kBrokenAnswer);
            }
            if (declaredLength_ > kMaxBody) {
                return end(Failure::kUnreadable, kLongAnswer);
            }
            body_ = connection_->openInputStream();
        }
        uint8_t chunk[1024];
        int32_t taken = 0;
        int32_t n = 0;
        // The limit is tested before each read, so a poll may go past 16 KiB by less than one 1024
        // byte chunk. The loop also stops when nothing more is there for now.
        while (taken < kReadPerPoll && (n = body_->read(chunk, int32_t(sizeof chunk))) > 0) {
            bodyBytes_ += n;
            // Counted as the bytes arrive, since an answer without a declared length escapes the
            // earlier check. Both limits are tested before the chunk reaches the reader.
            if (bodyBytes_ > kMaxBody) {
                return end(Failure::kUnreadable, kLongAnswer);
            }
            if (declaredLength_ >= 0 && bodyBytes_ > declaredLength_) {
                return end(Failure::kUnreadable, kBrokenAnswer);
            }
            reader_.feed(chunk, size_t(n));
            taken += n;
        }
        // As long as bytes came in, the close is not looked at: a closed connection may still hold
        // unread ones, and the answer ends only when a poll reads none.
        if (taken > 0) {
            return 1;
        }
        // Closed with nothing left to read. 480 bytes of a declared 500 are too short; an exact
        // count, or a body with no declared length, is taken as whole.
        if (connection_->getConnectionState() == DSocketConnection::CLOSED) {
            return declaredLength_ >= 0 && bodyBytes_ < declaredLength_ ? end(Failure::kUnreadable, kShortAnswer)
                                                                        : end(Failure::kNone);
        }
        return connection_->checkTimeout() == 1 ? end(Failure::kTimedOut, kTimedOut) : 1;
    } catch (DExceptionBase& e) {
        // Ordinary exceptions from the connection or the stream end the request as a broken
        // answer. The other kinds are passed on to the caller, with the request still open.
        if (!e.is(DExceptionBase::ORDINARY)) {
            throw;
        }
        return end(Failure::kUnreadable, kBrokenAnswer);
    }
}
