// Web requests in the browser: the page's own fetch (emscripten_fetch), which
// never blocks. Results are held until Web::Poll() hands them to their
// callbacks on the main loop, the same order of events as the desktop's
// worker threads give.
#include <emscripten/fetch.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Log.h"
#include "engine/io/Web.h"

namespace bt {
namespace {

// An entry of WebState::pending, held from Post until Poll delivers the result or the request is
// dropped. An unordered_map does not move its values when it grows, so the pointers into this
// struct that Post gives the fetch survive later insertions.
struct Request {
  Web::Callback callback;
  WebOptions options;
  emscripten_fetch_t* fetch = nullptr;
  std::string body, contentType;  // a POST's, kept for as long as the fetch may read them
  // Name, value and a closing null, the layout the fetch library expects; the third slot is never
  // written and so stays the terminator.
  const char* headers[3] = {nullptr, nullptr, nullptr};
};

// The two containers are joined by id: an id in done without a partner in pending was cancelled,
// and Poll passes over it. Shutdown does not reset nextId, so a late answer does not land on a
// newer request.
struct WebState {
  std::unordered_map<Web::RequestId, Request> pending;
  std::vector<std::pair<Web::RequestId, WebResponse>> done;
  Web::RequestId nextId = 1;
};

WebState& W() {
  static WebState s;
  return s;
}

// Finds one header in the answer's header block, or returns an empty string. For Content-Type the
// colon must stand at position 12, so a longer name that begins alike does not match;
// "content-type: text/plain" gives "text/plain".
std::string Header(emscripten_fetch_t* f, const char* name) {
  size_t n = emscripten_fetch_get_response_headers_length(f);
  if (n == 0) return {};
  std::string all(n + 1, '\0');
  emscripten_fetch_get_response_headers(f, all.data(), all.size());
  // "name: value\r\n" lines, names in any case.
  size_t at = 0;
  while (at < all.size()) {
    size_t end = all.find('\n', at);
    std::string line = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? all.size() : end + 1;
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon != std::strlen(name) || strncasecmp(line.c_str(), name, colon) != 0) continue;
    std::string v = line.substr(colon + 1);
    while (!v.empty() && (v.back() == '\r' || v.back() == ' ' || v.back() == '\0')) v.pop_back();
    while (!v.empty() && v.front() == ' ') v.erase(0, 1);
    return v;
  }
  return {};
}

// Ends a fetch, good or bad: files a response in done for Poll, then closes the fetch. The fetch
// carries the request's id instead of a pointer, so the answer to a cancelled request finds no
// entry and is simply closed.
void Finish(emscripten_fetch_t* f, bool succeeded) {
  auto id = (Web::RequestId)(uintptr_t)f->userData;
  WebState& s = W();
  auto it = s.pending.find(id);
  if (it != s.pending.end()) {
    WebResponse r;
    r.url = f->url ? f->url : "";
    r.status = f->status;
    const WebOptions& o = it->second.options;
    if (succeeded && f->status >= 200 && f->status < 300) {
      if ((size_t)f->numBytes > o.maxBytes) {
        r.error = Cat(r.url, ": the answer is more than the limit of ", o.maxBytes, " bytes");
      } else {
        r.ok = true;
        r.body.assign(f->data, (size_t)f->numBytes);
        r.contentType = Header(f, "Content-Type");
      }
    } else if (f->status == 0) {
      r.error = Cat(r.url, ": cannot connect (or the server does not allow this page to ask)");
    } else {
      r.error = Cat(r.url, ": HTTP status ", f->status);
    }
    it->second.fetch = nullptr;
    s.done.emplace_back(id, std::move(r));
  }
  // Closing frees the fetch and its data, so body, URL and headers must be copied before this.
  emscripten_fetch_close(f);
}

void OnSuccess(emscripten_fetch_t* f) { Finish(f, true); }
void OnError(emscripten_fetch_t* f) { Finish(f, false); }

}  // namespace

Web::RequestId Web::Get(const std::string& url, Callback callback, const WebOptions& options) {
  return Post(url, {}, {}, std::move(callback), options);
}

// An empty contentType makes this a GET, which is how Get uses it. A refused URL still gets an id
// and a failed result in done, so its callback runs in a later Poll and not inside this call.
Web::RequestId Web::Post(const std::string& url, const std::string& body, const std::string& contentType,
                         Callback callback, const WebOptions& options) {
  WebState& s = W();
  RequestId id = s.nextId++;
  Request& p = s.pending[id];
  // Poll calls the callback without testing it, and an empty std::function throws when called, so
  // a missing one becomes a no-op.
  p.callback = callback ? std::move(callback) : Callback([](const WebResponse&) {});
  p.options = options;
  const bool scheme = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
  bool clean = true;
  // The cast lets UTF-8 bytes from 0x80 up pass; where char is signed they would be negative and
  // count as control characters.
  for (char c : url) clean = clean && (unsigned char)c > ' ' && c != 0x7f;
  if (!scheme || !clean) {
    WebResponse r;
    r.url = url;
    r.error = Cat(url, scheme ? ": the URL holds spaces or control characters" : ": not an http or https address");
    s.done.emplace_back(id, std::move(r));
    return id;
  }
  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strcpy(attr.requestMethod, contentType.empty() ? "GET" : "POST");
  if (!contentType.empty()) {
    p.body = body;
    p.contentType = contentType;
    p.headers[0] = "Content-Type";
    p.headers[1] = p.contentType.c_str();
    attr.requestHeaders = p.headers;
    attr.requestData = p.body.data();
    attr.requestDataSize = p.body.size();
  }
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.timeoutMSecs = (unsigned long)(options.totalTimeout * 1000.0);
  attr.userData = (void*)(uintptr_t)id;
  attr.onsuccess = OnSuccess;
  attr.onerror = OnError;
  p.fetch = emscripten_fetch(&attr, url.c_str());
  return id;
}

// Works in two passes: the results leave done and their requests leave pending before the first
// callback runs. A callback can therefore add requests without disturbing the loops, and one it
// starts with a refused URL waits in done for the next Poll.
int Web::Poll() {
  WebState& s = W();
  if (s.done.empty()) return 0;
  std::vector<std::pair<Callback, WebResponse>> ready;
  for (auto& [id, response] : s.done) {
    auto it = s.pending.find(id);
    if (it == s.pending.end()) continue;
    ready.emplace_back(std::move(it->second.callback), std::move(response));
    s.pending.erase(it);
  }
  s.done.clear();
  // A callback may start the next request.
  for (auto& [cb, response] : ready) {
    if (!response.ok) Log::Info("web: ", response.error);
    cb(response);
  }
  return (int)ready.size();
}

void Web::Cancel(RequestId id) {
  WebState& s = W();
  auto it = s.pending.find(id);
  if (it == s.pending.end()) return;
  // The fetch finishes on its own; its result finds no request and is dropped.
  s.pending.erase(it);
}

size_t Web::Pending() { return W().pending.size(); }

void Web::Shutdown() {
  WebState& s = W();
  s.pending.clear();
  s.done.clear();
}

WebResponse Web::Fetch(const std::string& url, const WebOptions& options) { return Send(url, {}, {}, options); }

WebResponse Web::Send(const std::string& url, const std::string&, const std::string&, const WebOptions&) {
  WebResponse r;
  r.url = url;
  r.error = Cat(url, ": a page cannot wait for a request; use Web::Get or Web::Post");
  return r;
}

}  // namespace bt
