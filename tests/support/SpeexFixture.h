/*
 * Turns PCM into a complete Ogg Speex file image, so decoder tests need no sample files. encode
 * sets up the encoder from the rate, then sends the header, the comment and each audio packet
 * through one Ogg stream, copying finished pages to the result. The settings are read but not
 * changed, so one fixture can encode many inputs.
 */
#pragma once
// Encodes 16-bit PCM as an Ogg Speex stream in memory (libspeex and libogg),
// laid out as the reference encoder does: a header page, a comment page,
// then audio pages whose granule positions count samples per channel minus
// the encoder's lookahead, the last page ending at the true length.
#include <ogg/ogg.h>
#include <speex/speex.h>
#include <speex/speex_header.h>
#include <speex/speex_stereo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace testsupport {

struct SpeexFixture {
    int rate = 8000;  // 8000 narrowband, 16000 wideband, 32000 ultra-wideband
    int channels = 1;
    // This and packetsPerPage must be at least 1, as encode divides by both.
    int framesPerPacket = 1;
    int packetsPerPage = 5;
    int serial = 7;
    // Changes the header before it is written (refusal tests).
    void (*editHeader)(SpeexHeader&) = nullptr;

    // pcm is interleaved when there are two channels.
    std::vector<uint8_t> encode(const std::vector<int16_t>& pcm) const
    {
        const int modeId = rate >= 32000 ? SPEEX_MODEID_UWB : rate >= 16000 ? SPEEX_MODEID_WB : SPEEX_MODEID_NB;
        const SpeexMode* mode = speex_lib_get_mode(modeId);
        void* enc = speex_encoder_init(mode);
        int quality = 8;
        speex_encoder_ctl(enc, SPEEX_SET_QUALITY, &quality);
        int sr = rate;
        speex_encoder_ctl(enc, SPEEX_SET_SAMPLING_RATE, &sr);
        int frameSize = 0;
        speex_encoder_ctl(enc, SPEEX_GET_FRAME_SIZE, &frameSize);
        int lookahead = 0;
        speex_encoder_ctl(enc, SPEEX_GET_LOOKAHEAD, &lookahead);

        SpeexHeader header;
        speex_init_header(&header, rate, channels, mode);
        header.frames_per_packet = framesPerPacket;
        header.vbr = 0;
        // An edit reaches only the written header. The encoding below goes on with the fixture's
        // own settings, so header and audio can be made to disagree.
        if (editHeader) {
            editHeader(header);
        }
        int headerSize = 0;
        char* headerPacket = speex_header_to_packet(&header, &headerSize);

        ogg_stream_state os;
        ogg_stream_init(&os, serial);
        std::vector<uint8_t> out;
        auto flush = [&](bool force) {
            ogg_page page;
            // A forced flush writes out whatever is waiting, while pageout waits for a full page.
            // The page points into the stream's own memory, so it is copied before the next call.
            while (force ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) {
                out.insert(out.end(), page.header, page.header + page.header_len);
                out.insert(out.end(), page.body, page.body + page.body_len);
            }
        };
        ogg_packet op {};
        op.packet = reinterpret_cast<unsigned char*>(headerPacket);
        op.bytes = headerSize;
        op.b_o_s = 1;
        ogg_stream_packetin(&os, &op);
        // Forced so that the header packet has the first page to itself, as Ogg streams of Speex
        // require. packetin has copied the packet, so it can be freed next.
        flush(true);
        speex_header_free(headerPacket);

        unsigned char comment[8 + 7] = {7, 0, 0, 0, 'f', 'i', 'x', 't', 'u', 'r', 'e', 0, 0, 0, 0};
        op = ogg_packet {};
        op.packet = comment;
        op.bytes = sizeof comment;
        op.packetno = 1;
        ogg_stream_packetin(&os, &op);
        flush(true);

        const long total = static_cast<long>(pcm.size()) / channels;
        const int perPacket = frameSize * framesPerPacket;
        // Rounds up, counting the lookahead so that the encoder's delay does not cut off the end.
        // If the lookahead were 40, 800 samples in packets of 160 would take 6 packets, not 5.
        const long packets = (total + lookahead + perPacket - 1) / perPacket;
        SpeexBits bits;
        speex_bits_init(&bits);
        std::vector<int16_t> frame(static_cast<size_t>(frameSize * channels));
        std::vector<char> data(4000);
        for (long p = 0; p < packets; ++p) {
            // Each packet must hold its own frames only.
            speex_bits_reset(&bits);
            for (int f = 0; f < framesPerPacket; ++f) {
                const long first = (p * framesPerPacket + f) * frameSize;
                for (int i = 0; i < frameSize * channels; ++i) {
                    const long at = first * channels + i;
                    // Past the end of the input the frame is filled with silence.
                    frame[static_cast<size_t>(i)]
                        = at < static_cast<long>(pcm.size()) ? pcm[static_cast<size_t>(at)] : 0;
                }
                if (channels == 2) {
                    // Must come before the encode call: it writes the stereo data to the bits and
                    // mixes the frame down to mono in place, which is what speex_encode_int
                    // expects.
                    speex_encode_stereo_int(frame.data(), frameSize, &bits);
                }
                speex_encode_int(enc, frame.data(), &bits);
            }
            const int n = speex_bits_write(&bits, data.data(), static_cast<int>(data.size()));
            op = ogg_packet {};
            op.packet = reinterpret_cast<unsigned char*>(data.data());
            op.bytes = n;
            op.packetno = 2 + p;
            const bool last = p + 1 == packets;
            op.e_o_s = last ? 1 : 0;
            // With the figures above, the first packet ends at 120, the fifth at 760 and the last
            // at 800, which tells a decoder to drop the padding.
            op.granulepos = last ? total : std::min<long>((p + 1) * perPacket - lookahead, total);
            ogg_stream_packetin(&os, &op);
            if ((p + 1) % packetsPerPage == 0 || last) {
                flush(true);
            }
        }
        speex_bits_destroy(&bits);
        speex_encoder_destroy(enc);
        ogg_stream_clear(&os);
        return out;
    }
};

}  // namespace testsupport
