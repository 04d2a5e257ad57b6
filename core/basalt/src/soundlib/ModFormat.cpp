/*
 * Recognises a MOD module by its signature, reads it whole into memory and hands out decoders that
 * play from that one copy. A stream goes through probe, then create; the resulting source is
 * reference-counted, and a decoder holds a reference because its player reads the source's bytes
 * in place. The source's channel pans are a preset, copied into each new decoder, so a later
 * change on one side does not reach the other. Parameter values arrive as raw memory with a size
 * given by the caller and go through the two sized copy helpers.
 */
#include "basalt/src/soundlib/ModFormat.h"

#include "basalt/src/soundlib/StreamOps.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// An unsigned value of 1, 2, 4 or 8 bytes; false for another size.
bool readSized(const void* value, int size, uint64_t& out)
{
    // The wider cases use memcpy because the caller's pointer need not be aligned for them. The
    // value is zero-extended, so a one-byte 0xFF reads as 255; on an unsupported size out keeps
    // what the caller put there.
    switch (size) {
    case 1: out = *static_cast<const uint8_t*>(value); return true;
    case 2: {
        uint16_t v;
        std::memcpy(&v, value, 2);
        out = v;
        return true;
    }
    case 4: {
        uint32_t v;
        std::memcpy(&v, value, 4);
        out = v;
        return true;
    }
    case 8: {
        uint64_t v;
        std::memcpy(&v, value, 8);
        out = v;
        return true;
    }
    default: return false;
    }
}

// Narrower sizes keep the low bits of v: 0x1F0 written in one byte stores 0xF0. An unsupported
// size writes nothing and returns false.
bool writeSized(uint64_t v, void* value, int size)
{
    switch (size) {
    case 1: {
        const uint8_t b = static_cast<uint8_t>(v);
        std::memcpy(value, &b, 1);
        return true;
    }
    case 2: {
        const uint16_t b = static_cast<uint16_t>(v);
        std::memcpy(value, &b, 2);
        return true;
    }
    case 4: {
        const uint32_t b = static_cast<uint32_t>(v);
        std::memcpy(value, &b, 4);
        return true;
    }
    case 8: std::memcpy(value, &v, 8); return true;
    default: return false;
    }
}

bool sameKey(const char16_t* key, const char16_t* name)
{
    return key != nullptr && sysStrCmp(key, name) == 0;
}

}  // namespace

int32_t ModFormat::probe(SoundStream* stream, uint8_t**, int32_t*)
{
    if (!streamops::seekTo(stream, static_cast<int64_t>(ModPlayer::SIGNATURE_OFFSET))) {
        streamops::seekTo(stream, 0);
        return 0;
    }
    uint8_t sig[4];
    const int64_t got = streamops::readFully(stream, sig, 4);
    // The rewind comes before the result is judged, so a short read also asks for the stream to go
    // back to its start.
    streamops::seekTo(stream, 0);
    if (got != 4) {
        return 0;
    }
    const int channels = ModPlayer::channelsOfSignature(sig);
    return channels >= 1 && channels <= ModPlayer::MAX_CHANNELS ? 1 : 0;
}

SoundSource* ModFormat::create(SoundStream* stream, uint8_t**, int32_t*)
{
    const int64_t length = stream->length();
    // The second test matters where size_t has 32 bits: the casts below would cut a longer length
    // and the buffer would be too small for the read.
    if (length <= 0 || static_cast<uint64_t>(length) > SIZE_MAX) {
        stream->release();
        return nullptr;
    }
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length)));
    if (bytes == nullptr) {
        stream->release();
        return nullptr;
    }
    const bool whole = streamops::seekTo(stream, 0) && streamops::readFully(stream, bytes, length) == length;
    stream->release();
    if (!whole) {
        std::free(bytes);
        return nullptr;
    }
    ModSource* source = ModSource::load(bytes, static_cast<size_t>(length));
    // A new source starts with a count of 0. This first reference belongs to the caller, who gives
    // it back through destroy.
    if (source != nullptr) {
        source->addRef();
    }
    return source;
}

ModSource* ModSource::load(uint8_t* bytes, size_t size)
{
    if (!ModPlayer::isPlayable(bytes, size)) {
        std::free(bytes);
        return nullptr;
    }
    ModSource* s = new (std::nothrow) ModSource(bytes, size);
    if (s == nullptr) {
        std::free(bytes);
    }
    return s;
}

ModSource::ModSource(uint8_t* bytes, size_t size) : bytes_(bytes), size_(size)
{
    sysCreateLock(&lock_);
    defaultPans(pans_);
}

ModSource::~ModSource()
{
    std::free(bytes_);
    sysDeleteLock(&lock_);
}

void ModSource::addRef()
{
    sysLock(lock_);
    ++refs_;
    sysUnlock(lock_);
}

void ModSource::destroy()
{
    // The new count is kept in a local and the delete comes after unlocking, because the
    // destructor deletes the lock itself. With the creator and one decoder holding the source, the
    // count goes 2, 1, 0, and whichever leaves last frees the bytes.
    sysLock(lock_);
    const int32_t left = --refs_;
    sysUnlock(lock_);
    if (left <= 0) {
        delete this;
    }
}

void ModSource::defaultPans(uint8_t pans[ModPlayer::MAX_CHANNELS])
{
    static const uint8_t layout[4] = {64, 192, 192, 64};
    for (int i = 0; i < ModPlayer::MAX_CHANNELS; ++i) {
        pans[i] = layout[i & 3];
    }
}

bool ModSource::panMask(const void* value, int size, uint8_t pans[ModPlayer::MAX_CHANNELS])
{
    if (value == nullptr || size == 0) {
        return false;
    }
    uint64_t mask = 0;
    readSized(value, size, mask);
    // One or two bytes reach only the first 8 or 16 channels and leave the other pans as they
    // were. A single byte 0x09 sets channels 0 and 3 to 64, and channels 1, 2 and 4 to 7 to 192.
    const int bits = size >= 4 ? ModPlayer::MAX_CHANNELS : size > 0 ? size * 8 : 0;
    for (int j = 0; j < bits; ++j) {
        pans[j] = (mask >> j) & 1 ? 64 : 192;
    }
    return true;
}

bool ModSource::writePanMask(const uint8_t pans[ModPlayer::MAX_CHANNELS], void* value, int* size)
{
    if (value == nullptr || size == nullptr || *size <= 0) {
        return false;
    }
    uint64_t mask = 0;
    for (int j = 0; j < ModPlayer::MAX_CHANNELS; ++j) {
        // Other pan values are reduced to a side, below 128 counting as a set bit. The default
        // layout sets bits 0, 3, 4 and 7 of the low byte, which gives 0x99.
        if (pans[j] < 128) {
            mask |= uint64_t {1} << j;
        }
    }
    return writeSized(mask, value, *size);
}

int ModSource::setParameter(const char16_t* key, const void* value, int size)
{
    if (!sameKey(key, PANNING)) {
        return 0;
    }
    sysLock(lock_);
    const bool done = panMask(value, size, pans_);
    sysUnlock(lock_);
    return done ? 1 : 0;
}

int ModSource::getParameter(const char16_t* key, void* value, int* size)
{
    if (!sameKey(key, PANNING)) {
        return 0;
    }
    sysLock(lock_);
    const bool done = writePanMask(pans_, value, size);
    sysUnlock(lock_);
    return done ? 1 : 0;
}

SoundDecoder* ModSource::createDecoder(int rate, int bits, int channels)
{
    sysLock(lock_);
    // Copied under the lock so that a setParameter on another thread cannot leave a half-changed
    // set here. The lock is let go before create, which takes it again through addRef.
    uint8_t pans[ModPlayer::MAX_CHANNELS];
    std::memcpy(pans, pans_, sizeof pans);
    sysUnlock(lock_);
    return ModDecoder::create(this, rate, bits, channels, pans);
}

ModDecoder* ModDecoder::create(ModSource* source, int rate, int bits, int channels, const uint8_t* pans)
{
    ModDecoder* d = new (std::nothrow) ModDecoder(source);
    if (d == nullptr) {
        return nullptr;
    }
    std::memcpy(d->pans_, pans, sizeof d->pans_);
    if (!d->player_.init(source->bytes(), source->size(), rate, channels > 1, bits != 8, d->pans_)) {
        // No reference has been taken yet, so the pointer is cleared to keep the destructor from
        // releasing one this decoder never held.
        d->source_ = nullptr;
        delete d;
        return nullptr;
    }
    source->addRef();
    return d;
}

ModDecoder::~ModDecoder()
{
    if (source_ != nullptr) {
        source_->destroy();
    }
}

void ModDecoder::getFormat(int* rate, int* bits, int* channels)
{
    if (rate) {
        *rate = getRate();
    }
    if (bits) {
        *bits = getBits();
    }
    if (channels) {
        *channels = getChannels();
    }
}

int ModDecoder::setParameter(const char16_t* key, const void* value, int size)
{
    if (sameKey(key, ModSource::PANNING)) {
        if (!ModSource::panMask(value, size, pans_)) {
            return 0;
        }
        // The player keeps a pan in each of its channels, so a new mask must be passed on to be
        // heard; pans_ is what getParameter answers from.
        player_.setPans(pans_);
        return 1;
    }
    if (sameKey(key, ModSource::INTERPOLATION)) {
        if (value == nullptr || size == 0) {
            return 0;
        }
        uint64_t v = 0;
        if (readSized(value, size, v)) {
            interpolation_ = static_cast<int32_t>(v);
        }
        return 1;
    }
    return 0;
}

int ModDecoder::getParameter(const char16_t* key, void* value, int* size)
{
    if (sameKey(key, ModSource::PANNING)) {
        return ModSource::writePanMask(pans_, value, size) ? 1 : 0;
    }
    if (sameKey(key, ModSource::INTERPOLATION)) {
        if (value == nullptr || size == nullptr || *size == 0) {
            return 0;
        }
        // Widening through int64_t keeps the sign when eight bytes are asked for: -1 becomes eight
        // 0xFF bytes, not 4294967295.
        writeSized(static_cast<uint64_t>(static_cast<int64_t>(interpolation_)), value, *size);
        return 1;
    }
    return 0;
}
