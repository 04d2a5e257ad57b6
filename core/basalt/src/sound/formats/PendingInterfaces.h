/*
 * Declares the abstract interfaces through which sound data is opened and decoded, and implements
 * a byte stream over a memory block and a lock over a mutex. A SoundFormat probes a SoundStream
 * and creates a SoundSource from it, and the source in turn creates the SoundDecoder that delivers
 * samples. Clones of a memory stream share one counted block but keep their own positions, and the
 * block is deleted with the last of them.
 */
#pragma once
// Stand-in for the sound library's interfaces until they land.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

class SoundStream {
public:
    virtual int seek(uint32_t low, int32_t high, int whence) = 0;
    virtual int64_t tell() = 0;
    virtual void release() = 0;
    virtual int64_t length() = 0;
    virtual int canSeek() { return 1; }
    virtual ~SoundStream() = default;
    virtual int read(void* buffer, int n) = 0;
    virtual SoundStream* clone() = 0;
    virtual int isEnd() = 0;
};

class MemorySoundStream : public SoundStream {
public:
    struct Block {
        int refs = 0;
        int64_t size = 0;
        uint8_t* data = nullptr;
        // When set, the last stream releases data with free(), so it must come from malloc or its
        // kin; otherwise the caller keeps the buffer alive until the last clone is gone.
        bool owner = false;
    };
    static MemorySoundStream* create(const void* data, int64_t size, bool owner)
    {
        // The block starts with zero references; the MemorySoundStream constructor takes the first
        // one.
        Block* b = new Block;
        b->size = size;
        b->data = static_cast<uint8_t*>(const_cast<void*>(data));
        b->owner = owner;
        return new MemorySoundStream(b);
    }
    explicit MemorySoundStream(Block* b) : block_(b) { ++b->refs; }
    ~MemorySoundStream() override
    {
        if (--block_->refs == 0) {
            if (block_->owner) {
                free(block_->data);
            }
            delete block_;
        }
    }
    int seek(uint32_t low, int32_t high, int whence) override
    {
        // The halves are joined as unsigned bits and only then read as signed, so high -1 with low
        // 0xFFFFFFF0 gives -16; from the end of a 100-byte block that lands on 84.
        int64_t off = static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32 | low);
        // Whence 0, 1 and 2 count from the start, the current position and the end; another value
        // yields -1, and the seek returns 0 with the position unchanged.
        int64_t base = whence == 0 ? 0 : whence == 1 ? pos_ : whence == 2 ? block_->size : -1;
        if (base < 0) {
            return 0;
        }
        int64_t r = base + off;
        if (r < 0) {
            r = 0;
        }
        if (r > block_->size) {
            r = block_->size - 1;
        }
        pos_ = r;
        return 1;
    }
    int64_t tell() override { return pos_; }
    // Deletes the stream itself, so it must have been made with new and must not be touched
    // afterwards.
    void release() override { delete this; }
    int64_t length() override { return block_->size; }
    int read(void* buffer, int n) override
    {
        if (pos_ < 0 || pos_ >= block_->size || n <= 0) {
            return 0;
        }
        // A read near the end is cut short: with 10 bytes, position 8 and n 4, it copies 2 and
        // returns 2, and the next read returns 0.
        int64_t k = std::min<int64_t>(n, block_->size - pos_);
        memcpy(buffer, block_->data + pos_, static_cast<size_t>(k));
        pos_ += k;
        return static_cast<int>(k);
    }
    // The clone starts at position 0, not at this stream's position.
    SoundStream* clone() override { return new MemorySoundStream(block_); }
    int isEnd() override { return pos_ >= block_->size; }

private:
    Block* block_;
    int64_t pos_ = 0;
};

class SoundDecoder {
public:
    int32_t refCount = 0;
    int32_t attached = 0;
    virtual ~SoundDecoder() = default;
    virtual void destroy() = 0;
    virtual void getFormat(int* rate, int* bits, int* channels) = 0;
    virtual int getRate() = 0;
    virtual int getBits() = 0;
    virtual int getChannels() = 0;
    virtual int read(void* buffer, int samples) = 0;
    virtual void setPaused(int flag) = 0;
    virtual int isPaused() = 0;
    virtual int isPlaying() = 0;
    virtual void setLoopCount(int count) = 0;
    virtual int getLoopCount() = 0;
    virtual int setLoopPoints(int64_t first, int64_t second) = 0;
    virtual int getLoopPoints(int64_t* first, int64_t* second) = 0;
    virtual int getLoopPointsMs(int64_t* first, int64_t* second) = 0;
    virtual int getPositionMs() = 0;
    virtual int setPositionMs(int ms) = 0;
    virtual int getParameter(const char* key, void* value, int* size) = 0;
    virtual int setParameter(const char* key, const void* value, int size) = 0;
};

class SoundSource {
public:
    virtual ~SoundSource() = default;
    virtual SoundDecoder* createDecoder(int rate, int bits, int channels) = 0;
    virtual void destroy() = 0;
    virtual int getLengthMs() = 0;
    virtual int getParameter(const char*, void*, int*) { return 0; }
    virtual int setParameter(const char*, const void*, int) { return 0; }
};

class SoundFormat {
public:
    virtual ~SoundFormat() = default;
    virtual int probe(SoundStream* stream, uint8_t** header, int* headerLength) = 0;
    virtual SoundSource* create(SoundStream* stream, uint8_t* header, int headerLength) = 0;
};

struct SysLock {
    // Recursive, so a thread holding the lock may take it again, and must unlock once for each
    // time.
    std::recursive_mutex m;
};
// Nothing to set up: the mutex is constructed and destroyed with its SysLock, so this just reports
// success.
inline int sysCreateLock(SysLock* l) { (void)l; return 1; }
inline void sysDeleteLock(SysLock*) {}
inline void sysLock(SysLock* l) { l->m.lock(); }
inline void sysUnlock(SysLock* l) { l->m.unlock(); }
