/*
 * Serves the leaderboard over HTTP: reading a board's best times, and posting a new one. A post
 * passes the board name, the rate limit, the JSON shape, the time range and the name check in that
 * order, and the first failure answers with an error before the store is touched. The handlers
 * share the store, the limits and the clock through `this`, so the service must outlive the
 * server's use of them. They may run on several threads, which is why the table of recent posts
 * has a mutex.
 */
#include "services/ScoreService.h"

#include <httplib.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <regex>

namespace bt::services {
namespace {

using json = nlohmann::json;

void Answer(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json; charset=utf-8");
}

void Refuse(httplib::Response& res, int status, const std::string& why) { Answer(res, status, {{"error", why}}); }

// Decodes one UTF-8 sequence; -1 for a malformed one.
int32_t NextCodePoint(const std::string& s, size_t& i) {
  const unsigned char c = (unsigned char)s[i];
  // The lead byte's high bits give the length; a stray continuation byte gives 0 and is refused.
  // For C3 A9, C3 >> 5 is 6, so the length is 2; the mask 0x1F leaves 3, and (3 << 6) | 0x29 is
  // U+00E9.
  int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) return -1;
  int32_t cp = len == 1 ? c : c & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    const unsigned char d = (unsigned char)s[i + k];
    if ((d >> 6) != 0x2) return -1;
    cp = (cp << 6) | (d & 0x3F);
  }
  // The smallest value each length may carry, which refuses overlong forms: C0 80 decodes to 0,
  // below 0x80. Surrogates are refused too.
  static const int32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  // `i` moves only on success, so a caller that looped on after -1 would never end.
  i += len;
  return cp;
}

}  // namespace

ScoreService::ScoreService(ScoreStore& store, ServiceLimits limits, std::function<int64_t()> now)
    : store_(store), limits_(limits), now_(std::move(now)) {
  if (!now_)
    now_ = [] {
      return (int64_t)std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
}

bool ScoreService::ValidBoard(const std::string& board) {
  // regex_match needs the whole string to fit, so extra text on either side fails. Three levels by
  // eight bears make 24 boards.
  static const std::regex kBoard("leaderboard_level_[1-3]__bear_[1-8]");
  return std::regex_match(board, kBoard);
}

std::string ScoreService::CleanName(const std::string& name, size_t maxChars, std::string* error) {
  // Only outer spaces and tabs are trimmed; a tab inside the name is refused below as a control
  // character.
  size_t a = name.find_first_not_of(" \t"), b = name.find_last_not_of(" \t");
  std::string s = a == std::string::npos ? std::string() : name.substr(a, b - a + 1);
  if (s.empty()) {
    *error = "the player name is empty";
    return {};
  }
  size_t chars = 0;
  for (size_t i = 0; i < s.size();) {
    int32_t cp = NextCodePoint(s, i);
    if (cp < 0) {
      *error = "the player name is not valid UTF-8";
      return {};
    }
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0x2028 || cp == 0x2029) {
      *error = "the player name holds a control character";
      return {};
    }
    // Counts code points, not bytes. With a limit of 24 the 25th one refuses the name; nothing is
    // cut short.
    if (++chars > maxChars) {
      *error = "the player name is longer than " + std::to_string(maxChars) + " characters";
      return {};
    }
  }
  return s;
}

bool ScoreService::TakePost(const std::string& client) {
  std::lock_guard lock(mutex_);
  // The clock is read under the lock, so threads append their times in turn. A post made at second
  // 100 still counts at 159 and is dropped at 160.
  const int64_t now = now_();
  // Forget clients that have been quiet for a minute, so the table stays small.
  for (auto it = posts_.begin(); it != posts_.end();) {
    while (!it->second.empty() && it->second.front() <= now - 60) it->second.pop_front();
    it = it->second.empty() && it->first != client ? posts_.erase(it) : std::next(it);
  }
  auto& times = posts_[client];
  // A refused post is not recorded, so repeated tries do not lengthen the wait.
  if ((int)times.size() >= limits_.postsPerMinute) return false;
  times.push_back(now);
  return true;
}

void ScoreService::Install(httplib::Server& server) {
  // httplib itself turns down larger bodies, before the post handler runs.
  server.set_payload_max_length(limits_.maxBodyBytes);
  server.Get("/v1/health", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });

  server.Get(R"(/v1/boards/([A-Za-z0-9_]{1,64})/top)", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string board = req.matches[1];
    if (!ValidBoard(board)) return Refuse(res, 404, "no such board");
    json scores = json::array();
    int rank = 0;
    for (const Score& s : store_.Top(board, limits_.topCount))
      scores.push_back({{"rank", ++rank}, {"player", s.player}, {"time_ms", s.timeMs}});
    Answer(res, 200, {{"board", board}, {"scores", scores}});
  });

  server.Post(R"(/v1/boards/([A-Za-z0-9_]{1,64})/scores)", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string board = req.matches[1];
    if (!ValidBoard(board)) return Refuse(res, 404, "no such board");
    // Counted before the body is parsed, so a malformed post uses up the allowance as well; an
    // unknown board does not.
    if (!TakePost(req.remote_addr)) return Refuse(res, 429, "too many scores from this address; wait a minute");
    // With exceptions off, broken JSON gives a discarded value, which the is_object test below
    // catches.
    json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("player") || !body["player"].is_string() || !body.contains("time_ms") ||
        !body["time_ms"].is_number_integer())
      return Refuse(res, 400, "expected {\"player\": text, \"time_ms\": whole number}");
    const int64_t timeMs = body["time_ms"].get<int64_t>();
    if (timeMs < limits_.minTimeMs || timeMs > limits_.maxTimeMs)
      return Refuse(res, 400, "time_ms must be between " + std::to_string(limits_.minTimeMs) + " and " +
                                  std::to_string(limits_.maxTimeMs));
    std::string why;
    std::string player = CleanName(body["player"].get<std::string>(), limits_.maxNameChars, &why);
    // An accepted name is never empty, so empty alone signals refusal and `why` holds the reason.
    if (player.empty()) return Refuse(res, 400, why);
    if (!store_.Add(board, player, timeMs, now_(), &why)) return Refuse(res, 500, "storage failed: " + why);
    Answer(res, 201, {{"ok", true}});
  });
}

}  // namespace bt::services
