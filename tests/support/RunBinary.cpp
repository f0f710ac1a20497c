/*
 * Runs a built program as a child process and collects its exit status and output. StartProgram
 * sends the output to a file in a new temporary directory, and the Running it returns carries the
 * pid and that path to FinishProgram, which waits, reads the file and deletes the directory. A
 * started run that is never finished leaves its directory behind.
 */
#include "tests/support/RunBinary.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace bt::testing {

std::string BuiltProgram(const std::string& name) {
  const char* bin = std::getenv("BRAMBLETON_BIN");
  std::string dir = bin && *bin ? bin : std::string(BRAMBLETON_SOURCE_DIR) + "/build";
  return dir + "/" + name;
}

Running StartProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env) {
  Running run;
  run.outPath = MakeTempDir("run") + "/out.txt";
  std::vector<std::string> envs;
  // Inherited entries that `env` also names are dropped, so the child sees one value for each of
  // those names.
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    auto eq = s.find('=');
    if (eq != std::string::npos && env.count(s.substr(0, eq))) continue;
    envs.push_back(s);
  }
  for (auto& [k, v] : env) envs.push_back(k + "=" + v);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // These pointers reach into the strings of envs, so envs must not change from here until the
  // spawn.
  std::vector<char*> envp;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, run.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The order matters: descriptor 1 is already the file here, so stderr lands in it too.
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  run.pid = rc == 0 ? pid : -1;
  return run;
}

RunResult FinishProgram(Running& run, int signal) {
  RunResult r;
  if (run.pid <= 0) {
    r.output = "the program did not start";
  } else {
    if (signal) kill(run.pid, signal);
    int st = 0;
    waitpid(run.pid, &st, 0);
    // A child ended by a signal has no exit code and reports -1.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.output = ReadWholeFile(run.outPath);
  }
  run.pid = -1;
  std::filesystem::remove_all(std::filesystem::path(run.outPath).parent_path());
  return r;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env) {
  Running run = StartProgram(program, args, env);
  if (run.pid <= 0) {
    // Called only to delete the temporary directory.
    FinishProgram(run);
    return RunResult{-1, "cannot start " + program};
  }
  return FinishProgram(run);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string MakeTempDir(const std::string& tag) {
  static std::atomic<int> n{0};
  // The pid keeps apart test programs running at once, the counter the calls within one.
  auto p = std::filesystem::temp_directory_path() /
           ("bt_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p.string();
}

}  // namespace bt::testing
