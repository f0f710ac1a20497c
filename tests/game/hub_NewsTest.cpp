// The hub's news and changelog boards against a local HTTP server: what a
// player sees for each way the server can answer or fail, late answers for
// a closed window, and the shipped changelog when no server is set.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/core/Scene.h"
#include "engine/io/Settings.h"
#include "engine/io/Web.h"
#include "engine/physics/Physics.h"
#include "engine/ui/Graphics.h"
#include "game/controls/TouchButton.h"
#include "game/meta/LoadNews.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

// The hub's windows and the bear, as LoadNews finds them.
const char* kScene = R"({"name": "news", "objects": [
  {"name": "GameManager", "children": [{"name": "Canvas", "children": [{"name": "Player UI"}]}]},
  {"name": "Hub UI", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
    {"name": "News", "active": false, "children": [{"name": "Exit"}, {"name": "Viewport", "children": [{"name": "Content",
      "children": [{"name": "Text", "components": [{"type": "Text", "text": "default"}]},
                   {"name": "Image", "components": [{"type": "RawImage"}]}]}]}]},
    {"name": "Changelog", "active": false, "children": [{"name": "Exit"}, {"name": "Viewport", "children": [
      {"name": "Content", "children": [{"name": "Text", "components": [{"type": "Text", "text": "default"}]}]}]}]}]},
  {"name": "Bear", "tag": "Player", "components": [{"type": "BoxCollider"}]},
  {"name": "News Board", "components": [{"type": "LoadNews", "news": true}], "children": [{"name": "Prompt"}]},
  {"name": "Changelog Board", "components": [{"type": "LoadNews", "news": false}], "children": [{"name": "Prompt"}]}]})";

// The two text routes treat any mode without its own case as good, so kHugePicture still serves
// normal text and changes only the image route.
enum Mode { kGood, kMissing, kEndless, kHugePicture, kBadUtf8, kSlow };

// Starts a real HTTP server on its own thread for each test. The handlers capture this, so the
// server has to be stopped and its thread joined before the fixture goes away.
class NewsBoards : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Both text routes share this handler, so requests counts news and changelog fetches together;
    // picture fetches are not counted.
    auto text = [this](const httplib::Request&, httplib::Response& res) {
      ++requests;
      switch (mode.load()) {
        case kMissing: res.status = 404; return;
        case kEndless:
          // Returning true without calling sink.done() makes the library ask for the next piece
          // again and again, so the body ends only when a write fails or the server stops.
          res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
            std::string piece(4096, 'z');
            return sink.write(piece.data(), piece.size());  // never done
          });
          return;
        // The length 19 covers the whole literal. 0xC3 opens a two-byte sequence but a space
        // follows, and 0xFF and 0xFE never occur in UTF-8, so three replacement characters are
        // expected in the window.
        case kBadUtf8: res.set_content(std::string("Caf\xC3 au \xFF\xFElait\x1b[2J!", 19), "text/plain"); return;
        case kSlow: std::this_thread::sleep_for(std::chrono::milliseconds(400)); [[fallthrough]];
        default: res.set_content("Snow Valley is open!", "text/plain; charset=utf-8");
      }
    };
    server.Get("/brambleton/news.txt", text);
    server.Get("/brambleton/changelog.txt", text);
    server.Get("/brambleton/image.jpg", [this](const httplib::Request&, httplib::Response& res) {
      // 20u << 20 is 20,971,520 bytes. In the other modes the picture is a plain 404, so no case
      // here ever delivers a usable image.
      if (mode == kHugePicture) res.set_content(std::string(20u << 20, '\xFF'), "image/jpeg");
      else res.status = 404;
    });
    // Binding before the thread starts makes the port known to Load. If binding fails, the
    // assertion leaves SetUp before a thread exists, which is why TearDown checks joinable().
    port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    testing::CreateHeadlessSystems();
  }
  void TearDown() override {
    // The client side shuts down first, while the server still exists. Then stop() lets
    // listen_after_bind return, so that join() can finish.
    Web::Shutdown();
    server.stop();
    if (thread.joinable()) thread.join();
    EngineTest::TearDown();
  }
  // The host is stored before the scene loads, so the boards find it in their first frame. With
  // false the setting is left untouched.
  void Load(bool withHost = true) {
    if (withHost) Settings::SetString("newsHost", "127.0.0.1:" + std::to_string(port));
    LoadJson(kScene);
    Step(1);
  }
  LoadNews* Board(bool news) { return scene().Find(news ? "News Board" : "Changelog Board")->GetComponent<LoadNews>(); }
  std::string Shown(bool news) {
    return scene().Find(std::string(news ? "Hub UI/News" : "Hub UI/Changelog") + "/Viewport/Content/Text")
        ->GetComponent<Text>()->text;
  }
  // The bear walks up and presses attack.
  void Open(bool news) {
    // The trigger is called directly, so the bear need not be moved through physics. The frame
    // that follows lets the board see the attack press.
    Board(news)->OnTriggerEnter(scene().Find("Bear")->GetComponent<Collider>());
    TouchButton::attack = true;
    Step(1);
  }
  // Frames until the requests in flight have been answered (or ten seconds).
  void Settle() {
    // One frame always runs before Pending is checked, so a request started in that frame is
    // waited for. The two frames at the end give finished answers time to reach the window.
    // Running out of time is no failure here; the caller's expectations have to notice it.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      Step(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (Web::Pending() > 0 && std::chrono::steady_clock::now() < end);
    Step(2);
  }

  httplib::Server server;
  std::thread thread;
  int port = 0;
  // Atomic because the test thread sets the mode while server threads read it; requests is counted
  // on the server side and read by the test.
  std::atomic<int> mode{kGood};
  std::atomic<int> requests{0};
};

TEST_F(NewsBoards, EachAnswerOfTheServerLeavesAReadableWindow) {
  struct Case {
    Mode mode;
    const char* shows;      // what the news text starts with
    // When true, shows is not compared; the window must keep its earlier text and gain an error
    // line.
    bool errorLine;
  } cases[] = {
      {kGood, "Snow Valley is open!", false},
      {kMissing, "", true},
      {kEndless, "", true},               // refused at the size limit, not read forever
      {kBadUtf8, "Caf\xEF\xBF\xBD au \xEF\xBF\xBD\xEF\xBF\xBDlait[2J!", false},  // shown as text, escapes dropped
      {kHugePicture, "Snow Valley is open!", false},  // the text still comes; the picture is refused
  };
  for (const Case& c : cases) {
    mode = c.mode;
    Load();
    // Read after the load rather than assumed to be "default", because a board may already have
    // changed its text in the first frame.
    const std::string before = Shown(true);
    Open(true);
    EXPECT_TRUE(Board(true)->windowOpened());
    EXPECT_FALSE(scene().Find("GameManager/Canvas/Player UI")->activeSelf()) << "the HUD steps aside";
    Settle();
    const std::string shown = Shown(true);
    if (c.errorLine) {
      // rfind with position 0 matches only at the start, so this is a prefix check. The wording
      // after "ERROR : " is left open.
      EXPECT_EQ(shown.rfind(before + "\nERROR : ", 0), 0u) << c.mode << ": " << shown;
    } else {
      EXPECT_EQ(shown, c.shows) << c.mode;
    }
    EXPECT_EQ(scene().Find("Hub UI/News/Viewport/Content/Image")->GetComponent<RawImage>()->texture, nullptr)
        << "a failed picture leaves the default";
    Board(true)->CloseNews();
    EXPECT_TRUE(scene().Find("GameManager/Canvas/Player UI")->activeSelf());
  }
}

TEST_F(NewsBoards, AnAnswerForAClosedWindowIsDroppedAndReopeningFetchesAgain) {
  mode = kSlow;
  Load();
  const std::string before = Shown(false);
  Open(false);
  // The window closes a few frames after the request, while the server is normally still in its
  // 400 ms delay.
  Step(3);
  Board(false)->CloseNews();
  Settle();
  // Settle may return early if closing already took the request off the pending count. Waiting 500
  // ms outlasts the server's 400 ms, and the five frames after it would show a late answer if one
  // were applied.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Step(5);
  EXPECT_EQ(Shown(false), before) << "the late answer was dropped";
  // The mode is still kSlow, so the second fetch also takes 400 ms, well inside Settle's ten
  // seconds.
  const int first = requests;
  Open(false);
  Settle();
  EXPECT_GT(requests, first) << "the next opening asks again";
  EXPECT_EQ(Shown(false), "Snow Valley is open!");
}

TEST_F(NewsBoards, EveryFailedFetchAddsItsOwnErrorLine) {
  mode = kMissing;
  Load();
  Open(false);
  Settle();
  Open(false);  // attacking again while the window is open
  Settle();
  const std::string shown = Shown(false);
  size_t lines = 0;
  // Each search starts one past the last match, so every occurrence counts once. Two failed
  // fetches must leave two lines, which means the second adds to the text instead of replacing it.
  for (size_t at = shown.find("ERROR : "); at != std::string::npos; at = shown.find("ERROR : ", at + 1)) ++lines;
  EXPECT_EQ(lines, 2u) << shown;
}

TEST_F(NewsBoards, WithNoServerTheChangelogIsTheShippedOneAndTheNewsSaysHowToSetOne) {
  Load(false);
  // Both texts are in place after the single frame in Load, before any window has been opened.
  EXPECT_NE(Shown(false).find("# Brambleton"), std::string::npos) << Shown(false).substr(0, 80);
  EXPECT_NE(Shown(true).find("--news-host"), std::string::npos) << Shown(true);
  Open(true);
  Settle();
  EXPECT_EQ(requests, 0) << "nothing is sent without a server";
  // A host that would change the path is refused, not used.
  Settings::SetString("newsHost", "evil.example/../x?y");
  // The slash and question mark make the whole value unusable: the result is empty, not cut down
  // to the part before the slash.
  EXPECT_EQ(LoadNews::Host(), "");
}

}  // namespace
}  // namespace bt
