#pragma once
// Keeps the routines of one scene and resumes them at the frame's phases.
#include <map>

#include "engine/core/Routine.h"

namespace bt {

class RoutineScheduler {
 public:
  enum class Phase { Fixed, Update, EndOfFrame };
  ~RoutineScheduler();
  RoutineHandle Start(Behaviour* owner, Routine r);
  void Stop(uint64_t id);
  void StopAll(const Behaviour* owner);
  bool IsRunning(uint64_t id) const { return entries_.count(id) != 0; }
  void Resume(Phase phase);
  void Clear();
  size_t size() const { return entries_.size(); }

  // Called from awaiters.
  void SetWait(uint64_t id, const WaitAwaiter& w);
  bool StartChild(uint64_t parentId, Routine::Handle child);
  Behaviour* OwnerOf(uint64_t id) const;

 private:
  struct Entry {
    Routine::Handle h;
    Behaviour* owner = nullptr;
    WaitKind kind = WaitKind::None;
    float until = 0;
    std::function<bool()> cond;
    uint64_t waitFor = 0;
    long long mark = 0;  // frame or fixed step at which it suspended
    bool running = false;
    bool cancel = false;
  };
  uint64_t Register(Behaviour* owner, Routine::Handle h);
  bool Ready(const Entry& e, Phase phase) const;
  void Run(uint64_t id);
  void Finish(uint64_t id);
  std::map<uint64_t, Entry> entries_;
  uint64_t nextId_ = 1;
  std::vector<uint64_t> ready_;
};

}  // namespace bt
