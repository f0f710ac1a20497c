#include "engine/core/RoutineScheduler.h"

#include <exception>

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"

namespace bt {

namespace {
long long gFixedSteps = 0;
}
void NoteFixedStep() { ++gFixedSteps; }

void Routine::promise_type::unhandled_exception() {
  std::string what = "unknown exception";
  try {
    throw;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  Behaviour* owner = scheduler ? scheduler->OwnerOf(id) : nullptr;
  Log::Error("routine of ", owner ? owner->DebugName() : std::string("?"), " failed: ", what);
}

void WaitAwaiter::await_suspend(std::coroutine_handle<Routine::promise_type> h) {
  auto& p = h.promise();
  if (p.scheduler) p.scheduler->SetWait(p.id, *this);
}

bool Routine::ChildAwaiter::SuspendParent(RoutineScheduler* s, uint64_t parentId, Handle child) {
  if (!s) {
    child.destroy();
    return false;
  }
  return s->StartChild(parentId, child);
}

RoutineScheduler::~RoutineScheduler() { Clear(); }

uint64_t RoutineScheduler::Register(Behaviour* owner, Routine::Handle h) {
  uint64_t id = nextId_++;
  h.promise().scheduler = this;
  h.promise().id = id;
  Entry e;
  e.h = h;
  e.owner = owner;
  entries_.emplace(id, std::move(e));
  return id;
}

RoutineHandle RoutineScheduler::Start(Behaviour* owner, Routine r) {
  Routine::Handle h = r.Release();
  if (!h) return {};
  uint64_t id = Register(owner, h);
  Run(id);  // runs up to its first wait, as game code expects
  return IsRunning(id) ? RoutineHandle{id} : RoutineHandle{};
}

bool RoutineScheduler::StartChild(uint64_t parentId, Routine::Handle child) {
  auto pit = entries_.find(parentId);
  if (pit == entries_.end()) {
    child.destroy();
    return false;
  }
  uint64_t cid = Register(pit->second.owner, child);
  Run(cid);
  pit = entries_.find(parentId);
  if (!IsRunning(cid) || pit == entries_.end() || pit->second.cancel) return false;  // finished at once: go on
  pit->second.kind = WaitKind::Child;
  pit->second.waitFor = cid;
  return true;
}

Behaviour* RoutineScheduler::OwnerOf(uint64_t id) const {
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : it->second.owner;
}

void RoutineScheduler::SetWait(uint64_t id, const WaitAwaiter& w) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  Entry& e = it->second;
  e.kind = w.kind;
  e.cond = w.condition;
  e.waitFor = w.waitFor;
  switch (w.kind) {
    case WaitKind::Seconds: e.until = Time::time + w.seconds; break;
    case WaitKind::Realtime: e.until = Time::unscaledTime + w.seconds; break;
    case WaitKind::Fixed: e.mark = gFixedSteps; break;
    default: e.mark = Time::frameCount; break;
  }
}

void RoutineScheduler::Stop(uint64_t id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  if (it->second.running) {
    it->second.cancel = true;  // destroyed once it suspends
    return;
  }
  // A parent waiting on it goes on next time its phase comes round.
  Routine::Handle h = it->second.h;
  entries_.erase(it);
  h.destroy();
}

void RoutineScheduler::StopAll(const Behaviour* owner) {
  std::vector<uint64_t> ids;
  for (auto& [id, e] : entries_)
    if (e.owner == owner) ids.push_back(id);
  for (uint64_t id : ids) Stop(id);
}

void RoutineScheduler::Clear() {
  auto entries = std::move(entries_);
  entries_.clear();
  for (auto& [id, e] : entries) e.h.destroy();
}

bool RoutineScheduler::Ready(const Entry& e, Phase phase) const {
  if (e.running) return false;
  switch (e.kind) {
    case WaitKind::Seconds: return phase == Phase::Update && Time::time >= e.until;
    case WaitKind::Realtime: return phase == Phase::Update && Time::unscaledTime >= e.until;
    case WaitKind::NextFrame: return phase == Phase::Update && Time::frameCount > e.mark;
    case WaitKind::EndOfFrame: return phase == Phase::EndOfFrame;
    case WaitKind::Fixed: return phase == Phase::Fixed && gFixedSteps > e.mark;
    case WaitKind::Until:
      if (phase != Phase::Update || Time::frameCount <= e.mark) return false;
      try {
        return !e.cond || e.cond();
      } catch (...) {
        return true;
      }
    case WaitKind::Child: return phase == Phase::Update && !IsRunning(e.waitFor);
    case WaitKind::None: return phase == Phase::Update;
  }
  return false;
}

void RoutineScheduler::Run(uint64_t id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  Routine::Handle h = it->second.h;
  it->second.running = true;
  it->second.kind = WaitKind::None;
  h.resume();
  it = entries_.find(id);
  if (it == entries_.end()) return;
  it->second.running = false;
  if (h.done() || it->second.cancel) Finish(id);
}

void RoutineScheduler::Finish(uint64_t id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  Routine::Handle h = it->second.h;
  entries_.erase(it);
  h.destroy();
  // Wake a parent that awaited this one, in the same frame.
  uint64_t parent = 0;
  for (auto& [pid, e] : entries_)
    if (e.kind == WaitKind::Child && e.waitFor == id && !e.running) {
      parent = pid;
      break;
    }
  if (parent) Run(parent);
}

void RoutineScheduler::Resume(Phase phase) {
  ready_.clear();
  for (auto& [id, e] : entries_)
    if (Ready(e, phase)) ready_.push_back(id);
  auto ready = std::move(ready_);
  for (uint64_t id : ready) {
    auto it = entries_.find(id);
    if (it == entries_.end() || it->second.running) continue;
    Run(id);
  }
  ready_ = std::move(ready);
}

}  // namespace bt
