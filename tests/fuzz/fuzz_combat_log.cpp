// Lines of the combat log: whatever bytes the game writes, in pieces of any
// size, the activity tracker keeps a sane state.
#include "agent/logs/activity.h"
#include "tests/fuzz/fuzz_input.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte sets where the bytes are cut into pieces.
    const std::size_t piece = 1 + data[0];
    const std::string_view bytes = fuzz::text_of(data + 1, size - 1);
    ActivityState state;
    Instant now{};
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        feed_activity(state, follow_event::Data{std::string(bytes.substr(at, piece)), at}, now);
        now += std::chrono::seconds(1);
    }
    const auto facts = state.report(now);
    fuzz::check(!facts.in_boss || state.boss(), "a boss fight reported is one the tracker holds");
    if (state.zone()) fuzz::check(state.zone()->size() <= ActivityState::line_limit, "a zone fits in a line");
    return 0;
}
