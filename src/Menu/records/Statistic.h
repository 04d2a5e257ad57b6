#pragma once
// The installation's identity and use counts: four random numbers drawn
// once, the minutes played and the runs, kept as record 1 of the store "uid"
// (six big-endian int32: u0, u1, u2, u3, t, rn), and rendered as the query
// suffix of every score submission.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DPrimitives.h"
#include "basalt/src/common/lang/DString.h"

#include <cstdint>

class DRandom;

class Statistic : public DObject {
public:
    static constexpr int32_t kSize = 24;
    // A minute counts once more than this has passed.
    static constexpr int64_t kMinuteMillis = 60000;

    Statistic();

    // The process's statistics if made: null before makeInstance and after
    // release. Unlike the other singletons' getInstance it never makes them:
    // statistics nobody initialised would save zeros over the stored
    // identity at their first tick.
    static DRef<Statistic> existingInstance();
    // Makes new statistics (uninitialised) the process's and answers them.
    static DRef<Statistic> makeInstance();
    static void release();

    // Starts the minute, reads the record (drawing and saving a new identity
    // from random when it cannot be read) and counts this run in memory.
    void init(DRef<DRandom> random);
    // Once per frame of play: counts a minute and saves when more than
    // 60000 ms have passed since the minute began.
    void tick();
    // "&u0=..&u1=..&u2=..&u3=..&t=..&rn=..&res0=..&res1=..&os=..&lg0=..&lg1=..":
    // numbers as unsigned lowercase hexadecimal, the game's screen size (as
    // set), the platform type, the system language and the game language
    // (percent-encoded outside A-Z a-z 0-9 - . _ ~; "null" when missing).
    DRef<DString> getQueryParams();
    // The same for a given screen and language.
    DRef<DString> queryParams(int32_t width, int32_t height, int32_t platformType, const DRef<DString>& systemLanguage,
        const DRef<DString>& gameLanguage) const;

    // Reads the record: false when there is none or it is not 24 bytes long;
    // a negative count starts over at 0. A damaged record is kept aside and
    // named (DamagedRecords.h).
    bool load();
    // Writes the record; when it cannot be written the identity becomes 0.
    void save();
    void newIdentity(DRandom& random);

    // Exactly 24 bytes, else false and the fields untouched.
    bool readRecord(const DRef<DbyteArray>& bytes);
    DRef<DbyteArray> writeRecord() const;

    int32_t u0 = 0;
    int32_t u1 = 0;
    int32_t u2 = 0;
    int32_t u3 = 0;
    int32_t t = 0;
    int32_t rn = 0;
    int64_t lastCountTime = 0;
    // The size of the game's screen, which the scores report.
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
};

// The UTF-8 bytes of text as "%" and two upper-case hexadecimal digits
// each; with keepUnreserved the bytes of A-Z a-z 0-9 - . _ ~ stay as they are.
DRef<DString> percentEncode(const DRef<DString>& text, bool keepUnreserved);
// percentEncode keeping the unreserved bytes; null gives "null".
DRef<DString> percentEncodeReserved(const DRef<DString>& text);
