#pragma once
// An input stream that hands out its bytes in given pieces, the way a socket
// delivers an answer: available() is the size of the next piece, a read takes
// at most what is left of it, and once every piece is taken reads give -1.
// It stands in for a socket's input stream in HTTP tests and fuzzing.
#include "basalt/src/common/io/DInputStream.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

class PieceStream : public DInputStream {
public:
    explicit PieceStream(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}

    // Adds a piece at the end (an answer that arrives later).
    void add(std::string piece) { pieces_.push_back(std::move(piece)); }

    using DInputStream::read;
    int32_t available() override
    {
        skipEmpty();
        return next_ < pieces_.size() ? int32_t(pieces_[next_].size() - at_) : 0;
    }
    int32_t read(uint8_t* buffer, int32_t count) override
    {
        skipEmpty();
        if (next_ >= pieces_.size()) {
            return -1;
        }
        const std::string& p = pieces_[next_];
        int32_t n = std::min(count, int32_t(p.size() - at_));
        std::memcpy(buffer, p.data() + at_, size_t(n));
        at_ += size_t(n);
        return n;
    }
    int32_t read(DRef<DbyteArray> array, int32_t offset, int32_t count) override
    {
        return read(array->bytes() + offset, count);
    }
    int32_t read() override
    {
        uint8_t b = 0;
        return read(&b, 1) == 1 ? b : -1;
    }
    void close() override {}

private:
    void skipEmpty()
    {
        while (next_ < pieces_.size() && at_ >= pieces_[next_].size()) {
            ++next_;
            at_ = 0;
        }
    }

    std::vector<std::string> pieces_;
    size_t next_ = 0;
    size_t at_ = 0;
};

}  // namespace testsupport
