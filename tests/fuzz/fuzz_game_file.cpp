// One of the game's files the set-up check reads (.build.info, Config.wtf, a
// character's AddOns.txt or an addon's .toc, as the build chooses): whatever
// it holds, the check gathers its facts and words its lines.
#include "agent/game/setup_check.h"
#include "tests/fuzz/fuzz_input.h"

using namespace corvane;

namespace {

// A game folder with every file the check reads, the fuzzed one among them.
struct GameFolder {
    std::filesystem::path root = fuzz::scratch_folder() / "World of Warcraft";
    std::filesystem::path retail = root / "_retail_";
    std::filesystem::path character = retail / "WTF" / "Account" / "ACCOUNT" / "Realm" / "Hero";
    std::filesystem::path fuzzed;

    GameFolder() {
        fuzz::write_file(root / ".build.info",
                         "Branch!STRING:0|Active!DEC:1|Version!STRING:0|Product!STRING:0\n"
                         "us|1|11.0.7.58238|wow\n");
        fuzz::write_file(retail / "WTF" / "Config.wtf", "SET advancedCombatLogging \"1\"\n");
        fuzz::write_file(retail / "Interface" / "AddOns" / "Corvane" / "Corvane.toc",
                         "## Interface: 110007\n## Version: 1.0.0\n");
        fuzz::write_file(character / "config-cache.wtf", "SET x \"1\"\n");
        fuzz::write_file(character / "AddOns.txt", "Corvane: enabled\n");
        std::filesystem::create_directories(retail / "Logs");
        const std::string_view which = CORVANE_FUZZED_GAME_FILE;
        if (which == "build_info") fuzzed = root / ".build.info";
        if (which == "config_wtf") fuzzed = retail / "WTF" / "Config.wtf";
        if (which == "addons_txt") fuzzed = character / "AddOns.txt";
        if (which == "toc") fuzzed = retail / "Interface" / "AddOns" / "Corvane" / "Corvane.toc";
        if (fuzzed.empty()) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const GameFolder folder;
    fuzz::write_file(folder.fuzzed, fuzz::text_of(data, size));
    const auto facts = gather_setup_facts(folder.retail / "Logs", std::chrono::system_clock::now());
    (void)setup_lines_text(setup_lines(facts));
    return 0;
}
