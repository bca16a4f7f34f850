/*
 * TempDir makes a uniquely named folder, by default in the system's temporary folder, through
 * platform::create_unique_folder, and removes it with all its contents when destroyed. write_file
 * and read_file move bytes as they are and throw on failure.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/files.h"

namespace corvane::testing {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

// Throws when the folder can't be made, so every TempDir holds a folder that exists.
TempDir::TempDir(const std::filesystem::path& base) {
    auto made = platform::create_unique_folder(base, "corvane-test");
    if (!made) throw std::runtime_error("can't make a temporary folder: " + made.error().text);
    path_ = std::move(*made);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing; whatever can't be removed stays
    // behind.
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps CRLF and other bytes exactly as given, and trunc replaces any earlier
    // contents.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) throw std::runtime_error("can't write " + path.string());
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("can't read " + path.string());
    std::ostringstream text;
    // Reads the whole file through its buffer; an empty file gives an empty string.
    text << in.rdbuf();
    return text.str();
}

}  // namespace corvane::testing
