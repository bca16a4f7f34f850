/*
 * Tests stream_goes_to_journal, which decides from JOURNAL_STREAM whether a standard stream is the
 * one that variable names by device and inode. Only an exact device:inode match of standard error
 * counts. Malformed, padded, extended or overflowing values never do.
 */
#include "platform/service_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/fake_env.h"

namespace corvane::platform {
namespace {

using corvane::testing::fake_env;

// Formats a descriptor's device and inode as device:inode, the form fed in as JOURNAL_STREAM;
// returns an empty string if fstat fails.
std::string identity_of(int descriptor) {
    struct stat facts {};
    if (fstat(descriptor, &facts) != 0) return "";
    return std::to_string(facts.st_dev) + ":" + std::to_string(facts.st_ino);
}

TEST(JournalStream, OnlyTheStreamNamedExactly) {
    const std::string error = identity_of(STDERR_FILENO);
    ASSERT_FALSE(error.empty());
    EXPECT_TRUE(stream_goes_to_journal(StandardStream::Error, fake_env({{"JOURNAL_STREAM", error}})));
    EXPECT_FALSE(stream_goes_to_journal(StandardStream::Error, fake_env({})));
    // Each of these is refused: empty parts, non-digits, surrounding spaces, an extra field,
    // negative numbers, and a number too large for the fields.
    for (const std::string& named : std::vector<std::string>{"", ":", "1", "1:", ":2", "a:b", " " + error, error + " ",
                                                             error + ":1", "-1:-1", "99999999999999999999999:1"}) {
        EXPECT_FALSE(stream_goes_to_journal(StandardStream::Error, fake_env({{"JOURNAL_STREAM", named}}))) << named;
    }
}

}  // namespace
}  // namespace corvane::platform
