// The sign-in file: whatever it holds, loading it gives the sign-in, nothing,
// or an error.
#include "agent/config/credentials.h"
#include "tests/fuzz/fuzz_input.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::string_view server = "http://127.0.0.1:4748";
    const CredentialsFolder folder{fuzz::scratch_folder()};
    static const std::string name = sign_in_file_name(server).value();
    fuzz::write_file(*folder.location / name, fuzz::text_of(data, size));
    auto loaded = load_credentials(folder, server);
    if (!loaded) fuzz::check(!loaded.error().text().empty(), "an error says why");
    return 0;
}
