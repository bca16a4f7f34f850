/*
 * Wraps the SQLite C API: Database owns one connection, and Statement owns one prepared statement
 * tied to it. Every failing call ends in failed or its own throw, which turns the connection's
 * last error message into a StoreFailure. Statements are bound, then stepped row by row, then read
 * by column. The destructors finalize and close the handles.
 */
#include "devserver/sqlite.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include "agent/base/text.h"

namespace corvane::devserver {

namespace {

// Marked noreturn so that step() needs no return after its last call to it. A null connection has
// no error message to give.
[[noreturn]] void failed(sqlite3* db, std::string_view doing) {
    throw StoreFailure(fmt::format("the database failed {}: {}", doing, db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr) != SQLITE_OK) {
        failed(db, "preparing a statement");
    }
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement& Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) failed(db_, "binding a number");
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's view may end once bind
    // returns.
    if (sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK) {
        failed(db_, "binding a text");
    }
    return *this;
}

Statement& Statement::bind_blob(int index, std::string_view bytes) {
    if (sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK) {
        failed(db_, "binding bytes");
    }
    return *this;
}

Statement& Statement::bind_null(int index) {
    if (sqlite3_bind_null(statement_, index) != SQLITE_OK) failed(db_, "binding a null");
    return *this;
}

bool Statement::step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    failed(db_, "running a statement");
}

void Statement::run() {
    while (step()) {
    }
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

std::string Statement::text(int column) const {
    // Read as a blob, so text with embedded NUL bytes comes back whole. An empty value gives a
    // null pointer and then an empty string.
    const auto* bytes = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(size)) : std::string();
}

std::optional<std::string> Statement::optional_text(int column) const {
    if (is_null(column)) return std::nullopt;
    return text(column);
}

bool Statement::is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

Database::Database(const std::filesystem::path& file) {
    // SQLite takes its file names as UTF-8 on every system.
    const auto name = path_utf8(file);
    if (!name) throw StoreFailure(fmt::format("can't open {}: the path isn't valid Unicode", path_text(file)));
    // FULLMUTEX opens the connection in SQLite's serialized mode, so one connection can be used
    // from several threads.
    if (sqlite3_open_v2(name->c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open may still allocate a handle, which carries the error message and must be
        // closed.
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreFailure(fmt::format("can't open {}: {}", *name, message));
    }
    // When the database is locked, waits up to 5000 ms before a call fails as busy.
    sqlite3_busy_timeout(db_, 5000);
}

Database::~Database() { sqlite3_close(db_); }

// sqlite3_exec runs every statement in the text, which lets the whole schema go in one call.
void Database::execute(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw StoreFailure(fmt::format("the database failed: {}", message));
    }
}

// Counts the rows changed by the most recent INSERT, UPDATE or DELETE on this connection.
std::int64_t Database::changes() const { return sqlite3_changes64(db_); }

}  // namespace corvane::devserver
