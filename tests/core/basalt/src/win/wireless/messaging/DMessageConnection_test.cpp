/*
 * Runs SMS sending, receiving and announcing against a spool folder on disk: sent messages appear
 * as files in its outbox and arriving ones are read from its inbox. The fixture names the folder
 * in BASALT_SMS_SPOOL before it loads the SMS libraries; tests that change the variable or swap
 * the folders unload first and load again afterwards. Arrivals are announced through
 * pollIncomingMessages, which the tests call by hand, and a Recorder set as listener counts the
 * calls.
 */
#include "basalt/src/win/wireless/messaging/DMessageConnection.h"

#include "tests/support/DebugCapture.h"
#include "tests/support/Raises.h"
#include "tests/support/UnprivilegedChild.h"
#include "tests/support/Values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Counts announcements; may close its connection when told.
struct Recorder : DObject {
    // The connection is given this part, which lives inside the Recorder, so a test holds a DRef
    // to the Recorder for as long as the listener may be called.
    struct ListenerPart : DMessageListener {
        using DMessageListener::DMessageListener;
        void notifyIncomingMessage(DRef<DMessageConnection> connection) override
        {
            auto* r = static_cast<Recorder*>(owner);
            ++r->calls;
            if (r->closeSelf) {
                connection->close();
            }
        }
    } part {this};
    int calls = 0;
    bool closeSelf = false;
};

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the caller goes on.
void spit(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

// Keyed by file name, so two snapshots are equal only when no file was added, removed, renamed or
// changed. Names with a leading dot are included.
std::map<std::string, std::string> folderContents(const fs::path& folder)
{
    std::map<std::string, std::string> m;
    for (const auto& e : fs::directory_iterator(folder)) {
        m[e.path().filename().string()] = slurp(e.path());
    }
    return m;
}

class SmsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's name is part of the path, so tests do not share a spool; remove_all clears
        // what an aborted run may have left.
        spool_ = fs::temp_directory_path()
            / ("sms-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(spool_);
        fs::create_directories(spool_);
        // The variable has to be set before loading. Only the spool folder itself is made here;
        // the tests find inbox and outbox in it once loadSmsLibraries has run.
        setenv("BASALT_SMS_SPOOL", spool_.c_str(), 1);
        DMessageConnection::loadSmsLibraries();
    }
    void TearDown() override
    {
        DMessageConnection::unloadSmsLibraries();
        unsetenv("BASALT_SMS_SPOOL");
        fs::remove_all(spool_);
    }
    static DRef<DMessageConnection> open(const char16_t* name)
    {
        return DMessageConnection::openMessageConnection(str(name), 3, false);
    }
    void arrive(const std::string& name, const std::string& sender, int64_t time, const std::string& text)
    {
        // Written aside and moved in, as a modem script would.
        fs::path hidden = spool_ / "inbox" / ("." + name);
        spit(hidden, sender + "\n" + std::to_string(time) + "\n" + text);
        // A rename within one folder shows the whole file at once, so a poll cannot meet half a
        // message.
        fs::rename(hidden, spool_ / "inbox" / name);
    }
    static std::string text(const DRef<DMessage>& m)
    {
        return m ? DString::copyOf(m->getAddress())->toPlatformText() + "|" + m->getPayloadText()->toPlatformText()
                 : "null";
    }

    fs::path spool_;
};

TEST_F(SmsTest, WithoutASpoolSendingRaisesAndReceivingGivesNothing)
{
    DMessageConnection::unloadSmsLibraries();
    unsetenv("BASALT_SMS_SPOOL");
    DMessageConnection::loadSmsLibraries();
    DRef<DMessageConnection> c = open(u"sms://+4912345");
    ASSERT_TRUE(c);
    DRef<DMessage> m = c->newMessage(str(u"+4912345"));
    m->setPayloadText(str(u"hi"));
    try {
        c->send(m);
        ADD_FAILURE() << "send raised nothing";
    } catch (DExceptionBase& e) {
        EXPECT_EQ(e.code, DIllegalArgumentException::CODE);
        EXPECT_TRUE(e.getMessage().empty());
    }
    EXPECT_EQ(text(c->receiveNewest()), "null");
    EXPECT_EQ(text(c->receive(str(u"*"), 0)), "null");
    Recorder* r = new Recorder;
    DRef<DObject> keep(r);
    c->setMessageListener(&r->part);
    EXPECT_FALSE(DMessageConnection::isReceiving());
    DMessageConnection::pollIncomingMessages();
    EXPECT_EQ(r->calls, 0);
}

TEST_F(SmsTest, SendWritesOneFilePerMessageAndChecksTheAddress)
{
    DRef<DMessageConnection> c = open(u"sms://");
    DRef<DMessage> international = c->newMessage(str(u"+4912345"));
    international->setPayloadText(str(u"Grüße"));
    c->send(international);
    c->send(c->newMessage(str(u"0170")));  // no text: an empty one
    std::multiset<std::string> sent;
    for (const auto& [name, bytes] : folderContents(spool_ / "outbox")) {
        EXPECT_NE(name[0], '.');
        sent.insert(bytes);
    }
    // A leading plus is dropped from the first line and recorded as 1 in the second; without it
    // the second line is 0. The literal is split before the e because \x9Fe would be read as one
    // hex escape.
    EXPECT_EQ(sent,
        (std::multiset<std::string> {"4912345\n1\nGr\xC3\xBC\xC3\x9F"
                                     "e",
            "0170\n0\n"}));

    // What passes is digits with at most one plus in front: no digits, a letter, a second sign or
    // a space is refused.
    for (const char16_t* bad : {u"", u"+", u"12a", u"+-1", u"++1", u" 1"}) {
        try {
            c->send(c->newMessage(str(bad)));
            ADD_FAILURE() << "accepted a bad address";
        } catch (DExceptionBase& e) {
            EXPECT_EQ(e.code, DIllegalArgumentException::CODE);
            EXPECT_EQ(DString::fromUnits(e.message, int32_t(e.getMessage().size()))->toPlatformText(),
                "Failed send SMS - error SMS_E_INVALIDADDRESS");
        }
    }
    EXPECT_EQ(codeOf([&] { c->send(c->newMessage(nullptr)); }), DIllegalArgumentException::CODE);
    // Still the two files from above: a refused message leaves nothing in the outbox.
    EXPECT_EQ(folderContents(spool_ / "outbox").size(), 2u);
}

TEST_F(SmsTest, SendSmsTakesTheAddressAndTheTextAsGiven)
{
    const struct {
        const char16_t* address;
        const char16_t* text;  // null: none
        std::string written;  // empty: refused as an invalid address
    } cases[] = {
        {u"+4912345", u"hi", "4912345\n1\nhi"},
        {u"0170", nullptr, "0170\n0\n"},
        {u"12a", u"hi", ""},
    };
    for (const auto& c : cases) {
        // The outbox fills up over the cases, so a case's own message is found by its new file
        // name. Overwriting an older file would leave sent empty and fail too.
        const std::map<std::string, std::string> before = folderContents(spool_ / "outbox");
        const int32_t code
            = codeOf([&] { DMessageConnection::sendSms(str(c.address), c.text ? str(c.text) : nullptr); });
        std::vector<std::string> sent;
        for (const auto& [name, bytes] : folderContents(spool_ / "outbox")) {
            if (!before.count(name)) {
                sent.push_back(bytes);
            }
        }
        if (c.written.empty()) {
            EXPECT_EQ(code, DIllegalArgumentException::CODE);
            EXPECT_TRUE(sent.empty());
        } else {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(sent, std::vector<std::string>({c.written}));
        }
    }
}

TEST_F(SmsTest, AnOutboxThatCannotTakeAMessageFailsTheOpening)
{
    const fs::path elsewhere = spool_ / "elsewhere";
    struct Case {
        const char* what;
        std::function<void()> spoil;
        const char* code;
        // Permissions do not stop root, so the read-only case must run without privileges.
        bool unprivileged;
    };
    const Case cases[] = {
        {"no spool folder", [&] { setenv("BASALT_SMS_SPOOL", (spool_ / "gone").c_str(), 1); }, "80070002", false},
        {"outbox a file",
            [&] {
                fs::remove_all(spool_ / "outbox");
                spit(spool_ / "outbox", "x");
            },
            "80070014", false},
        {"outbox a link",
            [&] {
                fs::remove_all(spool_ / "outbox");
                fs::create_directory(elsewhere);
                fs::create_directory_symlink(elsewhere, spool_ / "outbox");
            },
            "80070014", false},
        {"outbox read-only", [&] { fs::permissions(spool_ / "outbox", fs::perms(0555)); }, "8007000d", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DMessageConnection::unloadSmsLibraries();
        fs::remove_all(spool_);
        fs::create_directories(spool_);
        setenv("BASALT_SMS_SPOOL", spool_.c_str(), 1);
        // Loading and unloading once makes a fresh outbox for spoil to remove or change; the load
        // after spoil then meets the damage.
        DMessageConnection::loadSmsLibraries();
        DMessageConnection::unloadSmsLibraries();
        c.spoil();
        DMessageConnection::loadSmsLibraries();
        // The opening fails first: even a bad address is not looked at.
        const auto attempt = [&]() -> std::string {
            // The capture works in the process that runs the attempt, which for one case is a
            // child, so everything is judged in here and handed back as one string.
            DebugCapture debug;
            try {
                open(u"sms://1")->send(open(u"sms://1")->newMessage(str(u"bad")));
            } catch (DExceptionBase& e) {
                return std::string(e.code == DIOException::CODE ? "io " : "other ")
                    + DString::fromUnits(e.message, int32_t(e.getMessage().size()))->toPlatformText()
                    + (debug.text().find("DMessageConnection(745) : Exception DIOException") != std::string::npos
                            ? " + debug line"
                            : "");
            }
            return "nothing raised";
        };
        // The first case, for example, must give "io Failed open SMS in SMS_MODE_SEND - error code
        // 80070002 + debug line".
        EXPECT_EQ(c.unprivileged ? inUnprivilegedChild(attempt) : attempt(),
            std::string("io Failed open SMS in SMS_MODE_SEND - error code ") + c.code + " + debug line");
        // Only the link case makes this folder; a file in it would mean that a message was written
        // through the link.
        if (fs::exists(elsewhere)) {
            EXPECT_TRUE(fs::is_empty(elsewhere));
        }
    }
}

TEST_F(SmsTest, ALinkedInboxIsRefusedWithOneLine)
{
    const fs::path elsewhere = spool_ / "elsewhere";
    fs::create_directory(elsewhere);
    // A well-formed message, so the link is the only reason for it not to be received.
    spit(elsewhere / "private", "+1\n1\nnot for the game");
    DMessageConnection::unloadSmsLibraries();
    fs::remove_all(spool_ / "inbox");
    fs::create_directory_symlink(elsewhere, spool_ / "inbox");
    testing::internal::CaptureStderr();
    DMessageConnection::loadSmsLibraries();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        "SMS spool: " + (spool_ / "inbox").string() + " is a symbolic link; it is not used\n");

    DRef<DMessageConnection> c = open(u"sms://");
    EXPECT_EQ(text(c->receiveNewest()), "null");
    EXPECT_EQ(text(c->receive(str(u"*"), 0)), "null");
    Recorder* r = new Recorder;
    DRef<DObject> keep(r);
    c->setMessageListener(&r->part);
    // Added once the listener is set, as a new arrival would be, to show that the poll does not
    // follow the link either.
    spit(elsewhere / "later", "+2\n2\nnor this");
    DMessageConnection::pollIncomingMessages();
    EXPECT_EQ(r->calls, 0);
}

TEST_F(SmsTest, ReceivingReadsNewestFirstAndLeavesTheInboxAlone)
{
    arrive("a", "+111", 100, "old");
    arrive("b", "+222", 300, "newest");
    arrive("c", "+111", 200, "middle");
    // None of these four may count. Two carry time 999, later than the 300 of b, so either would
    // be the newest if its size or its leading dot were ignored.
    spit(spool_ / "inbox" / "bad-time", "+333\n12x\nnope");
    spit(spool_ / "inbox" / "no-lines", "+333");
    spit(spool_ / "inbox" / "huge", "+333\n999\n" + std::string(70 * 1024, 'h'));
    spit(spool_ / "inbox" / ".partial", "+333\n999\nwork file");
    auto before = folderContents(spool_ / "inbox");

    DRef<DMessageConnection> c = open(u"sms://");
    EXPECT_EQ(text(c->receiveNewest()), "+222|newest");
    // The sender filter passes over b; of a at 100 and c at 200, c is the later.
    EXPECT_EQ(text(c->receive(str(u"+111"), 0)), "+111|middle");
    EXPECT_EQ(text(c->receive(str(u"+1?1"), 2)), "+111|middle");
    // b at 300 is the newest and comes from +222, so the answer is null although a and c match.
    EXPECT_EQ(text(c->receive(str(u"+111"), 1)), "null");  // only the newest is looked at
    EXPECT_EQ(text(c->receive(str(u"+3*"), 0)), "null");
    EXPECT_EQ(folderContents(spool_ / "inbox"), before);
}

TEST_F(SmsTest, EachTickAnnouncesOneArrival)
{
    DRef<DMessageConnection> c = open(u"sms://5000");
    Recorder* r = new Recorder;
    DRef<DObject> keep(r);
    DMessageConnection::pollIncomingMessages();  // nothing before a listener
    c->setMessageListener(&r->part);
    EXPECT_TRUE(DMessageConnection::isReceiving());
    arrive("1", "+1", 1, "one");
    spit(spool_ / "inbox" / "2", "+2\n2\ntwo");  // written in place
    DMessageConnection::pollIncomingMessages();
    EXPECT_EQ(r->calls, 1);
    DMessageConnection::pollIncomingMessages();
    EXPECT_EQ(r->calls, 2);
    DMessageConnection::pollIncomingMessages();
    EXPECT_EQ(r->calls, 2);

    // Clearing the listener forgets what was not announced yet.
    arrive("3", "+3", 3, "three");
    // File 3 arrives while the listener is set but before a poll, so it is still pending when the
    // listener is cleared. Setting the listener again does not bring it back, and the count stays
    // 2.
    c->setMessageListener(nullptr);
    c->setMessageListener(&r->part);
    DMessageConnection::pollIncomingMessages();
    EXPECT_EQ(r->calls, 2);
}

TEST_F(SmsTest, AListenerMayCloseItsConnectionWhenTold)
{
    Recorder* r = new Recorder;
    DRef<DObject> keep(r);
    r->closeSelf = true;
    open(u"sms://")->setMessageListener(&r->part);  // only the open list keeps it
    arrive("1", "+1", 1, "one");
    arrive("2", "+2", 2, "two");
    // Two messages are waiting. The first call closes the connection from within the poll, so the
    // second is not announced, neither now nor by the next poll.
    DMessageConnection::pollIncomingMessages();
    EXPECT_EQ(r->calls, 1);
    EXPECT_FALSE(DMessageConnection::isReceiving());
    DMessageConnection::pollIncomingMessages();
    EXPECT_EQ(r->calls, 1);
}

}  // namespace
