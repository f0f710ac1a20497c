#pragma once
// Classes with static state register a reset here, so that every test (and
// every fresh run in one process) starts clean.
#include <functional>

namespace bt::StaticReset {
void Add(std::function<void()> reset);
void RunAll();
}  // namespace bt::StaticReset
