/*
 * Builds the per-server state and reads or creates the pass secret in its own committed
 * transaction.
 */
#include "devserver/server_state.h"

#include "devserver/crypto.h"

namespace corvane::devserver {

namespace {

std::string pass_secret(Store& store) {
    auto tx = store.begin();
    std::string secret = Store::pass_secret(tx, [] { return random_bytes(32); });
    tx.commit();
    return secret;
}

}  // namespace

// Members start in declaration order, so the store is open before passes reads its secret.
ServerState::ServerState(DevServerOptions options_in, std::string address_in)
    : options(std::move(options_in)),
      address(std::move(address_in)),
      store(options.data_folder),
      passes(pass_secret(store)),
      processor(store, options.data_folder, options.finish_after) {}

}  // namespace corvane::devserver
