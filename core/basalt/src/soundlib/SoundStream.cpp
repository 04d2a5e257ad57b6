/*
 * Implements byte streams over a counted memory block and over a caller's function table. Memory
 * streams share the block but keep separate positions, and the last one destroyed frees it. The
 * forwarding stream answers a fixed value for a function the table lacks.
 */
#include "basalt/src/soundlib/SoundStream.h"

#include <cstdlib>
#include <cstring>
#include <new>

MemorySoundStream* MemorySoundStream::create(void* data, int64_t size, bool owner, void (*releaseData)(void*))
{
    auto* block = new (std::nothrow) MemoryBlock;
    if (!block)
        return nullptr;
    block->size = size < 0 ? 0 : size;
    block->data = static_cast<uint8_t*>(data);
    block->owner = owner;
    block->releaseData = releaseData;
    auto* stream = new (std::nothrow) MemorySoundStream(block);
    // The data is left alone on failure, even with owner set, so it stays the caller's to free.
    if (!stream) {
        delete block;
        return nullptr;
    }
    return stream;
}

MemorySoundStream::MemorySoundStream(MemoryBlock* block) : block_(block)
{
    block_->refCount.fetch_add(1, std::memory_order_relaxed);
}

MemorySoundStream::~MemorySoundStream()
{
    // The acquire-release order makes the other streams' use of the block finish before the last
    // one frees it.
    if (block_->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (block_->owner) {
        if (block_->releaseData)
            block_->releaseData(block_->data);
        else
            std::free(block_->data);
    }
    delete block_;
}

int MemorySoundStream::seek(int64_t offset, int whence)
{
    int64_t base;
    switch (whence) {
    case 0: base = 0; break;
    case 1: base = position_; break;
    case 2: base = block_->size; break;
    default: return 0;
    }
    int64_t target = base + offset;
    if (target < 0)
        target = 0;
    if (target > block_->size)
        target = block_->size > 0 ? block_->size - 1 : 0;
    position_ = target;
    return 1;
}

int32_t MemorySoundStream::read(void* buffer, int32_t n)
{
    if (n <= 0 || !buffer || position_ < 0 || position_ >= block_->size)
        return 0;
    int64_t left = block_->size - position_;
    // With size 10 and position 7, a request for 8 bytes gives 3.
    int32_t count = left < n ? static_cast<int32_t>(left) : n;
    std::memcpy(buffer, block_->data + position_, static_cast<size_t>(count));
    position_ += count;
    return count;
}

SoundStream* MemorySoundStream::clone()
{
    // The clone starts at position 0, not at this stream's position.
    return new (std::nothrow) MemorySoundStream(block_);
}

int CallbackSink::seek(int64_t offset, int whence)
{
    return table_ && table_->seek ? table_->seek(user_, offset, whence) : 0;
}

int64_t CallbackSink::tell()
{
    return table_ && table_->tell ? table_->tell(user_) : -1;
}

void CallbackSink::release()
{
    // Called before the delete, because user_ is gone afterwards.
    if (table_ && table_->release)
        table_->release(user_);
    delete this;
}

int64_t CallbackSink::length()
{
    return table_ && table_->length ? table_->length(user_) : 0;
}

int CallbackSink::isSeekable()
{
    return table_ && table_->isSeekable ? table_->isSeekable(user_) : 0;
}

int32_t CallbackSink::read(void* buffer, int32_t n)
{
    // transfer serves both directions; for a writing stream, buffer is the source.
    return table_ && table_->transfer ? table_->transfer(user_, buffer, n) : 0;
}
