/*
 * Plays Ogg Speex by pulling blocks from a SoundStream through libogg into libspeex, one frame at
 * a time. The format handler wraps a stream in a source, and a decoder must find an acceptable
 * Speex header before create returns it. After that, read drains the output buffer and calls
 * decodeStep to refill it; decodeStep looks for frames in the current packet, then for packets,
 * pages and new blocks. One decoder at a time borrows the source's own stream under the inUse_
 * flag; others opened meanwhile read clones.
 */
#include "basalt/src/soundlib/SpeexFormat.h"

#include "basalt/src/soundlib/StreamOps.h"

#include <speex/speex_callbacks.h>
#include <speex/speex_header.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

bool isSpeexHeader(const ogg_packet& op)
{
    return op.bytes > 4 && std::memcmp(op.packet, "Speex", 5) == 0;
}

}  // namespace

int32_t SpeexFormat::probe(SoundStream* stream, uint8_t**, int32_t*)
{
    if (!stream->isSeekable() || !streamops::seekTo(stream, 0)) {
        return 0;
    }
    // Probing builds a real decoder, so a stream passes only if its header is one that playback
    // would accept. The stream stays the caller's and is rewound for whoever reads it next.
    SpeexDecoder* d = SpeexDecoder::create(stream, false, nullptr, 256);
    streamops::seekTo(stream, 0);
    delete d;
    return d != nullptr ? 1 : 0;
}

SoundSource* SpeexFormat::create(SoundStream* stream, uint8_t**, int32_t*)
{
    if (!stream->isSeekable()) {
        stream->release();
        return nullptr;
    }
    SpeexSource* s = new (std::nothrow) SpeexSource(stream);
    if (s == nullptr) {
        stream->release();
    }
    return s;
}

SpeexSource::~SpeexSource()
{
    if (stream_ != nullptr) {
        stream_->release();
    }
}

SoundDecoder* SpeexSource::createDecoder(int, int, int)
{
    if (stream_ == nullptr) {
        return nullptr;
    }
    // The exchange lets exactly one caller claim the source's stream, even when two threads ask
    // together; the loser gets a decoder over a clone.
    bool expected = false;
    if (!inUse_.compare_exchange_strong(expected, true)) {
        return SpeexDecoder::create(stream_, true, nullptr);
    }
    if (!streamops::seekTo(stream_, 0)) {
        inUse_ = false;
        return nullptr;
    }
    SpeexDecoder* d = SpeexDecoder::create(stream_, false, &inUse_);
    if (d == nullptr) {
        inUse_ = false;
    }
    return d;
}

SpeexDecoder* SpeexDecoder::create(SoundStream* stream, bool cloneStream, std::atomic<bool>* inUse, int blockSize)
{
    SpeexDecoder* d = new (std::nothrow) SpeexDecoder;
    if (d == nullptr) {
        return nullptr;
    }
    d->blockSize_ = blockSize;
    if (cloneStream) {
        d->stream_ = stream->clone();
        d->clone_ = true;
        if (d->stream_ == nullptr) {
            delete d;
            return nullptr;
        }
    } else {
        d->stream_ = stream;
    }
    ogg_sync_init(&d->sync_);
    if (!d->readHeader()) {
        delete d;
        return nullptr;
    }
    d->out_ = new (std::nothrow) int16_t[OUTPUT_CAPACITY];
    if (d->out_ == nullptr) {
        delete d;
        return nullptr;
    }
    // Only now does the decoder answer for the source's own stream.
    d->inUse_ = inUse;
    return d;
}

SpeexDecoder::~SpeexDecoder()
{
    // A clone belongs to the decoder and is released; the borrowed stream is handed back by
    // clearing the flag. That flag lives in the source, so the source must outlive this decoder.
    if (clone_) {
        if (stream_ != nullptr) {
            stream_->release();
        }
    } else if (inUse_ != nullptr) {
        *inUse_ = false;
    }
    if (state_ != nullptr) {
        speex_decoder_destroy(state_);
    }
    if (stereo_ != nullptr) {
        speex_stereo_state_destroy(stereo_);
    }
    if (bitsInit_) {
        speex_bits_destroy(&bits_);
    }
    if (osInit_) {
        ogg_stream_clear(&os_);
    }
    ogg_sync_clear(&sync_);
    delete[] out_;
}

int SpeexDecoder::feed()
{
    char* buffer = ogg_sync_buffer(&sync_, blockSize_);
    if (buffer == nullptr) {
        return 0;
    }
    const int got = stream_->read(buffer, blockSize_);
    if (got > 0) {
        ogg_sync_wrote(&sync_, got);
    }
    return std::max(got, 0);
}

void SpeexDecoder::pageIn()
{
    const int serial = ogg_page_serialno(&page_);
    if (!osInit_) {
        ogg_stream_init(&os_, serial);
        osInit_ = true;
    } else if (serial != os_.serialno) {
        // libogg refuses a page whose serial number differs from the stream state's, so the state
        // is reset to follow it. The reset also drops packets still queued.
        ogg_stream_reset_serialno(&os_, serial);
    }
    ogg_stream_pagein(&os_, &page_);
}

bool SpeexDecoder::acceptHeader(const ogg_packet& op)
{
    SpeexHeader* h = speex_packet_to_header(reinterpret_cast<char*>(op.packet), static_cast<int>(op.bytes));
    if (h == nullptr) {
        return false;
    }
    bool ok = h->mode >= 0 && h->mode < SPEEX_NB_MODES && h->speex_version_id <= 1
        && (h->nb_channels == 1 || h->nb_channels == 2);
    const SpeexMode* mode = ok ? speex_lib_get_mode(h->mode) : nullptr;
    ok = ok && mode != nullptr && mode->bitstream_version == h->mode_bitstream_version;
    if (ok) {
        state_ = speex_decoder_init(mode);
        ok = state_ != nullptr;
    }
    if (ok) {
        int enhancement = 0;
        speex_decoder_ctl(state_, SPEEX_SET_ENH, &enhancement);
        speex_decoder_ctl(state_, SPEEX_GET_FRAME_SIZE, &frameSize_);
        granuleFrameSize_ = frameSize_;
        rate_ = h->rate;
        speex_decoder_ctl(state_, SPEEX_SET_SAMPLING_RATE, &rate_);
        framesPerPacket_ = h->frames_per_packet;
        channels_ = h->nb_channels;
        // One frame of every channel must fit the output buffer.
        ok = rate_ > 0 && frameSize_ > 0 && frameSize_ * channels_ <= OUTPUT_CAPACITY;
    }
    // Stereo travels as in-band messages beside a mono signal: the handler stores them in stereo_,
    // and decodeStep uses that to spread each mono frame over two channels.
    if (ok && channels_ == 2) {
        stereo_ = speex_stereo_state_init();
        SpeexCallback callback {};
        callback.callback_id = SPEEX_INBAND_STEREO;
        callback.func = speex_std_stereo_request_handler;
        callback.data = stereo_;
        ok = stereo_ != nullptr;
        if (ok) {
            speex_decoder_ctl(state_, SPEEX_SET_HANDLER, &callback);
        }
    }
    if (ok) {
        extraHeaders_ = std::max(h->extra_headers, 0);
        speex_decoder_ctl(state_, SPEEX_GET_LOOKAHEAD, &lookahead_);
        if (framesPerPacket_ <= 0) {
            framesPerPacket_ = 1;
        }
    }
    speex_header_free(h);
    return ok;
}

bool SpeexDecoder::readHeader()
{
    // Tries queued packets first, then buffered pages, then the stream, so packets queued behind
    // the header stay in os_ for decodeStep. Packets before the header are skipped, but the first
    // header found decides: if it is refused, no other is looked for.
    for (;;) {
        while (osInit_ && ogg_stream_packetout(&os_, &packet_) == 1) {
            if (isSpeexHeader(packet_)) {
                serial_ = os_.serialno;
                if (!acceptHeader(packet_)) {
                    return false;
                }
                packetCount_ = 1;
                speex_bits_init(&bits_);
                bitsInit_ = true;
                return true;
            }
        }
        if (ogg_sync_pageout(&sync_, &page_) == 1) {
            pageIn();
            continue;
        }
        if (feed() == 0) {
            return false;
        }
    }
}

int SpeexDecoder::decodeStep()
{
    if (ended_) {
        return 0;
    }
    bool needBlock = firstStep_;
    firstStep_ = false;
    for (;;) {
        if (needBlock) {
            needBlock = false;
            if (stream_->isEnd() || feed() == 0) {
                ended_ = true;
                return 0;
            }
        }
        // The next frame of the current packet.
        while (packetActive_ && frameInPacket_ < framesPerPacket_) {
            const int r = speex_decode_int(state_, &bits_, decoded_);
            // -1 is the end of the data and -2 a corrupt frame; either one, or reading past the
            // packet's bits, gives up the rest of this packet and goes on with the next.
            if (r == -1 || r == -2 || speex_bits_remaining(&bits_) < 0) {
                packetActive_ = false;
                break;
            }
            // The mono frame is expanded in place to interleaved pairs, so decoded_ needs
            // frameSize_ * 2 slots, which acceptHeader has checked.
            if (channels_ == 2) {
                speex_decode_stereo_int(decoded_, frameSize_, stereo_);
            }
            const int frame = frameInPacket_++;
            int offset = 0;
            int length = frameSize_;
            // Start trim, on the first frame of a page only. With skip_ 100 and a lookahead of 40,
            // a 160-sample frame starts at offset 140 and keeps 20.
            if (pagePacketNo_ == 1 && frame == 0 && skip_ > 0) {
                offset = std::clamp(skip_ + lookahead_, 0, frameSize_);
                length = frameSize_ - offset;
            }
            // End trim, spread over the frames of the page's last packet. With skip_ -100, a
            // lookahead of 40 and two frames of 160 per packet, frame 0 has keep 260 and stays
            // whole, while frame 1 has keep 100 and is cut to 100.
            if (pagePacketNo_ == pagePackets_ && skip_ < 0) {
                const int64_t keep = static_cast<int64_t>(skip_) + lookahead_
                    + static_cast<int64_t>(frameSize_) * (framesPerPacket_ - frame);
                length = static_cast<int>(std::clamp<int64_t>(keep, 0, frameSize_));
                length = std::min(length, frameSize_ - offset);
            }
            // A frame trimmed to nothing is passed over, as returning 0 would mean the end to
            // read.
            if (length > 0) {
                std::memcpy(out_, decoded_ + static_cast<ptrdiff_t>(offset) * channels_,
                    sizeof(int16_t) * static_cast<size_t>(length) * channels_);
                outUsed_ = 0;
                outCount_ = length * channels_;
                return outCount_;
            }
        }
        packetActive_ = false;
        // The next packet of the Speex stream.
        bool taken = false;
        while (!endOfStream_ && osInit_ && ogg_stream_packetout(&os_, &packet_) == 1) {
            ++pagePacketNo_;
            if (isSpeexHeader(packet_)) {
                serial_ = os_.serialno;
            }
            if (os_.serialno != serial_) {
                break;
            }
            const int64_t index = packetCount_++;
            // readHeader counted the Speex header as packet 0. With no extra headers, index 1 is
            // the comment packet and audio starts at 2; with two extra headers it starts at 4.
            if (index > 1 + static_cast<int64_t>(extraHeaders_)) {
                if (packet_.e_o_s) {
                    endOfStream_ = true;
                }
                speex_bits_read_from(&bits_, reinterpret_cast<char*>(packet_.packet), static_cast<int>(packet_.bytes));
                frameInPacket_ = 0;
                packetActive_ = true;
                taken = true;
                break;
            }
        }
        if (taken) {
            continue;
        }
        // The next page.
        if (ogg_sync_pageout(&sync_, &page_) == 1) {
            pageIn();
            granule_ = ogg_page_granulepos(&page_);
            pagePackets_ = ogg_page_packets(&page_);
            // skip_ is the surplus of samples in the page's packets over the advance of the
            // granule position. Ten packets of one 160-sample frame against an advance of 1500
            // leave 100, which is trimmed at the front, or at the tail as -100 on the last page.
            if (granule_ > 0 && frameSize_ != 0) {
                // Wide arithmetic: granule positions and header fields come from the file.
                const __int128 span = static_cast<__int128>(pagePackets_) * granuleFrameSize_ * framesPerPacket_
                    - (static_cast<__int128>(granule_) - previousGranule_);
                const __int128 skip = span * frameSize_ / granuleFrameSize_;
                // The clamp to 2^30 leaves room to negate skip_ and add lookahead_ in 32 bits.
                skip_ = static_cast<int32_t>(std::clamp<__int128>(skip, -0x40000000, 0x40000000));
                if (ogg_page_eos(&page_)) {
                    skip_ = -skip_;
                }
            } else {
                skip_ = 0;
            }
            previousGranule_ = granule_;
            pagePacketNo_ = 0;
            continue;
        }
        if (endOfStream_ || stream_->isEnd()) {
            ended_ = true;
            return 0;
        }
        needBlock = true;
    }
}

int SpeexDecoder::read(void* buffer, int samples)
{
    if (samples <= 0 || buffer == nullptr) {
        return 0;
    }
    int16_t* out = static_cast<int16_t*>(buffer);
    int delivered = 0;
    for (;;) {
        // decodeStep overwrites out_, so it runs only once the buffer is drained. Asking for 500
        // samples with frames of 320 copies 320, decodes again, copies 180 and leaves 140 for the
        // next call.
        const int take = std::min(samples - delivered, outCount_ - outUsed_);
        if (take > 0) {
            std::memcpy(out + delivered, out_ + outUsed_, sizeof(int16_t) * static_cast<size_t>(take));
            delivered += take;
            outUsed_ += take;
        }
        if (delivered == samples || ended_ || decodeStep() == 0) {
            break;
        }
    }
    return delivered;
}
