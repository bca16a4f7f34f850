/*
 * Tests format_log_line and ProgramLog, a log file with a byte limit that rotates into a ".1" file
 * and can also run with no file at all. Every stamp comes from an injected ManualClock, so
 * expected lines are fixed text. ProgramLog::open takes a folder, a limit and the clock.
 * open_program_log wraps it: when no file can be opened, it writes one reason to the given stream
 * and returns a log without a file.
 */
#include "agent/process/program_log.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "agent/process/log_line.h"
#include "agent/process/program_log.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A fixed wall-clock instant; every stamp in these tests is read from it.
const WallTime start = WallTime{} + std::chrono::seconds(1738346645);

TEST(LogLine, FlattensLineBreaksIntoOneLine) {
    // CR and LF each become a space, so "a\r\nb" gives two spaces between the letters.
    EXPECT_EQ(format_log_line(start, "a\r\nb"), "2025-01-31T18:04:05Z a  b\n");
    // An empty message still gets the stamp, a space and the newline.
    EXPECT_EQ(format_log_line(start, ""), "2025-01-31T18:04:05Z \n");
    // A display name that would clear the screen shows as text.
    EXPECT_EQ(format_log_line(start, "signed in as \x1b[2J\x1b[HEve\tx"),
              "2025-01-31T18:04:05Z signed in as \uFFFD[2J\uFFFD[HEve\tx\n");
}

// Each test gets a fresh folder. Some tests never create the logs folder, and open then makes it.
class ProgramLogFile : public ::testing::Test {
protected:
    TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(start);
    std::filesystem::path file = dir / "logs" / "corvane-tray.log";
};

TEST_F(ProgramLogFile, AppendsToWhatIsThere) {
    write_file(file, "earlier\n");
    auto log = ProgramLog::open(dir / "logs", ProgramLog::default_limit, clock);
    ASSERT_TRUE(log);
    EXPECT_EQ(log.value()->path(), file);
    log.value()->write("second");
    // The new line is added after the existing text, which is left intact.
    EXPECT_EQ(read_file(file), "earlier\n2025-01-31T18:04:05Z second\n");
}

TEST_F(ProgramLogFile, RotatesBeforeALineWouldPassTheLimit) {
    // A 21-character stamp with its space, plus 10 characters and a newline, makes a 32-byte line.
    // 1048570 + 32 is more than 1048576, so the old file moves to ".1" before the write.
    write_file(file, std::string(1048570, 'x'));
    auto log = ProgramLog::open(dir / "logs", 1048576, clock);
    ASSERT_TRUE(log);
    log.value()->write("0123456789");
    EXPECT_EQ(read_file(file), format_log_line(start, "0123456789"));
    EXPECT_EQ(read_file(dir / "logs" / "corvane-tray.log.1").size(), 1048570u);
    // The support zip takes both, by the names the rotation uses.
    EXPECT_EQ(log.value()->files(), (std::vector<std::filesystem::path>{file, dir / "logs" / "corvane-tray.log.1"}));
    // A log with no file lists no files.
    EXPECT_TRUE(ProgramLog::without_file(clock)->files().empty());
}

TEST_F(ProgramLogFile, ALineThatFitsExactlyStaysInTheFile) {
    const std::string line = format_log_line(start, "0123456789");
    // The file is filled so this line brings it to exactly 100 bytes; reaching the limit exactly
    // is still allowed.
    write_file(file, std::string(100 - line.size(), 'x'));
    auto log = ProgramLog::open(dir / "logs", 100, clock);
    ASSERT_TRUE(log);
    log.value()->write("0123456789");
    EXPECT_EQ(read_file(file).size(), 100u);
    EXPECT_FALSE(std::filesystem::exists(dir / "logs" / "corvane-tray.log.1"));
}

TEST_F(ProgramLogFile, ALineLongerThanTheLimitGoesWholeIntoAnEmptyFile) {
    // Into an empty file, a line over the limit is written whole, neither dropped nor split. The
    // next write then rotates it out to ".1".
    auto log = ProgramLog::open(dir / "logs", 64, clock);
    ASSERT_TRUE(log);
    const std::string message(200, 'm');
    log.value()->write(message);
    EXPECT_EQ(read_file(file), format_log_line(start, message));
    log.value()->write("next");
    EXPECT_EQ(read_file(file), format_log_line(start, "next"));
    EXPECT_EQ(read_file(dir / "logs" / "corvane-tray.log.1"), format_log_line(start, message));
}

TEST_F(ProgramLogFile, ARotationThatCantRenameKeepsWritingTheSameFile) {
    // A folder with content in the ".1" name can't be replaced by the rename.
    write_file(dir / "logs" / "corvane-tray.log.1" / "blocker", "x");
    auto log = ProgramLog::open(dir / "logs", 60, clock);
    ASSERT_TRUE(log);
    // Each line is 21 + 40 + 1 = 62 bytes, over the 60-byte limit. The first goes whole into the
    // empty file. The second tries to rotate, the rename fails, and the line still lands in the
    // same file.
    log.value()->write(std::string(40, 'a'));
    log.value()->write(std::string(40, 'b'));
    const std::string text = read_file(file);
    EXPECT_NE(text.find(std::string(40, 'b')), std::string::npos);
}

TEST_F(ProgramLogFile, ThreadsNeverInterleaveLines) {
    auto opened = ProgramLog::open(dir / "logs", ProgramLog::default_limit, clock);
    ASSERT_TRUE(opened);
    auto log = opened.value();
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // Four threads write 500 lines each, every line one repeated letter, so a mixed line would
        // show interleaving.
        writers.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) log->write(std::string(50, char('a' + t)));
        });
    }
    for (auto& w : writers) w.join();
    std::istringstream lines(read_file(file));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        // After the 21-character stamp and space, the body must be 50 copies of its first letter.
        const std::string body = line.substr(21);
        EXPECT_EQ(body, std::string(50, body[0])) << line;
    }
    // 4 × 500 = 2000, so no line was lost or merged.
    EXPECT_EQ(count, 2000);
}

TEST(ProgramLog, CarriesOnWithoutAFile) {
    auto clock = std::make_shared<ManualClock>(start);
    std::ostringstream err;
    // An empty ConfigFolder gives a log without a file and a single message, prefixed with the
    // program's name.
    auto log = open_program_log(ConfigFolder{}, err, clock);
    EXPECT_EQ(err.str(), "corvane-tray: no folder for the log file\n");
    EXPECT_FALSE(log->path().has_value());
    // Writing to a log without a file is allowed, and the line is dropped.
    log->write("dropped");

    TempDir dir;
    write_file(dir / "agent", "a file where the folder should be");
    std::ostringstream err2;
    auto log2 = open_program_log(ConfigFolder{dir / "agent"}, err2, clock);
    // A file where the folder should be makes opening fail. The message ends in the system's words
    // for the error, and the log carries on without a path.
    EXPECT_EQ(err2.str(), "corvane-tray: can't open the log file: Not a directory\n");
    EXPECT_FALSE(log2->path().has_value());
}

}  // namespace
}  // namespace corvane
