#pragma once
// The leaderboard service's HTTP face: best times per bear, posted by games
// whose players chose to set a server. Everything from outside is checked:
// the board must be one of the 24, a time positive and plausible, a player
// name short, valid UTF-8 and free of control characters; each client may
// post only so often.
//
//   GET  /v1/health                     "ok"
//   GET  /v1/boards/BOARD/top           {"board": B, "scores": [{"rank", "player", "time_ms"}...]} (ten)
//   POST /v1/boards/BOARD/scores        {"player": "Name", "time_ms": 61230} -> 201, 400, 429
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "services/ScoreStore.h"

namespace httplib {
class Server;
}

namespace bt::services {

struct ServiceLimits {
  int postsPerMinute = 12;         // per client address
  size_t maxBodyBytes = 1024;
  int64_t minTimeMs = 1000;        // no level's bear is freed faster
  int64_t maxTimeMs = 24LL * 3600 * 1000;
  size_t maxNameChars = 24;        // code points
  int topCount = 10;
};

class ScoreService {
 public:
  // `now` gives seconds since 1970 (tests pass a clock they move).
  ScoreService(ScoreStore& store, ServiceLimits limits = {}, std::function<int64_t()> now = {});
  void Install(httplib::Server& server);

  static bool ValidBoard(const std::string& board);
  // The name as stored: trimmed; empty with `error` when it is refused.
  static std::string CleanName(const std::string& name, size_t maxChars, std::string* error);
  // Whether `client` may post now (and counts the post when it may).
  bool TakePost(const std::string& client);

 private:
  ScoreStore& store_;
  ServiceLimits limits_;
  std::function<int64_t()> now_;
  std::mutex mutex_;
  std::map<std::string, std::deque<int64_t>> posts_;  // client -> times of its recent posts
};

}  // namespace bt::services
