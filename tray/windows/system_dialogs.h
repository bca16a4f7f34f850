// The tray's boxes and pickers on the system's own dialogs: task dialogs
// (common controls 6, which the programs' manifest asks for) for the boxes
// asked from the loop, plain message boxes for the two shown before it
// runs, and the shell's file dialogs for folders, combat logs and the
// support zip. Each is modal to owner and runs the system's nested loop
// until the player answers; UI thread only (COM initialised there as a
// single-threaded apartment). The errors are the system's words when a
// dialog couldn't be shown.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agent/app/tray_face.h"

namespace corvane {

Result<bool> task_dialog(HWND owner, const std::string& title, const BoxText& text,
                         const std::optional<TrayFace::Buttons>& buttons);
// A box before the loop runs (already running, can't start), with no owner.
void start_box(const BoxText& text);

Result<std::optional<std::filesystem::path>> folder_dialog(HWND owner, const std::string& title,
                                                           const std::optional<std::filesystem::path>& start);
Result<std::vector<std::filesystem::path>> files_dialog(HWND owner, const std::string& title,
                                                        const std::string& filter_name,
                                                        const std::vector<std::string>& extensions,
                                                        const std::optional<std::filesystem::path>& start);
Result<std::optional<std::filesystem::path>> save_dialog(HWND owner, const std::string& title,
                                                         const std::string& proposed, const std::string& filter_name,
                                                         const std::string& extension,
                                                         const std::optional<std::filesystem::path>& start);

}  // namespace corvane
