// The devserver's state, in one SQLite file in its data folder: accounts,
// device codes and tokens (both kept only as SHA-256 hashes), upload
// sessions, character data, the secret that signs upload passes, and which
// files the log processor holds (their bytes live beside it, see
// ProcessorStore).
//
// Every operation runs inside a Transaction, which holds the store's lock
// and an SQLite transaction, so a route's read-check-write is one step for
// the server's worker threads. Failures throw StoreFailure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devserver/sqlite.h"

namespace corvane::devserver {

struct Account {
    std::string id;
    std::string display_name;
};

struct DeviceCode {
    std::string code_hash;
    std::string user_code;
    std::string device_name;
    std::int64_t created_ms = 0;
    std::int64_t expires_ms = 0;
    std::int64_t interval_s = 5;
    std::optional<std::int64_t> last_poll_ms;
    std::string state = "pending";  // pending, approved, denied, used
    std::optional<std::string> user_id;
};

struct Token {
    std::string token_hash;
    std::string user_id;
    std::string device_name;
    std::int64_t created_ms = 0;
    std::int64_t last_used_ms = 0;
    std::int64_t expires_ms = 0;
    bool revoked = false;
};

struct Session {
    std::string id;
    std::string kind;  // live or backfill
    std::string user_id;
    std::string token_hash;
    std::optional<std::string> visibility;
    std::int64_t created_ms = 0;
    bool ended = false;
};

// A name the log processor holds in a session.
struct ProcessorName {
    std::string name;
    bool finished = false;
};

struct CharacterFile {
    std::string user_id;
    std::string file_id;
    std::string sha256;
    std::int64_t size = 0;
    std::int64_t received_ms = 0;
    std::string bytes;
};

class Store {
public:
    explicit Store(const std::filesystem::path& data_folder);

    class Transaction {
    public:
        explicit Transaction(Store& store);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        // Ends the transaction and lets go of the store; nothing more may run on it.
        void commit();
        Database& db() { return store_.db_; }

    private:
        Store& store_;
        std::unique_lock<std::mutex> lock_;
        bool done_ = false;
    };

    Transaction begin() { return Transaction(*this); }

    // The account with this display name, made when there is none.
    static Account account_named(Transaction& tx, const std::string& display_name);
    static std::optional<Account> account(Transaction& tx, const std::string& id);

    static void add_device_code(Transaction& tx, const DeviceCode& code);
    static std::optional<DeviceCode> device_code_by_hash(Transaction& tx, const std::string& code_hash);
    static std::optional<DeviceCode> device_code_by_user_code(Transaction& tx, const std::string& user_code);
    static void update_device_code(Transaction& tx, const DeviceCode& code);
    static std::vector<DeviceCode> device_codes(Transaction& tx);

    static void add_token(Transaction& tx, const Token& token);
    static std::optional<Token> token(Transaction& tx, const std::string& token_hash);
    static void touch_token(Transaction& tx, const std::string& token_hash, std::int64_t now_ms);
    // One token by its hash, or every token when none is given; how many changed.
    static std::int64_t revoke_tokens(Transaction& tx, const std::optional<std::string>& token_hash);
    static std::int64_t expire_tokens(Transaction& tx, const std::optional<std::string>& token_hash,
                                      std::int64_t now_ms);

    static void add_session(Transaction& tx, const Session& session);
    static std::optional<Session> session(Transaction& tx, const std::string& id);
    static std::optional<Session> open_live_session(Transaction& tx, const std::string& token_hash);
    static bool end_session(Transaction& tx, const std::string& id);
    // Every session, newest first.
    static std::vector<Session> sessions(Transaction& tx);

    static void keep_character_file(Transaction& tx, const CharacterFile& file);
    static void note_character_upload(Transaction& tx, const std::string& user_id, std::int64_t now_ms);
    // Upload times of the account since then, oldest first.
    static std::vector<std::int64_t> character_uploads_since(Transaction& tx, const std::string& user_id,
                                                             std::int64_t since_ms);
    static std::vector<CharacterFile> character_files(Transaction& tx);
    static std::optional<CharacterFile> character_file(Transaction& tx, const std::string& user_id,
                                                       const std::string& file_id);

    // A session's names in the order they were made.
    static std::vector<ProcessorName> processor_names(Transaction& tx, const std::string& session_id);
    static std::optional<ProcessorName> processor_name(Transaction& tx, const std::string& session_id,
                                                       const std::string& name);
    static void add_processor_name(Transaction& tx, const std::string& session_id, const std::string& name,
                                   std::int64_t now_ms);
    static void finish_processor_name(Transaction& tx, const std::string& session_id, const std::string& name);
    // The sessions that have names, oldest first.
    static std::vector<std::string> processor_sessions(Transaction& tx);

    // The secret that signs upload passes, made once per data folder.
    static std::string pass_secret(Transaction& tx, const std::function<std::string()>& make);

private:
    std::mutex mutex_;
    Database db_;
};

}  // namespace corvane::devserver
