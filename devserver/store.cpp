/*
 * Keeps the devserver's records in one SQLite file in the data folder. The records are accounts,
 * device codes, tokens, sessions, character files and their uploads, processor names and secrets.
 * Every access method takes a Transaction. A Transaction holds the store's mutex and an immediate
 * SQLite transaction together, so only one runs at a time. Callers begin one, make their calls and
 * commit, and dropping it without commit rolls everything back. Each method prepares its SQL on
 * the spot, binds its values and maps result columns into plain structs by position.
 */
#include "devserver/store.h"

namespace corvane::devserver {

namespace {

// Every table is created only if absent, so opening an existing file keeps its rows. Account ids
// are integers, while other tables keep user ids as text.
constexpr const char* schema = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  display_name TEXT NOT NULL UNIQUE
);
CREATE TABLE IF NOT EXISTS device_codes (
  code_hash TEXT PRIMARY KEY,
  user_code TEXT NOT NULL UNIQUE,
  device_name TEXT NOT NULL,
  created_ms INTEGER NOT NULL,
  expires_ms INTEGER NOT NULL,
  interval_s INTEGER NOT NULL,
  last_poll_ms INTEGER,
  state TEXT NOT NULL CHECK (state IN ('pending', 'approved', 'denied', 'used')),
  user_id TEXT
);
CREATE TABLE IF NOT EXISTS tokens (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  device_name TEXT NOT NULL,
  created_ms INTEGER NOT NULL,
  last_used_ms INTEGER NOT NULL,
  expires_ms INTEGER NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS sessions (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL CHECK (kind IN ('live', 'backfill')),
  user_id TEXT NOT NULL,
  token_hash TEXT NOT NULL,
  visibility TEXT,
  created_ms INTEGER NOT NULL,
  ended INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS character_files (
  user_id TEXT NOT NULL,
  file_id TEXT NOT NULL,
  sha256 TEXT NOT NULL,
  size INTEGER NOT NULL,
  received_ms INTEGER NOT NULL,
  bytes BLOB NOT NULL,
  PRIMARY KEY (user_id, file_id)
);
CREATE TABLE IF NOT EXISTS character_uploads (
  user_id TEXT NOT NULL,
  at_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS processor_names (
  session_id TEXT NOT NULL,
  name TEXT NOT NULL,
  created_ms INTEGER NOT NULL,
  finished INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (session_id, name)
);
CREATE TABLE IF NOT EXISTS secrets (
  name TEXT PRIMARY KEY,
  value BLOB NOT NULL
);
)sql";

// device_code_row reads these columns by position, so the two must stay in the same order.
constexpr const char* device_code_columns =
    "code_hash, user_code, device_name, created_ms, expires_ms, interval_s, last_poll_ms, state, user_id";

DeviceCode device_code_row(const Statement& row) {
    DeviceCode code;
    code.code_hash = row.text(0);
    code.user_code = row.text(1);
    code.device_name = row.text(2);
    code.created_ms = row.integer(3);
    code.expires_ms = row.integer(4);
    code.interval_s = row.integer(5);
    // A code never polled has a null here and keeps its optional empty.
    if (!row.is_null(6)) code.last_poll_ms = row.integer(6);
    code.state = row.text(7);
    code.user_id = row.optional_text(8);
    return code;
}

// session_row reads these columns by position: the visibility may be null, and ended is stored as
// 0 or 1.
constexpr const char* session_columns = "id, kind, user_id, token_hash, visibility, created_ms, ended";

Session session_row(const Statement& row) {
    return Session{row.text(0),          row.text(1),    row.text(2),        row.text(3),
                   row.optional_text(4), row.integer(5), row.integer(6) != 0};
}

}  // namespace

Store::Store(const std::filesystem::path& data_folder) : db_(data_folder / "devserver.sqlite3") {
    // Write-ahead logging lets readers go on while a write is open.
    db_.execute("PRAGMA journal_mode = WAL");
    db_.execute(schema);
}

// Takes the mutex before BEGIN, so a second transaction on another thread waits for the lock here.
// BEGIN IMMEDIATE takes SQLite's write lock at once rather than at the first write.
Store::Transaction::Transaction(Store& store) : store_(store), lock_(store.mutex_) {
    store_.db_.execute("BEGIN IMMEDIATE");
}

// An uncommitted transaction, including one left by an exception, is rolled back here. The lock is
// then released as the member goes away.
Store::Transaction::~Transaction() {
    if (done_) return;
    try {
        store_.db_.execute("ROLLBACK");
    } catch (const StoreFailure&) {
        // Nothing more can be done about a failed rollback than SQLite does itself.
    }
}

void Store::Transaction::commit() {
    store_.db_.execute("COMMIT");
    // Marked done only after COMMIT succeeds. If COMMIT throws, the destructor still rolls back.
    done_ = true;
    // The transaction is over: the same thread may begin the next one.
    lock_.unlock();
}

// Returns the account under this name, made first when none exists. INSERT OR IGNORE leaves an
// existing name alone because of its UNIQUE constraint.
Account Store::account_named(Transaction& tx, const std::string& display_name) {
    tx.db().prepare("INSERT OR IGNORE INTO accounts (display_name) VALUES (?)").bind(1, display_name).run();
    auto select = tx.db().prepare("SELECT id, display_name FROM accounts WHERE display_name = ?");
    select.bind(1, display_name);
    if (!select.step()) throw StoreFailure("an account just made is gone");
    return Account{std::to_string(select.integer(0)), select.text(1)};
}

std::optional<Account> Store::account(Transaction& tx, const std::string& id) {
    // The text id is compared with the integer id cast to text: "7" finds account 7, but "07"
    // finds nothing.
    auto select = tx.db().prepare("SELECT id, display_name FROM accounts WHERE CAST(id AS TEXT) = ?");
    select.bind(1, id);
    if (!select.step()) return std::nullopt;
    return Account{std::to_string(select.integer(0)), select.text(1)};
}

void Store::add_device_code(Transaction& tx, const DeviceCode& code) {
    tx.db()
        .prepare(
            "INSERT INTO device_codes (code_hash, user_code, device_name, created_ms, expires_ms, interval_s, "
            "last_poll_ms, state, user_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, code.code_hash)
        .bind(2, code.user_code)
        .bind(3, code.device_name)
        .bind(4, code.created_ms)
        .bind(5, code.expires_ms)
        .bind(6, code.interval_s)
        .bind(7, code.last_poll_ms)
        .bind(8, code.state)
        .bind(9, code.user_id)
        .run();
}

std::optional<DeviceCode> Store::device_code_by_hash(Transaction& tx, const std::string& code_hash) {
    auto select =
        tx.db().prepare(std::string("SELECT ") + device_code_columns + " FROM device_codes WHERE code_hash = ?");
    select.bind(1, code_hash);
    if (!select.step()) return std::nullopt;
    return device_code_row(select);
}

std::optional<DeviceCode> Store::device_code_by_user_code(Transaction& tx, const std::string& user_code) {
    auto select =
        tx.db().prepare(std::string("SELECT ") + device_code_columns + " FROM device_codes WHERE user_code = ?");
    select.bind(1, user_code);
    if (!select.step()) return std::nullopt;
    return device_code_row(select);
}

// The hash is the key, so the code's hash, user code, device name and creation time never change
// once added.
void Store::update_device_code(Transaction& tx, const DeviceCode& code) {
    tx.db()
        .prepare(
            "UPDATE device_codes SET expires_ms = ?, interval_s = ?, last_poll_ms = ?, state = ?, user_id = ? "
            "WHERE code_hash = ?")
        .bind(1, code.expires_ms)
        .bind(2, code.interval_s)
        .bind(3, code.last_poll_ms)
        .bind(4, code.state)
        .bind(5, code.user_id)
        .bind(6, code.code_hash)
        .run();
}

// Oldest first, with rowid breaking ties between codes created in the same millisecond.
std::vector<DeviceCode> Store::device_codes(Transaction& tx) {
    auto select =
        tx.db().prepare(std::string("SELECT ") + device_code_columns + " FROM device_codes ORDER BY created_ms, rowid");
    std::vector<DeviceCode> codes;
    while (select.step()) codes.push_back(device_code_row(select));
    return codes;
}

void Store::add_token(Transaction& tx, const Token& token) {
    tx.db()
        .prepare(
            "INSERT INTO tokens (token_hash, user_id, device_name, created_ms, last_used_ms, expires_ms, revoked) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bind(1, token.token_hash)
        .bind(2, token.user_id)
        .bind(3, token.device_name)
        .bind(4, token.created_ms)
        .bind(5, token.last_used_ms)
        .bind(6, token.expires_ms)
        .bind(7, std::int64_t{token.revoked ? 1 : 0})
        .run();
}

std::optional<Token> Store::token(Transaction& tx, const std::string& token_hash) {
    auto select = tx.db().prepare(
        "SELECT token_hash, user_id, device_name, created_ms, last_used_ms, expires_ms, revoked FROM tokens "
        "WHERE token_hash = ?");
    select.bind(1, token_hash);
    if (!select.step()) return std::nullopt;
    return Token{select.text(0),    select.text(1),    select.text(2),        select.integer(3),
                 select.integer(4), select.integer(5), select.integer(6) != 0};
}

void Store::touch_token(Transaction& tx, const std::string& token_hash, std::int64_t now_ms) {
    tx.db()
        .prepare("UPDATE tokens SET last_used_ms = ? WHERE token_hash = ?")
        .bind(1, now_ms)
        .bind(2, token_hash)
        .run();
}

// A null hash binds NULL twice, so "? IS NULL" holds and every unrevoked token is revoked. Returns
// how many rows changed, with already revoked tokens not counted.
std::int64_t Store::revoke_tokens(Transaction& tx, const std::optional<std::string>& token_hash) {
    auto update = tx.db().prepare("UPDATE tokens SET revoked = 1 WHERE revoked = 0 AND (? IS NULL OR token_hash = ?)");
    update.bind(1, token_hash).bind(2, token_hash).run();
    return tx.db().changes();
}

// Brings forward to now only tokens that expire later than now, so ones already expired keep their
// time. A null hash applies this to all tokens, as in revoke_tokens.
std::int64_t Store::expire_tokens(Transaction& tx, const std::optional<std::string>& token_hash, std::int64_t now_ms) {
    auto update =
        tx.db().prepare("UPDATE tokens SET expires_ms = ? WHERE expires_ms > ? AND (? IS NULL OR token_hash = ?)");
    update.bind(1, now_ms).bind(2, now_ms).bind(3, token_hash).bind(4, token_hash).run();
    return tx.db().changes();
}

void Store::add_session(Transaction& tx, const Session& session) {
    tx.db()
        .prepare(
            "INSERT INTO sessions (id, kind, user_id, token_hash, visibility, created_ms, ended) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bind(1, session.id)
        .bind(2, session.kind)
        .bind(3, session.user_id)
        .bind(4, session.token_hash)
        .bind(5, session.visibility)
        .bind(6, session.created_ms)
        .bind(7, std::int64_t{session.ended ? 1 : 0})
        .run();
}

std::optional<Session> Store::session(Transaction& tx, const std::string& id) {
    auto select = tx.db().prepare(std::string("SELECT ") + session_columns + " FROM sessions WHERE id = ?");
    select.bind(1, id);
    if (!select.step()) return std::nullopt;
    return session_row(select);
}

// Gives the newest of the token's live sessions that has not ended.
std::optional<Session> Store::open_live_session(Transaction& tx, const std::string& token_hash) {
    auto select = tx.db().prepare(std::string("SELECT ") + session_columns +
                                  " FROM sessions WHERE kind = 'live' AND ended = 0 AND token_hash = ? "
                                  "ORDER BY created_ms DESC LIMIT 1");
    select.bind(1, token_hash);
    if (!select.step()) return std::nullopt;
    return session_row(select);
}

// True only when an open session ended here. An unknown or already ended id gives false.
bool Store::end_session(Transaction& tx, const std::string& id) {
    tx.db().prepare("UPDATE sessions SET ended = 1 WHERE id = ? AND ended = 0").bind(1, id).run();
    return tx.db().changes() > 0;
}

std::vector<Session> Store::sessions(Transaction& tx) {
    auto select = tx.db().prepare(std::string("SELECT ") + session_columns +
                                  " FROM sessions ORDER BY created_ms DESC, rowid DESC");
    std::vector<Session> sessions;
    while (select.step()) sessions.push_back(session_row(select));
    return sessions;
}

// Replacing on the (user_id, file_id) key keeps one file per user and file id, the latest sent.
void Store::keep_character_file(Transaction& tx, const CharacterFile& file) {
    tx.db()
        .prepare(
            "INSERT OR REPLACE INTO character_files (user_id, file_id, sha256, size, received_ms, bytes) "
            "VALUES (?, ?, ?, ?, ?, ?)")
        .bind(1, file.user_id)
        .bind(2, file.file_id)
        .bind(3, file.sha256)
        .bind(4, file.size)
        .bind(5, file.received_ms)
        .bind_blob(6, file.bytes)
        .run();
}

void Store::note_character_upload(Transaction& tx, const std::string& user_id, std::int64_t now_ms) {
    tx.db()
        .prepare("INSERT INTO character_uploads (user_id, at_ms) VALUES (?, ?)")
        .bind(1, user_id)
        .bind(2, now_ms)
        .run();
}

// Returns times strictly after since_ms, in ascending order.
std::vector<std::int64_t> Store::character_uploads_since(Transaction& tx, const std::string& user_id,
                                                         std::int64_t since_ms) {
    auto select = tx.db().prepare("SELECT at_ms FROM character_uploads WHERE user_id = ? AND at_ms > ? ORDER BY at_ms");
    select.bind(1, user_id).bind(2, since_ms);
    std::vector<std::int64_t> times;
    while (select.step()) times.push_back(select.integer(0));
    return times;
}

std::vector<CharacterFile> Store::character_files(Transaction& tx) {
    auto select = tx.db().prepare(
        "SELECT user_id, file_id, sha256, size, received_ms, bytes FROM character_files ORDER BY received_ms");
    std::vector<CharacterFile> files;
    while (select.step()) {
        files.push_back(CharacterFile{select.text(0), select.text(1), select.text(2), select.integer(3),
                                      select.integer(4), select.text(5)});
    }
    return files;
}

std::optional<CharacterFile> Store::character_file(Transaction& tx, const std::string& user_id,
                                                   const std::string& file_id) {
    auto select = tx.db().prepare(
        "SELECT user_id, file_id, sha256, size, received_ms, bytes FROM character_files WHERE user_id = ? AND "
        "file_id = ?");
    select.bind(1, user_id).bind(2, file_id);
    if (!select.step()) return std::nullopt;
    return CharacterFile{select.text(0),    select.text(1),    select.text(2),
                         select.integer(3), select.integer(4), select.text(5)};
}

std::vector<ProcessorName> Store::processor_names(Transaction& tx, const std::string& session_id) {
    auto select = tx.db().prepare("SELECT name, finished FROM processor_names WHERE session_id = ? ORDER BY rowid");
    select.bind(1, session_id);
    std::vector<ProcessorName> names;
    while (select.step()) names.push_back(ProcessorName{select.text(0), select.integer(1) != 0});
    return names;
}

std::optional<ProcessorName> Store::processor_name(Transaction& tx, const std::string& session_id,
                                                   const std::string& name) {
    auto select = tx.db().prepare("SELECT name, finished FROM processor_names WHERE session_id = ? AND name = ?");
    select.bind(1, session_id).bind(2, name);
    if (!select.step()) return std::nullopt;
    return ProcessorName{select.text(0), select.integer(1) != 0};
}

// A name already recorded for the session keeps its first creation time and finished mark.
void Store::add_processor_name(Transaction& tx, const std::string& session_id, const std::string& name,
                               std::int64_t now_ms) {
    tx.db()
        .prepare("INSERT OR IGNORE INTO processor_names (session_id, name, created_ms) VALUES (?, ?, ?)")
        .bind(1, session_id)
        .bind(2, name)
        .bind(3, now_ms)
        .run();
}

// An absent name changes nothing and raises no error.
void Store::finish_processor_name(Transaction& tx, const std::string& session_id, const std::string& name) {
    tx.db()
        .prepare("UPDATE processor_names SET finished = 1 WHERE session_id = ? AND name = ?")
        .bind(1, session_id)
        .bind(2, name)
        .run();
}

std::vector<std::string> Store::processor_sessions(Transaction& tx) {
    // Lists each session once, in the order its first name was added.
    auto select = tx.db().prepare("SELECT session_id FROM processor_names GROUP BY session_id ORDER BY MIN(rowid)");
    std::vector<std::string> sessions;
    while (select.step()) sessions.push_back(select.text(0));
    return sessions;
}

// Returns the stored secret when there is one. Otherwise it makes one and stores it in this
// transaction, where it lasts only if the caller commits.
std::string Store::pass_secret(Transaction& tx, const std::function<std::string()>& make) {
    auto select = tx.db().prepare("SELECT value FROM secrets WHERE name = 'pass'");
    if (select.step()) return select.text(0);
    std::string secret = make();
    tx.db().prepare("INSERT INTO secrets (name, value) VALUES ('pass', ?)").bind_blob(1, secret).run();
    return secret;
}

}  // namespace corvane::devserver
