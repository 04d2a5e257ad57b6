/*
 * Checks the system class through its properties, settings, clocks and array copy. Some properties
 * are fixed, while others follow the engine hooks, the device facts, the locale or the program
 * folder, which the tests set before asking. Hooks and device facts are shared by the whole
 * process, so the fixture puts them back after each test. The array tests label their elements
 * with numbers and read back where they went, and count destroyed objects to check the references.
 */
#include "basalt/src/win/lang/DSystem.h"
#include "basalt/src/win/lang/EngineHooks.h"
#include "platform/Device.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/Raises.h"
#include "tests/support/Values.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using testsupport::codeOf;
using testsupport::Tracked;

// A missing property becomes nullopt, so it can't be confused with one whose text is empty.
std::optional<std::u16string> prop(const char16_t* key)
{
    DRef<DString> v = DSystem::getProperty(DString::fromLiteral(key));
    if (!v) {
        return std::nullopt;
    }
    return std::u16string(v->view());
}

// The answer -1 is also what a key without an integer value gives.
int32_t intProp(const char16_t* key)
{
    return DSystem::getIntProperty(DString::fromLiteral(key));
}

class DSystemTest : public ::testing::Test {
protected:
    // Both are global state: a hook left set here would change the properties seen by the next
    // test.
    void TearDown() override
    {
        engineHooks().reset();
        platform::resetDeviceFacts();
    }
};

TEST_F(DSystemTest, FixedProperties)
{
    EXPECT_EQ(prop(u"archive.name"), u"game.dat");
    EXPECT_EQ(prop(u"archive.password"), u"");
    EXPECT_EQ(prop(u"file.separator"), u"\\");
    EXPECT_EQ(prop(u"sensor.accelerometer"), u"false");
    EXPECT_EQ(prop(u"system.eventbasedloop"), u"false");
    EXPECT_EQ(prop(u"wireless.messaging.sms.smssupport"), u"false");

    struct IntCase {
        const char16_t* key;
        int32_t value;
    };
    const IntCase ints[] = {
        {u"input.qwerty", -1},
        {u"input.mouse", 0},
        {u"sound.stereo", 1},
        {u"sound.bps", 16},
        {u"sound.frequency", 44100},
        {u"sound.sfx_channels", 32},
        {u"sound.music_channels", 16},
        {u"sound.buffer_size", 300},
        {u"platform.browser", 1},
        {u"sensor.accelerometer", 0},
        {u"system.eventbasedloop", 0},
        {u"wireless.messaging.sms.smssupport", 0},
    };
    for (const IntCase& c : ints) {
        // The key is narrowed unit by unit to make it readable in a failure message, which is
        // enough for its plain ASCII.
        EXPECT_EQ(intProp(c.key), c.value) << std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key));
    }
}

TEST_F(DSystemTest, UnknownKeysAreCaseSensitiveAndAnswerNothing)
{
    EXPECT_EQ(prop(u"Archive.Name"), std::nullopt);
    EXPECT_EQ(prop(u"archive.name "), std::nullopt);
    EXPECT_EQ(prop(u"platform.type"), std::nullopt);  // only an integer property
    // Text and integer properties are separate sets: a key known as text may have no number, as
    // here, and the reverse holds for platform.type above.
    EXPECT_EQ(intProp(u"archive.name"), -1);
    EXPECT_EQ(intProp(u"platform.network"), -1);
    EXPECT_TRUE(DSystem::getProperty(nullptr).isNull());
    EXPECT_EQ(DSystem::getIntProperty(nullptr), -1);
}

TEST_F(DSystemTest, SettingsAreTheEnginesConfigurationWhileThereIsOne)
{
    DRef<DString> key = DString::fromLiteral(u"SCORE_SERVER");
    // Without a configuration in the hooks a lookup gives null and does not raise.
    EXPECT_FALSE(DSystem::getSetting(key));
    DRef<DStringManager> settings = newRef<DStringManager>();
    settings->put(key, DString::fromLiteral(u"scores.example"));
    engineHooks().settings = settings;
    ASSERT_TRUE(DSystem::getSetting(key));
    EXPECT_EQ(u"scores.example", DSystem::getSetting(key)->view());
    // Lookups keep their case; a null key is no setting.
    EXPECT_FALSE(DSystem::getSetting(DString::fromLiteral(u"score_server")));
    EXPECT_FALSE(DSystem::getSetting(nullptr));
}

TEST_F(DSystemTest, EngineFactsReachTheProperties)
{
    EngineHooks& hooks = engineHooks();
    hooks.eventBasedLoop = true;
    hooks.smsLibraryLoaded = true;
    EXPECT_EQ(prop(u"system.eventbasedloop"), u"true");
    EXPECT_EQ(intProp(u"system.eventbasedloop"), 1);
    EXPECT_EQ(prop(u"wireless.messaging.sms.smssupport"), u"true");
    EXPECT_EQ(intProp(u"wireless.messaging.sms.smssupport"), 1);

    // The command line keeps its first 1023 units.
    std::u16string line = u"/nofullscreen ";
    // With the 14 units before it the line has 1514, so 491 are cut off.
    line.append(1500, u'x');
    hooks.setCommandLine(line);
    EXPECT_EQ(prop(u"app.commandline"), line.substr(0, 1023));

    // The request is recorded in a flag even while no wake function is set.
    EXPECT_FALSE(hooks.wakeRequest);
    DSystem::requestLoopWake();
    EXPECT_TRUE(hooks.wakeRequest);
    // A sleeping main loop is woken through the engine's wake.
    static int wakes = 0;
    // Being static, the counter is reachable from a lambda without captures, but keeps its value
    // if the test is repeated in one process, so it starts from 0 here.
    wakes = 0;
    hooks.wakeMainLoop = [] { ++wakes; };
    DSystem::requestLoopWake();
    EXPECT_EQ(1, wakes);
}

TEST_F(DSystemTest, ServiceCentreAddress)
{
    EngineHooks& hooks = engineHooks();
    EXPECT_EQ(prop(u"wireless.messaging.sms.smsc"), std::nullopt);  // not bound

    hooks.getSmsServiceCentre = [](SmsAddress* a) {
        // The -2 makes the property vanish, so a record with leftovers shows up as a failure of
        // the check below.
        if (a->addressType != 0 || a->address[0] != 0) {
            return -2;  // the record must arrive cleared
        }
        std::u16string_view n = u"+491770610000";
        // Copies no terminator: the text ends where the cleared record still holds 0.
        std::copy(n.begin(), n.end(), a->address);
        return 0;
    };
    EXPECT_EQ(prop(u"wireless.messaging.sms.smsc"), u"+491770610000");

    hooks.getSmsServiceCentre = [](SmsAddress*) { return -1; };
    EXPECT_EQ(prop(u"wireless.messaging.sms.smsc"), std::nullopt);

    // An address that fills the record without a terminator is cut at its end.
    hooks.getSmsServiceCentre = [](SmsAddress* a) {
        // All 256 units are filled, so a search for the terminator has to stop at the end of the
        // array. The return value 1 counts as success like 0, while -1 above did not.
        std::fill(std::begin(a->address), std::end(a->address), u'7');
        a->addressType = 0xFFFFFFFF;
        return 1;
    };
    EXPECT_EQ(prop(u"wireless.messaging.sms.smsc"), std::u16string(256, u'7'));
}

TEST_F(DSystemTest, PlatformTextDecidesTouchAndSoftKeysAndTheTypeIsTwoOnEveryDevice)
{
    platform::DeviceFacts facts;
    facts.platformType = "PocketPC";
    platform::setDeviceFacts(facts);
    EXPECT_EQ(prop(u"platform.string"), u"PocketPC");
    EXPECT_EQ(intProp(u"input.touchscreen"), 1);
    EXPECT_EQ(intProp(u"input.softkeys"), 0);
    EXPECT_EQ(intProp(u"platform.type"), 2);
    EXPECT_EQ(DSystem::getPlatformType(), 2);
    EXPECT_TRUE(DSystem::hasTouchScreen());

    facts.platformType = "SmartPhone";
    // Facts are handed over again after the change, and the touch screen and soft key answers
    // swap.
    platform::setDeviceFacts(facts);
    EXPECT_EQ(prop(u"platform.string"), u"SmartPhone");
    EXPECT_EQ(intProp(u"input.touchscreen"), 0);
    EXPECT_EQ(intProp(u"input.softkeys"), 1);
    EXPECT_EQ(intProp(u"platform.type"), 2);
    EXPECT_EQ(DSystem::getPlatformType(), 2);
    EXPECT_FALSE(DSystem::hasTouchScreen());

    // With no platform text there is no string property and no touch screen, but the type stays 2.
    facts.platformType = "";
    platform::setDeviceFacts(facts);
    EXPECT_EQ(prop(u"platform.string"), std::nullopt);
    EXPECT_EQ(intProp(u"input.touchscreen"), 0);
    EXPECT_EQ(intProp(u"platform.type"), 2);
}

TEST_F(DSystemTest, LocaleProperties)
{
    struct Case {
        const char* locale;
        std::optional<std::u16string> language, full;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", u"de", u"de-DE"},
        {"en_US", u"en", u"en-US"},
        {"haw_US", u"ha", u"haw-US"},  // the language is cut to 2 units, but not in the locale
        {"fr", u"fr", std::nullopt},
        {"C", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        testsupport::ScopedLocale locale(c.locale);
        EXPECT_EQ(prop(u"system.language"), c.language) << c.locale;
        EXPECT_EQ(prop(u"microedition.locale"), c.full) << c.locale;
    }
}

TEST_F(DSystemTest, ProgramFolder)
{
    // The two UTF-8 bytes of the accented letter become one unit, so the path counts 10 units
    // though it has 11 bytes.
    testsupport::ScopedProgramFolder folder("/opt/spi\xC3\xA9l");
    EXPECT_EQ(prop(u"app.fullpath"), u"/opt/spi\u00E9l");

    char16_t buf[64];
    EXPECT_EQ(DSystem::getAppDirectory(buf, 64), 10);
    EXPECT_EQ(std::u16string(buf), u"/opt/spi\u00E9l");
    // Too small a buffer: cut and terminated, and the answer tells the full length.
    EXPECT_EQ(DSystem::getAppDirectory(buf, 5), 10);
    EXPECT_EQ(std::u16string(buf), u"/opt");
    // A null buffer of size 0 just asks for the length.
    EXPECT_EQ(DSystem::getAppDirectory(nullptr, 0), 10);
}

TEST_F(DSystemTest, ClocksAndSleep)
{
    testsupport::ScopedFakeClock clock(0x1'0000'0005ULL, 1'700'000'000'123);
    EXPECT_EQ(DSystem::currentTimeMillis(0), 0x1'0000'0005LL);  // no wrap at 2^32
    // Zero selects the running tick count; the other arguments tried, 1 and -7, give the calendar
    // time.
    EXPECT_EQ(DSystem::currentTimeMillis(1), 1'700'000'000'123);
    EXPECT_EQ(DSystem::currentTimeMillis(-7), 1'700'000'000'123);
    // Under the fake clock the sleep moves the tick count by exactly 250.
    DSystem::sleep(250);
    EXPECT_EQ(DSystem::currentTimeMillis(0), 0x1'0000'0005LL + 250);
}

// Elements that carry a number, so a test can read back where each one went.
struct Labelled : DObject {
    explicit Labelled(int label) : id(label) {}
    int id;
};

DRef<DObjectArray> numbered(int n, int first)
{
    DRef<DObjectArray> a(new DObjectArray(n));
    for (int i = 0; i < n; ++i) {
        a->at(i) = new Labelled(first + i);
    }
    return a;
}

// An empty place is listed as -1. The cast is unchecked, so the array may hold nothing but
// Labelled elements.
std::vector<int> ids(const DRef<DObjectArray>& a)
{
    std::vector<int> out;
    for (int i = 0; i < a->length; ++i) {
        DObject* o = a->at(i).get();
        out.push_back(o ? static_cast<Labelled*>(o)->id : -1);
    }
    return out;
}

TEST_F(DSystemTest, ArraycopyCutsAtArrayEndsAndHandlesOverlap)
{
    // Into a shorter array: cut at its end.
    DRef<DObjectArray> five = numbered(5, 0);
    DRef<DObjectArray> four = numbered(4, 10);
    // Five elements are asked for but four places exist, so element 4 is left out without an
    // error.
    DSystem::arraycopy(five, 0, four, 0, 5);
    EXPECT_EQ(ids(four), (std::vector<int> {0, 1, 2, 3}));

    // Within one array, overlapping upwards.
    DRef<DObjectArray> a = numbered(5, 0);
    // Copying upwards from the front would overwrite each element before it was read and spread 0
    // over the whole array.
    DSystem::arraycopy(a, 0, a, 1, 4);
    EXPECT_EQ(ids(a), (std::vector<int> {0, 0, 1, 2, 3}));

    // Past the end of another source: stops quietly after two.
    DRef<DObjectArray> src = numbered(5, 0);
    DRef<DObjectArray> dst = numbered(5, 10);
    // Only elements 3 and 4 exist from there on, so places 2 to 4 of the target keep their own 12
    // to 14.
    DSystem::arraycopy(src, 3, dst, 0, 4);
    EXPECT_EQ(ids(dst), (std::vector<int> {3, 4, 12, 13, 14}));

    // The same within one array raises and leaves the array as it was.
    DRef<DObjectArray> same = numbered(5, 0);
    // 3 + 4 passes the length of 5. The check has to come before the first store, since the array
    // must come out unchanged.
    EXPECT_EQ(codeOf([&] { DSystem::arraycopy(same, 3, same, 0, 4); }), DIndexOutOfBoundsException::CODE);
    EXPECT_EQ(ids(same), (std::vector<int> {0, 1, 2, 3, 4}));

    // Removing element 1 of 4 by copying into a new array of 3.
    DRef<DObjectArray> items = numbered(4, 0);
    DRef<DObjectArray> fewer(new DObjectArray(3));
    // Element 0 goes to place 0, then elements 2 and 3 to places 1 and 2, which closes the gap.
    DSystem::arraycopy(items, 0, fewer, 0, 1);
    DSystem::arraycopy(items, 2, fewer, 1, 2);
    EXPECT_EQ(ids(fewer), (std::vector<int> {0, 2, 3}));
}

TEST_F(DSystemTest, ArraycopyArgumentErrorsAndReferences)
{
    DRef<DObjectArray> a = numbered(3, 0);
    {
        DebugCapture capture;
        EXPECT_EQ(codeOf([&] { DSystem::arraycopy(nullptr, 0, a, 0, 1); }), DNullPointerException::CODE);
        EXPECT_EQ(capture.text(), "src\\win\\lang\\DSystem(119) : Exception DNullPointerException(0x5000080)\r\n");
    }
    EXPECT_EQ(codeOf([&] { DSystem::arraycopy(a, 0, nullptr, 0, 1); }), DNullPointerException::CODE);
    struct Bad {
        int32_t srcPos, dstPos, length;
    };
    // In the last two, a position of 4 in an array of 3 is refused even though nothing is to be
    // copied; a position equal to the length, 3, is accepted further down.
    for (Bad b : {Bad {-1, 0, 1}, Bad {0, -1, 1}, Bad {0, 0, -1}, Bad {4, 0, 0}, Bad {0, 4, 0}}) {
        DRef<DObjectArray> other = numbered(3, 10);
        EXPECT_EQ(codeOf([&] { DSystem::arraycopy(a, b.srcPos, other, b.dstPos, b.length); }),
            DIndexOutOfBoundsException::CODE);
        EXPECT_EQ(ids(other), (std::vector<int> {10, 11, 12}));
    }
    DRef<DObjectArray> other = numbered(3, 10);
    DSystem::arraycopy(a, 3, other, 3, 5);  // both positions at the end: nothing to copy
    EXPECT_EQ(ids(other), (std::vector<int> {10, 11, 12}));

    // Stored elements are counted, replaced ones dropped.
    int deaths = 0;
    DRef<DObjectArray> from(new DObjectArray(1));
    DRef<DObjectArray> to(new DObjectArray(1));
    from->at(0) = new Tracked(&deaths);
    to->at(0) = new Tracked(&deaths);
    DSystem::arraycopy(from, 0, to, 0, 1);
    // Storing over the target's old element drops its last reference, so one object dies. The
    // copied one now has two holders: it outlives the source array and dies with the target.
    EXPECT_EQ(deaths, 1);
    from = nullptr;
    EXPECT_EQ(deaths, 1);
    to = nullptr;
    EXPECT_EQ(deaths, 2);
}

}  // namespace
