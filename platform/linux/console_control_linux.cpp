// SIGINT and SIGTERM are blocked in the process and collected by one thread
// with sigwait, so nothing runs inside a signal handler.
#include "platform/console_control.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

#include "platform/linux/error_text.h"
#include "platform/named_thread.h"

namespace corvane::platform {

Status listen_for_end_requests(std::function<void(int count)> on_request) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    if (const int error = pthread_sigmask(SIG_BLOCK, &signals, nullptr); error != 0) {
        return fail_text(error_text(error));
    }
    auto started = start_named_thread("corvane-console", [signals, on_request = std::move(on_request)] {
        int count = 0;
        for (;;) {
            int received = 0;
            if (sigwait(&signals, &received) != 0) continue;
            on_request(++count);
        }
    });
    if (!started) return fail(std::move(started.error()));
    started->detach();
    return {};
}

}  // namespace corvane::platform
