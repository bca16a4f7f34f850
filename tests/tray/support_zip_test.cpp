/*
 * Checks the support zip written by save_support_zip, and the tray's built-in icon pictures. Each
 * zip test writes logs into a temporary folder, saves the zip, and reads it back with read_zip to
 * compare entry names, texts, compression method and times. The read-back texts must show the home
 * folder replaced by "~" and the account folder by "<account>". The failure cases check the error
 * text's prefix and that neither the target nor its ".part" sibling is left behind. The last test
 * decodes the built-in pictures, then feeds decode_tray_png bytes that must be refused.
 */
#include "agent/app/support_zip.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <map>

#include "agent/app/tray_pictures.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

using testing::TempDir;
using testing::write_file;

// One entry as read back: its decompressed bytes, the compression method libzip reports, and its
// modification time as a time_t, so tests can compare against ZIP_CM_DEFLATE and to_time_t of the
// saved time.
struct ZipEntry {
    std::string text;
    std::uint16_t method = 0;
    std::time_t mtime = 0;
};

// The zip's entries in order, read back with libzip from the file's bytes
// (libzip opens files by narrow names, which a path outside ASCII on Windows isn't).
std::vector<std::pair<std::string, ZipEntry>> read_zip(const std::filesystem::path& path) {
    // The whole file is held in bytes, which must outlive the source and the archive; both are
    // closed before this function returns. The 0 passed to zip_source_buffer_create tells libzip
    // not to free the buffer.
    const std::string bytes = testing::read_file(path);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    // ZIP_CHECKCONS makes libzip check the archive's consistency on open, so a malformed zip fails
    // here. Opening is only tried when the source was made.
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    // EXPECT rather than ASSERT, because this helper returns a value; on failure it returns no
    // entries, and the callers' size ASSERT then stops the test.
    EXPECT_NE(archive, nullptr) << zip_error_strerror(&error);
    // When the open fails, the source still belongs to the caller and is freed here; after a
    // successful open the archive owns it, and zip_close frees it.
    if (!archive && source) zip_source_free(source);
    zip_error_fini(&error);
    std::vector<std::pair<std::string, ZipEntry>> entries;
    if (!archive) return entries;
    // Entries are read by index, in the order they are stored, so the tests can check each name's
    // position.
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, i, 0, &stat);
        ZipEntry entry;
        entry.method = stat.comp_method;
        entry.mtime = stat.mtime;
        // The buffer is sized from the stat's uncompressed size, so text holds the decompressed
        // bytes.
        entry.text.resize(stat.size);
        zip_file_t* file = zip_fopen_index(archive, i, 0);
        zip_fread(file, entry.text.data(), stat.size);
        zip_fclose(file);
        entries.emplace_back(stat.name, entry);
    }
    zip_close(archive);
    return entries;
}

// path += adds no separator, so the suffix joins the file name: "corvane-tray.log" with ".1"
// becomes "corvane-tray.log.1".
std::filesystem::path with_suffix(std::filesystem::path path, const char* suffix) {
    path += suffix;
    return path;
}

// The facts that about.txt is made from. Only saved varies between tests, because every entry's
// mtime must equal it.
AboutFacts facts_at(WallTime saved) {
    AboutFacts facts;
    facts.inputs.version = "0.10.0";
    facts.saved = saved;
    facts.system = "linux x86_64";
    return facts;
}

TEST(SupportZip, HoldsAboutAndTheLogsRedacted) {
    TempDir dir;
    const auto log = dir / "logs" / "corvane-tray.log";
    // The home folder is written into the logs as it stands, and every occurrence must come out as
    // "~".
    const std::string home = path_text(dir / "home" / "ann");
    write_file(log, "2025-01-31T18:04:05Z settings in " + home + "/.local/share/corvane/agent\n"
                    "2025-01-31T18:04:06Z read " + home + "/wow/_retail_/WTF/Account/SECRETACC/SavedVariables/x.lua\n");
    write_file(with_suffix(log, ".1"), "older " + home + "\n");
    const WallTime saved = std::chrono::sys_days{std::chrono::year{2025} / 1 / 31} + std::chrono::hours(18);
    const auto target = dir / "out" / "support.zip";
    std::filesystem::create_directories(target.parent_path());
    // A file already at the target must be replaced by the new zip.
    write_file(target, "an older zip of that name");

    ASSERT_TRUE(save_support_zip(target, facts_at(saved), {log, with_suffix(log, ".1")}, home));
    const auto entries = read_zip(target);
    // about.txt first, then the logs in the order they were passed.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].first, "about.txt");
    EXPECT_EQ(entries[1].first, "corvane-tray.log");
    EXPECT_EQ(entries[2].first, "corvane-tray.log.1");
    EXPECT_EQ(entries[1].second.text,
              "2025-01-31T18:04:05Z settings in ~/.local/share/corvane/agent\n"
              "2025-01-31T18:04:06Z read ~/wow/_retail_/WTF/Account/<account>/SavedVariables/x.lua\n");
    EXPECT_EQ(entries[2].second.text, "older ~\n");
    for (const auto& [name, entry] : entries) {
        EXPECT_EQ(entry.method, ZIP_CM_DEFLATE) << name;
        EXPECT_EQ(entry.mtime, std::chrono::system_clock::to_time_t(saved)) << name;
        // Checked in every entry, about.txt included.
        EXPECT_EQ(entry.text.find(home), std::string::npos) << name;
        EXPECT_EQ(entry.text.find("SECRETACC"), std::string::npos) << name;
    }
    // about.txt lists each log it holds, with a size in parentheses.
    EXPECT_NE(entries[0].second.text.find("- corvane-tray.log (" ), std::string::npos);
    // The zip is written under a ".part" name first, and that name must not remain after a
    // successful save.
    EXPECT_FALSE(std::filesystem::exists(with_suffix(target, ".part")));
}

TEST(SupportZip, MissingPreviousLogIsListedAndAFailedSaveLeavesNoZip) {
    TempDir dir;
    const auto log = dir / "corvane-tray.log";
    write_file(log, "one line\n");
    const auto target = dir / "report.zip";
    // A zero WallTime lies before 1980, which is what the mtime check below relies on.
    ASSERT_TRUE(save_support_zip(target, facts_at(WallTime{}), {log, with_suffix(log, ".1")}, ""));
    const auto entries = read_zip(target);
    ASSERT_EQ(entries.size(), 2u);
    // "one line\n" is 9 bytes. The missing ".1" log is listed as "not there" and adds no entry, so
    // there are only two entries and the save still succeeds.
    EXPECT_NE(entries[0].second.text.find("- corvane-tray.log (9 B)\n- corvane-tray.log.1: not there\n"),
              std::string::npos)
        << entries[0].second.text;
    // Before 1980 a zip can't say the time: its first moment stands in.
    EXPECT_EQ(entries[0].second.mtime, 315532800);

    // The parent folder is never created, so the file can't be made.
    const auto nowhere = dir / "no folder" / "report.zip";
    auto failed = save_support_zip(nowhere, facts_at(WallTime{}), {log}, "");
    ASSERT_FALSE(failed);
    // The error names the target path, then gives the reason after ": ".
    EXPECT_TRUE(failed.error().text.starts_with("couldn't save " + path_text(nowhere) + ": ")) << failed.error().text;
    EXPECT_FALSE(std::filesystem::exists(with_suffix(nowhere, ".part")));

    // A log that is there but can't be read (a folder in its place) ends the save.
    std::filesystem::create_directories(dir / "odd.log");
    // A folder where a log should be cannot be read, which fails the whole save instead of being
    // listed.
    auto unreadable = save_support_zip(dir / "x.zip", facts_at(WallTime{}), {dir / "odd.log"}, "");
    ASSERT_FALSE(unreadable);
    EXPECT_TRUE(unreadable.error().text.starts_with("couldn't read ")) << unreadable.error().text;
    // A failed read leaves no zip at the target.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.zip"));
}

// A Windows player's profile folder and save folder often have names outside
// ASCII: the zip goes where chosen, and the profile folder is taken out of
// the texts whichever separators and ASCII letter case the log wrote it with.
TEST(SupportZip, SavesUnderANameOutsideAsciiWithTheProfileFolderTakenOut) {
    TempDir dir;
    const auto profile = dir / "Users" / "\xc3\x85sa Str\xc3\xb6m \xe6\xbc\xa2";
    const std::string home = path_text(profile);
    std::string shouted = home;
    // Upper-cases only the ASCII letters; bytes outside ASCII are left as they are, since only
    // ASCII case is ignored when matching.
    for (char& c : shouted) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    std::string slashed = home;
    // Gives the home folder with forward slashes, as the log's second line writes it.
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    const auto log = profile / "AppData" / "Local" / "corvane" / "agent" / "logs" / "corvane-tray.log";
    write_file(log, "settings in " + home + "\\AppData\\Local\\corvane\\agent\n"
                    "game " + slashed + "/Games/World of Warcraft/_retail_/WTF/Account/ANN#1/SavedVariables\n"
                    "shouted " + shouted + "\\X, another's " + home + "bel\\Y\n");
    // The target folder's name is also outside ASCII, so both the writer and read_zip go through
    // it.
    const auto target = dir / "T\xc3\xa9l\xc3\xa9"
                                    "chargements \xf0\x9f\x98\x80" / "Corvane-logs-0.10.0-20250131-1804.zip";
    std::filesystem::create_directories(target.parent_path());

    ASSERT_TRUE(save_support_zip(target, facts_at(WallTime{}), {log, with_suffix(log, ".1")}, home));
    const auto entries = read_zip(target);
    ASSERT_EQ(entries.size(), 2u);
    // The upper-cased and slash-written forms both become "~", the account folder becomes
    // "<account>", and the home folder followed by "bel" is kept.
    EXPECT_EQ(entries[1].second.text, "settings in ~\\AppData\\Local\\corvane\\agent\n"
                                      "game ~/Games/World of Warcraft/_retail_/WTF/Account/<account>/SavedVariables\n"
                                      "shouted ~\\X, another's " + home + "bel\\Y\n");
    EXPECT_NE(entries[0].second.text.find("- corvane-tray.log.1: not there\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(with_suffix(target, ".part")));
}

TEST(TrayPictures, TheFourDecodeAndOthersAreRefused) {
    auto pictures = decode_tray_pictures();
    ASSERT_TRUE(pictures) << pictures.error().text;
    ASSERT_EQ(pictures->size(), 4u);
    // Each picture is 32 by 32 pixels with 4 bytes each: 4096 bytes.
    for (const auto& picture : *pictures) EXPECT_EQ(picture.rgba.size(), 32u * 32u * 4u);
    // Paused is Normal at 40 %: where Normal is opaque, Paused has alpha 0x66.
    const auto& normal = (*pictures)[0].rgba;
    const auto& paused = (*pictures)[2].rgba;
    int opaque = 0;
    // Starting at 3 and stepping by 4 visits each pixel's alpha byte; i-3, i-2 and i-1 are its
    // red, green and blue.
    for (std::size_t i = 3; i < normal.size(); i += 4) {
        if (normal[i] == 0xFF) {
            ++opaque;
            EXPECT_EQ(paused[i], 0x66);
            EXPECT_EQ(normal[i - 3], 0x2A);
            EXPECT_EQ(normal[i - 2], 0x9D);
            EXPECT_EQ(normal[i - 1], 0x8F);
        }
    }
    // Keeps a picture with almost no opaque pixels from passing the loop's checks without testing
    // anything.
    EXPECT_GT(opaque, 100);
    EXPECT_NE((*pictures)[1].rgba, normal);  // the dot
    EXPECT_NE((*pictures)[3].rgba, normal);  // the gap and the coral dot

    // The first 60 bytes of the first built-in PNG make a cut-off file. It must fail with the same
    // prefix as bytes that are no PNG at all.
    auto broken = decode_tray_png(std::string(built_in_tray_pngs()[0]).substr(0, 60));
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().text.starts_with("the tray's icon doesn't decode: ")) << broken.error().text;
    auto garbage = decode_tray_png("not a png at all");
    ASSERT_FALSE(garbage);
    EXPECT_TRUE(garbage.error().text.starts_with("the tray's icon doesn't decode: ")) << garbage.error().text;
}

}  // namespace
}  // namespace corvane
