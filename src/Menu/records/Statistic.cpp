/*
 * Keeps one record per installation in the store "uid": four random words as its identity, the
 * minutes played and the number of runs. makeInstance creates the object, and init must follow: it
 * loads the record or draws a new identity, then counts the run. tick, called again and again,
 * adds to t and saves. getQueryParams gathers screen, platform and language values, and
 * queryParams joins them with the fields into text for a query.
 */
#include "src/Menu/records/Statistic.h"

#include "src/gamelib/LangInfo.h"
#include "src/gamelib/ScreenCanvas.h"

#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/DStringBuffer.h"
#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/common/util/DRandom.h"
#include "basalt/src/win/lang/DSystem.h"
#include "basalt/src/win/microedition/rms/DamagedRecords.h"
#include "basalt/src/win/microedition/rms/RecordIO.h"

#include <algorithm>
#include <string>

namespace {

DRef<Statistic>& instanceHolder()
{
    static DRef<Statistic> instance;
    return instance;
}

DRef<DString> storeName()
{
    return DString::fromLiteral(u"uid");
}

// Judged byte by byte: in UTF-8 a character beyond ASCII has bytes from 0x80 up, so they fail here
// and are escaped.
bool unreserved(uint8_t b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.'
        || b == '_' || b == '~';
}

}  // namespace

// Escapes the UTF-8 bytes, not the characters: é is C3 A9 and becomes %C3%A9. Without
// keepUnreserved even A turns into %41.
DRef<DString> percentEncode(const DRef<DString>& text, bool keepUnreserved)
{
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    DRef<DbyteArray> bytes = text->getBytesUtf8();
    std::u16string out;
    out.reserve(size_t(bytes->size()) * 3);
    for (int32_t i = 0; i < bytes->size(); ++i) {
        const uint8_t b = bytes->bytes()[i];
        if (keepUnreserved && unreserved(b)) {
            out += char16_t(b);
        } else {
            out += u'%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return DString::fromView(out);
}

// A null text becomes the word null, so the parameter still has a value.
DRef<DString> percentEncodeReserved(const DRef<DString>& text)
{
    return text ? percentEncode(text, true) : DString::fromLiteral(u"null");
}

Statistic::Statistic() = default;

// Null before makeInstance and after release; nothing is created here.
DRef<Statistic> Statistic::existingInstance()
{
    return instanceHolder();
}

// Replaces an instance already held.
DRef<Statistic> Statistic::makeInstance()
{
    instanceHolder() = newRef<Statistic>();
    return instanceHolder();
}

void Statistic::release()
{
    instanceHolder().release();
}

void Statistic::init(DRef<DRandom> random)
{
    lastCountTime = DSystem::currentTimeMillis(0);
    u0 = u1 = u2 = u3 = t = rn = 0;
    // Where no record can be used, load leaves the zeros set above, so a new identity starts with
    // t and rn at 0. random may be null; one is made when needed.
    if (!load()) {
        if (!random) {
            random = newRef<DRandom>();
        }
        newIdentity(*random);
        save();
    }
    // Counted after load, so it adds to the stored number. The new value reaches the store with
    // the next save.
    ++rn;
}

void Statistic::tick()
{
    const int64_t now = DSystem::currentTimeMillis(0);
    // One call adds at most one to t, however long the gap, and the next interval starts from now.
    if (now - lastCountTime > kMinuteMillis) {
        ++t;
        lastCountTime = now;
        save();
    }
}

void Statistic::newIdentity(DRandom& random)
{
    u0 = random.next(32);
    u1 = random.next(32);
    u2 = random.next(32);
    u3 = random.next(32);
}

// Reads into an array first, so a read that fails midway leaves the fields as they were. The order
// must stay that of writeRecord.
bool Statistic::readRecord(const DRef<DbyteArray>& bytes)
{
    if (!bytes || bytes->size() != kSize) {
        return false;
    }
    recordio::RecordReader r(bytes);
    int32_t fields[6];
    for (int32_t& f : fields) {
        f = r.in->readInt();
    }
    u0 = fields[0];
    u1 = fields[1];
    u2 = fields[2];
    u3 = fields[3];
    t = fields[4];
    rn = fields[5];
    return true;
}

DRef<DbyteArray> Statistic::writeRecord() const
{
    recordio::RecordWriter w;
    for (int32_t f : {u0, u1, u2, u3, t, rn}) {
        w.out->writeInt(f);
    }
    return w.bytes();
}

bool Statistic::load()
{
    DRef<DbyteArray> bytes;
    if (!ordinary([&] { bytes = recordio::readFirstRecord(storeName()); }) || !bytes) {
        return false;
    }
    if (!readRecord(bytes)) {
        // The bytes are kept before the return, because init then saves a new record over them.
        recordio::keepDamaged(storeName(), {bytes},
            {"an installation record of " + std::to_string(bytes->size()) + " bytes, not " + std::to_string(kSize),
                "a new identity is drawn"});
        return false;
    }
    // The identity and a valid count stay: t of -5 with rn of 7 becomes 0 and 7. The answer is
    // still true, so init draws no new identity.
    if (t < 0 || rn < 0) {
        t = std::max(t, 0);
        rn = std::max(rn, 0);
        recordio::keepDamaged(
            storeName(), {bytes}, {"a negative count of minutes played or of runs", "that count starts over"});
    }
    return true;
}

void Statistic::save()
{
    if (!ordinary([&] { recordio::writeFirstRecord(storeName(), writeRecord()); })) {
        // After a failed write queryParams sends the four words as 0, while t and rn keep their
        // values.
        u0 = u1 = u2 = u3 = 0;
    }
}

DRef<DString> Statistic::queryParams(int32_t width, int32_t height, int32_t platformType,
    const DRef<DString>& systemLanguage, const DRef<DString>& gameLanguage) const
{
    std::u16string out;
    // Numbers go out in hexadecimal: a width of 320 gives &res0=140. Each key brings its own "&",
    // so the text follows earlier parameters.
    auto hex = [&](const char16_t* key, int32_t value) {
        out += key;
        out += DInteger::toHexString(value)->view();
    };
    hex(u"&u0=", u0);
    hex(u"&u1=", u1);
    hex(u"&u2=", u2);
    hex(u"&u3=", u3);
    hex(u"&t=", t);
    hex(u"&rn=", rn);
    hex(u"&res0=", width);
    hex(u"&res1=", height);
    hex(u"&os=", platformType);
    out += u"&lg0=";
    out += percentEncodeReserved(systemLanguage)->view();
    out += u"&lg1=";
    out += percentEncodeReserved(gameLanguage)->view();
    return DString::fromView(out);
}

DRef<DString> Statistic::getQueryParams()
{
    DRef<DString> gameLanguage;
    // If the language cannot be read, gameLanguage stays null and lg1 is sent as null.
    ordinary([&] { gameLanguage = LangInfo::currentId(); });
    return queryParams(screenWidth, screenHeight, DSystem::getIntProperty(DString::fromLiteral(u"platform.type")),
        DSystem::getProperty(DString::fromLiteral(u"system.language")), gameLanguage);
}
