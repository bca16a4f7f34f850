// The API server's answers: the first byte picks the record read from the
// rest, as the body of a success or of a refusal.
#include "agent/api/api_answers.h"
#include "tests/fuzz/fuzz_input.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view body = fuzz::text_of(data + 1, size - 1);
    switch (data[0] % 9) {
        case 0: (void)read_answer<LoginStarted>(body); break;
        case 1: (void)read_answer<SignedIn>(body); break;
        case 2: (void)read_answer<AgentMe>(body); break;
        case 3: (void)read_answer<AgentSession>(body); break;
        case 4: (void)read_answer<BackfillSession>(body); break;
        case 5: (void)read_answer<UploadPass>(body); break;
        case 6: (void)read_answer<CharacterDataStored>(body); break;
        case 7: (void)refusal_message(body); break;
        default: (void)oauth_error_code(body); break;
    }
    return 0;
}
