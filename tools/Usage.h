#pragma once
// The content tools' shared answer to --help (usage on standard output,
// status 0) and to a bad command line (usage on standard error, status 2).
#include <iostream>
#include <string>

namespace bt::tools {

// -1 when the tool should go on; else the exit status to return.
inline int CheckUsage(int argc, char** argv, int minArgs, const char* usage) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::cout << usage;
    return 0;
  }
  if (argc < minArgs) {
    std::cerr << usage;
    return 2;
  }
  return -1;
}

}  // namespace bt::tools
