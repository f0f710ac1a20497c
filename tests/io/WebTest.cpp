/*
 * Runs an HTTP server on a background thread and checks the Web client against it over the
 * loopback address. Tests queue requests with Web::Get and then pump Web::Poll, which runs the
 * callbacks on the polling thread, so the counters and responses they fill need no locking. The
 * fixture binds the port before the server thread starts, because Url() builds its addresses from
 * that port.
 */
#include "engine/io/Web.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

namespace bt {
namespace {

// A small news server on a free local port.
class WebTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Get("/brambleton/news.txt", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("Version 1.1 is out!\nNew hats.", "text/plain; charset=utf-8");
    });
    server_.Get("/brambleton/image.jpg", [](const httplib::Request&, httplib::Response& res) {
      // The length is given because the body holds zero bytes, which would end a plain C string
      // after three: 3 + 2 zeros + 1 + 4 letters = 10.
      res.set_content(std::string("\xFF\xD8\xFF\0\0\x01jpeg", 10), "image/jpeg");
    });
    server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(5000, 'x'), "text/plain");
    });
    // A body with no length given, sent in pieces.
    server_.Get("/stream", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
        // Called again and again with the bytes sent so far: offsets 0 to 7000 each send 1000
        // bytes, and offset 8000 ends the body.
        if (offset >= 8000) {
          sink.done();
          return true;
        }
        std::string piece(1000, 'y');
        return sink.write(piece.data(), piece.size());
      });
    });
    server_.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      // Longer than the 0.3 s read timeout in the failure test and shorter than the 1.7 s wait in
      // the cancel test; change them together.
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      res.set_content("late", "text/plain");
    });
    server_.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/brambleton/news.txt");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Waits up to about one second (200 steps of 5 ms) for the server thread to start serving.
    for (int i = 0; i < 200 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  void TearDown() override {
    Web::Shutdown();
    server_.stop();
    // The join must follow stop(), since listen_after_bind() blocks the thread until the server is
    // stopped.
    if (thread_.joinable()) thread_.join();
  }

  std::string Url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  // Calls Poll() the way the frame loop does until `n` results came.
  void PollUntil(const int& delivered, int n) {
    // The deadline turns a lost result into a test failure instead of a hang. The count is taken
    // by reference because callbacks run inside Poll() raise it.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (delivered < n && std::chrono::steady_clock::now() < end) {
      Web::Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(delivered, n) << "results did not arrive";
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

TEST_F(WebTest, FetchesTextAndBytesOntoTheMainThread) {
  const auto mainThread = std::this_thread::get_id();
  int delivered = 0;
  WebResponse text, image, moved;
  // Builds a callback that copies its response into one of the locals above and checks which
  // thread it runs on. It holds references, so those locals must outlive the requests.
  auto keep = [&](WebResponse& into) {
    return [&](const WebResponse& r) {
      EXPECT_EQ(std::this_thread::get_id(), mainThread);
      into = r;
      ++delivered;
    };
  };
  Web::Get(Url("/brambleton/news.txt"), keep(text));
  Web::Get(Url("/brambleton/image.jpg"), keep(image));
  Web::Get(Url("/moved"), keep(moved));
  EXPECT_EQ(Web::Pending(), 3u);

  // Finished requests wait for Poll().
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(delivered, 0);
  PollUntil(delivered, 3);
  EXPECT_EQ(Web::Pending(), 0u);

  EXPECT_TRUE(text.ok) << text.error;
  EXPECT_EQ(text.status, 200);
  EXPECT_EQ(text.body, "Version 1.1 is out!\nNew hats.");
  EXPECT_EQ(text.contentType, "text/plain; charset=utf-8");
  EXPECT_TRUE(image.ok) << image.error;
  EXPECT_EQ(image.body, std::string("\xFF\xD8\xFF\0\0\x01jpeg", 10));
  EXPECT_TRUE(moved.ok) << moved.error;
  EXPECT_EQ(moved.body, text.body);
}

// A failed request still runs its callback, with ok false, an empty body and a message. Only the
// 404 case carries an HTTP status; the others report 0, even where the server did answer.
TEST_F(WebTest, FailuresAreReportedNotDelivered) {
  WebOptions small;
  // Below both large bodies: /big has 5000 bytes, and /stream, which announces no length, passes
  // 4096 with its fifth piece.
  small.maxBytes = 4096;
  WebOptions impatient;
  impatient.readTimeout = 0.3;
  struct Case {
    std::string url;
    WebOptions options;
    int status;
    const char* error;  // part of the message
  } cases[] = {
      {Url("/missing"), {}, 404, "HTTP status 404"},
      {Url("/big"), small, 0, "limit of 4096"},
      {Url("/stream"), small, 0, "limit of 4096"},
      {Url("/slow"), impatient, 0, "stalled for 0.3 s"},
      {"http://127.0.0.1:1/news.txt", {}, 0, "127.0.0.1:1/news.txt: cannot connect"},
      {"ftp://127.0.0.1/news.txt", {}, 0, "unsupported scheme"},
      {"news.txt", {}, 0, "not an absolute URL"},
      {Url("/brambleton/news.txt x"), {}, 0, "spaces or control characters"},
  };
  int delivered = 0;
  // Sized up front so each callback writes to its own slot, whatever order the requests finish in.
  // The index is captured by value because the loop is over when the callbacks run.
  std::vector<WebResponse> got(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i)
    Web::Get(cases[i].url, [&, i](const WebResponse& r) { got[i] = r, ++delivered; }, cases[i].options);
  PollUntil(delivered, (int)std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].url);
    EXPECT_FALSE(got[i].ok);
    EXPECT_EQ(got[i].status, cases[i].status);
    EXPECT_TRUE(got[i].body.empty());
    EXPECT_NE(got[i].error.find(cases[i].error), std::string::npos) << got[i].error;
  }

  // The same limits let a request within them through.
  WebOptions enough;
  // Exactly the size of the /stream body, so the limit is inclusive. Fetch returns the response
  // directly, with no Poll().
  enough.maxBytes = 8000;
  EXPECT_TRUE(Web::Fetch(Url("/stream"), enough).ok);
}

TEST_F(WebTest, CancelledRequestIsNeverDelivered) {
  int delivered = 0, cancelledCalls = 0;
  auto id = Web::Get(Url("/slow"), [&](const WebResponse&) { ++cancelledCalls; });
  Web::Get(Url("/brambleton/news.txt"), [&](const WebResponse&) { ++delivered; });
  Web::Cancel(id);
  PollUntil(delivered, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(1700));  // the slow answer arrives meanwhile
  // Gives the late answer its chance to be delivered; without this call the zero below would prove
  // little.
  Web::Poll();
  EXPECT_EQ(cancelledCalls, 0);
  EXPECT_EQ(Web::Pending(), 0u);
}

}  // namespace
}  // namespace bt
