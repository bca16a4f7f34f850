/*
 * Checks PartList, which holds pointers to ServicePart objects and passes calls on to them.
 * earliest_due gives the smallest due() among its parts, or nullopt. step calls each part's step
 * in list order with one instant. quit calls each part's quit in the same order. RecordingPart
 * logs every call into a shared vector and reports a deadline the test sets, so call order and
 * timing can be compared with expected lists.
 */
#include "agent/service/part_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corvane {
namespace {

using namespace std::chrono_literals;

// A part that writes down each call, and whose deadline the test sets.
struct RecordingPart : ServicePart {
    // calls is a reference, so every part built with the same vector appends to one log, and that
    // vector must outlive the parts.
    RecordingPart(std::string name, std::vector<std::string>& calls) : name(std::move(name)), calls(calls) {}

    std::optional<Instant> due() const override { return deadline; }
    void step(Instant now) override {
        calls.push_back(name + " step");
        stepped_at = now;
        if (on_step) on_step();
    }
    void quit() override { calls.push_back(name + " quit"); }

    std::string name;
    std::vector<std::string>& calls;
    std::optional<Instant> deadline;
    std::optional<Instant> stepped_at;
    std::function<void()> on_step;
};

struct ThreeParts {
    // Declared before the parts so the vector exists when their references bind to it.
    std::vector<std::string> calls;
    RecordingPart first{"first", calls};
    RecordingPart second{"second", calls};
    RecordingPart third{"third", calls};
    // The list is given the addresses of the three members above, so it steps and quits exactly
    // these objects.
    PartList list{{&first, &second, &third}};
    std::vector<RecordingPart*> all{&first, &second, &third};
};

TEST(PartList, TheWaitEndsAtTheEarliestDeadlineWhicheverPartHasIt) {
    const Instant base = ManualClock().now();
    // Each part in turn holds the earliest deadline; the others hold later ones or none.
    for (std::size_t earliest = 0; earliest < 3; ++earliest) {
        for (const bool others_have_deadlines : {true, false}) {
            SCOPED_TRACE(testing::Message() << "earliest: part " << earliest << ", others "
                                            << (others_have_deadlines ? "later" : "none"));
            ThreeParts parts;
            for (std::size_t i = 0; i < 3; ++i) {
                if (i == earliest) {
                    parts.all[i]->deadline = base + 2s;
                } else if (others_have_deadlines) {
                    // The others get base + 3 s + i (for example part 2 gets base + 5 s), always
                    // after the earliest part's base + 2 s.
                    parts.all[i]->deadline = base + 3s + std::chrono::seconds(i);
                }
            }
            EXPECT_EQ(parts.list.earliest_due(), std::optional(base + 2s));
        }
    }
}

TEST(PartList, NoDeadlineAnywhereMeansNone) {
    ThreeParts parts;
    EXPECT_EQ(parts.list.earliest_due(), std::nullopt);
    EXPECT_EQ(PartList().earliest_due(), std::nullopt);
}

TEST(PartList, PartsAreSteppedInOrderWithOneTimeAndSeeEachOthersChanges) {
    ThreeParts parts;
    const Instant now = ManualClock().now() + 7s;
    // The first part's step gives the third a deadline, asked only after the step.
    parts.first.on_step = [&] { parts.third.deadline = now + 1s; };
    parts.list.step(now);
    EXPECT_EQ(parts.calls, (std::vector<std::string>{"first step", "second step", "third step"}));
    for (const RecordingPart* part : parts.all) EXPECT_EQ(part->stepped_at, std::optional(now));
    EXPECT_EQ(parts.list.earliest_due(), std::optional(now + 1s));
}

TEST(PartList, QuitReachesEveryPartInOrder) {
    ThreeParts parts;
    parts.list.quit();
    EXPECT_EQ(parts.calls, (std::vector<std::string>{"first quit", "second quit", "third quit"}));
}

}  // namespace
}  // namespace corvane
