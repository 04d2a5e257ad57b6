#include "server/scores/SqliteLogHistory.h"

#include <algorithm>
#include <cstring>

namespace scores {

void SqliteLogHistory::start(int fd, const LogIndex& index, uint64_t firstPage)
{
    fd_ = fd;
    read_ = index;
    frames_.clear();
    logCommits_ = 0;
    held_ = {Held::Kind::Page, firstPage, 0};
    // A log not read now is read from its start at the next look.
    if (index.frames > 0
        && (fd_ < 0 || !readLogFrames(fd_, index.pageSize, index.salt, 0, index.frames, frames_, logCommits_))) {
        read_.frames = 0;
        frames_.clear();
        logCommits_ = 0;
    }
    // The frames up to the one the file holds are past.
    if (std::any_of(frames_.begin(), frames_.end(), [&](const FirstPageFrame& f) { return f.digest == firstPage; })) {
        moveTo(firstPage);
    }
}

bool SqliteLogHistory::follow(const LogIndex& index)
{
    const bool sameLog = std::memcmp(index.salt, read_.salt, sizeof read_.salt) == 0 && index.frames >= read_.frames;
    if (sameLog) {
        if (index.frames == read_.frames) {
            read_ = index;
            return true;
        }
        std::vector<FirstPageFrame> added;
        uint32_t commits = logCommits_;
        if (fd_ < 0 || !readLogFrames(fd_, index.pageSize, index.salt, read_.frames, index.frames, added, commits)) {
            return false;
        }
        frames_.insert(frames_.end(), added.begin(), added.end());
        logCommits_ = commits;
        read_ = index;
        return true;
    }
    std::vector<FirstPageFrame> frames;
    uint32_t commits = 0;
    if (index.frames > 0
        && (fd_ < 0 || !readLogFrames(fd_, index.pageSize, index.salt, 0, index.frames, frames, commits))) {
        return false;
    }
    // The last log was copied whole before this one began, which leaves its
    // last first page in the file: when no commit went into it unread, the
    // file then held that page; otherwise the first commit's stamp, if a
    // store made it, tells.
    Held held;
    const auto second
        = std::find_if(frames.begin(), frames.end(), [](const FirstPageFrame& f) { return f.commitsBefore > 0; });
    const FirstPageFrame* opening = second == frames.begin() || commits == 0 ? nullptr : &*(second - 1);
    if (index.commits - read_.commits == commits) {
        held = frames_.empty() ? held_ : Held {Held::Kind::Page, frames_.back().digest, 0};
    } else if (opening && opening->stamped) {
        held = {Held::Kind::Stamp, 0, opening->stamp};
    }
    frames_ = std::move(frames);
    logCommits_ = commits;
    held_ = held;
    read_ = index;
    return true;
}

SqliteLogHistory::Verdict SqliteLogHistory::judge(const LogIndex& index, uint64_t firstPage)
{
    // The log is followed at every look, so that one started anew by
    // another program is known to begin where the last one ended.
    if (!follow(index)) {
        return Verdict::Unread;
    }
    if (held_.kind == Held::Kind::Page && held_.digest == firstPage) {
        return Verdict::Holds;
    }
    if (held_.kind == Held::Kind::Unknown || (held_.kind == Held::Kind::Stamp && held_.stamp == stampOf(firstPage))) {
        held_ = {Held::Kind::Page, firstPage, 0};
        return Verdict::Holds;
    }
    // A checkpoint writes the latest frame of the first page it may copy, or
    // none: the page only ever moves on through the log.
    if (std::none_of(frames_.begin(), frames_.end(), [&](const FirstPageFrame& f) { return f.digest == firstPage; })) {
        return Verdict::Copy;
    }
    moveTo(firstPage);
    return Verdict::Holds;
}

void SqliteLogHistory::wrote(const LogIndex& index, uint64_t firstPage)
{
    // The frames before it, read now, are past; a log not read as the index
    // says is read again from the page on.
    if (!follow(index)) {
        frames_.clear();
    }
    moveTo(firstPage);
}

void SqliteLogHistory::moveTo(uint64_t firstPage)
{
    const auto at
        = std::find_if(frames_.begin(), frames_.end(), [&](const FirstPageFrame& f) { return f.digest == firstPage; });
    frames_.erase(frames_.begin(), at == frames_.end() ? at : at + 1);
    held_ = {Held::Kind::Page, firstPage, 0};
}

}  // namespace scores
