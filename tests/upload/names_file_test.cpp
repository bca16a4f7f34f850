// uploads.json: its form on disk, the 256 entries it keeps, and when the live
// upload's copy is written.
#include "agent/upload/names_file.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Builds a distinct entry per number: the file id is fourteen zeros plus a two-digit value, so i=3
// gives "0000000000000013" and every id has 16 characters; ids repeat every 90 numbers, but the
// session name keeps each entry distinct.
Named entry(int i, std::optional<std::uint64_t> stored = std::nullopt) {
    return Named{"session-" + std::to_string(i), "00000000000000" + std::to_string(10 + i % 90), "WoWCombatLog.txt",
                 stored};
}

TEST(NamesFile, IsWrittenIndentedWithStoredLeftOutWhenUnknown) {
    testing::TempDir dir;
    // names_file_path is given the agent folder and yields the uploads.json path inside it; the
    // test writes there directly, so the folder need not exist beforehand.
    const auto path = names_file_path(dir / "agent");
    NamesFile names{{Named{"s1", "0123456789abcdef", "WoWCombatLog-010125_120000.txt", 3145728},
                     Named{"s1", "fedcba9876543210", "WoWCombatLog.f100-81.txt", std::nullopt}}};
    ASSERT_TRUE(write_names_file(path, names));
    // Entries keep their order, keys appear as session, file, name, stored, and an unknown stored
    // value drops the key rather than writing null.
    EXPECT_EQ(testing::read_file(path),
              "{\n"
              "  \"uploads\": [\n"
              "    {\n"
              "      \"session\": \"s1\",\n"
              "      \"file\": \"0123456789abcdef\",\n"
              "      \"name\": \"WoWCombatLog-010125_120000.txt\",\n"
              "      \"stored\": 3145728\n"
              "    },\n"
              "    {\n"
              "      \"session\": \"s1\",\n"
              "      \"file\": \"fedcba9876543210\",\n"
              "      \"name\": \"WoWCombatLog.f100-81.txt\"\n"
              "    }\n"
              "  ]\n"
              "}\n");
    EXPECT_EQ(read_names_file(path).value(), names);
    // A missing file reads as an empty NamesFile rather than as an error.
    EXPECT_EQ(read_names_file(dir / "missing.json").value(), NamesFile{});
}

TEST(NamesFile, AFileThatIsNotANamesFileCountsAsEmptyAndIsReplaced) {
    // Each text fails in a different way: not JSON, a top-level array, no uploads key, uploads not
    // an array, an entry without a name, or a negative stored value.
    const std::string bad[] = {"not json",
                               "[]",
                               "{}",
                               R"({"uploads": {}})",
                               R"({"uploads": [{"session": "s", "file": "f"}]})",
                               R"({"uploads": [{"session": "s", "file": "f", "name": "n", "stored": -1}]})"};
    for (const auto& text : bad) {
        testing::TempDir dir;
        testing::write_file(dir / "agent" / "uploads.json", text);
        // The reader rejects these texts, but KeptNames below starts empty from them and then
        // overwrites the file without adding a note.
        EXPECT_FALSE(read_names_file(dir / "agent" / "uploads.json")) << text;
        ManualClock clock;
        KeptNames kept({dir / "agent"}, clock);
        EXPECT_TRUE(kept.entries().empty()) << text;
        UploadNotes notes;
        kept.add(entry(1), notes);
        EXPECT_TRUE(notes.empty());
        // Only the new entry survives, so nothing from the rejected text is carried over.
        EXPECT_EQ(read_names_file(dir / "agent" / "uploads.json").value().uploads, std::vector{entry(1)});
    }
}

// With 256 entries already on disk, adding one more drops the oldest (entry 0), keeping the
// first-in order, and the add writes the file at once rather than waiting for save_if_due.
TEST(KeptNames, KeepsTheNewest256) {
    testing::TempDir dir;
    NamesFile full;
    for (int i = 0; i < 256; ++i) full.uploads.push_back(entry(i));
    ASSERT_TRUE(write_names_file(dir / "agent" / "uploads.json", full));
    ManualClock clock;
    KeptNames kept({dir / "agent"}, clock);
    UploadNotes notes;
    kept.add(entry(256), notes);
    // Saved at once: the oldest entry is gone from the file.
    const auto written = read_names_file(dir / "agent" / "uploads.json").value().uploads;
    ASSERT_EQ(written.size(), 256u);
    EXPECT_EQ(written.front(), entry(1));
    EXPECT_EQ(written.back(), entry(256));
}

TEST(KeptNames, StoredValuesAreWrittenAtMostEvery30Seconds) {
    testing::TempDir dir;
    const auto path = dir / "agent" / "uploads.json";
    ManualClock clock;
    KeptNames kept({dir / "agent"}, clock);
    UploadNotes notes;
    // The add writes the entry at once with no stored value, which is the baseline the first check
    // compares against.
    kept.add(Named{"s", "k", "A.txt", std::nullopt}, notes);
    const auto stored_on_disk = [&] { return read_names_file(path).value().uploads.front().stored; };

    kept.set_stored("s", "k", "A.txt", 100);
    clock.advance(29s);
    // At 29 s the change is held back; at 30 s save_if_due writes it.
    kept.save_if_due(notes);
    EXPECT_EQ(stored_on_disk(), std::nullopt);
    clock.advance(1s);
    kept.save_if_due(notes);
    EXPECT_EQ(stored_on_disk(), 100u);

    // The same value again changes nothing; only a value that differs is written.
    kept.set_stored("s", "k", "A.txt", 100);
    EXPECT_FALSE(kept.unsaved());
    kept.set_stored("s", "k", "A.txt", 200);
    // No entry has both this file id and name B.txt, so this call changes nothing.
    kept.set_stored("s", "k", "B.txt", 300);  // no such entry
    clock.advance(10s);
    kept.save_if_due(notes);
    // At 40 s the pending 200 is still too recent to write, counting from the write at 30 s; at 60
    // s it goes out.
    EXPECT_EQ(stored_on_disk(), 100u);
    EXPECT_TRUE(kept.unsaved());
    clock.advance(20s);
    kept.save_if_due(notes);
    EXPECT_EQ(stored_on_disk(), 200u);

    // forget_stored clears the value by file id alone, and save writes at once without waiting for
    // the 30 s gap.
    kept.forget_stored("k");
    kept.save(notes);
    EXPECT_EQ(stored_on_disk(), std::nullopt);
    // None of the writes in this test failed, so nothing was noted.
    EXPECT_TRUE(notes.empty());
}

TEST(KeptNames, AFailedWriteIsNotedOnceUntilAWriteSucceeds) {
    testing::TempDir dir;
    const auto folder = dir / "agent";
    const auto path = folder / "uploads.json";
    // A folder in its place: nothing can be renamed over it.
    std::filesystem::create_directories(path / "in the way");
    ManualClock clock;
    KeptNames kept({folder}, clock);
    UploadNotes notes;
    kept.add(entry(1), notes);
    kept.add(entry(2), notes);
    clock.advance(30s);
    kept.save_if_due(notes);
    // Two failed adds and a failed save_if_due leave a single note.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].text.starts_with("couldn't keep " + path.string() + " (")) << notes[0].text;
    // The note gives the path, then the error in parentheses, then the consequence.
    EXPECT_TRUE(notes[0].text.ends_with("): a log renamed later may go up again after a restart")) << notes[0].text;
    EXPECT_TRUE(kept.unsaved());

    std::filesystem::remove_all(path);
    clock.advance(30s);
    kept.save_if_due(notes);
    EXPECT_FALSE(kept.unsaved());
    // Success clears the unsaved state, and both earlier entries reach the file.
    EXPECT_EQ(read_names_file(path).value().uploads.size(), 2u);

    std::filesystem::remove(path);
    std::filesystem::create_directories(path / "in the way");
    kept.add(entry(3), notes);
    // After the success, a new failure is noted again.
    EXPECT_EQ(notes.size(), 2u);

    // Without a config folder there is nowhere to keep it.
    KeptNames nowhere({}, clock);
    UploadNotes nowhere_notes;
    nowhere.add(entry(1), nowhere_notes);
    ASSERT_EQ(nowhere_notes.size(), 1u);
    EXPECT_EQ(nowhere_notes[0].text,
              "couldn't keep uploads.json (no config folder on this system: set CORVANE_CONFIG_DIR): a log renamed "
              "later may go up again after a restart");
}

}  // namespace
}  // namespace corvane
