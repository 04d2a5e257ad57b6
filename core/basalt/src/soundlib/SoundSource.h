#pragma once
// A loaded sound and the handlers that recognise and load each format.
#include "basalt/src/soundlib/SoundDecoder.h"
#include "basalt/src/soundlib/SoundStream.h"

#include <cstdint>

class SoundSource {
public:
    virtual ~SoundSource() = default;
    // A new decoder (reference count 0) for a playback on an output of this
    // format, or null.
    virtual SoundDecoder* createDecoder(int32_t rate, int32_t bits, int32_t channels) = 0;
    virtual void destroy() { delete this; }
    // -1 when the length cannot be told.
    virtual int32_t getLengthMs() = 0;
    // The data ended before the sound it declares did; what was there plays.
    virtual bool cutShort() const { return false; }
    virtual int32_t getParameter(const char16_t*, void*, int32_t*) { return 0; }
    virtual int32_t setParameter(const char16_t*, const void*, int32_t) { return 0; }
};

// One per format, without state. The loader owns the header buffer (malloc'd;
// null and 0 at first); a probe may replace it with the bytes it read from
// the start of the stream, and the loader frees it.
class SoundFormat {
public:
    virtual ~SoundFormat() = default;
    // Non-zero when the stream holds this format.
    virtual int32_t probe(SoundStream* stream, uint8_t** header, int32_t* headerLength) = 0;
    // The stream is the handler's in every outcome: a source keeps it or
    // releases it, and a failed create releases it.
    virtual SoundSource* create(SoundStream* stream, uint8_t** header, int32_t* headerLength) = 0;
};
