/*
 * Checks run_program, which starts a program with an argument list and a time limit and returns a
 * variant: Ended with the status and the combined output, NotFound, or an Error. The tests that
 * use the platform helper run on every system, while the sh, cat, head and sleep tests skip on
 * Windows. LeakablePipe holds an inheritable pipe open in this process. This lets one test show
 * that a child started by run_program can't reach it. On Windows the same test then shows that a
 * plain CreateProcessW call with inheritance can.
 */
#include "platform/run_program.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "platform/windows/command_line.h"
#include "platform/windows/wide_text.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "tests/support/platform_helper.h"
#include "tests/support/this_system.h"

namespace corvane::platform {
namespace {

using corvane::testing::on_windows;
using corvane::testing::platform_helper_path;
using namespace std::chrono_literals;

// The same contract through the test helper, which exists on every system.
TEST(RunProgram, KeepsEveryArgumentOneWordWhateverItHolds) {
    // Each word probes a different way an argument could be split or rewritten: spaces, shell and
    // cmd variables, an empty word, embedded quotes, backslashes before a quote or at the end, a
    // tab, a command separator and non-ASCII bytes.
    const std::vector<std::string> words{"one word", "$HOME", "", "quote\"inside", "back\\slash\\", "a\\\"b",
                                         "tab\there", "%PATH%", "& echo injected", "caf\xc3\xa9"};
    // The expectation below shows the helper's speak mode ending with the status given second,
    // here 3.
    std::vector<std::string> arguments{"speak", "3"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    auto run = run_program(platform_helper_path, arguments, 20s);
    auto* ended = std::get_if<program_run::Ended>(&run);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->status, 3);
    // Standard output and error come back in one string, in the order written. Each word then
    // appears in brackets, so an empty word shows as [] and a word split in two would show as two
    // bracket pairs.
    std::string expected = "out\nerr\n";
    for (const auto& word : words) expected += "[" + word + "]";
    EXPECT_EQ(ended->output, expected + "\n");
}

TEST(RunProgram, TheHelperReadsNoInputAndKeepsOnly64KiB) {
    // No input is passed to the child, so the helper counts zero bytes read.
    auto input = run_program(platform_helper_path, {"input"}, 20s);
    ASSERT_TRUE(std::holds_alternative<program_run::Ended>(input));
    EXPECT_EQ(std::get<program_run::Ended>(input).output, "0 bytes\n");

    // The helper writes 200000 bytes, and only the first 65536 are kept.
    auto flood = run_program(platform_helper_path, {"flood", "200000"}, 20s);
    ASSERT_TRUE(std::holds_alternative<program_run::Ended>(flood));
    EXPECT_EQ(std::get<program_run::Ended>(flood).output.size(), 64u * 1024);
}

TEST(RunProgram, EndsTheHelperWhenItOutstaysItsLimit) {
    // The sleep mode doesn't end on its own here. The 500 ms limit ends it, and the error names
    // the program and the limit in milliseconds.
    auto run = run_program(platform_helper_path, {"sleep"}, 500ms);
    ASSERT_TRUE(std::holds_alternative<Error>(run));
    EXPECT_EQ(std::get<Error>(run).text, platform_helper_path + " didn't end within 500 ms");
}

// A pipe this process holds open, inheritable; what came through it.
struct LeakablePipe {
    // The write end is kept as a plain integer so the same text form can reach the helper, either
    // as a HANDLE value on Windows or as a descriptor number elsewhere.
    std::uintptr_t write_end = 0;
#ifdef _WIN32
    HANDLE read_end = nullptr;
    LeakablePipe() {
        // bInheritHandle is TRUE, so both ends of the pipe are inheritable, which is the condition
        // this test needs.
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE write = nullptr;
        EXPECT_TRUE(CreatePipe(&read_end, &write, &inheritable, 0));
        write_end = reinterpret_cast<std::uintptr_t>(write);
    }
    ~LeakablePipe() {
        CloseHandle(read_end);
        CloseHandle(reinterpret_cast<HANDLE>(write_end));
    }
    DWORD waiting() const {
        DWORD count = 0;
        // Counts the bytes waiting in the pipe without consuming them.
        EXPECT_TRUE(PeekNamedPipe(read_end, nullptr, 0, nullptr, &count, nullptr));
        return count;
    }
#else
    int read_end = -1;
    LeakablePipe() {
        int ends[2];
        // O_NONBLOCK keeps waiting() from blocking when nothing was written. Leaving out O_CLOEXEC
        // keeps the write end open across exec in any child.
        EXPECT_EQ(pipe2(ends, O_NONBLOCK), 0);  // no close-on-exec
        read_end = ends[0];
        write_end = static_cast<std::uintptr_t>(ends[1]);
    }
    ~LeakablePipe() {
        close(read_end);
        close(static_cast<int>(write_end));
    }
    std::size_t waiting() const {
        char buffer[16];
        // A non-blocking read on an empty pipe returns -1, which counts as 0. Bytes read here are
        // consumed, so a later call sees only later writes.
        const auto got = read(read_end, buffer, sizeof buffer);
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
#endif
};

// A child that outlived its use and held another's pipe would keep whoever
// reads that pipe waiting: the child gets its standard streams only.
TEST(RunProgram, TheChildCantUseAHandleItsParentHoldsInheritable) {
    const LeakablePipe pipe;
    // The handle or descriptor number goes to the helper as text; the helper tries to write
    // through it and says whether it could.
    auto run = run_program(platform_helper_path, {"write-handle", std::to_string(pipe.write_end)}, 20s);
    auto* ended = std::get_if<program_run::Ended>(&run);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->output, "can't write\n");
    // Nothing reached the pipe, so the child had no usable copy of the write end.
    EXPECT_EQ(pipe.waiting(), 0u);

#ifdef _WIN32
    // The helper started the plain way, inheriting every inheritable handle,
    // does write through it: the check above can fail.
    const std::filesystem::path helper(wide_text(platform_helper_path));
    // Builds the quoted command line the same way the platform code does, so the inheritance flag
    // is the only difference.
    std::wstring line = command_line(helper, {"write-handle", std::to_string(pipe.write_end)});
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // The fifth argument, TRUE, makes the child inherit every inheritable handle, the pipe's write
    // end among them.
    ASSERT_TRUE(CreateProcessW(helper.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &startup, &started));
    // Waits 20000 ms, the same limit the run_program calls use.
    EXPECT_EQ(WaitForSingleObject(started.hProcess, 20000), WAIT_OBJECT_0);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    // Six bytes arrive, so the write end is reachable once inheritance isn't limited.
    EXPECT_EQ(pipe.waiting(), 6u);
#endif
}

TEST(RunProgram, GivesTheStatusAndBothStreamsInOrder) {
    if (on_windows) GTEST_SKIP() << "the shell's tools";
    // sh -c passes the words after the script as $0 and $1, so "one word" and a literal $HOME come
    // back unexpanded.
    auto run = run_program("sh", {"-c", "echo out; echo err >&2; echo \"$0 $1\"; exit 3", "one word", "$HOME"}, 20s);
    auto* ended = std::get_if<program_run::Ended>(&run);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->status, 3);
    // Each argument stays one word, never read by a shell on the way.
    EXPECT_EQ(ended->output, "out\nerr\none word $HOME\n");
}

TEST(RunProgram, ReadsNothingFromOurInput) {
    if (on_windows) GTEST_SKIP() << "the shell's tools";
    // With no arguments cat reads its standard input. Empty output and status 0 show it met end of
    // input at once instead of reading the test's own input.
    auto run = run_program("cat", {}, 20s);
    auto* ended = std::get_if<program_run::Ended>(&run);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->status, 0);
    EXPECT_EQ(ended->output, "");
}

TEST(RunProgram, TellsAMissingProgramFromAFailingOne) {
    if (on_windows) GTEST_SKIP() << "the shell's tools";
    // A name found on no search path gives NotFound rather than Ended.
    EXPECT_TRUE(std::holds_alternative<program_run::NotFound>(run_program("corvane-no-such-program", {}, 20s)));
    // A child killed by a signal still gives Ended, but with status -1.
    auto killed = run_program("sh", {"-c", "kill -9 $$"}, 20s);
    ASSERT_TRUE(std::holds_alternative<program_run::Ended>(killed));
    EXPECT_EQ(std::get<program_run::Ended>(killed).status, -1);
}

TEST(RunProgram, KeepsOnlyTheFirst64KiBOfALongOutput) {
    if (on_windows) GTEST_SKIP() << "the shell's tools";
    // head copies 200000 zero bytes, so the output is cut at the same 64 KiB limit as the
    // helper's.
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
    // The time bound shows that sleep 60 was ended, not waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

}  // namespace
}  // namespace corvane::platform
