/*
 * Starts a program without waiting for it, through posix_spawn. File actions point descriptors 0,
 * 1 and 2 at /dev/null and change to the working folder, and DefaultSignals' attributes gain
 * POSIX_SPAWN_SETSID so the child leads a new session. The child gets this process's environment.
 */
#include "platform/start_program.h"

#include <fcntl.h>
#include <spawn.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/linux/default_signals.h"

extern char** environ;

namespace corvane::platform {

Status start_detached_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                              const std::filesystem::path& working_folder) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int stream : {0, 1, 2}) {
        // Input opens read-only and output and error write-only, so the child reads nothing and
        // its writes vanish.
        posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());

    DefaultSignals attributes;
    posix_spawnattr_t* spawn_attributes = const_cast<posix_spawnattr_t*>(attributes.get());
    short flags = 0;
    // The flags are read first so that those DefaultSignals already set are kept when SETSID is
    // added.
    posix_spawnattr_getflags(spawn_attributes, &flags);
    posix_spawnattr_setflags(spawn_attributes, static_cast<short>(flags | POSIX_SPAWN_SETSID));

    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings in words, which must outlive posix_spawn; argv[0] is the
    // program's path.
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t child = 0;
    const int error = posix_spawn(&child, program.c_str(), &actions, spawn_attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number rather than setting errno.
    if (error != 0) return fail_text(error_text(error));
    return {};
}

Result<std::filesystem::path> temporary_folder() {
    std::error_code error;
    auto folder = std::filesystem::temp_directory_path(error);
    if (error) return fail_text(error.message());
    return folder;
}

}  // namespace corvane::platform
