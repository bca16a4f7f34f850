// Every reader of a file from outside, given a named pipe or a link to a
// device in the file's place, says so at once instead of waiting for a
// writer that never comes or reading for ever.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "agent/config/credentials.h"
#include "agent/config/settings.h"
#include "agent/game/setup_check.h"
#include "agent/game/wine_registry.h"
#include "agent/upload/names_file.h"
#include "platform/files.h"
#include "platform/read_file.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// These are the three things that can sit where a reader expects a file. Folder must be reported
// as "Is a directory", and the other two as "not a regular file".
enum class NotAFile { Pipe, DeviceLink, Folder };

void put_in_place(const fs::path& path, NotAFile what) {
    fs::create_directories(path.parent_path());
    switch (what) {
        // Mode 0600 makes the pipe; opening it for reading would block until a writer appears.
        case NotAFile::Pipe: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
        // This is a symbolic link to a device that yields zero bytes without end, so a reader that
        // followed it would never reach an end of file.
        case NotAFile::DeviceLink: fs::create_symlink("/dev/zero", path); break;
        case NotAFile::Folder: fs::create_directory(path); break;
    }
}

struct Reader {
    const char* name;
    const char* file;  // where it reads, under the test's folder
    // The error it gives, empty when it gave none.
    std::function<std::string(const fs::path& folder)> read;
};


// Each entry pairs a path under the test folder with a lambda that calls one reader there and
// turns its result into error text. The path must be where that reader looks.
const Reader readers[] = {
    {"settings", "config/settings.json",
     [](const fs::path& folder) {
         auto read = read_settings(ConfigFolder{folder / "config"});
         return read ? std::string() : read.error().text();
     }},
    {"sign-in file", "credentials/http_127.0.0.1_4748.json",
     [](const fs::path& folder) {
         auto read = load_credentials(CredentialsFolder{folder / "credentials"}, "http://127.0.0.1:4748");
         return read ? std::string() : read.error().text();
     }},
    {"uploads.json", "config/uploads.json",
     [](const fs::path& folder) {
         auto read = read_names_file(names_file_path(folder / "config"));
         return read ? std::string() : read.error().text;
     }},
    {"Config.wtf", "World of Warcraft/_retail_/WTF/Config.wtf",
     [](const fs::path& folder) {
         // The three setup-fact readers are all given the Logs folder. Each entry checks only the
         // one fact whose file was replaced.
         const auto facts = gather_setup_facts(folder / "World of Warcraft" / "_retail_" / "Logs", {});
         const auto* error = std::get_if<Error>(&facts.advanced_combat_logging);
         return error ? error->text : std::string();
     }},
    {".build.info", "World of Warcraft/.build.info",
     [](const fs::path& folder) {
         const auto facts = gather_setup_facts(folder / "World of Warcraft" / "_retail_" / "Logs", {});
         const auto* error = std::get_if<Error>(&facts.game_version);
         return error ? error->text : std::string();
     }},
    {".toc", "World of Warcraft/_retail_/Interface/AddOns/Corvane/Corvane.toc",
     [](const fs::path& folder) {
         const auto facts = gather_setup_facts(folder / "World of Warcraft" / "_retail_" / "Logs", {});
         const auto* error = std::get_if<Error>(&facts.corvane);
         return error ? error->text : std::string();
     }},
    {"combat log", "Logs/WoWCombatLog.txt",
     [](const fs::path& folder) {
         auto opened = platform::ReadFile::open(folder / "Logs" / "WoWCombatLog.txt");
         return opened ? std::string() : opened.error().text;
     }},
    {"any file", "plain/file",
     [](const fs::path& folder) {
         auto read = platform::read_whole_file(folder / "plain" / "file");
         return read ? std::string() : read.error().text;
     }},
};

TEST(RegularFiles, EveryReaderRefusesPipesAndDevicesAtOnce) {
    for (const auto& reader : readers) {
        for (const auto what : {NotAFile::Pipe, NotAFile::DeviceLink, NotAFile::Folder}) {
            // The trace names the reader and the case's enum value (0 pipe, 1 device link, 2
            // folder), because all cases share one assertion.
            SCOPED_TRACE(std::string(reader.name) + " " + std::to_string(static_cast<int>(what)));
            // Each case gets a fresh folder, so one case's pipe, link or folder cannot affect the
            // next.
            testing::TempDir dir;
            put_in_place(dir / reader.file, what);
            const std::string error = reader.read(dir.path());
            const std::string expected = what == NotAFile::Folder ? "Is a directory" : "not a regular file";
            // Using find rather than equality lets a reader wrap the reason in text of its own.
            EXPECT_NE(error.find(expected), std::string::npos) << error;
        }
    }
}

TEST(RegularFiles, WineRegistryInAPipeIsNoRegistry) {
    testing::TempDir dir;
    put_in_place(dir / "system.reg", NotAFile::Pipe);
    // A pipe in place of the registry file yields no value.
    EXPECT_FALSE(WineRegistry::read(dir / "system.reg", {"Software"}).has_value());
}

}  // namespace
}  // namespace corvane
