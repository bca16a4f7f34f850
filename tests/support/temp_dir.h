// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "agent/base/text.h"

namespace corvane::testing {

class TempDir {
public:
    TempDir();
    // A folder made inside base rather than the system's temporary folder.
    explicit TempDir(const std::filesystem::path& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // name is UTF-8, as every text in the program.
    std::filesystem::path operator/(std::string_view name) const { return path_ / utf8_path(name); }

private:
    std::filesystem::path path_;
};

// Writes text to path, creating its folders.
void write_file(const std::filesystem::path& path, std::string_view text);
std::string read_file(const std::filesystem::path& path);

}  // namespace corvane::testing
