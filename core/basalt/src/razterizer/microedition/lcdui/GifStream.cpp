/*
 * Feeds bytes held in memory to giflib through a read callback and walks the file record by
 * record. After open, nextImage moves to an image, readLine or skipRest takes its rows, and rowAt
 * tells where each row belongs. rowsLeft_ ties them together: nextImage sets it, readLine counts
 * it down, and the next record can be read only once it is zero. A broken row closes the file,
 * after which nextImage reports End and readLine false until open is called again.
 */
#include "basalt/src/razterizer/microedition/lcdui/GifStream.h"

#include "basalt/src/razterizer/microedition/lcdui/ImageCodec.h"

#include <gif_lib.h>

#include <cstring>

namespace codec {

namespace {

constexpr int kGraphicControl = 0xF9;
constexpr int kApplication = 0xFF;

// Without a usable map the result is empty, so no colours of the previous image carry over. Red
// 0x12, green 0x34 and blue 0x56 give 0x123456.
void fillColours(const ColorMapObject* map, std::vector<uint32_t>& out)
{
    out.clear();
    if (map == nullptr || map->Colors == nullptr || map->ColorCount <= 0) {
        return;
    }
    out.reserve(static_cast<size_t>(map->ColorCount));
    for (int i = 0; i < map->ColorCount; ++i) {
        const GifColorType& c = map->Colors[i];
        out.push_back(static_cast<uint32_t>(c.Red) << 16 | static_cast<uint32_t>(c.Green) << 8 | c.Blue);
    }
}

}  // namespace

GifStream::GifStream() = default;

GifStream::~GifStream()
{
    close();
}

int GifStream::onRead(GifFileType* gif, uint8_t* out, int length)
{
    auto* self = static_cast<GifStream*>(gif->UserData);
    if (length <= 0) {
        return 0;
    }
    // pos_ never passes size_, so this cannot wrap. With 2 bytes left and 4 asked for, 2 are
    // copied, and giflib takes the short count as a failed read.
    size_t n = self->size_ - self->pos_;
    if (n > static_cast<size_t>(length)) {
        n = static_cast<size_t>(length);
    }
    if (n == 0) {
        return 0;
    }
    std::memcpy(out, self->data_ + self->pos_, n);
    self->pos_ += n;
    return static_cast<int>(n);
}

bool GifStream::open(const uint8_t* data, size_t size)
{
    close();
    // These must be set before DGifOpen, which reads the signature and screen descriptor through
    // onRead at once.
    data_ = data;
    size_ = data != nullptr ? size : 0;
    pos_ = 0;
    int error = 0;
    gif_ = DGifOpen(this, &GifStream::onRead, &error);
    if (gif_ == nullptr) {
        return false;
    }
    screenWidth_ = gif_->SWidth;
    screenHeight_ = gif_->SHeight;
    background_ = kColourKey;
    const ColorMapObject* global = gif_->SColorMap;
    if (global != nullptr && global->Colors != nullptr && gif_->SBackGroundColor >= 0
        && gif_->SBackGroundColor < global->ColorCount) {
        const GifColorType& c = global->Colors[gif_->SBackGroundColor];
        background_ = static_cast<uint32_t>(c.Red) << 16 | static_cast<uint32_t>(c.Green) << 8 | c.Blue;
    }
    return true;
}

void GifStream::close()
{
    if (gif_ != nullptr) {
        int error = 0;
        DGifCloseFile(gif_, &error);
        gif_ = nullptr;
    }
    // Only the row count is cleared: the sizes and colours last read stay available after closing.
    rowsLeft_ = 0;
}

bool GifStream::skipExtensionBlocks(uint8_t* block)
{
    // A null block is the extension's terminator, already read; reading on
    // would take the next record for a block.
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) {
            return false;
        }
    }
    return true;
}

GifStream::Next GifStream::nextImage(Control& control)
{
    if (gif_ == nullptr) {
        return Next::End;
    }
    // Rows an earlier caller left unread would be taken for records.
    if (rowsLeft_ > 0 && !skipRest()) {
        return Next::End;
    }
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif_, &type) == GIF_ERROR) {
            return Next::End;
        }
        switch (type) {
        case EXTENSION_RECORD_TYPE: {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR) {
                return Next::End;
            }
            if (code == kGraphicControl) {
                // An empty block has size 0, which is as malformed as any
                // other size but 4.
                if (block == nullptr || block[0] != 4) {
                    return Next::End;
                }
                // block[0] is the block's length, so the fields start at 1. The bytes 4, 0x09,
                // 0x0A, 0x00, 0x05 give disposal 2, delay 10 and transparent index 5. Nothing here
                // resets control, so its values also hold for later images that bring no extension
                // of their own.
                const int flags = block[1];
                control.delay = block[2] | block[3] << 8;
                control.disposal = (flags >> 2) & 7;
                control.transparent = (flags & 1) != 0 ? block[4] : -1;
            } else if (code == kApplication && block == nullptr) {
                return Next::End;
            }
            if (!skipExtensionBlocks(block)) {
                return Next::End;
            }
            break;
        }
        case IMAGE_DESC_RECORD_TYPE: {
            if (DGifGetImageDesc(gif_) == GIF_ERROR) {
                continue;
            }
            const GifImageDesc& desc = gif_->Image;
            imageWidth_ = desc.Width > 0 ? desc.Width : 0;
            imageHeight_ = desc.Height > 0 ? desc.Height : 0;
            interlaced_ = desc.Interlace;
            if (imageWidth_ > 0 && imageHeight_ > 0 && !sizeAllowed(imageWidth_, imageHeight_)) {
                return Next::End;
            }
            fillColours(desc.ColorMap != nullptr ? desc.ColorMap : gif_->SColorMap, colours_);
            // A zero width counts as no rows, since readLine would have nothing to fetch. Such an
            // image is still reported as Image, so callers must cope with a zero size.
            rowsLeft_ = imageWidth_ > 0 ? imageHeight_ : 0;
            if (rowsLeft_ == 0) {
                // No pixels to read: step over the compressed blocks instead.
                int codeSize = 0;
                GifByteType* code = nullptr;
                if (DGifGetCode(gif_, &codeSize, &code) == GIF_ERROR) {
                    return Next::End;
                }
                while (code != nullptr) {
                    if (DGifGetCodeNext(gif_, &code) == GIF_ERROR) {
                        return Next::End;
                    }
                }
            }
            return Next::Image;
        }
        case TERMINATE_RECORD_TYPE:
        default: return Next::End;
        }
    }
}

bool GifStream::readLine(uint8_t* line)
{
    if (gif_ == nullptr || rowsLeft_ <= 0) {
        return false;
    }
    if (DGifGetLine(gif_, line, imageWidth_) == GIF_ERROR) {
        rowsLeft_ = 0;
        close();
        return false;
    }
    --rowsLeft_;
    return true;
}

bool GifStream::skipRest()
{
    // The rows are decoded, not jumped over: giflib moves past an image's data blocks only when
    // its last pixel has been taken.
    if (rowsLeft_ > 0) {
        scratch_.resize(static_cast<size_t>(imageWidth_));
        while (rowsLeft_ > 0) {
            if (!readLine(scratch_.data())) {
                return false;
            }
        }
    }
    return true;
}

// Walks the passes, taking each one's row count off i until i falls inside one. With height 10 the
// passes hold 2, 1, 2 and 5 rows, so i = 3 becomes 0 in the third pass and gives row 2. An
// interlaced i past the last row gives -1; without interlacing i comes back unchecked.
int GifStream::rowAt(int i, int height, bool interlaced)
{
    if (!interlaced) {
        return i;
    }
    static const int start[4] = {0, 4, 2, 1};
    static const int step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        // Rounds up, so a last partial step still counts its row; a pass starting at or below the
        // image's bottom edge has none, such as start 4 with height 3.
        const int rows = height > start[pass] ? (height - start[pass] + step[pass] - 1) / step[pass] : 0;
        if (i < rows) {
            return start[pass] + i * step[pass];
        }
        i -= rows;
    }
    return -1;
}

}  // namespace codec
