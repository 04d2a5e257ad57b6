/*
 * Serves a window of a stream, from the data start over the data length, as whole samples, either
 * copied out or viewed in the stream's memory. The stream's own offset decides how much is left,
 * while position_ follows it in samples for the decoder's loop tests, so calls that move one
 * update the other. Readers are reference counted and release their stream when destroyed.
 */
#include "basalt/src/soundlib/PcmReader.h"

#include <algorithm>
#include <new>

PcmReader* PcmReader::create(
    SoundStream* stream, bool clone, int32_t dataStart, int32_t dataLength, const PcmFormatChunk& format)
{
    if (!stream)
        return nullptr;
    SoundStream* own = clone ? stream->clone() : stream;
    if (!own)
        return nullptr;
    auto* reader = new (std::nothrow) PcmReader;
    if (!reader) {
        // On failure just the clone is released; a stream passed in directly still belongs to the
        // caller.
        if (clone)
            own->release();
        return nullptr;
    }
    reader->stream_ = own;
    reader->dataStart_ = dataStart;
    reader->dataLength_ = dataLength;
    reader->format_ = format;
    reader->bytesPerSample_ = format.bitsPerSample() / 8;
    if (own->isSeekable())
        own->seek(dataStart, 0);
    return reader;
}

PcmReader::~PcmReader()
{
    if (stream_)
        stream_->release();
}

PcmReader* PcmReader::clone()
{
    return create(stream_, true, dataStart_, dataLength_, format_);
}

void PcmReader::addRef()
{
    lock_.lock();
    refCount_.fetch_add(1);
    lock_.unlock();
}

void PcmReader::release()
{
    lock_.lock();
    int32_t left = refCount_.fetch_sub(1) - 1;
    // Unlocked before the delete because the lock is a member of the object. A reader starts at
    // count 0, so a release without any addRef also destroys it.
    lock_.unlock();
    if (left <= 0)
        delete this;
}

int32_t PcmReader::getRefCount()
{
    lock_.lock();
    int32_t count = refCount_.load();
    lock_.unlock();
    return count;
}

int64_t PcmReader::totalSamples() const
{
    return bytesPerSample_ > 0 ? dataLength_ / bytesPerSample_ : 0;
}

int32_t PcmReader::read(void* buffer, int32_t n)
{
    if (!stream_ || n <= 0 || bytesPerSample_ <= 0)
        return 0;
    int64_t end = static_cast<int64_t>(dataStart_) + dataLength_;
    int64_t left = end - stream_->tell();
    if (left <= 0)
        return 0;
    int64_t want = static_cast<int64_t>(n) * bytesPerSample_;
    // Keeps the read inside the data, so bytes stored after it in the stream are not played.
    if (want > left)
        want = left;
    int32_t got = stream_->read(buffer, static_cast<int32_t>(want));
    if (got <= 0)
        return 0;
    // Stored 8-bit samples are unsigned around 128; the shift makes 0 into -128, 128 into 0 and
    // 255 into 127.
    if (bytesPerSample_ == 1) {
        auto* bytes = static_cast<uint8_t*>(buffer);
        for (int32_t i = 0; i < got; ++i)
            bytes[i] = static_cast<uint8_t>(bytes[i] - 128);
    }
    int32_t samples = got / bytesPerSample_;
    position_ += samples;
    return samples;
}

bool PcmReader::viewable()
{
    const uint8_t* bytes = stream_ ? stream_->memory() : nullptr;
    if (!bytes || bytesPerSample_ != 2)
        return false;
    // Both addresses must be even: the data start because rewinds and loops return to it, the
    // current offset because the next view begins there.
    const uintptr_t start = reinterpret_cast<uintptr_t>(bytes) + static_cast<uintptr_t>(dataStart_);
    const uintptr_t at = reinterpret_cast<uintptr_t>(bytes) + static_cast<uintptr_t>(stream_->tell());
    return (start & 1) == 0 && (at & 1) == 0;
}

int32_t PcmReader::view(const int16_t** samples, int32_t n)
{
    if (n <= 0)
        return 0;
    const int64_t at = stream_->tell();
    const int64_t left = static_cast<int64_t>(dataStart_) + dataLength_ - at;
    // Rounds down to whole samples: with 7 bytes left and n 10, min(20, 7) becomes 6 bytes, or 3
    // samples.
    const int64_t bytes = std::min<int64_t>(static_cast<int64_t>(n) * 2, left) & ~int64_t {1};
    if (bytes <= 0)
        return 0;
    *samples = reinterpret_cast<const int16_t*>(stream_->memory() + at);
    // Nothing was read from the stream, so it has to be moved past the viewed samples by hand.
    stream_->seek(at + bytes, 0);
    position_ += bytes / 2;
    return static_cast<int32_t>(bytes / 2);
}

int32_t PcmReader::isAtEnd()
{
    if (!stream_)
        return 1;
    return stream_->tell() >= static_cast<int64_t>(dataStart_) + dataLength_ ? 1 : 0;
}

int32_t PcmReader::rewind()
{
    if (!seekable())
        return 0;
    position_ = 0;
    return stream_->seek(dataStart_, 0);
}

int32_t PcmReader::seekSamples(int64_t position)
{
    if (!seekable())
        return 0;
    position_ = position;
    return stream_->seek(dataStart_ + position * bytesPerSample_, 0);
}

int32_t PcmReader::setPositionMs(int32_t ms)
{
    uint32_t rate = format_.sampleRate();
    // Whole seconds and the rest are converted apart: 1500 ms at 44100 Hz gives 44100 + 22050 =
    // 66150 frames. Seeking by frames keeps the channels in order.
    int64_t frame = (static_cast<int64_t>(ms) / 1000) * rate + (static_cast<int64_t>(ms) % 1000) * rate / 1000;
    int64_t offset = dataStart_ + frame * format_.blockAlign();
    if (!seekable())
        return 0;
    // Back from bytes to samples over all channels: 66150 frames of 16-bit stereo become 132300.
    position_ = bytesPerSample_ > 0 ? (offset - dataStart_) / bytesPerSample_ : 0;
    return stream_->seek(offset, 0);
}

int32_t PcmReader::getPositionMs()
{
    uint32_t align = format_.blockAlign();
    uint32_t rate = format_.sampleRate();
    if (!stream_ || align == 0 || rate == 0)
        return -1;
    // Taken from the stream's offset, not position_; a partly read frame is not counted.
    int64_t frames = (stream_->tell() - dataStart_) / align;
    return static_cast<int32_t>(frames * 1000 / rate);
}
