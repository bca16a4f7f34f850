// The three name forms a log goes up under, and reading them back from a
// processor's listing.
#include "agent/upload/upload_names.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Form = NameMatch::Form;

// Each insertion goes just before a final ".txt", and a name without one takes it at the very end,
// even after another extension: "WoWCombatLog.log" with restart 3 becomes "WoWCombatLog.log.r3". A
// followed insertion joins its two numbers with a hyphen after ".f".
TEST(UploadNames, InsertionsGoBeforeTxtOrAtTheEnd) {
    EXPECT_EQ(restarted_name("WoWCombatLog-010125_120000.txt", 2), "WoWCombatLog-010125_120000.r2.txt");
    EXPECT_EQ(followed_name("WoWCombatLog-010125_120000.txt", 52428, 81), "WoWCombatLog-010125_120000.f52428-81.txt");
    EXPECT_EQ(restarted_name("WoWCombatLog.log", 3), "WoWCombatLog.log.r3");
    EXPECT_EQ(followed_name("WoWCombatLog", 7, 9), "WoWCombatLog.f7-9");
}

TEST(UploadNames, AFreshRestartedNameIsTheSmallestUnused) {
    // Restart numbers start at 2. With nothing taken the answer is ".r2"; with ".r2" and ".r4"
    // taken, the smallest free number, 3, wins rather than going past the highest.
    EXPECT_EQ(fresh_restarted_name("A.txt", {}), "A.r2.txt");
    EXPECT_EQ(fresh_restarted_name("A.txt", {"A.txt", "A.r2.txt", "A.r4.txt"}), "A.r3.txt");
}

// base_name drops an insertion only when it is in a form match_name would accept. So ".r1", the
// zero-padded ".f01-81" and ".f5-0", with its zero second number, stay in the base, as does a name
// with no insertion at all.
TEST(UploadNames, TheBaseNameDropsOnlyAnInsertionThatReadsBack) {
    const std::pair<const char*, const char*> cases[] = {
        {"WoWCombatLog-010125_120000.txt", "WoWCombatLog-010125_120000.txt"},
        {"WoWCombatLog-010125_120000.r2.txt", "WoWCombatLog-010125_120000.txt"},
        {"WoWCombatLog-010125_120000.f52428-81.txt", "WoWCombatLog-010125_120000.txt"},
        {"WoWCombatLog.r3", "WoWCombatLog"},
        {"WoWCombatLog-010125_120000.r1.txt", "WoWCombatLog-010125_120000.r1.txt"},
        {"WoWCombatLog-010125_120000.f01-81.txt", "WoWCombatLog-010125_120000.f01-81.txt"},
        {"WoWCombatLog-010125_120000.f5-0.txt", "WoWCombatLog-010125_120000.f5-0.txt"},
        {"Archive-WoWCombatLog (1).txt", "Archive-WoWCombatLog (1).txt"},
    };
    for (const auto& [name, base] : cases) EXPECT_EQ(base_name(name), base) << name;
}

// match_name reads a listed name against the name the log was looked for under. An empty NameMatch
// stands for that name itself, a Restarted or Followed match carries the numbers read, and nullopt
// means the name is none of the three forms.
TEST(UploadNames, NamesReadBackOnlyInTheirExactForm) {
    const std::string name = "WoWCombatLog-010125_120000.txt";
    struct Case {
        std::string found;
        std::optional<NameMatch> expected;
    };
    // The rows pin the ranges. Restart numbers start at 2 and allow no leading zero or overflow.
    // Followed first numbers go up to 1099511627776 and second numbers from 1 to 4096, both
    // without padding or sign. Only one insertion is allowed, and ".txt" must match in case.
    const Case cases[] = {
        {name, NameMatch{}},
        {"WoWCombatLog-010125_120000.r2.txt", NameMatch{Form::Restarted, 2, 0, 0}},
        {"WoWCombatLog-010125_120000.r17.txt", NameMatch{Form::Restarted, 17, 0, 0}},
        {"WoWCombatLog-010125_120000.f52428-81.txt", NameMatch{Form::Followed, 0, 52428, 81}},
        {"WoWCombatLog-010125_120000.f1099511627776-4096.txt", NameMatch{Form::Followed, 0, 1099511627776, 4096}},
        {"WoWCombatLog-010125_120000.f0-1.txt", NameMatch{Form::Followed, 0, 0, 1}},
        // Out of range, not written that way, or not an insertion at all.
        {"WoWCombatLog-010125_120000.r1.txt", std::nullopt},
        {"WoWCombatLog-010125_120000.r0.txt", std::nullopt},
        {"WoWCombatLog-010125_120000.r02.txt", std::nullopt},
        {"WoWCombatLog-010125_120000.r.txt", std::nullopt},
        {"WoWCombatLog-010125_120000.r99999999999999999999999.txt", std::nullopt},
        {"WoWCombatLog-010125_120000.f1099511627777-81.txt", std::nullopt},
        {"WoWCombatLog-010125_120000.f5-0.txt", std::nullopt},
        {"WoWCombatLog-010125_120000.f5-4097.txt", std::nullopt},
        {"WoWCombatLog-010125_120000.f05-81.txt", std::nullopt},
        {"WoWCombatLog-010125_120000.f5-081.txt", std::nullopt},
        {"WoWCombatLog-010125_120000.f5-+81.txt", std::nullopt},
        {"WoWCombatLog-010125_120000.f5.txt", std::nullopt},
        {"WoWCombatLog-010125_120000.r2.r3.txt", std::nullopt},
        {"WoWCombatLog-010125_120000.x2.txt", std::nullopt},
        {"WoWCombatLog-010125_120001.txt", std::nullopt},
        {"WoWCombatLog-010125_120000.r2.TXT", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(match_name(c.found, name), c.expected) << c.found;
    // A name without ".txt" takes its insertions at the end.
    EXPECT_EQ(match_name("WoWCombatLog.r5", "WoWCombatLog"), (NameMatch{Form::Restarted, 5, 0, 0}));
    // Looked for under a name it went up as before.
    EXPECT_EQ(match_name("Old.r2.r3.txt", "Old.r2.txt"), (NameMatch{Form::Restarted, 3, 0, 0}));
}

// read_followed takes no searched-for name and reads the numbers only when the insertion is the
// last thing before ".txt" or the end. So a ".r" insertion, a zero second number or a ".x" after
// the insertion gives nullopt.
TEST(UploadNames, AFollowedNameSaysWhereTheLogWasFollowedFrom) {
    EXPECT_EQ(read_followed("WoWCombatLog-010125_120000.f52428-81.txt"), (FollowedParts{52428, 81}));
    EXPECT_EQ(read_followed("Renamed.f7-9"), (FollowedParts{7, 9}));
    EXPECT_EQ(read_followed("WoWCombatLog-010125_120000.txt"), std::nullopt);
    EXPECT_EQ(read_followed("WoWCombatLog-010125_120000.r2.txt"), std::nullopt);
    EXPECT_EQ(read_followed("WoWCombatLog.f5-0.txt"), std::nullopt);
    EXPECT_EQ(read_followed("WoWCombatLog.f5-81.x.txt"), std::nullopt);
}

}  // namespace
}  // namespace corvane
