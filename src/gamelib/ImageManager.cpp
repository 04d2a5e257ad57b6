#include "src/gamelib/ImageManager.h"

#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/DSourceModules.h"
#include "basalt/src/razterizer/microedition/lcdui/DPaletteRaz.h"
#include "src/gamelib/ClipGuard.h"
#include "src/gamelib/GameLib.h"
#include "src/gamelib/GameLibModules.h"

#include <algorithm>
#include <climits>
#include <string>

namespace {

constexpr const char* kModule = gmodule::ImageManager;

struct Rect {
    int32_t x, y, width, height;
};

// Where the rectangle (x, y, width, height) of a W x H image lies once the
// whole image is drawn with the sprite transform, and its size there.
Rect transformedRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t W, int32_t H, int32_t transform)
{
    switch (transform) {
    case 1: return {x, H - y - height, width, height};  // flipped top to bottom
    case 2: return {W - x - width, y, width, height};  // mirrored
    case 3: return {W - x - width, H - y - height, width, height};  // half turn
    case 5: return {H - height - y, x, height, width};  // quarter turn clockwise
    case 6: return {y, W - width - x, height, width};  // quarter turn anticlockwise
    default: return {x, y, width, height};  // drawn untransformed
    }
}

// A box grown part by part; empty until the first part.
struct Box {
    int32_t left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;

    void add(int32_t x, int32_t y, const GameImage& r)
    {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + r.width);
        bottom = std::max(bottom, y + r.height);
    }
    bool empty() const { return left == INT_MAX; }
    // Left, top, width and height; all 0 for an empty box.
    void store(int32_t& l, int32_t& t, int32_t& w, int32_t& h) const
    {
        l = empty() ? 0 : left;
        t = empty() ? 0 : top;
        w = empty() ? 0 : right - left;
        h = empty() ? 0 : bottom - top;
    }
};

GameImage& frameRect(const DRef<DObjectArray>& frames, int32_t image)
{
    return *static_cast<GameImage*>(objectArrayAt(frames, image & 0x7FFF).ptr());
}

// The frame rectangle a part names, as frameRect; one the set lacks raises
// with the fault as its message.
const GameImage& partRect(const DRef<DObjectArray>& frames, int32_t image, int32_t frame)
{
    if ((image & 0x7FFF) >= frames->length) {
        throwFormatted<DIndexOutOfBoundsException>(dmodule::DObjectArray, 38,
            u"frame %d names frame rectangle %d; the set has %d", frame, image & 0x7FFF, frames->length);
    }
    return frameRect(frames, image);
}

// A frame or point row (what) that aliases a row the animation lacks raises
// with the fault as its message.
void checkAlias(int32_t row, int32_t target, int32_t rows, const char16_t* what)
{
    if (target >= rows) {
        throwFormatted<DIndexOutOfBoundsException>(
            kModule, 150, u"%s %d is an alias of %s %d; the animation has %d", what, row, what, target, rows);
    }
}

std::u16string decimal(int32_t n)
{
    return std::u16string(DInteger::toString(n)->view());
}

// Ends the run naming the set's file (its archive entry) and what is wrong in it.
void reportDamagedSet(const DRef<DString>& name, std::u16string_view fault)
{
    const DRef<DString> file = name + u".bin";
    const DRef<DString> entry = GameLib::archiveEntry(file);
    GameLib::endOnDataFailure(
        u"the image set " + std::u16string((entry ? entry : file)->view()) + u" is damaged: " + std::u16string(fault));
}

// The fault of an exception raised while reading the set's file: the data
// ending early, told by where (ended), or a check of the reader, told by its
// message; empty for anything else.
std::u16string faultOf(const DExceptionBase& e, const std::u16string& ended)
{
    if (e.is<DEOFException>()) {
        return ended;
    }
    return e.is(DExceptionBase::ORDINARY) ? std::u16string(e.getMessage()) : std::u16string();
}

// The row of the frame, an alias replaced once by the row it names; null
// for a row that a truncated file never delivered.
DshortArray* resolvedRow(const DshortArray2d& table, int32_t index)
{
    DshortArray* row = table.row(index);
    if (row && row->length == 1) {
        row = table.row(row->at(0));
    }
    return row;
}

}  // namespace

void releaseDrawOptions(ImageDrawMode& mode)
{
    mode.object.release();
}

void ImageDrawMode::drawImage(
    DRef<DGraphics> g, DRef<DImage> image, int32_t x, int32_t y, int32_t anchor, int32_t transform) const
{
    // Every kind keeps the transform, so a mirrored part shows its own
    // rectangle mirrored whatever the kind.
    switch (kind) {
    case 0: g->drawImage(image, x, y, anchor, transform); break;
    case 1: g->drawImageOpaque(image, x, y, anchor, transform); break;
    case 2: g->drawImageWithTable(image, x, y, value1, anchor, transform, nullptr); break;
    case 3: g->drawImageBlended(value3, image, x, y, value2, anchor, transform); break;
    case 4:
        g->drawImageMasked(image, DRef<DImage>(dynamic_cast<DImage*>(object.get())), x, y, anchor, transform);
        break;
    default: break;
    }
}

int32_t Animation::frameCount() const
{
    return frameTable ? frameTable->length : 0;
}

void Animation::load(DRef<DDataInputStream> in, DRef<DObjectArray> frames)
{
    const int32_t word = in->readUnsignedShort();
    if (word & 0x8000) {
        header1 = in->readByte();
        header2 = in->readByte();
    }
    const int32_t count = word & 0x7FFF;
    frameTable = new DshortArray2d(count);
    Box first, all;
    struct Finish {
        Animation& a;
        Box& first;
        Box& all;
        ~Finish()
        {
            first.store(a.drawnLeft, a.drawnTop, a.drawnWidth, a.drawnHeight);
            int32_t w, h;
            all.store(a.allLeft, a.allTop, w, h);
            a.allRight = a.allLeft + w;
            a.allBottom = a.allTop + h;
        }
    } finish {*this, first, all};

    for (int32_t i = 0; i < count; ++i) {
        const int32_t entry = in->readUnsignedShort();
        if (entry & 0x8000) {
            checkAlias(i, entry & 0x7FFF, count, u"frame");
            DRef<DshortArray> row(new DshortArray(1));
            row->at(0) = static_cast<int16_t>(entry & 0x7FFF);
            frameTable->setRow(i, row);
            continue;
        }
        DRef<DshortArray> row(new DshortArray(entry * 4));
        int16_t* p = row->data();
        for (int32_t k = 0; k < entry; ++k, p += 4) {
            p[0] = in->readShort();
            p[1] = in->readShort();
            p[2] = in->readShort();
            p[3] = static_cast<int16_t>(in->readByte() & 0xFF);
            const GameImage& r = partRect(frames, p[2], i);
            all.add(p[0], p[1], r);
            if (i == 0) {
                first.add(p[0], p[1], r);
            }
        }
        frameTable->setRow(i, row);
    }

    if (in->readByte() == 0) {
        return;
    }
    pointTable = new DshortArray2d(count);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t entry = in->readUnsignedShort();
        DRef<DshortArray> row;
        if (entry & 0x8000) {
            checkAlias(i, entry & 0x7FFF, count, u"point row");
            row = new DshortArray(1);
            row->at(0) = static_cast<int16_t>(entry & 0x7FFF);
        } else {
            row = new DshortArray(entry * 5);
            for (int32_t k = 0; k < entry * 5; ++k) {
                row->at(k) = in->readShort();
            }
        }
        pointTable->setRow(i, row);
    }
}

bool Animation::findPoint(int32_t key, int32_t frame, int32_t& v1, int32_t& v2, int32_t& v3, int32_t& v4)
{
    if (!pointTable || frame < 0 || frame >= pointTable->length) {
        return false;
    }
    const DshortArray* row = resolvedRow(*pointTable, frame);
    if (!row) {
        return false;
    }
    const int16_t* p = row->data();
    for (int32_t k = 0; k + 5 <= row->size(); k += 5) {
        if (p[k] == key) {
            v1 = p[k + 1];
            v2 = p[k + 2];
            v3 = p[k + 3];
            v4 = p[k + 4];
            return true;
        }
    }
    return false;
}

void ImageManager::clear()
{
    frames.release();
    animations.release();
    atlas.release();
    atlasWidth = 0;
    atlasHeight = 0;
}

void ImageManager::load(DRef<DString> name, bool keepPalette)
{
    clear();
    // A set that fails to load is left empty, never half-checked.
    try {
        read(name, keepPalette);
    } catch (DExceptionBase&) {
        clear();
        throw;
    }
}

void ImageManager::read(DRef<DString> name, bool keepPalette)
{
    DRef<DInputStream> source = GameLib::openResource(name + u".bin");
    if (!source) {
        // The first read would meet no stream and raise this very exception; it names the file.
        throwFormatted<DNullPointerException>(
            dmodule::DObject, 72, u"game data: %s.bin is missing from game.dat", name->chars());
    }
    DRef<DDataInputStream> in(new DDataInputStream(source));
    readFrames(in, name);
    readAnimations(in, name);
    in->close();

    atlas = GameLib::needImage(name, keepPalette);
    atlasWidth = atlas->getWidth();
    atlasHeight = atlas->getHeight();
    checkFrames(name);
}

void ImageManager::readFrames(const DRef<DDataInputStream>& in, const DRef<DString>& name)
{
    int32_t count = -1;
    int32_t i = 0;
    try {
        count = in->readShort();
        if (count < 0) {
            throwFormatted<DIOException>(kModule, 262, u"its frame rectangle count is negative (%d)", count);
        }
        frames = new DObjectArray(count);
        for (; i < count; ++i) {
            DRef<GameImage> r(new GameImage());
            r->x = in->readShort();
            r->y = in->readShort();
            r->width = in->readShort();
            r->height = in->readShort();
            frames->at(i) = r.get();
        }
    } catch (DExceptionBase& e) {
        const std::u16string fault = faultOf(e,
            count < 0 ? u"it ends before its frame rectangle count"
                      : u"it ends inside frame rectangle " + decimal(i) + u" of " + decimal(count));
        if (!fault.empty()) {
            reportDamagedSet(name, fault);
        }
        throw;
    }
}

void ImageManager::readAnimations(const DRef<DDataInputStream>& in, const DRef<DString>& name)
{
    int32_t count = -1;
    int32_t i = 0;
    try {
        count = in->readShort();
        if (count < 0) {
            throwFormatted<DIOException>(kModule, 276, u"its animation count is negative (%d)", count);
        }
        animations = new DObjectArray(count);
        for (; i < count; ++i) {
            DRef<Animation> a(new Animation());
            animations->at(i) = a.get();
            a->load(in, frames);
        }
    } catch (DExceptionBase& e) {
        const bool inside = count >= 0;
        std::u16string fault = faultOf(e,
            inside ? u"it ends inside animation " + decimal(i) + u" of " + decimal(count)
                   : u"it ends before its animation count");
        if (inside && !e.is<DEOFException>() && !fault.empty()) {
            fault = u"animation " + decimal(i) + u": " + fault;
        }
        if (!fault.empty()) {
            reportDamagedSet(name, fault);
        }
        // An early end keeps the animations read so far, the last as far as it got.
        if (!e.is<DEOFException>()) {
            throw;
        }
    }
}

void ImageManager::checkFrames(const DRef<DString>& name)
{
    // Checked once here so that no drawing can reach past the atlas.
    for (int32_t i = 0; i < frames->length; ++i) {
        const GameImage& r = *static_cast<GameImage*>(frames->at(i).get());
        std::u16string fault;
        if (r.width < 0 || r.height < 0) {
            fault = u"frame rectangle " + decimal(i) + u" has a negative size (" + decimal(r.width) + u" x "
                + decimal(r.height) + u")";
        } else if (r.x < 0 || r.y < 0 || r.x + r.width > atlasWidth || r.y + r.height > atlasHeight) {
            fault = u"frame rectangle " + decimal(i) + u" (" + decimal(r.x) + u", " + decimal(r.y) + u", "
                + decimal(r.width) + u" x " + decimal(r.height) + u") lies outside its " + decimal(atlasWidth) + u" x "
                + decimal(atlasHeight) + u" picture";
        }
        if (!fault.empty()) {
            reportDamagedSet(name, fault);
            throwFormatted<DIllegalArgumentException>(kModule, 302, u"%s", fault.c_str());
        }
    }
}

DRef<GameImage> ImageManager::frameAt(int32_t index) const
{
    return DRef<GameImage>(static_cast<GameImage*>(objectArrayAt(frames, index).get()));
}

DRef<Animation> ImageManager::animationAt(int32_t index) const
{
    return DRef<Animation>(static_cast<Animation*>(objectArrayAt(animations, index).get()));
}

void ImageManager::drawFrame(const ImageDrawMode& mode, DRef<DGraphics> g, DRef<GameImage> frame, int32_t x, int32_t y,
    int32_t anchor, int32_t transform)
{
    ClipGuard clip(*g);
    const Rect r = transformedRect(frame->x, frame->y, frame->width, frame->height, atlasWidth, atlasHeight, transform);
    if (transform == 0 || transform == 2 || transform == 3 || transform == 5 || transform == 6) {
        if (anchor & DGraphics::HCENTER) {
            x -= r.width / 2;
        } else if (anchor & DGraphics::RIGHT) {
            x -= r.width;
        }
        if (anchor & DGraphics::VCENTER) {
            y -= r.height / 2;
        } else if (anchor & DGraphics::BOTTOM) {
            y -= r.height;
        }
    }
    g->clipRect(x, y, r.width, r.height);
    mode.drawImage(g, atlas, x - r.x, y - r.y, DGraphics::TOP | DGraphics::LEFT, transform);
}

int32_t ImageManager::drawAnimationWithMode(const ImageDrawMode& mode, DRef<DGraphics> g, DRef<Animation> animation,
    int32_t x, int32_t y, int32_t frame, int32_t mask, bool mirror)
{
    frame = std::max(frame, 0);
    const DshortArray2d& table = *animation->frameTable;
    const DshortArray* row = resolvedRow(table, frame);
    Box drawn;
    if (row && row->length > 1) {
        const int16_t* p = row->data();
        for (int32_t k = 0; k + 4 <= row->size(); k += 4) {
            const int32_t image = p[k + 2];
            const int32_t flags = p[k + 3];
            DRef<GameImage> r(&frameRect(frames, image));
            if (flags == 0 || (flags & mask) != 0) {
                const int32_t transform = (image & 0x8000) != 0 || mirror ? 2 : 0;
                drawFrame(mode, g, r, x + p[k], y + p[k + 1], 0, transform);
            }
            drawn.add(p[k], p[k + 1], *r);
        }
    }
    drawn.store(animation->drawnLeft, animation->drawnTop, animation->drawnWidth, animation->drawnHeight);
    return frame + 1 < table.length ? frame + 1 : 0;
}

int32_t ImageManager::drawAnimationObject(DRef<DGraphics> g, DRef<Animation> animation, int32_t x, int32_t y,
    int32_t frame, int32_t mask, bool mirror, int32_t alpha)
{
    ImageDrawMode mode;
    if (alpha != -1) {
        mode.kind = 2;
        mode.value1 = alpha;
    }
    return drawAnimationWithMode(mode, g, animation, x, y, frame, mask, mirror);
}

int32_t ImageManager::drawAnimation(
    DRef<DGraphics> g, int32_t index, int32_t x, int32_t y, int32_t frame, int32_t mask, bool mirror, int32_t alpha)
{
    return drawAnimationObject(g, animationAt(index), x, y, frame, mask, mirror, alpha);
}
