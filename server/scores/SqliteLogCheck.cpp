/*
 * Reads a SQLite write-ahead log to tell which first pages its frames hold and whether its commits
 * belong to a given database file. Both readers reduce a first page to a digest through the log's
 * own checksum routine and pick out its stamp and application id. readLogFrames walks a known
 * range of frames in an open log and checks their salt alone, while judgeLog starts at the header
 * and carries one running checksum through every frame until one does not follow. Nothing here
 * writes or keeps state between calls.
 */
#include "server/scores/SqliteLogCheck.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace scores {

namespace {

// Where a first page keeps its stamp (PRAGMA user_version) and the
// application id (big-endian).
constexpr size_t kStampOffset = 60;
constexpr size_t kApplicationIdOffset = 68;
// The log's layout: a header, then frames of a header and a page each.
constexpr size_t kLogHeader = 32;
constexpr size_t kFrameHeader = 24;
constexpr uint32_t kLogMagic = 0x377f0682;

uint32_t bigEndian(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint32_t littleEndian(const unsigned char* p)
{
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[0]);
}

// The log's running checksum over 32-bit words, in the byte order its
// magic number names.
void addChecksum(bool bigEndianWords, const unsigned char* data, size_t size, uint32_t sum[2])
{
    for (size_t i = 0; i + 8 <= size; i += 8) {
        // The second sum takes in the first as just updated, so the order of these two lines is
        // part of the format; unsigned overflow wraps by design.
        sum[0] += (bigEndianWords ? bigEndian(data + i) : littleEndian(data + i)) + sum[1];
        sum[1] += (bigEndianWords ? bigEndian(data + i + 4) : littleEndian(data + i + 4)) + sum[0];
    }
}

// Whether a first page is marked as the store's, and its stamp.
bool stampedPage(const unsigned char* page, uint32_t& stamp)
{
    stamp = bigEndian(page + kStampOffset);
    return bigEndian(page + kApplicationIdOffset) == uint32_t(kStoreApplicationId);
}

}  // namespace

uint64_t pageDigest(const unsigned char* page, size_t size)
{
    // Words are read little-endian whatever the log's magic says, so a page has the same digest in
    // any log and on any machine.
    uint32_t sum[2] = {0, 0};
    addChecksum(false, page, size, sum);
    return uint64_t(sum[1]) << 32 | sum[0];
}

uint32_t stampOf(uint64_t digest)
{
    // Folds the halves together: digest 0x0000000500000003 gives 3 ^ 5 = 6.
    return uint32_t(digest ^ (digest >> 32));
}

bool readLogFrames(int fd, uint32_t pageSize, const unsigned char* salt, uint32_t from, uint32_t to,
    std::vector<FirstPageFrame>& pages, uint32_t& commits)
{
    // Read a few dozen frames at a time: a commit's are a handful.
    constexpr uint32_t kFramesRead = 32;
    const size_t frameSize = kFrameHeader + pageSize;
    std::vector<unsigned char> frames;
    // Frames count from 1. From 40 to 100 reads 41 to 72, then the 28 from 73 to 100.
    for (uint32_t first = from + 1; first <= to; first += kFramesRead) {
        const uint32_t count = std::min(kFramesRead, to - first + 1);
        frames.resize(count * frameSize);
        // With 4096-byte pages, frame 3 starts at 32 + 2 * 4120 = 8272.
        const off_t at = off_t(kLogHeader) + off_t(first - 1) * off_t(frameSize);
        if (::pread(fd, frames.data(), frames.size(), at) != ssize_t(frames.size())) {
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const unsigned char* header = frames.data() + i * frameSize;
            // On a failure here, pages and commits already hold what came before the failing
            // frame.
            if (std::memcmp(header + 8, salt, 8) != 0) {
                return false;
            }
            if (bigEndian(header) == 1) {
                // commits is taken before this frame's own commit is counted below, so a first
                // page in a commit's last frame does not count that commit.
                FirstPageFrame found {first + i, pageDigest(header + kFrameHeader, pageSize), commits};
                found.stamped = stampedPage(header + kFrameHeader, found.stamp);
                pages.push_back(found);
            }
            commits += bigEndian(header + 4) != 0;
        }
    }
    return true;
}

LogVerdict judgeLog(const std::string& logPath, uint64_t firstPageDigest)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> log(std::fopen(logPath.c_str(), "rb"), &std::fclose);
    unsigned char header[kLogHeader];
    // The magic's lowest bit only names the checksum's byte order, so it is masked off here.
    if (!log || std::fread(header, 1, sizeof header, log.get()) != sizeof header
        || (bigEndian(header) & ~1u) != kLogMagic) {
        return LogVerdict::Empty;
    }
    const bool bigEndianWords = (bigEndian(header) & 1) != 0;
    const uint32_t pageSize = bigEndian(header + 8) == 1 ? 65536 : bigEndian(header + 8);
    uint32_t sum[2] = {0, 0};
    addChecksum(bigEndianWords, header, 24, sum);
    // The size must be a power of two from 512 to 65536 before it sizes the frame buffer; sum then
    // runs on into the first frame.
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0 || sum[0] != bigEndian(header + 24)
        || sum[1] != bigEndian(header + 28)) {
        return LogVerdict::Empty;
    }
    std::vector<unsigned char> frame(kFrameHeader + pageSize);
    const unsigned char* page = frame.data() + kFrameHeader;
    LogVerdict verdict = LogVerdict::Empty;
    // The first page as the transaction under way last wrote it.
    bool wroteFirstPage = false;
    bool stamped = false;
    uint32_t stamp = 0;
    uint64_t digest = 0;
    while (std::fread(frame.data(), 1, frame.size(), log.get()) == frame.size()) {
        // Only the page number and commit field are summed, then the page; the salt is compared by
        // itself.
        addChecksum(bigEndianWords, frame.data(), 8, sum);
        addChecksum(bigEndianWords, page, pageSize, sum);
        if (std::memcmp(frame.data() + 8, header + 16, 8) != 0 || sum[0] != bigEndian(frame.data() + 16)
            || sum[1] != bigEndian(frame.data() + 20)) {
            break;
        }
        if (bigEndian(frame.data()) == 1) {
            wroteFirstPage = true;
            stamped = stampedPage(page, stamp);
            digest = pageDigest(page, pageSize);
        }
        // A zero here means the transaction goes on in the next frame, so frames without a closing
        // commit never affect the verdict.
        if (bigEndian(frame.data() + 4) == 0) {
            continue;
        }
        // A commit: the first tells what the file held as the log began.
        if (verdict == LogVerdict::Empty) {
            verdict = !wroteFirstPage || !stamped   ? LogVerdict::Unstamped
                : stamp == stampOf(firstPageDigest) ? LogVerdict::Continues
                                                    : LogVerdict::Foreign;
        }
        // Tested at every commit, so a later match overrides a first commit judged Foreign or
        // Unstamped.
        if (wroteFirstPage && digest == firstPageDigest) {
            return LogVerdict::Continues;
        }
        // stamped and digest keep old values, which are read only once this is true again.
        wroteFirstPage = false;
    }
    return verdict;
}

}  // namespace scores
