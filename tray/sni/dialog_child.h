// Boxes and file choosers shown by a short-lived program of their own
// (corvane-tray-dialog, which links GTK), so that the tray itself carries no
// toolkit. The request goes to its standard input, the answer comes from its
// standard output; while it runs a nested main loop keeps the tray answering
// the panel and the service. Lives on the main loop's thread.
#pragma once

#include <gio/gio.h>

#include <filesystem>

#include "agent/app/dialog_request.h"
#include "agent/base/result.h"

namespace corvane {

class DialogChild {
public:
    explicit DialogChild(std::filesystem::path program);
    DialogChild(const DialogChild&) = delete;
    DialogChild& operator=(const DialogChild&) = delete;

    // Errors: the program couldn't start, ended without an answer (it had no
    // display, or was closed), or gave one that doesn't read.
    Result<DialogAnswer> run(const DialogRequest& request);
    // Closes the dialog that is open, if any: the program is ending. Its run
    // gives an error.
    void close();

private:
    std::filesystem::path program_;
    GSubprocess* running_ = nullptr;
};

}  // namespace corvane
