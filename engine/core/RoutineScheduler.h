#pragma once
// Keeps the routines of one scene and resumes them at the frame's phases.
#include <vector>

#include "engine/core/Routine.h"

namespace bt {

class RoutineScheduler {
 public:
  enum class Phase { Fixed, Update, EndOfFrame };
  ~RoutineScheduler();
  RoutineHandle Start(Behaviour* owner, Routine r);
  void Stop(uint64_t id);
  void StopAll(const Behaviour* owner);
  bool IsRunning(uint64_t id) const { return Index(id) >= 0; }
  void Resume(Phase phase);
  void Clear();
  size_t size() const { return live_; }

  // Called from awaiters.
  void SetWait(uint64_t id, size_t slotHint, const WaitAwaiter& w);
  bool StartChild(uint64_t parentId, Routine::Handle child);
  Behaviour* OwnerOf(uint64_t id) const;

 private:
  // Kept small: the resume pass walks every entry each frame.
  struct Entry {
    uint64_t id = 0;
    Routine::Handle h;
    Behaviour* owner = nullptr;
    uint64_t waitFor = 0;
    long long mark = 0;  // frame or fixed step at which it suspended
    float until = 0;
    WaitKind kind = WaitKind::None;
    bool dead = false;
    bool running = false;
    bool cancel = false;
  };
  // Conditions of Until waits, by routine id (rare, so kept aside).
  std::vector<std::pair<uint64_t, std::function<bool()>>> conditions_;
  const std::function<bool()>* ConditionOf(uint64_t id) const;
  uint64_t Register(Behaviour* owner, Routine::Handle h);
  bool Ready(const Entry& e, Phase phase) const;
  // Entries stay in id order; removal is deferred while anything runs, so
  // indices held during a resume stay valid.
  long Index(uint64_t id) const;
  void RunAt(size_t index);
  void FinishAt(size_t index);
  void Kill(size_t index);
  void Compact();
  std::vector<Entry> entries_;
  uint64_t nextId_ = 1;
  size_t live_ = 0;
  int busy_ = 0;
  bool needsCompact_ = false;
};

}  // namespace bt
