/*
 * Makes HTTP and HTTPS requests, either blocking in the caller or on a few worker threads. Post()
 * stores the callback and queues a job, a worker runs it through Send() and files the response,
 * and Poll() later runs the callback on whichever thread calls it. Without calls to Poll() no
 * callback runs. Blocking and queued requests share the same transfer code and limits, and every
 * failure comes back as text in the response's error.
 */
#include "engine/io/Web.h"

#include "engine/core/Log.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace bt {
namespace {

struct Job {
  Web::RequestId id;
  std::string url;
  WebOptions options;
  std::string body;         // POST only
  std::string contentType;  // POST only; empty for a GET
};

struct Done {
  Web::RequestId id;
  WebResponse response;
};

constexpr int kWorkers = 2;  // the news asks for three files at once at most

// A request is live for as long as its id is in `callbacks`: workers drop jobs and answers whose
// id is gone, and Poll() skips them. The mutex guards the queue, the answers and the callbacks;
// `stopping` is atomic because a running transfer reads it without the lock.
struct WebState {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> queue;
  std::vector<Done> done;
  std::unordered_map<Web::RequestId, Web::Callback> callbacks;  // main thread's side
  std::vector<std::thread> workers;
  std::atomic<bool> stopping{false};
  Web::RequestId nextId = 1;

  ~WebState() { Stop(); }

  // Queued jobs and undelivered answers are dropped without running their callbacks. The mutex is
  // released before joining, since a worker needs it to finish its job and see the flag. Clearing
  // the flag and the worker list at the end lets a later Post() start new threads.
  void Stop() {
    {
      std::lock_guard lock(mutex);
      // Set under the mutex so that a worker cannot test the condition, miss the notify and then
      // sleep through the join.
      stopping = true;
      queue.clear();
    }
    wake.notify_all();
    for (auto& t : workers)
      if (t.joinable()) t.join();
    workers.clear();
    std::lock_guard lock(mutex);
    done.clear();
    callbacks.clear();
    stopping = false;
  }

  void Work() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return stopping || !queue.empty(); });
        if (stopping) return;
        job = std::move(queue.front());
        queue.pop_front();
        if (!callbacks.count(job.id)) continue;  // cancelled before it started
      }
      WebResponse r = job.contentType.empty() ? Web::Fetch(job.url, job.options)
                                              : Web::Send(job.url, job.body, job.contentType, job.options);
      std::lock_guard lock(mutex);
      // Looked up a second time because the request may have been cancelled during the transfer,
      // which ran without the lock.
      if (callbacks.count(job.id)) done.push_back({job.id, std::move(r)});
    }
  }
};

WebState& W() {
  static WebState s;
  return s;
}

// Splits "http://host:port/path?query" into "http://host:port" and "/path?query".
bool SplitUrl(const std::string& url, std::string& origin, std::string& path, std::string& error) {
  size_t scheme = url.find("://");
  if (scheme == std::string::npos) {
    error = "not an absolute URL";
    return false;
  }
  std::string s = url.substr(0, scheme);
  if (s != "http" && s != "https") {
    error = Cat("unsupported scheme \"", s, "\"");
    return false;
  }
  size_t slash = url.find_first_of("/?#", scheme + 3);
  origin = url.substr(0, slash);
  if (origin.size() <= scheme + 3) {
    error = "no host";
    return false;
  }
  path = slash == std::string::npos ? "/" : url.substr(slash);
  if (path[0] != '/') path = "/" + path;
  size_t hash = path.find('#');  // the fragment is not sent
  if (hash != std::string::npos) path.resize(hash);
  for (char c : url)
    if ((unsigned char)c <= ' ' || c == 0x7f) {
      error = "the URL holds spaces or control characters";
      return false;
    }
  return true;
}

std::string Describe(httplib::Error e, const WebOptions& o) {
  switch (e) {
    case httplib::Error::Connection: return "cannot connect";
    case httplib::Error::ConnectionTimeout: return Cat("no connection within ", o.connectTimeout, " s");
    case httplib::Error::Read: return Cat("reading failed or stalled for ", o.readTimeout, " s");
    case httplib::Error::Write: return "sending the request failed";
    case httplib::Error::ExceedRedirectCount: return "too many redirects";
    case httplib::Error::SSLConnection:
    case httplib::Error::SSLServerVerification: return "secure connection failed";
    default: return Cat("request failed (", httplib::to_string(e), ")");
  }
}

// Splits seconds into whole seconds and microseconds: 2.5 becomes 2 and 500000. Negative values
// count as 0.
void SetTimeout(double seconds, const std::function<void(time_t, time_t)>& set) {
  if (seconds < 0) seconds = 0;
  time_t sec = (time_t)seconds;
  set(sec, (time_t)((seconds - (double)sec) * 1e6));
}

}  // namespace

// The empty content type is what makes Send() issue a GET.
WebResponse Web::Fetch(const std::string& url, const WebOptions& options) { return Send(url, {}, {}, options); }

WebResponse Web::Send(const std::string& url, const std::string& body, const std::string& contentType,
                      const WebOptions& options) {
  WebResponse r;
  r.url = url;
  std::string origin, path;
  if (!SplitUrl(url, origin, path, r.error)) {
    r.error = Cat(url, ": ", r.error);
    return r;
  }
  httplib::Client client(origin);
  if (!client.is_valid()) {
    r.error = Cat(url, ": cannot make a client for ", origin);
    return r;
  }
  SetTimeout(options.connectTimeout, [&](time_t s, time_t us) { client.set_connection_timeout(s, us); });
  SetTimeout(options.readTimeout, [&](time_t s, time_t us) { client.set_read_timeout(s, us); });
  SetTimeout(options.readTimeout, [&](time_t s, time_t us) { client.set_write_timeout(s, us); });
  client.set_follow_location(true);

  auto start = std::chrono::steady_clock::now();
  auto overTime = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > options.totalTimeout;
  };
  std::string why;  // set when we cut the transfer short
  const auto& state = W();
  auto stopping = [&] { return state.stopping.load(); };
  // A GET, or a POST of `body`: the answer is read through the same limits either way.
  httplib::Request req;
  req.method = contentType.empty() ? "GET" : "POST";
  req.path = path;
  if (!contentType.empty()) {
    req.body = body;
    req.set_header("Content-Type", contentType);
  }
  req.response_handler = [&](const httplib::Response& head) {
    auto len = head.get_header_value("Content-Length");
    if (!len.empty()) {
      char* end = nullptr;
      unsigned long long n = std::strtoull(len.c_str(), &end, 10);
      // Refuses an oversized answer before its body is read. A length that is absent or not a
      // plain number passes here, and the receiver below still counts the bytes.
      if (end && *end == '\0' && n > options.maxBytes) {
        why = Cat("the answer is ", n, " bytes, more than the limit of ", options.maxBytes);
        return false;
      }
    }
    return true;
  };
  req.content_receiver = [&](const char* data, size_t size, uint64_t, uint64_t) {
    if (r.body.size() + size > options.maxBytes) {
      why = Cat("the answer is more than the limit of ", options.maxBytes, " bytes");
      return false;
    }
    // Tested only when data arrives; silence between chunks is bounded by the read timeout
    // instead.
    if (overTime()) {
      why = Cat("no complete answer within ", options.totalTimeout, " s");
      return false;
    }
    // Stop() joins the workers, so a transfer under way gives up at its next chunk instead of
    // holding up the shutdown until it completes.
    if (stopping()) {
      why = "shutting down";
      return false;
    }
    r.body.append(data, size);
    return true;
  };
  auto result = client.send(req);
  if (!result) {
    r.body.clear();
    // `why` goes first: when a handler above returns false, the library's own error says only that
    // the request was cancelled, not which limit was hit.
    r.error = Cat(url, ": ", why.empty() ? Describe(result.error(), options) : why);
    return r;
  }
  r.status = result->status;
  r.contentType = result->get_header_value("Content-Type");
  if (r.status < 200 || r.status >= 300) {
    r.body.clear();
    r.error = Cat(url, ": HTTP status ", r.status);
    return r;
  }
  r.ok = true;
  return r;
}

Web::RequestId Web::Get(const std::string& url, Callback callback, const WebOptions& options) {
  return Post(url, {}, {}, std::move(callback), options);
}

Web::RequestId Web::Post(const std::string& url, const std::string& body, const std::string& contentType,
                         Callback callback, const WebOptions& options) {
  WebState& s = W();
  std::lock_guard lock(s.mutex);
  RequestId id = s.nextId++;
  // An empty callback is replaced by one that does nothing, because a missing entry would read as
  // cancelled and calling an empty function would throw.
  s.callbacks[id] = callback ? std::move(callback) : Callback([](const WebResponse&) {});
  s.queue.push_back({id, url, options, body, contentType});
  // Threads start with the first request, and again with the first one after Stop().
  if (s.workers.empty())
    for (int i = 0; i < kWorkers; ++i) s.workers.emplace_back([&s] { s.Work(); });
  s.wake.notify_one();
  return id;
}

int Web::Poll() {
  WebState& s = W();
  std::vector<std::pair<Callback, WebResponse>> ready;
  {
    std::lock_guard lock(s.mutex);
    if (s.done.empty()) return 0;
    for (auto& d : s.done) {
      auto it = s.callbacks.find(d.id);
      if (it == s.callbacks.end()) continue;
      // Entries leave the map before any callback runs, so a callback that cancels another request
      // from this same batch no longer prevents its delivery.
      ready.emplace_back(std::move(it->second), std::move(d.response));
      s.callbacks.erase(it);
    }
    s.done.clear();
  }
  // Outside the lock: a callback may start the next request.
  for (auto& [cb, response] : ready) {
    if (!response.ok) Log::Info("web: ", response.error);
    cb(response);
  }
  return (int)ready.size();
}

// Forgets the callback only: a queued job is discarded when a worker reaches it, and a running
// transfer goes on but its answer is dropped. Unknown ids are ignored.
void Web::Cancel(RequestId id) {
  WebState& s = W();
  std::lock_guard lock(s.mutex);
  s.callbacks.erase(id);
}

// Counts requests queued, running or finished but not yet collected by Poll(); cancelled ones
// leave the count at once.
size_t Web::Pending() {
  WebState& s = W();
  std::lock_guard lock(s.mutex);
  return s.callbacks.size();
}

void Web::Shutdown() { W().Stop(); }

}  // namespace bt
