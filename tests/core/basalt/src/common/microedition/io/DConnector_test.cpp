/*
 * Checks how a connection name selects its connection class and which names are refused. An
 * unknown scheme answers null, while a known scheme with a malformed rest raises, in some cases
 * after a line in the debug output. The tests use local ports, either refused or served by a
 * scripted loopback server, and the fixture waits for the connections' threads after each test.
 */
#include "basalt/src/common/microedition/io/DConnector.h"

#include "basalt/src/common/microedition/io/DHttpConnection.h"
#include "basalt/src/win/microedition/io/DSocketConnection.h"
#include "basalt/src/win/wireless/messaging/DMessageConnection.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/Deadline.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Raises.h"
#include "tests/support/Values.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class ConnectorTest : public ::testing::Test {
protected:
    // Send threads can outlive the connection object that a test drops, so a test must not end
    // before they do.
    void TearDown() override { EXPECT_TRUE(DSocketConnection::waitForSendThreads(kFaultLimitMs)); }
};

TEST_F(ConnectorTest, SchemesAreMatchedExactlyInOrder)
{
    std::string refused = std::to_string(refusedPort());
    std::u16string port(refused.begin(), refused.end());
    // Upper or mixed case does not match, and https is not taken for http. These names, the empty
    // one and null all answer null without raising.
    EXPECT_FALSE(DConnector::open(str(u"SOCKET://127.0.0.1:" + port)));
    EXPECT_FALSE(DConnector::open(str(u"Http://127.0.0.1/")));
    EXPECT_FALSE(DConnector::open(str(u"https://127.0.0.1/")));
    EXPECT_FALSE(DConnector::open(str(u"")));
    EXPECT_FALSE(DConnector::open(nullptr));

    auto sms = dynamicRefCast<DMessageConnection>(DConnector::open(str(u"sms://+4912345:5000")));
    ASSERT_TRUE(sms);
    EXPECT_TRUE(sms->getAddress()->equalsLiteral(u"+4912345:5000"));
    // Opening succeeds although nothing listens on the port, because a refused connect is not
    // reported by open.
    EXPECT_TRUE(dynamicRefCast<DSocketConnection>(DConnector::open(str(u"socket://127.0.0.1:" + port))));
    EXPECT_TRUE(dynamicRefCast<DHttpConnection>(DConnector::open(str(u"http://127.0.0.1:" + port + u"/"))));
}

TEST_F(ConnectorTest, MalformedSocketNamesRaiseWithTheirLines)
{
    struct Case {
        const char16_t* name;
        int32_t code;
        const char* line;  // expected in the debug output, or null
    };
    // A missing port separator and an empty host share one line. Once host and separator are
    // there, a bad or empty port fails as a number, with no line expected.
    const Case cases[] = {
        {u"socket://", DIllegalArgumentException::CODE, "DSocketConnection(351)"},
        {u"socket://127.0.0.1", DIllegalArgumentException::CODE, "DSocketConnection(357)"},
        {u"socket://:80", DIllegalArgumentException::CODE, "DSocketConnection(357)"},
        {u"socket://127.0.0.1:8o", DNumberFormatException::CODE, nullptr},
        {u"socket://127.0.0.1:", DNumberFormatException::CODE, nullptr},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case keeps a line written by an earlier name from satisfying
        // this one.
        DebugCapture capture;
        EXPECT_EQ(codeOf([&] { DConnector::open(str(c.name)); }), c.code) << std::string(c.name, c.name + 1);
        if (c.line) {
            EXPECT_NE(capture.text().find(c.line), std::string::npos) << capture.text();
        }
    }
    DebugCapture capture;
    expectRaises<DIllegalArgumentException>(
        [] { DSocketConnection::openSocketConnection(str(u"http://x:1"), 3, false); });
    EXPECT_NE(capture.text().find("DSocketConnection(342)"), std::string::npos);
}

TEST_F(ConnectorTest, OnlyThePortsLow16BitsCount)
{
    LoopbackServer server({sendBytes("hi"), closeConnection()});
    // Adding 65536 leaves the low 16 bits as they were, so the connection must still reach the
    // server. With port 5000 the name would carry 70536.
    std::string wrapped = std::to_string(65536 + server.port());
    auto c = dynamicRefCast<DSocketConnection>(
        DConnector::open(str(u"socket://127.0.0.1:" + std::u16string(wrapped.begin(), wrapped.end()))));
    ASSERT_TRUE(c);
    // The getter gives a signed value, so ports above 32767 come back negative and need the cast
    // before comparing.
    EXPECT_EQ(uint16_t(c->getPort()), server.port());
    // The bytes arrive in their own time, hence polling instead of a single look.
    EXPECT_TRUE(pollUntil([&] { return c->openInputStream()->available() == 2; }));

    auto high = DSocketConnection::openSocketConnection(str(u"socket://127.0.0.1:65535"), 3, false);
    EXPECT_EQ(high->getPort(), -1);  // stored as a signed 16-bit value
}

}  // namespace
