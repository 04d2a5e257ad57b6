// DImageRaz's loaders: images and GIF frames from streams and named resources.

#include "basalt/src/common/io/DArchive.h"
#include "basalt/src/common/io/DInputStream.h"
#include "basalt/src/common/lang/DExceptionBase.h"
#include "basalt/src/graphics_common/microedition/lcdui/GraphicsModules.h"
#include "basalt/src/razterizer/microedition/lcdui/DGifLoader.h"
#include "basalt/src/razterizer/microedition/lcdui/DImageRaz.h"
#include "basalt/src/razterizer/microedition/lcdui/GifStream.h"
#include "basalt/src/razterizer/microedition/lcdui/ImageCodec.h"
#include "basalt/src/win/io/DFileInputStream.h"

#include <cstring>
#include <vector>

namespace {

constexpr const char* kModule = dmodule::DImageRaz;

// Reads until count bytes are in or the stream ends; a stream may hand out
// less than it has available in one read. Returns the bytes read.
int32_t readFully(DInputStream& stream, const DRef<DbyteArray>& array, int32_t offset, int32_t count)
{
    int32_t done = 0;
    while (done < count) {
        const int32_t n = stream.read(array, offset + done, count - done);
        if (n <= 0) {
            break;
        }
        done += n;
    }
    return done;
}

DRef<DString> streamName(DInputStream& stream)
{
    return DString::fromLiteral(u"(DImageRaz) ") + stream.getName();
}

// The named resource: an entry of the current archive, else a file. Only a
// name the archive does not hold is looked for as a file: an entry it holds
// but cannot deliver (damaged, or past the entry limit) raises with the
// archive's own words.
DRef<DInputStream> openResource(const DRef<DString>& name)
{
    DRef<DArchive> archive = getCurrentArchive();
    if (archive && archive->hasEntry(name)) {
        return archive->openEntry(name);
    }
    return DFileInputStream::open(name);
}

}  // namespace

DRef<DImageRaz> DImageRaz::createFromStream(DRef<DInputStream> stream, int32_t transform, bool keepPalette)
{
    if (!stream) {
        throwException<DNullPointerException>(kModule, 260);
    }
    const uint8_t* data = stream->getData();
    int32_t length = stream->getDataLength();
    DRef<DbyteArray> bytes;
    if (data == nullptr) {
        const int32_t available = stream->available();
        if (available < 1) {
            throwFormatted<DIOException>(kModule, 272, u"no bytes");
        }
        bytes = new DbyteArray(available);
        if (bytes->data() == nullptr) {
            throwFormatted<DIOException>(kModule, 281, u"no memory for its bytes");
        }
        length = readFully(*stream, bytes, 0, available);
        data = bytes->bytes();
    }
    DRef<DImageRaz> image = keepPalette ? decodeIndexed(data, length) : decodeTrueColour(data, length);
    if (transform != 0) {
        image = createTransformed(DRef<DImage>(image), transform);
    }
    image->name = streamName(*stream);
    return image;
}

DRef<DImageRaz> DImageRaz::createFromName(DRef<DString> name, int32_t transform, bool keepPalette)
{
    if (!name) {
        throwException<DNullPointerException>(kModule, 335);
    }
    return createFromStream(openResource(name), transform, keepPalette);
}

DRef<DObjectArray> DImageRaz::createFramesFromStream(DRef<DInputStream> stream, int32_t transform)
{
    if (!stream) {
        throwException<DNullPointerException>(kModule, 1146);
    }
    DRef<DbyteArray> head(new DbyteArray(8));
    if (readFully(*stream, head, 0, 8) < 8) {
        throwException<DIOException>(kModule, 1150);
    }
    const int32_t rest = stream->available();
    DRef<DbyteArray> all(new DbyteArray(8 + (rest > 0 ? rest : 0)));
    std::memcpy(all->bytes(), head->bytes(), 8);
    if (rest > 0) {
        readFully(*stream, all, 8, rest);
    }
    const uint8_t* data = all->bytes();
    const int32_t length = all->length;

    std::vector<DRef<DImageRaz>> frames;
    auto add = [&](DRef<DImageRaz> frame) {
        if (transform != 0) {
            const int32_t delay = frame->frameDelay;
            frame = createTransformed(DRef<DImage>(frame), transform);
            // The copy would otherwise lose the frame's display time.
            frame->frameDelay = delay;
            frame->name = streamName(*stream);
        }
        frames.push_back(frame);
    };
    if (codec::hasGifSignature(data, static_cast<size_t>(length))) {
        auto file = std::make_unique<codec::GifStream>();
        if (!file->open(data, static_cast<size_t>(length))) {
            throwException<DIOException>(kModule, 1242);
        }
        DRef<DGifLoader> loader(new DGifLoader(std::move(file), false));
        while (DRef<DImageRaz> frame = loader->nextFrame()) {
            add(frame);
        }
        loader->close();
        if (frames.empty()) {
            throwException<DIOException>(kModule, 1275);
        }
    } else {
        add(decodeTrueColour(data, length));
    }
    DRef<DObjectArray> result(new DObjectArray(static_cast<int32_t>(frames.size())));
    for (size_t i = 0; i < frames.size(); ++i) {
        result->at(static_cast<int32_t>(i)) = frames[i].get();
    }
    return result;
}

DRef<DObjectArray> DImageRaz::createFramesFromName(DRef<DString> name, int32_t transform)
{
    if (!name) {
        throwException<DNullPointerException>(kModule, 1118);
    }
    return createFramesFromStream(openResource(name), transform);
}
