// The older-logs upload end to end: corvane-devserver and corvane-agent
// backfill as real processes on temp folders, stopped by Ctrl-C and killed
// outright, carried on, and refused while another run holds the lock.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "agent/base/gzip_stream.h"
#include "tests/support/gunzip.h"
#include "tests/support/game_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/upload_stack.h"
#include "tests/upload/live_upload_fixture.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::damage_lines;
using testing::version_line;
using testing::write_file;

// Each test gets a fresh temp folder and an upload stack over it. texts records each log's plain
// text under its upload name, for expect_all_held to compare.
class BackfillEndToEnd : public ::testing::Test {
protected:
    testing::TempDir dir;
    testing::UploadStack stack{{CORVANE_AGENT_PATH, CORVANE_DEVSERVER_PATH, CORVANE_REPLAY_PATH}, dir.path()};
    // Keys drop ".gz", because a gzip log is held under the name of its plain text.
    std::map<std::string, std::string> texts;  // by upload name

    // Writes the version line and then `size` of damage lines starting from `first`, gzipped when
    // the path ends in .gz. It sets the file's modified time 30 days back and returns the path.
    std::filesystem::path old_log(const std::filesystem::path& path, std::size_t size, int first) {
        const std::string text = version_line + damage_lines(size, first);
        write_file(path, path.extension() == ".gz" ? testing::gzip_of(text, 1) : text);
        testing::set_modified(path, std::chrono::system_clock::now() - std::chrono::hours(24 * 30));
        std::string name = path.filename().string();
        if (name.ends_with(".gz")) name.resize(name.size() - 3);
        texts[name] = text;
        return path;
    }

    // Starts `corvane-agent backfill` with the given arguments as a child process with the stack's
    // agent environment. The caller waits on it through finish.
    std::unique_ptr<testing::ChildProcess> backfill(const std::vector<std::string>& arguments) {
        std::vector<std::string> all{"backfill"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return std::make_unique<testing::ChildProcess>(CORVANE_AGENT_PATH, all, stack.agent_env());
    }
    // Whether the child has written text to standard error so far.
    static bool says(testing::ChildProcess& child, std::string_view text) {
        // Drains the child's output first, so that text written since the last read is seen.
        child.drain();
        return child.err().find(text) != std::string::npos;
    }
    // Waits up to limit for the child to exit, then up to one second more for its status. The
    // result is -1 when no status comes.
    int finish(testing::ChildProcess& child, std::chrono::milliseconds limit = 120s) {
        stack.wait_until([&] { return !child.running(); }, limit);
        return child.wait(1s).value_or(-1);
    }
    // Where the devserver keeps its copy of the log uploaded under name.
    std::optional<std::filesystem::path> server_copy(const std::string& name) {
        // Returns the first regular file with that name anywhere under the server's data, or
        // nullopt when there is none.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(stack.server_data())) {
            if (entry.is_regular_file() && entry.path().filename() == name) return entry.path();
        }
        return std::nullopt;
    }
    // Every log is held under its name, byte for byte.
    void expect_all_held() {
        for (const auto& [name, text] : texts) {
            const auto held = stack.held(name);
            ASSERT_TRUE(held) << name;
            // Downloads the held copy and compares it with the plain text recorded at write time.
            EXPECT_EQ(stack.download(*held), text) << name;
        }
    }
    // Each processor request takes this long, so that a run can be stopped part way.
    void slow_processor(int delay_ms) {
        // Installs a devserver fault that delays each POST to any processor session path by
        // delay_ms, with a count large enough to cover a whole run. It lasts until DELETE
        // /dev/faults removes it.
        stack.fault(R"({"path": "/processor/v1/sessions/*", "method": "POST", "count": 100000, "delay_ms": )" +
                    std::to_string(delay_ms) + "}");
    }
};

// The logs are a plain one in the game's logs folder, a gzip one in "Corvane archive", a plain one
// in another folder under logs, and one outside the logs folder.
TEST_F(BackfillEndToEnd, PlainGzipArchivedAndAddedLogsGoUpByteForByte) {
    old_log(stack.logs() / "WoWCombatLog-010224_201500.txt", 3'000'000, 0);
    old_log(stack.logs() / "Corvane archive" / "WoWCombatLog-010124_201500.txt.gz", 9'000'000, 100000);
    old_log(stack.logs() / "RaiderIOLogsArchive" / "WoWCombatLog-123123_201500.txt", 500'000, 200000);
    const auto added = old_log(dir / "elsewhere" / "WoWCombatLog-120123_201500.txt", 200'000, 300000);

    auto list = backfill({"list", "--json"});
    ASSERT_EQ(finish(*list), 0) << list->err();
    const auto listing = nlohmann::json::parse(list->out());
    // Only three are listed: the log outside the logs folder isn't found on its own, yet it goes
    // up when named on the command line.
    ASSERT_EQ(listing["logs"].size(), 3u) << list->out();
    for (const auto& log : listing["logs"]) EXPECT_TRUE(log["can_go"].get<bool>()) << log.dump();

    auto upload = backfill({"upload", stack.logs().string(), added.string(), "--visibility", "public"});
    ASSERT_EQ(finish(*upload), 0) << upload->err() << upload->out();
    expect_all_held();
    EXPECT_NE(upload->err().find("uploading older logs into a new session"), std::string::npos) << upload->err();
    EXPECT_NE(upload->err().find("(public)"), std::string::npos) << upload->err();
    // Progress and the session link go to standard output, while status messages go to standard
    // error.
    EXPECT_NE(upload->out().find("progress: 100%"), std::string::npos) << upload->out();
    EXPECT_NE(upload->out().find("session page: http"), std::string::npos) << upload->out();

    // Listed again, every one of them says it went up.
    auto again = backfill({"list"});
    ASSERT_EQ(finish(*again), 0);
    // After the upload, listing again finds nothing left to send.
    EXPECT_NE(again->out().find("3 log(s), 0 can go up"), std::string::npos) << again->out();
}

// Three logs, with each processor request slowed by a second, so that a run can be stopped in the
// middle.
TEST_F(BackfillEndToEnd, StoppedByCtrlCOrKilledARunCarriesOnWithoutResendingFinishedLogs) {
    const auto first = old_log(stack.logs() / "WoWCombatLog-010124_201500.txt", 1'000'000, 0);
    old_log(stack.logs() / "WoWCombatLog-010224_201500.txt", 20'000'000, 100000);
    old_log(stack.logs() / "WoWCombatLog-010324_201500.txt.gz", 20'000'000, 300000);
    slow_processor(1000);

    auto upload = backfill({"upload", "--all"});
    // Waits until the second of three logs starts, so the first has gone up whole before Ctrl-C.
    ASSERT_TRUE(stack.wait_until([&] { return says(*upload, "[2/3] uploading"); }, 60s))
        << upload->err();
    upload->signal(SIGINT);
    // Ctrl-C ends the run with status 130 and says it can be carried on.
    EXPECT_EQ(finish(*upload, 60s), 130) << upload->err();
    EXPECT_NE(upload->err().find("the upload of older logs was stopped: it can be carried on"), std::string::npos)
        << upload->err();
    // The first log's held size is kept, to show later that it was never sent again.
    const auto first_held = stack.held(first.filename().string());
    ASSERT_TRUE(first_held);

    // Carried on, then killed outright in the middle of a log.
    auto resumed = backfill({"resume"});
    // Either line shows that the resumed run has begun, and it reports two logs left.
    ASSERT_TRUE(stack.wait_until([&] { return says(*resumed, "carrying on from byte") || says(*resumed, "[1/2] uploading"); },
                                 60s))
        << resumed->err();
    EXPECT_NE(resumed->err().find("uploading older logs: 2 to go"), std::string::npos) << resumed->err();
    // Kills the run once more than 8 MB of the second log's 20 MB are held, so that the next run
    // has to carry on in the middle of that log.
    ASSERT_TRUE(stack.wait_until([&] {
        const auto second = stack.held("WoWCombatLog-010224_201500.txt");
        return second && second->bytes > 8'000'000;
    }, 60s));
    resumed->signal(SIGKILL);
    finish(*resumed, 10s);

    // Removes the delay so that the last run finishes within its limit.
    stack.control("DELETE", "/dev/faults");
    auto last = backfill({"resume"});
    ASSERT_EQ(finish(*last), 0) << last->err();
    // The first log is not uploaded again, and its held size matches what was kept after Ctrl-C.
    EXPECT_EQ(last->err().find("uploading " + first.string()), std::string::npos) << last->err();
    EXPECT_NE(last->err().find("carrying on from byte"), std::string::npos) << last->err();
    expect_all_held();
    EXPECT_EQ(stack.held(first.filename().string())->bytes, first_held->bytes);

    // With nothing left to carry on, resume exits with status 1.
    auto nothing = backfill({"resume"});
    EXPECT_EQ(finish(*nothing), 1);
    EXPECT_NE(nothing->err().find("uploading older logs: nothing to carry on"), std::string::npos) << nothing->err();
}

// Offsets past 2^31 on both sides, on a real log of that size, as a player's
// long raid night gives (past 2^32 the reader and the processor are tested on
// sparse files). Generated, streamed to disk and compared from disk: neither
// side of the test holds it in memory.
TEST_F(BackfillEndToEnd, ALogOfMoreThanTwoGibibytesGoesUpWhole) {
    // 2,300,000,000 is past 2^31 (2,147,483,648). The check needs 2 × size + 1 GB free, which is
    // 5.6 GB.
    constexpr std::uintmax_t size = 2'300'000'000;
    const auto space = std::filesystem::space(dir.path());
    if (space.available < 2 * size + 1'000'000'000) GTEST_SKIP() << "needs 6 GB free in the temp folder";

    const auto log = stack.logs() / "WoWCombatLog-010124_201500.txt";
    {
        std::ofstream out(log, std::ios::binary);
        out << version_line;
        std::uintmax_t written = version_line.size();
        // Appends 32 MB chunks, moving first by 100000 each time, until written reaches size. The
        // file can go past size by up to one chunk, so later checks use file_size and not size.
        for (int first = 0; written < size; first += 100'000) {
            const std::string chunk = damage_lines(32'000'000, first);
            out << chunk;
            written += chunk.size();
        }
        ASSERT_TRUE(out.flush());
    }
    testing::set_modified(log, std::chrono::system_clock::now() - std::chrono::hours(24 * 30));

    auto upload = backfill({"upload", "--all"});
    ASSERT_EQ(finish(*upload, 1800s), 0) << upload->err();
    const auto held = stack.held(log.filename().string());
    ASSERT_TRUE(held);
    EXPECT_EQ(held->bytes, std::filesystem::file_size(log));

    const auto copy = server_copy(log.filename().string());
    ASSERT_TRUE(copy);
    std::ifstream original(log, std::ios::binary);
    std::ifstream kept(*copy, std::ios::binary);
    // Reads both files in 1 MiB steps and compares each step's count and bytes. The loop stops
    // once either stream fails, and the total is then checked against the file size.
    std::vector<char> a(1 << 20), b(1 << 20);
    std::uintmax_t compared = 0;
    while (original && kept) {
        original.read(a.data(), static_cast<std::streamsize>(a.size()));
        kept.read(b.data(), static_cast<std::streamsize>(b.size()));
        ASSERT_EQ(original.gcount(), kept.gcount()) << "at byte " << compared;
        ASSERT_TRUE(std::equal(a.begin(), a.begin() + original.gcount(), b.begin())) << "near byte " << compared;
        compared += static_cast<std::uintmax_t>(original.gcount());
    }
    EXPECT_EQ(compared, std::filesystem::file_size(log));
}

TEST_F(BackfillEndToEnd, AGzipLogOfMoreThanFourGibibytesGoesUpWhole) {
    // gzip keeps a member's length modulo 2^32 only: past 4 GiB nothing may rely on it.
    constexpr std::uint64_t size = (4ULL << 30) + 5'000'000;
    const auto space = std::filesystem::space(dir.path());
    if (space.available < size + 2'000'000'000) GTEST_SKIP() << "needs 6.3 GB free in the temp folder";

    // Lines repeated within deflate's 32 KiB window, so that the compressed log stays a few megabytes.
    const std::string block = damage_lines(16'000, 0);
    const auto log = stack.logs() / "WoWCombatLog-010124_201500.txt.gz";
    // ByteCheck keeps a running length and CRC-32 of the plain bytes written, which are later
    // compared with the stored copy's.
    ByteCheck written;
    {
        std::ofstream out(log, std::ios::binary);
        // The sink writes compressed bytes to the file and fails once the stream goes bad.
        const ByteSink to_file = [&](std::string_view bytes) -> Status {
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            return out ? Status{} : fail_text("can't write the test's log");
        };
        GzipEncoder gzip(1, 1 << 20);
        ASSERT_TRUE(gzip.write(version_line, to_file));
        written.add(version_line);
        // Writes the block again and again, cutting the last piece so that the plain length lands
        // exactly on size.
        while (written.length < size) {
            const std::string_view part =
                std::string_view(block).substr(0, std::min<std::uint64_t>(block.size(), size - written.length));
            ASSERT_TRUE(gzip.write(part, to_file));
            written.add(part);
        }
        ASSERT_TRUE(gzip.finish(to_file));
        ASSERT_TRUE(out.flush());
    }
    testing::set_modified(log, std::chrono::system_clock::now() - std::chrono::hours(24 * 30));

    auto upload = backfill({"upload", "--all"});
    ASSERT_EQ(finish(*upload, 1800s), 0) << upload->err();
    const std::string name = "WoWCombatLog-010124_201500.txt";
    const auto held = stack.held(name);
    ASSERT_TRUE(held);
    // The held byte count is the plain length, not the compressed file's size.
    EXPECT_EQ(held->bytes, size);

    // Compared by length and CRC-32 as it is read, never held in memory.
    const auto copy = server_copy(name);
    ASSERT_TRUE(copy);
    std::ifstream kept(*copy, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    ByteCheck stored;
    // Loops until a read returns nothing. The last, partial read fails the stream but still has
    // gcount above zero, so its bytes are counted.
    while (kept.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || kept.gcount() > 0) {
        stored.add(std::string_view(buffer.data(), static_cast<std::size_t>(kept.gcount())));
    }
    EXPECT_EQ(stored.length, written.length);
    EXPECT_EQ(stored.crc, written.crc);
}

// The slow processor keeps the first run going while a second run starts. The second must exit
// with status 1 and give both messages.
TEST_F(BackfillEndToEnd, ASecondRunAtTheSameTimeIsRefused) {
    old_log(stack.logs() / "WoWCombatLog-010224_201500.txt", 20'000'000, 0);
    slow_processor(1000);
    auto running = backfill({"upload", "--all"});
    ASSERT_TRUE(stack.wait_until([&] { return says(*running, "uploading older logs into"); }, 60s))
        << running->err();
    auto second = backfill({"upload", "--all"});
    EXPECT_EQ(finish(*second, 30s), 1);
    EXPECT_NE(second->err().find("uploading older logs: another upload is running (corvane-agent backfill)"),
              std::string::npos)
        << second->err();
    EXPECT_NE(second->err().find("another upload of older logs is running on this computer"), std::string::npos);
    // SIGKILL ends the first run at once, so the test doesn't wait for it to finish.
    running->signal(SIGKILL);
    finish(*running, 10s);
}

}  // namespace
}  // namespace corvane
