#include "platform/run_program.h"

#include <gtest/gtest.h>

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

TEST(RunProgram, GivesTheStatusAndBothStreamsInOrder) {
    auto run = run_program("sh", {"-c", "echo out; echo err >&2; echo \"$0 $1\"; exit 3", "one word", "$HOME"}, 20s);
    auto* ended = std::get_if<program_run::Ended>(&run);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->status, 3);
    // Each argument stays one word, never read by a shell on the way.
    EXPECT_EQ(ended->output, "out\nerr\none word $HOME\n");
}

TEST(RunProgram, ReadsNothingFromOurInput) {
    auto run = run_program("cat", {}, 20s);
    auto* ended = std::get_if<program_run::Ended>(&run);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->status, 0);
    EXPECT_EQ(ended->output, "");
}

TEST(RunProgram, TellsAMissingProgramFromAFailingOne) {
    EXPECT_TRUE(std::holds_alternative<program_run::NotFound>(run_program("corvane-no-such-program", {}, 20s)));
    auto killed = run_program("sh", {"-c", "kill -9 $$"}, 20s);
    ASSERT_TRUE(std::holds_alternative<program_run::Ended>(killed));
    EXPECT_EQ(std::get<program_run::Ended>(killed).status, -1);
}

TEST(RunProgram, KeepsOnlyTheFirst64KiBOfALongOutput) {
    auto run = run_program("head", {"-c", "200000", "/dev/zero"}, 20s);
    auto* ended = std::get_if<program_run::Ended>(&run);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->status, 0);
    EXPECT_EQ(ended->output.size(), 64u * 1024);
}

TEST(RunProgram, EndsAProgramThatOutstaysItsLimit) {
    const auto start = std::chrono::steady_clock::now();
    auto run = run_program("sleep", {"60"}, 300ms);
    ASSERT_TRUE(std::holds_alternative<Error>(run));
    EXPECT_EQ(std::get<Error>(run).text, "sleep didn't end within 300 ms");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

}  // namespace
}  // namespace corvane::platform
