#pragma once
// Byte streams the sound library reads sounds from (and the raw writer
// writes its output to): the interface, a stream over a shared memory block,
// and a stream that forwards to a caller's table of functions.
#include <atomic>
#include <cstdint>

class SoundStream {
public:
    // whence: 0 from the start, 1 from the position, 2 from the length; 1/0.
    virtual int seek(int64_t offset, int whence) = 0;
    virtual int64_t tell() = 0;
    // Deletes the stream.
    virtual void release() { delete this; }
    virtual int64_t length() = 0;
    // 1 when seek works.
    virtual int isSeekable() { return 1; }
    virtual ~SoundStream() = default;
    // Reads up to n bytes; a writing stream (the raw writer's target)
    // writes n bytes from buffer here. Answers the bytes moved.
    virtual int32_t read(void* buffer, int32_t n) = 0;
    // A new stream over the same data with its own position; null when the
    // stream cannot be cloned.
    virtual SoundStream* clone() = 0;
    virtual int isEnd() = 0;
    // The stream's bytes when they lie in memory (offsets as tell counts
    // them), else null.
    virtual const uint8_t* memory() { return nullptr; }
};

// Data shared by memory streams and their clones; the last stream to let go
// frees it.
struct MemoryBlock {
    std::atomic<int32_t> refCount {0};
    int64_t size = 0;
    uint8_t* data = nullptr;
    bool owner = false;
    void (*releaseData)(void* data) = nullptr;  // null: free()
};

class MemorySoundStream final : public SoundStream {
public:
    // Null when allocation fails. An owned block's data is freed through
    // releaseData (or free()) when the last stream over it goes.
    static MemorySoundStream* create(void* data, int64_t size, bool owner, void (*releaseData)(void*));
    ~MemorySoundStream() override;

    int seek(int64_t offset, int whence) override;
    int64_t tell() override { return position_; }
    int64_t length() override { return block_->size; }
    int32_t read(void* buffer, int32_t n) override;
    SoundStream* clone() override;
    int isEnd() override { return position_ >= block_->size ? 1 : 0; }
    const uint8_t* memory() override { return block_->data; }

private:
    explicit MemorySoundStream(MemoryBlock* block);
    MemoryBlock* block_;
    int64_t position_ = 0;
};

// The functions behind a CallbackSink; each receives the user value first.
struct CallbackSinkTable {
    int32_t (*transfer)(uintptr_t user, void* buffer, int32_t n);  // read / write
    int (*seek)(uintptr_t user, int64_t offset, int whence);
    int64_t (*tell)(uintptr_t user);
    void (*release)(uintptr_t user);
    int64_t (*length)(uintptr_t user);
    int (*isSeekable)(uintptr_t user);
};

// What the raw writer takes as its target with target kind 8.
struct CallbackSinkTarget {
    const CallbackSinkTable* table;
    uintptr_t user;
};

class CallbackSink final : public SoundStream {
public:
    CallbackSink(const CallbackSinkTable* table, uintptr_t user) : table_(table), user_(user) {}
    ~CallbackSink() override = default;

    int seek(int64_t offset, int whence) override;
    int64_t tell() override;
    // Tells the table, then deletes this forwarding object (the table and
    // the user value stay the caller's).
    void release() override;
    int64_t length() override;
    int isSeekable() override;
    int32_t read(void* buffer, int32_t n) override;
    SoundStream* clone() override { return nullptr; }
    int isEnd() override { return 0; }

private:
    const CallbackSinkTable* table_;
    uintptr_t user_;
};
