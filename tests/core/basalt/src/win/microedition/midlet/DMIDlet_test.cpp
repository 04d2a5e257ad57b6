#include "basalt/src/win/microedition/midlet/DMIDlet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Shell.h"
#include "tests/support/BareApp.h"

namespace {

using testsupport::BareApp;

TEST(DMIDlet, NewestApplicationIsCurrentAndAliveUntilItEndsItself)
{
    DRef<DMIDlet> app = newRef<BareApp>();
    EXPECT_EQ(app.get(), DMIDlet::currentApplication.get());
    EXPECT_EQ(1, app->alive);
    EXPECT_FALSE(app->getAppProperty(DString::fromLiteral(u"app.name")));
    app->notifyDestroyed();
    EXPECT_EQ(0, app->alive);
    DMIDlet::currentApplication.release();
}

TEST(DMIDlet, PlatformRequestsOpenOnlyWebAndMailAddressesAndAcknowledgeStoreLinks)
{
    std::vector<std::string> opened;
    platform::setUrlOpenerForTest([&](const std::string& u) {
        opened.push_back(u);
        return false;  // what the desktop answered does not matter
    });
    DRef<DMIDlet> app = newRef<BareApp>();
    const std::pair<const char16_t*, bool> cases[] = {
        {u"http://example.org/x", true},
        {u"https://example.org", true},
        {u"mailto:a@example.org", true},
        {u"HTTP://example.org", false},
        {u"tel:+4912345", false},
        {u"gmm://maps", false},
        {u"sapps://store/item", true},
        {u"sapps://", false},
        {u"ftp://example.org", false},
        {u"", false},
    };
    for (auto [url, result] : cases) {
        EXPECT_EQ(result, app->platformRequest(DString::fromLiteral(url))) << std::u16string(url).size();
    }
    EXPECT_FALSE(app->platformRequest(nullptr));
    // The store link was answered with true above but is absent here, so it is acknowledged
    // without being opened.
    EXPECT_EQ(
        (std::vector<std::string> {"http://example.org/x", "https://example.org", "mailto:a@example.org"}), opened);
    platform::setUrlOpenerForTest(nullptr);
    DMIDlet::currentApplication.release();
}

}  // namespace
