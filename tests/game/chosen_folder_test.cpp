// The check of a folder the player picks, on folders built in a temp folder.
#include "agent/game/chosen_folder.h"

#include <gtest/gtest.h>

#include "agent/base/text.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using chosen_folder::Missing;
using chosen_folder::NotRetail;
using chosen_folder::Usable;
using State = Usable::State;

// A path as the player is shown it: with the system's own separators.
std::string shown(fs::path path) { return path_text(path.make_preferred()); }

// Every combat log written gets this same one line; the cases differ only in names and places.
const std::string log_text = "12/14/2026 20:15:00.123-5  COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1\n";

// A table case: the layout to build, the text typed, and one of three outcomes.
struct Case {
    const char* name;
    std::vector<std::string> folders;  // made inside the temp folder
    std::vector<std::string> logs;     // combat logs made there
    std::string picked;                // relative to the temp folder, as typed
    // The outcome, with paths relative to the temp folder.
    std::variant<std::pair<std::string, State>, std::string, std::pair<std::string, std::string>> expected;
};

// Whether the pick is the game folder, _retail_ or Logs, a usable pick resolves to _retail_/Logs.
// A folder of logs under another name is taken as it is. Classic folders are turned down by name,
// and a Logs folder outside retail that doesn't exist is just missing.
const Case cases[] = {
    {"the game folder", {}, {"World of Warcraft/_retail_/Logs/WoWCombatLog.txt"}, "World of Warcraft",
     std::pair{"World of Warcraft/_retail_/Logs", State::HasCombatLogs}},
    {"the retail folder before the game made Logs", {"World of Warcraft/_retail_"}, {}, "World of Warcraft/_retail_",
     std::pair{"World of Warcraft/_retail_/Logs", State::NotCreatedYet}},
    {"the Logs folder before the game made it", {"World of Warcraft/_retail_"}, {}, "World of Warcraft/_retail_/Logs",
     std::pair{"World of Warcraft/_retail_/Logs", State::NotCreatedYet}},
    {"an empty Logs folder", {"World of Warcraft/_retail_/Logs"}, {}, "World of Warcraft/_retail_/Logs",
     std::pair{"World of Warcraft/_retail_/Logs", State::LogsWithoutLogsYet}},
    {"a folder of logs under another name", {}, {"Saved logs/WoWCombatLog-121426_201500.txt"}, "Saved logs",
     std::pair{"Saved logs", State::HasCombatLogs}},
    {"some other empty folder", {"Documents"}, {}, "Documents", std::pair{"Documents", State::NoLogsAndNotLogs}},
    {"names' case differs on this disk", {}, {"World of Warcraft/_Retail_/logs/WoWCombatLog.txt"}, "World of Warcraft",
     std::pair{"World of Warcraft/_Retail_/logs", State::HasCombatLogs}},
    {"pasted with quotes, spaces and a separator", {}, {"World of Warcraft/_retail_/Logs/WoWCombatLog.txt"},
     "World of Warcraft/_retail_/\" \n", std::pair{"World of Warcraft/_retail_/Logs", State::HasCombatLogs}},
    {"a missing folder", {}, {}, "World of Warcraft", std::string("World of Warcraft")},
    {"a missing Logs folder outside retail", {"Games"}, {}, "Games/Logs", std::string("Games/Logs")},
    {"the classic folder", {"World of Warcraft/_classic_/Logs"}, {}, "World of Warcraft/_classic_",
     std::pair<std::string, std::string>{"World of Warcraft/_classic_", "the game's _classic_ folder"}},
    {"classic's logs", {"World of Warcraft/_classic_/Logs"}, {}, "World of Warcraft/_Classic_/Logs",
     std::pair<std::string, std::string>{"World of Warcraft/_Classic_/Logs", "the game's _classic_ logs"}},
    {"a game folder with only other flavors", {"World of Warcraft/_classic_era_", "World of Warcraft/_classic_"}, {},
     "World of Warcraft",
     std::pair<std::string, std::string>{"World of Warcraft",
                                         "a World of Warcraft folder with only _classic_, _classic_era_ in it"}},
};

// Each case gets its own temp folder, so no layout leaks into the next.
TEST(ChosenFolder, TurnsThePickIntoALogsFolderOrSaysWhyNot) {
    for (const auto& c : cases) {
        testing::TempDir dir;
        for (const auto& folder : c.folders) fs::create_directories(dir / folder);
        for (const auto& log : c.logs) testing::write_file(dir / log, log_text);
        // The pick is joined as text with a forward slash, as a player types it, so the quotes,
        // space and newline of the pasted case reach the check unchanged.
        const ChosenFolder outcome = check_chosen_folder(utf8_path(path_text(dir.path()) + "/" + c.picked));

        // The variant's alternative tells the outcome: a logs path with its state, a missing path,
        // or a path with the words for what it is instead of retail.
        if (const auto* usable = std::get_if<std::pair<std::string, State>>(&c.expected)) {
            // A usable outcome has no refusal text.
            EXPECT_EQ(outcome, ChosenFolder(Usable{dir / usable->first, usable->second})) << c.name;
            EXPECT_EQ(unusable_text(outcome), std::nullopt) << c.name;
        } else if (const auto* missing = std::get_if<std::string>(&c.expected)) {
            EXPECT_EQ(outcome, ChosenFolder(Missing{dir / *missing})) << c.name;
            // The missing path is shown with the system's separators, followed by the three kinds
            // of folder that are accepted.
            EXPECT_EQ(unusable_text(outcome),
                      shown(dir / *missing) +
                          " doesn't exist: give the World of Warcraft folder, its _retail_ folder, or its Logs folder")
                << c.name;
        } else {
            const auto& [path, description] = std::get<std::pair<std::string, std::string>>(c.expected);
            // In the classic-logs case _Classic_ is typed while _classic_ was made, and the
            // outcome keeps the spelling as typed.
            EXPECT_EQ(outcome, ChosenFolder(NotRetail{dir / path, description})) << c.name;
            // The refusal puts the description between the shown path and the retail-only note,
            // for example "... is the game's _classic_ folder, not retail: ...".
            EXPECT_EQ(unusable_text(outcome), shown(dir / path) + " is " + description +
                                                  ", not retail: Corvane reads retail's logs only "
                                                  "(World of Warcraft/_retail_/Logs)")
                << c.name;
        }
    }
}

}  // namespace
}  // namespace corvane
