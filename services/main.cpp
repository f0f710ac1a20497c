// brambleton-services: the optional online leaderboard, for whoever hosts one.
//   brambleton-services [--bind ADDR] [--port N] [--db FILE] [--posts-per-minute N]
#include <httplib.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "services/ScoreService.h"
#include "services/ScoreStore.h"

namespace {
// A signal handler gets nothing but the signal number, so it reaches the server through this
// pointer. It stays null until main sets it, and Stop does nothing while it is null.
httplib::Server* g_server = nullptr;
void Stop(int) {
  if (g_server) g_server->stop();
}

const char* kUsage =
    "usage: brambleton-services [--bind ADDR] [--port N] [--db FILE] [--posts-per-minute N]\n"
    "  --bind ADDR            address to listen on (default 127.0.0.1; 0.0.0.0 for every interface)\n"
    "  --port N               port (default 8470)\n"
    "  --db FILE              the SQLite file of the scores (default brambleton-scores.db)\n"
    "  --posts-per-minute N   scores one client address may post a minute (default 12)\n";

// Succeeds only if the whole string is a number within lo..hi, and otherwise leaves out as it was.
// For "80x" strtol stops at the x, so *end is not zero and the value is refused.
bool ParseInt(const char* s, int lo, int hi, int& out) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (!*s || *end || v < lo || v > hi) return false;
  out = (int)v;
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  std::string bind = "127.0.0.1", db = "brambleton-scores.db";
  int port = 8470;
  bt::services::ServiceLimits limits;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument by advancing i. At the end of argv it returns null, which sends the
    // option to the error branch below.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--bind" && (v = value())) {
      bind = v;
    } else if (a == "--port" && (v = value()) && ParseInt(v, 1, 65535, port)) {
    } else if (a == "--db" && (v = value())) {
      db = v;
    } else if (a == "--posts-per-minute" && (v = value()) && ParseInt(v, 1, 10000, limits.postsPerMinute)) {
    } else {
      std::cerr << "brambleton-services: bad argument '" << a << "'\n" << kUsage;
      return 2;
    }
  }
  std::string error;
  auto store = bt::services::OpenSqliteStore(db, &error);
  if (!store) {
    std::cerr << "brambleton-services: cannot open " << db << ": " << error << "\n";
    return 1;
  }
  httplib::Server server;
  server.set_read_timeout(5, 0);
  server.set_write_timeout(5, 0);
  bt::services::ScoreService service(*store, limits);
  service.Install(server);
  // Set before the handlers are installed, so a signal that arrives early already finds the
  // server.
  g_server = &server;
  std::signal(SIGINT, Stop);
  std::signal(SIGTERM, Stop);
  // Binding is split from listening so that the line below is printed only once the port is held.
  if (!server.bind_to_port(bind, port)) {
    std::cerr << "brambleton-services: cannot listen on " << bind << ":" << port << "\n";
    return 1;
  }
  std::cout << "brambleton-services: listening on http://" << bind << ":" << port << " (scores in " << db << ")"
            << std::endl;
  // Blocks until the server stops, which keeps service and store alive while requests are handled.
  server.listen_after_bind();
  return 0;
}
