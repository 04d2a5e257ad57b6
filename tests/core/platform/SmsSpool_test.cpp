/*
 * Fills a temporary spool's inbox with one acceptable message among entries that must be skipped,
 * then swaps the inbox for a link and expects reading, preparing and watching to refuse it.
 */
#include "platform/SmsSpool.h"

#include "support/TempRegistry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

void spit(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

// Joins name and bytes into one string per file; the set makes the comparison independent of the
// order files are read in.
std::set<std::string> namesOf(const std::vector<platform::sms::InboxFile>& files)
{
    std::set<std::string> names;
    for (const auto& f : files) {
        names.insert(f.name + "=" + std::string(f.bytes.begin(), f.bytes.end()));
    }
    return names;
}

// Only regular files of inbox/ itself are read; a pipe is passed over
// without waiting for a writer, and nothing behind a link, symbolic or hard,
// is read.
TEST(SmsSpool, InboxReadsRegularFilesOnly)
{
    testsupport::TempFolder dir;
    const fs::path spool = dir.path();
    ASSERT_FALSE(platform::sms::prepareFolders(spool.string()));
    const fs::path inbox = spool / "inbox";
    const fs::path elsewhere = spool / "elsewhere";
    fs::create_directory(elsewhere);
    spit(elsewhere / "secret", "+9\n9\nsecret");
    spit(inbox / "message", "+1\n1\nhello");
    ASSERT_EQ(::mkfifo((inbox / "pipe").c_str(), 0600), 0);
    fs::create_symlink(elsewhere / "secret", inbox / "link");
    // A hard link is itself a regular file, so its type alone cannot rule it out; its link count
    // here is 2.
    fs::create_hard_link(elsewhere / "secret", inbox / "hardlink");
    fs::create_directory(inbox / "folder");
    // One byte over the limit of 100 passed below.
    spit(inbox / "big", std::string(101, 'b'));
    EXPECT_EQ(namesOf(platform::sms::readInbox(spool.string(), 100)), std::set<std::string> {"message=+1\n1\nhello"});

    fs::remove_all(inbox);
    // Removing the old inbox dropped the second hard link, so "secret" is now a plain 11-byte file
    // and only the linked folder keeps it from being read.
    fs::create_directory_symlink(elsewhere, inbox);
    EXPECT_TRUE(platform::sms::readInbox(spool.string(), 100).empty());
    auto fault = platform::sms::prepareFolders(spool.string());
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->folder, inbox.string());
    EXPECT_TRUE(fault->linked);
    EXPECT_FALSE(platform::sms::InboxWatch(spool.string()).valid());
}

}  // namespace
