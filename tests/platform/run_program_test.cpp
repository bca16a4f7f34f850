#include "platform/run_program.h"

#include <gtest/gtest.h>

#include "tests/support/platform_helper.h"
#include "tests/support/this_system.h"

namespace corvane::platform {
namespace {

using corvane::testing::on_windows;
using corvane::testing::platform_helper_path;
using namespace std::chrono_literals;

// The same contract through the test helper, which exists on every system.
TEST(RunProgram, KeepsEveryArgumentOneWordWhateverItHolds) {
    const std::vector<std::string> words{"one word", "$HOME", "", "quote\"inside", "back\\slash\\", "a\\\"b",
                                         "tab\there", "%PATH%", "& echo injected", "caf\xc3\xa9"};
    std::vector<std::string> arguments{"speak", "3"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    auto run = run_program(platform_helper_path, arguments, 20s);
    auto* ended = std::get_if<program_run::Ended>(&run);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->status, 3);
    std::string expected = "out\nerr\n";
    for (const auto& word : words) expected += "[" + word + "]";
    EXPECT_EQ(ended->output, expected + "\n");
}

TEST(RunProgram, TheHelperReadsNoInputAndKeepsOnly64KiB) {
    auto input = run_program(platform_helper_path, {"input"}, 20s);
    ASSERT_TRUE(std::holds_alternative<program_run::Ended>(input));
    EXPECT_EQ(std::get<program_run::Ended>(input).output, "0 bytes\n");

    auto flood = run_program(platform_helper_path, {"flood", "200000"}, 20s);
    ASSERT_TRUE(std::holds_alternative<program_run::Ended>(flood));
    EXPECT_EQ(std::get<program_run::Ended>(flood).output.size(), 64u * 1024);
}

TEST(RunProgram, EndsTheHelperWhenItOutstaysItsLimit) {
    auto run = run_program(platform_helper_path, {"sleep"}, 500ms);
    ASSERT_TRUE(std::holds_alternative<Error>(run));
    EXPECT_EQ(std::get<Error>(run).text, platform_helper_path + " didn't end within 500 ms");
}

TEST(RunProgram, GivesTheStatusAndBothStreamsInOrder) {
    if (on_windows) GTEST_SKIP() << "the shell's tools";
    auto run = run_program("sh", {"-c", "echo out; echo err >&2; echo \"$0 $1\"; exit 3", "one word", "$HOME"}, 20s);
    auto* ended = std::get_if<program_run::Ended>(&run);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->status, 3);
    // Each argument stays one word, never read by a shell on the way.
    EXPECT_EQ(ended->output, "out\nerr\none word $HOME\n");
}

TEST(RunProgram, ReadsNothingFromOurInput) {
    if (on_windows) GTEST_SKIP() << "the shell's tools";
    auto run = run_program("cat", {}, 20s);
    auto* ended = std::get_if<program_run::Ended>(&run);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->status, 0);
    EXPECT_EQ(ended->output, "");
}

TEST(RunProgram, TellsAMissingProgramFromAFailingOne) {
    if (on_windows) GTEST_SKIP() << "the shell's tools";
    EXPECT_TRUE(std::holds_alternative<program_run::NotFound>(run_program("corvane-no-such-program", {}, 20s)));
    auto killed = run_program("sh", {"-c", "kill -9 $$"}, 20s);
    ASSERT_TRUE(std::holds_alternative<program_run::Ended>(killed));
    EXPECT_EQ(std::get<program_run::Ended>(killed).status, -1);
}

TEST(RunProgram, KeepsOnlyTheFirst64KiBOfALongOutput) {
    if (on_windows) GTEST_SKIP() << "the shell's tools";
    auto run = run_program("head", {"-c", "200000", "/dev/zero"}, 20s);
    auto* ended = std::get_if<program_run::Ended>(&run);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->status, 0);
    EXPECT_EQ(ended->output.size(), 64u * 1024);
}

TEST(RunProgram, EndsAProgramThatOutstaysItsLimit) {
    if (on_windows) GTEST_SKIP() << "the shell's tools";
    const auto start = std::chrono::steady_clock::now();
    auto run = run_program("sleep", {"60"}, 300ms);
    ASSERT_TRUE(std::holds_alternative<Error>(run));
    EXPECT_EQ(std::get<Error>(run).text, "sleep didn't end within 300 ms");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

}  // namespace
}  // namespace corvane::platform
