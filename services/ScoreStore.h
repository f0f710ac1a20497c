#pragma once
// Where the leaderboard service keeps its scores. One small interface with
// portable SQL behind it, so the SQLite store can give way to a server
// database when one machine is outgrown (docs/ARCHITECTURE.md).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bt::services {

struct Score {
  std::string player;
  int64_t timeMs = 0;
  int64_t postedAt = 0;  // seconds since 1970
};

class ScoreStore {
 public:
  virtual ~ScoreStore() = default;
  // Adds one score; false with `error` when storage failed.
  virtual bool Add(const std::string& board, const std::string& player, int64_t timeMs, int64_t postedAt,
                   std::string* error) = 0;
  // The best `count` scores of a board, fastest first; a player's best only.
  virtual std::vector<Score> Top(const std::string& board, int count) = 0;
};

// Opens (or creates) the SQLite file at `path` (":memory:" for tests) with the
// schema from schema.sql; null with `error` when it cannot.
std::unique_ptr<ScoreStore> OpenSqliteStore(const std::string& path, std::string* error);

}  // namespace bt::services
