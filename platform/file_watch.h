// Tells its owner when anything changes in a folder or in the folders inside
// it: a file written, made, renamed, moved in or out, or deleted. The watch
// only says when to look again; the owner still looks for itself, so a change
// told twice, or a batch of changes told once, costs nothing but a look.
//
// A watch can't always see every change: files on a network or FUSE file
// system change without the local system knowing, the system's watches can
// run out, and the folder itself can go. Then complete() turns false and the
// owner goes back to looking often; it may start a new watch later.
//
// The watch has a thread of its own ("corvane-watch") that calls `changed`
// after each batch of changes; the callback must be quick and may run at any
// moment until the watch is destroyed, which stops and joins the thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "agent/base/result.h"

namespace corvane::platform {

class FileWatch {
public:
    using Changed = std::function<void()>;

    // Fails with a sentence when the folder can't be watched at all.
    static Result<std::unique_ptr<FileWatch>> start(const std::filesystem::path& folder, Changed changed);

    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;
    ~FileWatch();

    // False once some change may go untold.
    bool complete() const;

private:
    struct Impl;
    explicit FileWatch(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvane::platform
