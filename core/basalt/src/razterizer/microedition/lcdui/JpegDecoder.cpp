#include "basalt/src/razterizer/microedition/lcdui/JpegDecoder.h"

#include "basalt/src/razterizer/microedition/lcdui/ImageCodec.h"

#include <bit>
#include <csetjmp>
#include <cstring>
#include <cstdio>
#include <vector>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

// Fatal errors jump back to the buffer set by the function that called into
// the library, which then reports Failed; state lives in State, not in locals.

namespace codec {

namespace {

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onFatal(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void onMessage(j_common_ptr, int)
{
}

void onOutput(j_common_ptr)
{
}

void onReset(j_common_ptr cinfo)
{
    cinfo->err->num_warnings = 0;
    cinfo->err->msg_code = 0;
}

void initSource(j_decompress_ptr)
{
}

void termSource(j_decompress_ptr)
{
}

// The source over the data, and whether the library asked past its end.
struct Source {
    jpeg_source_mgr pub;
    bool ranOut;
};

// Past the end of the data the source keeps supplying an end-of-image code,
// so cut-off data ends the picture rather than the decode.
boolean fillInput(j_decompress_ptr cinfo)
{
    reinterpret_cast<Source*>(cinfo->src)->ranOut = true;
    cinfo->src->next_input_byte = kEndOfImage;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count)
{
    jpeg_source_mgr* src = cinfo->src;
    if (count <= 0) {
        return;
    }
    while (count > static_cast<long>(src->bytes_in_buffer)) {
        count -= static_cast<long>(src->bytes_in_buffer);
        fillInput(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<size_t>(count);
}

}  // namespace

struct JpegDecoder::State {
    jpeg_decompress_struct cinfo {};
    ErrorManager err {};
    Source src {};
    std::string failure;
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool created = false;
    std::vector<uint8_t> row;
};

JpegDecoder::JpegDecoder(const uint8_t* data, size_t size) : state_(new State())
{
    state_->data = data;
    state_->size = size;
}

JpegDecoder::~JpegDecoder()
{
    if (state_->created) {
        jpeg_destroy_decompress(&state_->cinfo);
    }
}

JpegDecoder::Status JpegDecoder::readHeader()
{
    State& s = *state_;
    s.cinfo.err = jpeg_std_error(&s.err.pub);
    s.err.pub.error_exit = onFatal;
    s.err.pub.emit_message = onMessage;
    s.err.pub.output_message = onOutput;
    s.err.pub.reset_error_mgr = onReset;
    if (setjmp(s.err.jump)) {
        s.failure = s.err.message;
        return Status::Failed;
    }
    jpeg_CreateDecompress(&s.cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    s.created = true;
    if (s.cinfo.src == nullptr) {
        s.src.pub.init_source = initSource;
        s.src.pub.fill_input_buffer = fillInput;
        s.src.pub.skip_input_data = skipInput;
        s.src.pub.resync_to_restart = jpeg_resync_to_restart;
        s.src.pub.term_source = termSource;
        s.src.pub.next_input_byte = s.data;
        s.src.pub.bytes_in_buffer = s.size;
        s.cinfo.src = &s.src.pub;
    }
    jpeg_read_header(&s.cinfo, TRUE);
    if (!sizeAllowed(static_cast<long>(s.cinfo.image_width), static_cast<long>(s.cinfo.image_height))) {
        s.failure = "larger than the decode limit";
        return Status::TooLarge;
    }
    width_ = static_cast<int>(s.cinfo.image_width);
    height_ = static_cast<int>(s.cinfo.image_height);
    return Status::Ok;
}

JpegDecoder::Status JpegDecoder::readRgb565(uint8_t* pixels, ptrdiff_t pitch)
{
    State& s = *state_;
    if (!s.created || width_ == 0) {
        s.failure = "no header was read";
        return Status::Failed;
    }
    if (setjmp(s.err.jump)) {
        s.failure = s.err.message;
        return Status::Failed;
    }
    // Colour through one row buffer: the library's 4-byte colour output is
    // its fast (vectorised) path, its own RGB565 packing is not.
    s.cinfo.out_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    s.cinfo.scale_num = 1;
    s.cinfo.scale_denom = 1;
    s.cinfo.output_gamma = 1.0;
    jpeg_start_decompress(&s.cinfo);
    if (static_cast<int>(s.cinfo.output_width) != width_ || static_cast<int>(s.cinfo.output_height) != height_
        || s.cinfo.output_components != 4) {
        s.failure = "an output layout the decoder does not take";
        return Status::Failed;
    }
    // The library writes rows that start on a 32-byte boundary with
    // cache-bypassing stores; a row start just off that boundary keeps the
    // row in cache for the packing that reads it straight back.
    s.row.resize(static_cast<size_t>(width_) * 4 + 64);
    uint8_t* rowStart = s.row.data() + (32 - reinterpret_cast<uintptr_t>(s.row.data()) % 32) % 32 + 4;
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        auto* out = reinterpret_cast<uint16_t*>(pixels + static_cast<ptrdiff_t>(s.cinfo.output_scanline) * pitch);
        JSAMPROW row = rowStart;
        jpeg_read_scanlines(&s.cinfo, &row, 1);
        packXrgbRow(rowStart, out, width_);
    }
    jpeg_finish_decompress(&s.cinfo);
    return Status::Ok;
}

bool JpegDecoder::cutShort() const
{
    return state_->src.ranOut;
}

const std::string& JpegDecoder::failure() const
{
    return state_->failure;
}

}  // namespace codec
