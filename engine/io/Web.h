#pragma once
// Web requests (news text and pictures) off the main thread. A request runs
// on a worker; its result is handed to the callback on the main thread, from
// Web::Poll(), which the frame loop calls. No game state is touched from the
// worker.
//
//   bt::Web::Get("http://news.example/brambleton/news.txt", [](const bt::WebResponse& r) {
//     if (r.ok) ShowNews(r.body);
//   });
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace bt {

struct WebResponse {
  std::string url;
  bool ok = false;          // a 2xx answer, received whole within the limits
  int status = 0;           // HTTP status, 0 when no answer came
  std::string body;         // the text or the bytes of a picture
  std::string contentType;
  std::string error;        // why it failed, for the log
};

struct WebOptions {
  double connectTimeout = 5.0;         // seconds
  double readTimeout = 10.0;           // seconds of silence while reading
  double totalTimeout = 30.0;          // seconds for the whole request
  size_t maxBytes = 16u * 1024 * 1024; // a larger body fails the request
};

class Web {
 public:
  // Whether `host` is a host name or address with an optional port and
  // nothing else ("news.example.org", "127.0.0.1:8080", "[::1]:80"): what a
  // setting may put between "http://" and a fixed path.
  static bool IsHostName(const std::string& host) {
    return !host.empty() && host.size() <= 253 &&
           host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:[]") ==
               std::string::npos;
  }

  using Callback = std::function<void(const WebResponse&)>;
  using RequestId = uint64_t;

  // Starts a GET of `url` (http:// or https://). The callback runs later,
  // inside Poll(), on the thread that calls Poll.
  static RequestId Get(const std::string& url, Callback callback, const WebOptions& options = {});
  // The same for a POST of `body` (of type `contentType`, which must not be
  // empty); the answer is read through the same limits.
  static RequestId Post(const std::string& url, const std::string& body, const std::string& contentType,
                        Callback callback, const WebOptions& options = {});
  // Delivers the results that are ready; returns how many.
  static int Poll();
  // The callback of a cancelled request is never called.
  static void Cancel(RequestId id);
  // Requests started and not yet delivered (or cancelled).
  static size_t Pending();
  // Stops the workers (waiting for running requests, which end at their
  // timeouts at worst) and drops undelivered results. Later Get() calls start
  // new workers.
  static void Shutdown();

  // The blocking request itself, for tools and workers.
  static WebResponse Fetch(const std::string& url, const WebOptions& options = {});
  // A blocking POST when `contentType` is set, else a GET.
  static WebResponse Send(const std::string& url, const std::string& body, const std::string& contentType,
                          const WebOptions& options = {});
};

}  // namespace bt
