/*
 * Plays Ogg Vorbis by letting Tremor pull bytes from a SoundStream through four callbacks. A
 * VorbisReader couples one stream with its Tremor handle and is reference-counted: the source
 * holds one reference and a decoder adds another, while a decoder asked for when the source's
 * reader is in use gets its own reader over a cloned stream. The decoder reads 16-bit samples,
 * counts its position in samples over all channels, and jumps back to the loop start at the end of
 * a pass while loopCount_ allows.
 */
#include "basalt/src/soundlib/VorbisFormat.h"

#include "basalt/src/soundlib/StreamOps.h"
#include "basalt/src/soundlib/VorbisHeaders.h"

#include <new>

namespace {

// Tremor's file layer reads through the sound stream; closing is left to
// the stream's owner.
size_t vorbisRead(void* buffer, size_t size, size_t count, void* source)
{
    SoundStream* s = static_cast<SoundStream*>(source);
    if (s == nullptr || size == 0) {
        return 0;
    }
    const size_t want = size * count;
    // Answers whole items as fread does: the request is capped at 2^31 - 1 bytes, and a trailing
    // partial item is not counted.
    const int64_t got = streamops::readFully(s, buffer, static_cast<int64_t>(want > 0x7FFFFFFF ? 0x7FFFFFFF : want));
    return static_cast<size_t>(got) / size;
}

int vorbisSeek(void* source, ogg_int64_t offset, int origin)
{
    SoundStream* s = static_cast<SoundStream*>(source);
    if (s == nullptr || origin < 0 || origin > 2) {
        return -1;
    }
    return streamops::seekTo(s, offset, origin) ? 0 : -1;
}

int vorbisClose(void*)
{
    return 0;
}

long vorbisTell(void* source)
{
    SoundStream* s = static_cast<SoundStream*>(source);
    return s == nullptr ? -1 : static_cast<long>(s->tell());
}

const ov_callbacks CALLBACKS = {vorbisRead, vorbisSeek, vorbisClose, vorbisTell};

// Frames at rate as milliseconds; a stream's granule positions may claim
// more than an int holds, which is answered as the largest int.
int framesToMs(int64_t frames, int rate)
{
    // Callers rule out a rate of 0 first. 66150 frames at 44100 Hz give 1500 ms.
    const double ms = static_cast<double>(frames) / rate * 1000.0;
    return ms >= 2147483647.0 ? 2147483647 : static_cast<int>(ms);
}

}  // namespace

int32_t VorbisFormat::probe(SoundStream* stream, uint8_t**, int32_t*)
{
    if (!stream->isSeekable() || !streamops::seekTo(stream, 0)) {
        return 0;
    }
    OggVorbis_File vf;
    const bool ok = ov_test_callbacks(stream, &vf, nullptr, 0, CALLBACKS) == 0;
    ov_clear(&vf);
    streamops::seekTo(stream, 0);
    return ok ? 1 : 0;
}

SoundSource* VorbisFormat::create(SoundStream* stream, uint8_t**, int32_t*)
{
    if (!stream->isSeekable() || !streamops::seekTo(stream, 0)) {
        stream->release();
        return nullptr;
    }
    return VorbisSource::create(stream);
}

VorbisReader::VorbisReader(SoundStream* s) : stream(s)
{
    sysCreateLock(&lock_);
}

VorbisReader::~VorbisReader()
{
    // Set only after a successful open, since Tremor has already cleared the file when an open
    // fails. The handle goes before the stream it reads from.
    if (opened_) {
        ov_clear(&file);
    }
    if (stream != nullptr) {
        stream->release();
    }
    sysDeleteLock(&lock_);
}

VorbisReader* VorbisReader::open(SoundStream* stream)
{
    if (stream == nullptr) {
        return nullptr;
    }
    VorbisReader* r = new (std::nothrow) VorbisReader(stream);
    if (r == nullptr) {
        stream->release();
        return nullptr;
    }
    if (ov_open_callbacks(stream, &r->file, nullptr, 0, CALLBACKS) != 0) {
        delete r;
        return nullptr;
    }
    r->opened_ = true;
    return r;
}

void VorbisReader::addRef()
{
    sysLock(lock_);
    ++refs_;
    sysUnlock(lock_);
}

void VorbisReader::release()
{
    sysLock(lock_);
    const int32_t left = --refs_;
    sysUnlock(lock_);
    // The delete runs after the unlock because the destructor frees the lock. Below zero counts
    // too: createDecoder may release a fresh reader that nobody referenced, which takes the count
    // from 0 to -1.
    if (left <= 0) {
        delete this;
    }
}

VorbisSource* VorbisSource::create(SoundStream* stream)
{
    // Tremor's own header checks let through setups its decoder crashes on.
    if (stream != nullptr && !vorbisheaders::streamValid(stream)) {
        stream->release();
        return nullptr;
    }
    VorbisReader* reader = VorbisReader::open(stream);
    if (reader == nullptr) {
        return nullptr;
    }
    reader->addRef();
    VorbisSource* s = new (std::nothrow) VorbisSource(reader);
    if (s == nullptr) {
        reader->release();
    }
    return s;
}

VorbisSource::VorbisSource(VorbisReader* reader) : reader_(reader)
{
    sysCreateLock(&lock_);
    if (const vorbis_info* info = ov_info(&reader->file, -1)) {
        channels_ = info->channels;
        rate_ = static_cast<int>(info->rate);
    }
}

VorbisSource::~VorbisSource()
{
    reader_->release();
    sysDeleteLock(&lock_);
}

int VorbisSource::getLengthMs()
{
    const ogg_int64_t total = ov_pcm_total(&reader_->file, -1);
    if (total < 0 || rate_ <= 0) {
        return -1;
    }
    return framesToMs(total, rate_);
}

SoundDecoder* VorbisSource::createDecoder(int, int, int)
{
    // The lock covers both the count test and the new decoder's addRef, so two calls cannot both
    // take the shared reader.
    sysLock(lock_);
    VorbisReader* reader = reader_;
    // A count below 2 means only the source holds the reader; it is rewound, as an earlier decoder
    // may have moved it.
    if (reader_->refCount() < 2) {
        const ogg_int64_t at = ov_pcm_tell(&reader_->file);
        if (at != 0 && at >= 0) {
            ov_raw_seek(&reader_->file, 0);
        }
    } else {
        SoundStream* copy = reader_->stream->clone();
        reader = copy == nullptr ? nullptr : VorbisReader::open(copy);
    }
    SoundDecoder* d = reader == nullptr ? nullptr : new (std::nothrow) VorbisDecoder(reader);
    if (d == nullptr && reader != nullptr && reader != reader_) {
        reader->release();
    }
    sysUnlock(lock_);
    return d;
}

VorbisDecoder::VorbisDecoder(VorbisReader* reader) : OggDecoder(0, 0), reader_(reader)
{
    reader_->addRef();
    if (const vorbis_info* info = ov_info(&reader_->file, -1)) {
        channels_ = info->channels;
        rate_ = static_cast<int>(info->rate);
    }
    total_ = ov_pcm_total(&reader_->file, -1);
}

VorbisDecoder::~VorbisDecoder()
{
    reader_->release();
}

bool VorbisDecoder::nextPass()
{
    // A positive count runs down, 3 giving three passes; a negative one never reaches 0 and loops
    // without end.
    if (loopCount_ > 0) {
        --loopCount_;
    }
    if (loopCount_ == 0) {
        playing_ = 0;
        return false;
    }
    // Loop points count samples over all channels while Tremor seeks by frame: 88200 in stereo is
    // frame 44100. An unset start of -1 means frame 0.
    const int64_t frame = loopStart_ >= 0 && channels_ > 0 ? loopStart_ / channels_ : 0;
    if (ov_pcm_seek(&reader_->file, frame) != 0) {
        loopCount_ = 0;
        playing_ = 0;
        return false;
    }
    position_ = ov_pcm_tell(&reader_->file) * channels_;
    return true;
}

int VorbisDecoder::read(void* buffer, int samples)
{
    if (loopCount_ == 0 || channels_ <= 0 || samples <= 0) {
        return 0;
    }
    char* out = static_cast<char*>(buffer);
    int got = 0;
    // Samples delivered since the last jump back: an empty pass ends this
    // read instead of jumping for ever.
    int64_t sinceJump = 1;
    while (got < samples) {
        // The loop end applies only while both points are set and this is not the last pass, which
        // plays on to the end of the data.
        const bool limited = loopEnd_ >= 0 && loopStart_ >= 0 && loopCount_ != 1;
        long b = 0;
        // With less than a whole frame left before the loop end nothing is read, and b stays 0 to
        // end the pass.
        if (!limited || loopEnd_ - position_ >= channels_) {
            int64_t want = samples - got;
            if (limited && position_ + want > loopEnd_) {
                want = loopEnd_ - position_;
            }
            // Tremor hands out whole frames only.
            want -= want % channels_;
            if (want == 0) {
                break;
            }
            // Tremor counts bytes of 16-bit samples, hence the factor of 2. A negative result ends
            // this read with what has arrived so far.
            b = ov_read(&reader_->file, out + static_cast<size_t>(got) * 2, static_cast<int>(want * 2), &bitstream_);
            if (b < 0) {
                break;
            }
            position_ += b / 2;
            got += static_cast<int>(b / 2);
            sinceJump += b / 2;
        }
        // End of a pass: at the end of the data or at the loop end. The
        // request goes on being filled from the jump target.
        if (b == 0 || (limited && position_ >= loopEnd_)) {
            if (sinceJump == 0 || !nextPass()) {
                break;
            }
            sinceJump = 0;
        }
    }
    return got;
}

int VorbisDecoder::setLoopPoints(int64_t end, int64_t start)
{
    total_ = ov_pcm_total(&reader_->file, -1);
    if (total_ < 0) {
        return 0;
    }
    const int64_t samples = total_ * channels_;
    // Both points must lie before the end: 44100 stereo frames make 88200 samples, so 88200 is
    // refused while 88199 passes, as does -1.
    if (end >= samples || start >= samples) {
        return 0;
    }
    loopEnd_ = end;
    loopStart_ = start;
    return 1;
}

int VorbisDecoder::getLoopPoints(int64_t* end, int64_t* start)
{
    if (end) {
        *end = loopEnd_;
    }
    if (start) {
        *start = loopStart_;
    }
    return 1;
}

int VorbisDecoder::getLoopPointsMs(int64_t* end, int64_t* start)
{
    const int64_t per = static_cast<int64_t>(channels_) * rate_;
    // 88200 samples at 44100 Hz stereo give 1000 ms; an unset -1 divides to 0 there.
    if (end) {
        *end = per > 0 ? loopEnd_ * 1000 / per : 0;
    }
    if (start) {
        *start = per > 0 ? loopStart_ * 1000 / per : 0;
    }
    return 1;
}

int VorbisDecoder::getPositionMs()
{
    const ogg_int64_t at = ov_pcm_tell(&reader_->file);
    if (at < 0 || rate_ <= 0) {
        return -1;
    }
    return framesToMs(at, rate_);
}

int VorbisDecoder::setPositionMs(int ms)
{
    // Tremor's ov_time_seek takes milliseconds. position_ is then read back, or the next read
    // would test the loop end against the old place.
    if (ov_time_seek(&reader_->file, ms) != 0) {
        return 0;
    }
    position_ = ov_pcm_tell(&reader_->file) * channels_;
    return 1;
}
