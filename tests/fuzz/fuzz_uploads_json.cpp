// uploads.json: whatever it holds, reading it gives entries or an error, and
// entries read from it are written and read back unchanged.
#include "agent/upload/names_file.h"
#include "tests/fuzz/fuzz_input.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = names_file_path(fuzz::scratch_folder() / "read");
    fuzz::write_file(path, fuzz::text_of(data, size));
    auto names = read_names_file(path);
    if (!names) return 0;
    fuzz::check(names->uploads.size() <= names_file_limit, "no more entries than the limit");
    const auto written = names_file_path(fuzz::scratch_folder() / "written");
    fuzz::check(static_cast<bool>(write_names_file(written, *names)), "entries read can be written");
    auto again = read_names_file(written);
    fuzz::check(again && *again == *names, "entries survive being written and read back");
    return 0;
}
