// Shows a file selected in its folder: the file manager's D-Bus interface
// (org.freedesktop.FileManager1 ShowItems), or else the folder opened with
// the system's handler.
#pragma once

#include <filesystem>

#include "agent/base/result.h"

namespace corvane {

Status show_in_folder_over_dbus(const std::filesystem::path& file);

}  // namespace corvane
