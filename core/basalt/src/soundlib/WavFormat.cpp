/*
 * Recognises RIFF/WAVE data in plain PCM and turns it into a source that hands out decoders. The
 * probe looks at 16 bytes only; create walks the chunks from the start again and wraps the sample
 * range it finds in a PcmReader. The source lends that reader to a decoder while nobody else holds
 * it and clones it otherwise, judging by the reader's reference count under a lock.
 */
#include "basalt/src/soundlib/WavFormat.h"

#include "basalt/src/soundlib/PcmDecoder.h"
#include "basalt/src/soundlib/StreamOps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

using streamops::le16;
using streamops::le32;

namespace {

constexpr int PROBE_BYTES = 16;

bool tagAt(const uint8_t* p, const char* tag)
{
    return std::memcmp(p, tag, 4) == 0;
}

}  // namespace

bool WavLayout::read(SoundStream* s)
{
    const int64_t length = s->length();
    uint8_t head[20];
    // The format chunk must directly follow "WAVE"; a file with another chunk in front of it is
    // refused.
    if (!streamops::seekTo(s, 0) || streamops::readFully(s, head, 20) != 20 || !tagAt(head, "RIFF")
        || !tagAt(head + 8, "WAVE") || !tagAt(head + 12, "fmt ")) {
        return false;
    }
    const int64_t formatSize = le32(head + 16);
    std::memcpy(formatChunk, head + 12, 8);
    uint8_t* pcm = formatChunk + 8;
    if (formatSize < 16 || streamops::readFully(s, pcm, 16) != 16) {
        return false;
    }
    const int tag = le16(pcm);
    const int channels = le16(pcm + 2);
    const uint32_t rate = le32(pcm + 4);
    const int blockAlign = le16(pcm + 12);
    const int bits = le16(pcm + 14);
    // The block align must equal one whole frame: 2 channels of 16 bits give 2 * 16 / 8 = 4, 8-bit
    // mono gives 1.
    if (tag != 1 || channels < 1 || channels > 2 || (bits != 8 && bits != 16) || rate == 0 || rate > 0x7FFFFFFF
        || blockAlign != channels * bits / 8) {
        return false;
    }
    // Steps by the declared size, so format bytes beyond the 16 read are passed over: size 16 puts
    // the next chunk at 36, size 18 at 38.
    int64_t at = 20 + formatSize;
    for (;;) {
        uint8_t chunk[8];
        if (at > length || !streamops::seekTo(s, at) || streamops::readFully(s, chunk, 8) != 8) {
            return false;
        }
        const int64_t size = le32(chunk + 4);
        if (tagAt(chunk, "data")) {
            dataStart = static_cast<int32_t>(at + 8);
            // A data size beyond the stream counts only the bytes that are there.
            dataLength = static_cast<int32_t>(std::min<int64_t>(size, length - (at + 8)));
            // With 1000 bytes declared and 600 left, dataLength is 600 and this becomes true.
            cutShort = dataLength < size;
            return at + 8 <= 0x7FFFFFFF;
        }
        // No pad byte follows an odd size.
        at += size + 8;
    }
}

int32_t WavFormat::probe(SoundStream* stream, uint8_t** header, int32_t* headerLength)
{
    uint8_t bytes[PROBE_BYTES];
    int have = 0;
    if (header != nullptr && *header != nullptr && headerLength != nullptr) {
        have = std::clamp(*headerLength, 0, PROBE_BYTES);
        std::memcpy(bytes, *header, static_cast<size_t>(have));
    }
    // Only the missing bytes are read, from where the stream stands, so the bytes already in the
    // header must be the ones just before that point.
    if (have < PROBE_BYTES) {
        const int64_t got = streamops::readFully(stream, bytes + have, PROBE_BYTES - have);
        if (got > 0 && header != nullptr && headerLength != nullptr) {
            const int total = have + static_cast<int>(got);
            uint8_t* kept = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(total)));
            if (kept != nullptr) {
                std::memcpy(kept, bytes, static_cast<size_t>(total));
                // The old buffer is freed here, so it has to come from malloc or be null.
                std::free(*header);
                *header = kept;
                *headerLength = total;
            }
        }
        have += static_cast<int>(got);
    }
    // The length is tested first because a short read leaves the rest of the array unset.
    return have == PROBE_BYTES && tagAt(bytes, "RIFF") && tagAt(bytes + 8, "WAVE") && tagAt(bytes + 12, "fmt ") ? 1 : 0;
}

SoundSource* WavFormat::create(SoundStream* stream, uint8_t**, int32_t*)
{
    WavLayout layout;
    if (!layout.read(stream)) {
        stream->release();
        return nullptr;
    }
    PcmFormatChunk format;
    std::memcpy(format.bytes, layout.formatChunk, sizeof format.bytes);
    PcmReader* reader = PcmReader::create(stream, false, layout.dataStart, layout.dataLength, format);
    if (reader == nullptr) {
        stream->release();
        return nullptr;
    }
    // This reference belongs to the source, which gives it back in its destructor.
    reader->addRef();
    WavSource* source = new (std::nothrow) WavSource(reader, layout.cutShort);
    if (source == nullptr) {
        reader->release();
    }
    return source;
}

WavSource::WavSource(PcmReader* reader, bool cutShort) : reader_(reader), cutShort_(cutShort)
{
    sysCreateLock(&lock_);
}

WavSource::~WavSource()
{
    reader_->release();
    sysDeleteLock(&lock_);
}

SoundDecoder* WavSource::createDecoder(int32_t, int32_t, int32_t)
{
    // Without the lock two callers could both see the reader as free and share one read position.
    SysLockGuard hold(lock_);
    PcmReader* reader = reader_;
    // A count below 2 means only the source holds the reader, so it can be reused after a rewind
    // to the first sample.
    if (reader_->getRefCount() < 2) {
        if (reader_->stream()->tell() != reader_->dataStart()) {
            reader_->rewind();
        }
    } else {
        reader = reader_->clone();
        if (reader == nullptr) {
            return nullptr;
        }
    }
    // Held across the decoder's creation, so that the release below drops a clone no decoder has
    // kept.
    reader->addRef();
    PcmDecoder* decoder = PcmDecoder::create(reader);
    reader->release();
    return decoder;
}

int32_t WavSource::getLengthMs()
{
    const PcmFormatChunk& f = reader_->format();
    if (reader_->stream() == nullptr || f.blockAlign() == 0 || f.sampleRate() == 0) {
        return -1;
    }
    // A trailing partial frame is dropped. For 88200 bytes of 16-bit stereo at 44100 Hz: 22050
    // frames, 500 ms.
    const int64_t frames = reader_->dataLength() / f.blockAlign();
    return static_cast<int32_t>(frames * 1000 / f.sampleRate());
}
