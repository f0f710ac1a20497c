/*
 * Keeps the scores in a SQLite database. OpenSqliteStore opens the connection, applies the schema
 * and hands both over as a store that closes the connection when destroyed. Adding only inserts
 * rows, so a player's best time is worked out when a board is read. Both operations hold one mutex
 * while they use their statement and finalize it before returning, as sqlite3_close refuses a
 * connection with statements still open.
 */
#include <sqlite3.h>

#include <mutex>

#include "services/ScoreStore.h"

namespace bt::services {
namespace {

// services/schema.sql, embedded at build time.
const char* const kSchema =
#include "services_schema.inc"
    ;

class SqliteScoreStore final : public ScoreStore {
 public:
  explicit SqliteScoreStore(sqlite3* db) : db_(db) {}
  ~SqliteScoreStore() override { sqlite3_close(db_); }

  bool Add(const std::string& board, const std::string& player, int64_t timeMs, int64_t postedAt,
           std::string* error) override {
    // Also keeps the error text right: sqlite3_errmsg belongs to the connection, and another
    // thread's call could replace it before Fail reads it.
    std::lock_guard lock(mutex_);
    sqlite3_stmt* st = nullptr;
    const char* sql = "INSERT INTO scores (board, player, time_ms, posted_at) VALUES (?, ?, ?, ?)";
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) return Fail(error, st);
    // Parameters count from 1, while result columns count from 0. SQLITE_TRANSIENT makes SQLite
    // take its own copy of the text.
    sqlite3_bind_text(st, 1, board.c_str(), (int)board.size(), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, player.c_str(), (int)player.size(), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 3, timeMs);
    sqlite3_bind_int64(st, 4, postedAt);
    if (sqlite3_step(st) != SQLITE_DONE) return Fail(error, st);
    sqlite3_finalize(st);
    return true;
  }

  std::vector<Score> Top(const std::string& board, int count) override {
    std::lock_guard lock(mutex_);
    std::vector<Score> out;
    sqlite3_stmt* st = nullptr;
    // Each player's best time, then the fastest players.
    const char* sql =
        "SELECT player, MIN(time_ms), MIN(posted_at) FROM scores WHERE board = ? "
        "GROUP BY player ORDER BY MIN(time_ms), MIN(posted_at) LIMIT ?";
    // A failed prepare returns an empty list, which the caller cannot tell from a board without
    // scores.
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) {
      sqlite3_finalize(st);
      return out;
    }
    sqlite3_bind_text(st, 1, board.c_str(), (int)board.size(), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, count);
    while (sqlite3_step(st) == SQLITE_ROW) {
      Score s;
      const unsigned char* p = sqlite3_column_text(st, 0);
      // The column's text lives only until the next step, so it is copied here.
      s.player = p ? reinterpret_cast<const char*>(p) : "";
      s.timeMs = sqlite3_column_int64(st, 1);
      s.postedAt = sqlite3_column_int64(st, 2);
      out.push_back(std::move(s));
    }
    sqlite3_finalize(st);
    return out;
  }

 private:
  // Called with the mutex held, so it must not lock. The message is read before finalizing; a null
  // statement is fine to finalize.
  bool Fail(std::string* error, sqlite3_stmt* st) {
    if (error) *error = sqlite3_errmsg(db_);
    sqlite3_finalize(st);
    return false;
  }
  sqlite3* db_;
  std::mutex mutex_;
};

}  // namespace

std::unique_ptr<ScoreStore> OpenSqliteStore(const std::string& path, std::string* error) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite usually hands back a connection even when opening fails; it carries the message and
    // still has to be closed.
    if (error) *error = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return nullptr;
  }
  // Waits up to two seconds for another connection's lock before a call fails as busy.
  sqlite3_busy_timeout(db, 2000);
  char* msg = nullptr;
  // Runs at every open, so the schema has to accept a database that already has its tables.
  if (sqlite3_exec(db, kSchema, nullptr, nullptr, &msg) != SQLITE_OK) {
    if (error) *error = msg ? msg : "cannot create the schema";
    sqlite3_free(msg);
    sqlite3_close(db);
    return nullptr;
  }
  return std::make_unique<SqliteScoreStore>(db);
}

}  // namespace bt::services
