// Shared entry point for every test program (the area programs link GTest
// without gtest_main).
#include <dlfcn.h>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define BT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BT_ASAN 1
#endif
#endif

int main(int argc, char** argv) {
#ifdef BT_ASAN
  // Mesa's software driver keeps a few allocations for the life of the
  // process and is unloaded when the GL context goes; the leak checker then
  // cannot name it and so cannot leave it out. Keeping it loaded lets the
  // suppressions file name it.
  dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
#endif
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
