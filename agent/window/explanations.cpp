/*
 * Writes the window's longer explanations as lists of paragraphs, each returned as a vector of
 * strings for the caller to lay out. There are three: the addon's, the sign-out question and the
 * archive's.
 */
#include "agent/window/explanations.h"

#include <fmt/format.h>

#include "agent/base/text.h"

namespace corvane {

std::vector<std::string> addon_explanation(const std::filesystem::path& addon_folder, const std::string& agree,
                                           bool sharing_turned_off, const std::string& sharing_switch) {
    // The sharing paragraph has two wordings, one for when sharing is turned off and one for every
    // other case. sharing_switch is placed in the middle of a sentence, so it has to read as a
    // place, as in "you can turn it on {}".
    const std::string sharing =
        sharing_turned_off
            ? fmt::format("You've turned sharing your character data off, so that record stays on this computer; you "
                          "can turn it on {}, to upload it to your Corvane account (your bags, bank, vault, and "
                          "currencies are visible only to you).",
                          sharing_switch)
            : fmt::format("Corvane uploads that record to your Corvane account when the game saves it. Your bags, "
                          "bank, vault, and currencies are visible only to you. You can turn this off {}.",
                          sharing_switch);
    // Three paragraphs: what the addon does, then the sharing text followed by what the addon
    // never does, then what the `agree` action does with the folder shown through path_text.
    return {
        "Corvane's addon turns on the game's combat logging (and Advanced Combat Logging) when you enter a dungeon or "
        "raid or start a key, so you don't have to type /combatlog. Out of combat, it also keeps a record of each "
        "character you play: its name, realm, class, and level, gear, bags, character bank and warband bank, Great "
        "Vault, currencies, keystone, and this week's Mythic+ runs.",
        fmt::format("{} It never records your account name or BattleTag. The addon reads no combat events, shows "
                    "nothing in combat, talks to nothing, and never turns logging off.",
                    sharing),
        fmt::format("{} puts it in {}, and Corvane keeps it up to date from then on (if you remove it, Corvane leaves it "
                    "removed; if what the addon does or shares changes, Corvane asks you again). If World of Warcraft "
                    "is running, type /reload in the game to load it (if it doesn't appear in the AddOns list then, "
                    "restart the game); otherwise it loads the next time you play.",
                    agree, path_text(addon_folder)),
    };
}

// The question always has its first paragraph. A second one is added only when a key is under way,
// because signing out then ends that key's live session.
std::vector<std::string> sign_out_question(bool in_key) {
    std::vector<std::string> paragraphs{
        "Sign out of Corvane on this computer? Your combat log stops going up until you sign in again."};
    if (in_key) paragraphs.push_back("A key is under way: signing out now ends its live session.");
    return paragraphs;
}

// Three paragraphs on archiving: where the archives go (a "Corvane archive" folder inside the logs
// folder), when a log is moved, using the wait from archive_wait_text, and what other tools that
// read the Logs folder lose.
std::vector<std::string> archive_explanation(const std::filesystem::path& logs_folder) {
    return {
        fmt::format("Combat logs take a lot of space. Corvane can compress old ones (to about a tenth of their size) "
                    "into {}, and remove them from the Logs folder.",
                    path_text(logs_folder / "Corvane archive")),
        fmt::format("A log is moved only once Corvane has uploaded all of it, it isn't the newest log, and the game "
                    "hasn't written to it for {}, and never while you're playing. WoWCombatLog.txt, and logs Corvane "
                    "only uploaded part of (or that were there before Corvane), are never moved. Nothing is deleted: "
                    "the archives stay until you remove them.",
                    archive_wait_text),
        "Warcraft Logs' uploader (and other tools) read the same Logs folder, and won't see a log once it's archived. "
        "If you upload to Warcraft Logs, do it before then, or leave this off.",
    };
}

}  // namespace corvane
