// The entry points of one libFuzzer program; BT_FUZZ_TARGET names the target.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/targets/FuzzTargets.h"

namespace {
const bt::fuzz::Target* g_target = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bt::fuzz::InitOnce();
  g_target = bt::fuzz::FindTarget(BT_FUZZ_TARGET);
  if (!g_target) {
    std::fprintf(stderr, "no fuzz target named %s\n", BT_FUZZ_TARGET);
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_target->run(data, size);
  return 0;
}
