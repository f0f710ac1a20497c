// The optional leaderboard service on 127.0.0.1: scores in, the top ten out,
// and everything from outside checked (board, time, name, size, rate).
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <chrono>
#include <thread>

#include "services/ScoreService.h"
#include "services/ScoreStore.h"

namespace bt::services {
namespace {

using json = nlohmann::json;
const char* kBoard = "leaderboard_level_1__bear_3";

// Runs the service behind a real HTTP server on the loopback address and talks to it through a
// client. A test must call Start before Post or Top, because the client is created there.
class ScoreServiceTest : public ::testing::Test {
 protected:
  void Start(ServiceLimits limits = {}) {
    std::string err;
    // SQLite keeps this database in memory, so each test starts with no scores and leaves no file.
    store_ = OpenSqliteStore(":memory:", &err);
    ASSERT_TRUE(store_) << err;
    // The service asks this function for the time, so a test can move clock_ forward instead of
    // waiting.
    service_ = std::make_unique<ScoreService>(*store_, limits, [this] { return clock_; });
    service_->Install(server_);
    // The system picks a free port, so tests running side by side do not collide. Listening blocks
    // until the server is stopped, hence the thread, and the client is made only once the server
    // reports that it is running.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client_->set_read_timeout(5, 0);
  }
  void TearDown() override {
    // Stopping makes the listening call return, so the join can finish. The join must come before
    // the members are destroyed, since the thread uses server_ and destroying a joinable thread
    // ends the program.
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  int Post(const std::string& board, const std::string& body) {
    auto r = client_->Post(("/v1/boards/" + board + "/scores").c_str(), body, "application/json");
    // -1 means that no response came at all, which no HTTP status can be mistaken for.
    return r ? r->status : -1;
  }
  int Post(const std::string& player, int64_t ms) { return Post(kBoard, json{{"player", player}, {"time_ms", ms}}.dump()); }
  json Top(const std::string& board = kBoard) {
    auto r = client_->Get(("/v1/boards/" + board + "/top").c_str());
    if (!r || r->status != 200) return json();
    return json::parse(r->body);
  }

  httplib::Server server_;
  std::thread thread_;
  std::unique_ptr<ScoreStore> store_;
  std::unique_ptr<ScoreService> service_;
  std::unique_ptr<httplib::Client> client_;
  int port_ = 0;
  int64_t clock_ = 1'700'000'000;
};

TEST_F(ScoreServiceTest, TopTenHoldsEachPlayersBestFastestFirst) {
  ServiceLimits limits;
  // Raised above the 15 posts made here, because the clock stands still and they all fall into the
  // same minute.
  limits.postsPerMinute = 100;
  Start(limits);
  EXPECT_EQ(Post("Ana", 65'000), 201);
  EXPECT_EQ(Post("Ben", 61'000), 201);
  EXPECT_EQ(Post("Ana", 59'500), 201);  // Ana improves: one row, her best
  json top = Top();
  ASSERT_EQ(top["scores"].size(), 2u) << top.dump();
  EXPECT_EQ(top["scores"][0]["player"], "Ana");
  EXPECT_EQ(top["scores"][0]["time_ms"], 59'500);
  EXPECT_EQ(top["scores"][0]["rank"], 1);
  EXPECT_EQ(top["scores"][1]["player"], "Ben");
  // With Ana and Ben this makes 14 players, so four of them must be left out of the ten rows.
  for (int i = 0; i < 12; ++i) ASSERT_EQ(Post("Runner " + std::to_string(i), 70'000 + i), 201);
  EXPECT_EQ(Top()["scores"].size(), 10u) << "ten rows at most";
  EXPECT_EQ(Top("leaderboard_level_2__bear_1")["scores"].size(), 0u) << "boards are separate";
}

TEST_F(ScoreServiceTest, RefusesWhatAGameCouldNotHaveSent) {
  ServiceLimits limits;
  limits.postsPerMinute = 100;
  Start(limits);
  struct Case {
    std::string board, body;
    // 404 stands for a board that does not exist, 400 for a body that is malformed or out of
    // range, and 413 for one that is too large.
    int status;
  } cases[] = {
      {"leaderboard_level_4__bear_1", R"({"player": "A", "time_ms": 60000})", 404},
      {"leaderboard_level_1__bear_9", R"({"player": "A", "time_ms": 60000})", 404},
      {kBoard, "not json", 400},
      {kBoard, R"([1, 2])", 400},
      {kBoard, R"({"player": "A"})", 400},
      {kBoard, R"({"player": 7, "time_ms": 60000})", 400},
      {kBoard, R"({"player": "A", "time_ms": 60000.5})", 400},
      {kBoard, R"({"player": "A", "time_ms": -5})", 400},
      {kBoard, R"({"player": "A", "time_ms": 0})", 400},
      {kBoard, R"({"player": "A", "time_ms": 200})", 400},           // faster than any bear can be freed
      {kBoard, R"({"player": "A", "time_ms": 99999999999})", 400},   // days
      {kBoard, R"({"player": "   ", "time_ms": 60000})", 400},
      {kBoard, R"({"player": "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "time_ms": 60000})", 400},
      {kBoard, "{\"player\": \"A\\u001b[2J\", \"time_ms\": 60000}", 400},  // a terminal escape
      {kBoard, "{\"player\": \"\xff\xfe\", \"time_ms\": 60000}", 400},       // not UTF-8
      {kBoard, std::string(R"({"player": "A", "time_ms": 60000, "pad": ")") + std::string(4000, 'x') + "\"}", 413},
  };
  for (const Case& c : cases) EXPECT_EQ(Post(c.board, c.body), c.status) << c.body.substr(0, 80);
  EXPECT_EQ(Top()["scores"].size(), 0u) << "nothing refused was stored";

  // Names that are fine stay as they were typed, and come back as JSON text.
  EXPECT_EQ(Post("  小熊 <b>\"Bo\"</b>  ", 60'000), 201);
  EXPECT_EQ(Top()["scores"][0]["player"], "小熊 <b>\"Bo\"</b>");
}

TEST_F(ScoreServiceTest, EachAddressPostsOnlySoOftenAMinute) {
  ServiceLimits limits;
  limits.postsPerMinute = 3;
  Start(limits);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Post("Ana", 60'000 + i), 201);
  // 50,000 would beat the best stored time of 60,000, so the top row shows whether the refused
  // post was kept.
  EXPECT_EQ(Post("Ana", 50'000), 429);
  EXPECT_EQ(Top()["scores"][0]["time_ms"], 60'000) << "the refused post is not stored";
  clock_ += 61;
  EXPECT_EQ(Post("Ana", 50'000), 201) << "a minute later the address may post again";
  EXPECT_TRUE(client_->Get("/v1/health")) << "reading is never limited";
}

}  // namespace
}  // namespace bt::services
