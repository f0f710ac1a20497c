#pragma once
// Runs the game binary (or a tool) as a child process and collects its output.
#include <map>
#include <string>
#include <vector>

namespace bt::testing {

struct RunResult {
  int status = -1;  // exit status, or -1 if it did not exit normally
  std::string output;  // stdout and stderr together
};

// Path of a built program: "brambleton" or "tools/x" under the build folder.
std::string BuiltProgram(const std::string& name);
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env = {});
// A program started in the background; FinishProgram (optionally sending a
// signal first) waits for it and collects its output.
struct Running {
  int pid = -1;
  std::string outPath;
};
Running StartProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env = {});
RunResult FinishProgram(Running& run, int signal = 0);
std::string ReadWholeFile(const std::string& path);
// A fresh empty folder under the system temp folder, removed by the caller.
std::string MakeTempDir(const std::string& tag);

}  // namespace bt::testing
