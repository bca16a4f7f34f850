// What every route of the devserver works on: its options, the store, the
// pass signer, the faults, the log processor's files and what the session
// pages have read of them. One per server, shared by its worker threads;
// each part guards itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "devserver/dev_server.h"
#include "devserver/faults.h"
#include "devserver/log_summary.h"
#include "devserver/processor_store.h"
#include "devserver/store.h"
#include "devserver/upload_pass.h"

namespace corvane::devserver {

struct ServerState {
    // Opens the store in the data folder and reads (or makes) the pass secret.
    ServerState(DevServerOptions options, std::string address);

    DevServerOptions options;
    std::string address;  // the public base address, without a trailing "/"
    Store store;
    PassSigner passes;
    Faults faults;
    ProcessorStore processor;
    LogSummaries summaries;

    // Wall time in milliseconds since 1970, from the server's clock.
    std::int64_t now_ms() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(options.clock->wall().time_since_epoch()).count();
    }
};

}  // namespace corvane::devserver
