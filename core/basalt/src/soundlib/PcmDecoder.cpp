/*
 * Plays PCM samples from a counted reader and repeats them by loop count and optional loop points.
 * Copying reads and in-place reads share one loop, pull, and differ just in the callback that
 * moves the samples. The loop count starts at 0, which yields nothing, so it has to be set before
 * the first read.
 */
#include "basalt/src/soundlib/PcmDecoder.h"

#include <new>

PcmDecoder* PcmDecoder::create(PcmReader* reader)
{
    if (!reader)
        return nullptr;
    return new (std::nothrow) PcmDecoder(reader);
}

PcmDecoder::PcmDecoder(PcmReader* reader) : reader_(reader)
{
    reader_->addRef();
}

PcmDecoder::~PcmDecoder()
{
    if (reader_)
        reader_->release();
}

void PcmDecoder::getFormat(int32_t* rate, int32_t* bits, int32_t* channels)
{
    if (rate)
        *rate = getRate();
    if (bits)
        *bits = getBits();
    if (channels)
        *channels = getChannels();
}

int32_t PcmDecoder::getRate()
{
    return reader_ ? static_cast<int32_t>(reader_->format().sampleRate()) : 0;
}
int32_t PcmDecoder::getBits()
{
    return reader_ ? reader_->format().bitsPerSample() : 0;
}
int32_t PcmDecoder::getChannels()
{
    return reader_ ? reader_->format().channels() : 0;
}

template <typename Take>
int32_t PcmDecoder::pull(int32_t n, Take take)
{
    int32_t got = 0;
    bool pointsSet = loopEnd_ >= 0 && loopStart_ >= 0;
    // A pass that yields nothing twice in a row would loop for ever.
    bool progress = true;
    do {
        int32_t want = n - got;
        // The last pass ignores the loop end and runs on to the end of the data.
        bool limited = pointsSet && loopCount_ != 1;
        // Stops a read exactly at the loop end. With points 20 to 100, position 90 and n 30, 10
        // samples are taken, the reader goes back to 20 and the next turn takes the other 20.
        if (limited && reader_->position() + want > loopEnd_)
            want = static_cast<int32_t>(loopEnd_ - reader_->position());
        int32_t delivered = 0;
        // After a seek past the loop end want is negative: nothing is taken and the test below
        // sends the reader back.
        if (want > 0) {
            delivered = take(got, want);
            got += delivered;
            if (delivered > 0)
                progress = true;
        }
        bool loopEndReached = limited && reader_->position() >= loopEnd_;
        if ((got < n && (reader_->isAtEnd() || delivered == 0)) || loopEndReached) {
            // Counts a finished pass. A count of 1 drops to 0 and ends playback; a negative count
            // is left alone and repeats for ever.
            if (loopCount_ > 0 && --loopCount_ == 0) {
                playing_ = 0;
                return got;
            }
            if (!progress) {
                playing_ = 0;
                return got;
            }
            progress = false;
            // Without a loop start the whole data repeats. A stream that cannot seek ends playback
            // here, keeping what was already read.
            int32_t back = loopStart_ >= 0 ? reader_->seekSamples(loopStart_) : reader_->rewind();
            if (!back) {
                playing_ = 0;
                return got;
            }
        }
    } while (got < n);
    return got;
}

int32_t PcmDecoder::read(void* buffer, int32_t n)
{
    if (loopCount_ == 0 || playing_ == 0 || !reader_ || n <= 0)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    const int32_t bytesPerSample = reader_->bytesPerSample();
    return pull(n, [&](int32_t done, int32_t want) {
        return reader_->read(out + static_cast<int64_t>(done) * bytesPerSample, want);
    });
}

int32_t PcmDecoder::readInto(SampleSink& sink, int32_t n)
{
    // Answers -1 when samples cannot be handed out in place, unlike 0 for nothing to play. One
    // check covers the whole call, since views and loop seeks move by whole 2-byte samples from an
    // aligned start.
    if (!reader_ || !reader_->viewable())
        return -1;
    if (loopCount_ == 0 || playing_ == 0 || n <= 0)
        return 0;
    return pull(n, [&](int32_t, int32_t want) {
        const int16_t* samples = nullptr;
        int32_t moved = reader_->view(&samples, want);
        if (moved > 0)
            sink.take(samples, moved);
        return moved;
    });
}

int32_t PcmDecoder::setLoopPoints(int64_t end, int64_t start)
{
    int64_t total = reader_ ? reader_->totalSamples() : 0;
    auto valid = [total](int64_t point) { return point < 0 || point < total; };
    if (!valid(end) || !valid(start))
        return 0;
    // Stored after both points pass, so a refused call leaves the old pair in place.
    loopEnd_ = end;
    loopStart_ = start;
    return 1;
}

int32_t PcmDecoder::getLoopPoints(int64_t* end, int64_t* start)
{
    if (end)
        *end = loopEnd_;
    if (start)
        *start = loopStart_;
    return 1;
}

int32_t PcmDecoder::getLoopPointsMs(int64_t* end, int64_t* start)
{
    // Loop points count samples over all channels, so 132300 at 44100 Hz stereo is 132300 * 1000 /
    // 88200 = 1500 ms.
    int64_t perSecond = static_cast<int64_t>(getRate()) * getChannels();
    auto toMs = [perSecond](int64_t point) { return perSecond > 0 ? point * 1000 / perSecond : 0; };
    if (end)
        *end = toMs(loopEnd_);
    if (start)
        *start = toMs(loopStart_);
    return 1;
}

int32_t PcmDecoder::getPositionMs()
{
    return reader_ ? reader_->getPositionMs() : -1;
}
int32_t PcmDecoder::setPositionMs(int32_t ms)
{
    return reader_ ? reader_->setPositionMs(ms) : 0;
}
