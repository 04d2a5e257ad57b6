/*
 * Turns a folder record of the header into a SevenZipFolder and decodes a folder's packed bytes
 * into a caller's buffer. readFolder parses coders, then bind pairs, then packed streams, and each
 * step is sized by the totals of the one before. decodeFolder picks the copy loop or the LZMA
 * decoder by method id, and both pull input through the read callback. Neither seeks, so the
 * caller must place the input at the folder's first pack stream beforehand.
 */
#include "basalt/src/common/io/SevenZipHeaderReader.h"

#include <LzmaDec.h>

#include <algorithm>
#include <cstring>

namespace sevenzip {

namespace {

// With both limits the stream totals in readFolder stay at or below 32 * 32 = 1024, so its 32-bit
// sums cannot overflow.
constexpr uint32_t kMaxCoders = 32;
constexpr uint32_t kMaxCoderStreams = 32;

// Lets the LZMA library allocate through a SevenZipAllocator. The library hands back the address
// of base, and the callbacks cast it to the whole adapter, so base must stay the first member.
struct AllocAdapter {
    ISzAlloc base;
    const SevenZipAllocator* alloc;
};

void* adapterAlloc(void* p, size_t size)
{
    return static_cast<AllocAdapter*>(p)->alloc->alloc(size);
}

void adapterFree(void* p, void* block)
{
    static_cast<AllocAdapter*>(p)->alloc->free(block);
}

// Copies the smaller of packSize and outSize. A pack stream shorter than outSize still answers
// success with a smaller *produced, so the caller has to compare the two.
int decodeCopy(uint64_t packSize, SevenZipInStream* input, uint8_t* out, size_t outSize, size_t* produced)
{
    size_t want = static_cast<size_t>(std::min<uint64_t>(packSize, outSize));
    while (*produced < want) {
        const void* buf = nullptr;
        size_t got = want - *produced;
        SEVENZIP_TRY(input->read(input, &buf, &got));
        if (got == 0)
            return SEVENZIP_ERROR_READ;
        // Clamped again so that a callback answering more than it was asked for cannot overrun
        // out.
        got = std::min(got, want - *produced);
        std::memcpy(out + *produced, buf, got);
        *produced += got;
    }
    return SEVENZIP_OK;
}

// Decodes straight into out by making it the decoder's dictionary, so no window is allocated or
// copied and dicPos doubles as the count of bytes written. The adapter must live until the
// probabilities are freed.
int decodeLzma(const std::vector<uint8_t>& props, uint64_t packSize, SevenZipInStream* input, uint8_t* out,
    size_t outSize, size_t* produced, const SevenZipAllocator* alloc)
{
    if (props.size() != LZMA_PROPS_SIZE)
        return SEVENZIP_ERROR_UNSUPPORTED;
    AllocAdapter adapter {{adapterAlloc, adapterFree}, alloc};
    CLzmaDec dec;
    LzmaDec_Construct(&dec);
    SRes res = LzmaDec_AllocateProbs(&dec, props.data(), LZMA_PROPS_SIZE, &adapter.base);
    // A refused property block counts as unsupported, not as damaged data. Nothing needs freeing
    // on this path.
    if (res != SZ_OK)
        return res == SZ_ERROR_MEM ? SEVENZIP_ERROR_MEM : SEVENZIP_ERROR_UNSUPPORTED;
    dec.dic = out;
    dec.dicBufSize = outSize;
    LzmaDec_Init(&dec);

    int result = SEVENZIP_OK;
    uint64_t packLeft = packSize;
    static const uint8_t kNoInput = 0;
    // Each pass fetches one chunk while packed bytes remain. Once they are used up, passes run
    // with empty input so the decoder can still write out what it holds, until it fills out or
    // makes no progress.
    for (bool done = false; !done;) {
        const uint8_t* in = &kNoInput;
        size_t inLeft = 0;
        if (packLeft > 0) {
            const void* buf = nullptr;
            inLeft = static_cast<size_t>(std::min<uint64_t>(packLeft, SIZE_MAX));
            result = input->read(input, &buf, &inLeft);
            if (result == SEVENZIP_OK && inLeft == 0)
                result = SEVENZIP_ERROR_READ;  // the archive ends inside the data
            if (result != SEVENZIP_OK)
                break;
            // Keeps packLeft from wrapping if the callback answers more than the bytes left in
            // this pack stream.
            inLeft = static_cast<size_t>(std::min<uint64_t>(inLeft, packLeft));
            packLeft -= inLeft;
            in = static_cast<const uint8_t*>(buf);
        }
        // The decoder takes the whole chunk unless it finishes inside it.
        do {
            SizeT inProcessed = inLeft;
            SizeT before = dec.dicPos;
            ELzmaStatus status;
            res = LzmaDec_DecodeToDic(&dec, outSize, in, &inProcessed, LZMA_FINISH_END, &status);
            in += inProcessed;
            inLeft -= inProcessed;
            if (res != SZ_OK) {
                result = SEVENZIP_ERROR_DATA;
                done = true;
                break;
            }
            // Decoding stops when out is full or a call neither consumed nor wrote anything. That
            // is success only if the chunk is used up and the decoder reports a possible end. A
            // stream whose end mark comes before outSize also passes, with a smaller *produced.
            if (dec.dicPos == outSize || (inProcessed == 0 && dec.dicPos == before)) {
                if (inLeft != 0
                    || (status != LZMA_STATUS_FINISHED_WITH_MARK && status != LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK))
                    result = SEVENZIP_ERROR_DATA;
                done = true;
                break;
            }
        } while (inLeft > 0);
    }
    *produced = dec.dicPos;
    // The dictionary is the caller's memory, so the decoder lets go of it and only the probability
    // table is freed.
    dec.dic = nullptr;
    LzmaDec_FreeProbs(&dec, &adapter.base);
    return result;
}

}  // namespace

// Expects an empty f, since the single packed stream is appended to its list. On failure f is left
// partly filled.
int readFolder(HeaderReader& r, SevenZipFolder& f)
{
    uint32_t numCoders;
    SEVENZIP_TRY(r.count(numCoders, kMaxCoders));
    if (numCoders == 0)
        return SEVENZIP_ERROR_ARCHIVE;
    f.coders.resize(numCoders);
    uint32_t numInTotal = 0;
    uint32_t numOutTotal = 0;
    for (SevenZipCoder& c : f.coders) {
        uint8_t mainByte;
        SEVENZIP_TRY(r.byte(mainByte));
        // The low four bits hold the id length, 0x10 announces explicit stream counts and 0x20
        // announces properties. For example, 0x23 means a three-byte id, the default one stream in
        // and one out, and a property block.
        unsigned idSize = mainByte & 0x0F;
        if (idSize > 8 || (mainByte & 0x80) != 0)  // long ids, alternative methods
            return SEVENZIP_ERROR_UNSUPPORTED;
        if (idSize > r.remaining())
            return SEVENZIP_ERROR_ARCHIVE;
        c.methodId.assign(r.position(), r.position() + idSize);
        SEVENZIP_TRY(r.skip(idSize));
        if (mainByte & 0x10) {
            SEVENZIP_TRY(r.count(c.numInStreams, kMaxCoderStreams));
            SEVENZIP_TRY(r.count(c.numOutStreams, kMaxCoderStreams));
        }
        if (mainByte & 0x20) {
            uint32_t propsSize;
            SEVENZIP_TRY(r.bytesCount(propsSize));
            c.properties.assign(r.position(), r.position() + propsSize);
            SEVENZIP_TRY(r.skip(propsSize));
        }
        numInTotal += c.numInStreams;
        numOutTotal += c.numOutStreams;
    }
    if (numOutTotal == 0)
        return SEVENZIP_ERROR_ARCHIVE;
    // All outputs but the final one feed another coder, and inputs left unbound come from the
    // archive. Two coders with one input and one output each give 1 bind pair and 2 - 1 = 1 packed
    // stream.
    uint32_t numBindPairs = numOutTotal - 1;
    if (numInTotal < numBindPairs)
        return SEVENZIP_ERROR_ARCHIVE;
    f.bindPairs.resize(numBindPairs);
    for (SevenZipBindPair& bp : f.bindPairs) {
        // The loop runs only with at least one bind pair, and numInTotal is no smaller than that,
        // so numInTotal - 1 cannot wrap.
        SEVENZIP_TRY(r.count(bp.inIndex, numInTotal - 1));
        SEVENZIP_TRY(r.count(bp.outIndex, numOutTotal - 1));
    }
    uint32_t numPacked = numInTotal - numBindPairs;
    if (numPacked == 0)
        return SEVENZIP_ERROR_ARCHIVE;
    // A single packed stream has no index in the record; it is the input that no bind pair names.
    // With two inputs and a pair on input 0, it is input 1.
    if (numPacked == 1) {
        for (uint32_t i = 0; i < numInTotal; i++) {
            bool bound = std::any_of(
                f.bindPairs.begin(), f.bindPairs.end(), [i](const SevenZipBindPair& bp) { return bp.inIndex == i; });
            if (!bound) {
                f.packedStreams.push_back(i);
                break;
            }
        }
        if (f.packedStreams.empty())
            return SEVENZIP_ERROR_ARCHIVE;
    } else {
        f.packedStreams.resize(numPacked);
        for (uint32_t& index : f.packedStreams)
            SEVENZIP_TRY(r.count(index, numInTotal - 1));
    }
    // The sizes are not part of the folder record. The list gets its length here, one zero per
    // output, to be filled in later.
    f.unpackSizes.assign(numOutTotal, 0);
    return SEVENZIP_OK;
}

}  // namespace sevenzip

// Searches from the last output backwards. With sizes {500, 400} and a pair consuming output 1,
// the answer is 500. Without outputs, or with all of them bound, it is 0.
uint64_t SevenZipFolder::unpackSize() const
{
    for (size_t i = unpackSizes.size(); i-- > 0;) {
        bool bound = std::any_of(
            bindPairs.begin(), bindPairs.end(), [i](const SevenZipBindPair& bp) { return bp.outIndex == i; });
        if (!bound)
            return unpackSizes[i];
    }
    return 0;
}

namespace {

constexpr uint8_t kCopy[] = {0x00};
constexpr uint8_t kLzma[] = {0x03, 0x01, 0x01};

bool isMethod(const std::vector<uint8_t>& id, const uint8_t* method, size_t size)
{
    return id.size() == size && std::memcmp(id.data(), method, size) == 0;
}

// One coder over one packed stream, the only folders decoded; filters,
// LZMA2 and encryption are not.
bool isSingleCoder(const SevenZipFolder& folder)
{
    return folder.coders.size() == 1 && folder.packedStreams.size() == 1 && folder.coders[0].numInStreams == 1
        && folder.coders[0].numOutStreams == 1;
}

}  // namespace

bool SevenZipDatabase::holdsAsIs(const SevenZipFolder& folder)
{
    // decodeFolder tests the same condition, so a folder accepted here is one it would copy byte
    // for byte.
    return isSingleCoder(folder) && isMethod(folder.coders[0].methodId, kCopy, sizeof kCopy);
}

int SevenZipDatabase::decodeFolder(const uint64_t* packSizes, const SevenZipFolder& folder, SevenZipInStream* input,
    uint8_t* out, size_t outSize, size_t* produced, const SevenZipAllocator* alloc)
{
    *produced = 0;
    // Copy or LZMA.
    if (!isSingleCoder(folder))
        return SEVENZIP_ERROR_UNSUPPORTED;
    // Answered before the method is looked at, so an empty output succeeds without touching the
    // input, even for a method that is not decoded.
    if (outSize == 0)
        return SEVENZIP_OK;
    // One coder over one packed stream means packSizes[0] is the folder's whole input; packSizes
    // must point at this folder's first entry, as folderPackSizes answers it.
    const SevenZipCoder& coder = folder.coders[0];
    if (holdsAsIs(folder))
        return sevenzip::decodeCopy(packSizes[0], input, out, outSize, produced);
    if (isMethod(coder.methodId, kLzma, sizeof kLzma))
        return sevenzip::decodeLzma(coder.properties, packSizes[0], input, out, outSize, produced, alloc);
    return SEVENZIP_ERROR_UNSUPPORTED;
}
