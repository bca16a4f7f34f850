// Compressing ahead must never hand out another piece's body: whatever was
// started ahead, and in whatever order, each piece comes back as exactly its
// own bytes.
#include "agent/upload/piece_compressor.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/gunzip.h"

namespace corvane {
namespace {

using testing::gunzip;

// A piece of a combat log, different for every number.
std::string piece(int number, std::size_t size = 256 * 1024) {
    std::string bytes;
    for (int line = 0; bytes.size() < size; ++line) {
        bytes +=
            "12/14/2026 20:16:02.410-5  "
            "SPELL_DAMAGE,Player-1305-0A1B2C3D,\"Kaelyth-Draenor\"," +
            std::to_string(number) + "," + std::to_string(line * 7919) + "\n";
    }
    bytes.resize(size);
    return bytes;
}

struct Step {
    bool ahead;  // start this piece ahead, or compress it now
    int number;
};

TEST(PieceCompressor, EachPieceComesBackAsItsOwnBytes) {
    const std::vector<std::vector<Step>> cases = {
        {{false, 1}},                                    // nothing started ahead
        {{true, 1}, {false, 1}},                         // the guess used
        {{true, 1}, {false, 1}, {false, 1}},             // used once, then compressed here
        {{true, 1}, {false, 2}, {false, 1}},             // a wrong guess stays for its own piece
        {{true, 1}, {true, 2}, {false, 1}, {false, 2}},  // a later start replaces an earlier one
        {{true, 1}, {true, 1}, {false, 1}},              // the same piece started twice
        {{true, 1}, {false, 2}},                         // stopping while a guess is still being compressed
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(index);
        PieceCompressor pieces;
        for (const Step &step : cases[index]) {
            if (step.ahead) {
                pieces.start_ahead(piece(step.number));
                continue;
            }
            auto compressed = pieces.compress(piece(step.number));
            ASSERT_TRUE(compressed);
            EXPECT_EQ(gunzip(*compressed), piece(step.number));
        }
    }
}

// The upload's own pattern, with answers that move it elsewhere now and
// then: start the next piece, compress this one, and sometimes skip ahead.
TEST(PieceCompressor, KeepsUpWithAnUploadThatSometimesGoesElsewhere) {
    std::mt19937 random(7);
    PieceCompressor pieces;
    int at = 0;
    for (int round = 0; round < 200; ++round) {
        auto compressed = pieces.compress(piece(at, 4096));
        ASSERT_TRUE(compressed);
        ASSERT_EQ(gunzip(*compressed), piece(at, 4096)) << "round " << round;
        pieces.start_ahead(piece(at + 1, 4096));
        at += random() % 5 == 0 ? 3 : 1;
    }
}

}  // namespace
}  // namespace corvane
