// A Wine prefix's system.reg: whatever it holds, the search reads the install
// paths from it and tries places inside the prefix alone.
#include "agent/game/wine_search.h"
#include "tests/fuzz/fuzz_input.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path prefix = [] {
        const auto folder = fuzz::scratch_folder() / "pfx";
        std::filesystem::create_directories(folder / "drive_c" / "windows");
        std::filesystem::create_directories(folder / "dosdevices");
        std::filesystem::create_directory_symlink("../drive_c", folder / "dosdevices" / "c:");
        return folder;
    }();
    fuzz::write_file(prefix / "system.reg", fuzz::text_of(data, size));
    const auto result = search_wine_prefixes({prefix});
    const auto drive = std::filesystem::canonical(prefix / "drive_c").string();
    if (const auto* not_found = std::get_if<GameNotFound>(&result)) {
        for (const auto& tried : not_found->tried) {
            fuzz::check(tried.string().starts_with(drive), "every place tried is on the prefix's drive");
        }
    }
    return 0;
}
