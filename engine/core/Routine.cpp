/*
 * Starts, parks and resumes coroutines on behalf of behaviours. A new routine becomes an entry and
 * runs at once up to its first wait; during that run its awaiter calls back into the scheduler,
 * which writes the wait into the entry. Later a pass per phase resumes the entries whose wait is
 * over, and a finished routine wakes a parent waiting on it. Entries stay sorted by id, and a busy
 * counter holds back their removal so indices survive nested runs.
 */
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

// Runs inside the coroutine's own handler, so the bare throw gets the exception back. The
// coroutine then goes to its final suspend, so a failed routine finishes like one that returned.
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
  if (p.scheduler) p.scheduler->SetWait(p.id, p.slot, *this);
}

// The handle has already left its Routine, so it must be passed on or destroyed here. False lets
// the parent carry on without suspending.
bool Routine::ChildAwaiter::SuspendParent(RoutineScheduler* s, uint64_t parentId, Handle child) {
  if (!s) {
    child.destroy();
    return false;
  }
  return s->StartChild(parentId, child);
}

RoutineScheduler::~RoutineScheduler() { Clear(); }

// Lower-bound search over ascending ids: with 3, 5, 8 and a search for 5, hi drops to 1, then lo
// rises to 1. Dead entries count as absent even before they are erased.
long RoutineScheduler::Index(uint64_t id) const {
  size_t lo = 0, hi = entries_.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (entries_[mid].id < id) lo = mid + 1;
    else hi = mid;
  }
  if (lo < entries_.size() && entries_[lo].id == id && !entries_[lo].dead) return (long)lo;
  return -1;
}

uint64_t RoutineScheduler::Register(Behaviour* owner, Routine::Handle h) {
  uint64_t id = nextId_++;
  h.promise().scheduler = this;
  h.promise().id = id;
  Entry e;
  e.id = id;
  e.h = h;
  e.owner = owner;
  entries_.push_back(std::move(e));
  ++live_;
  return id;
}

RoutineHandle RoutineScheduler::Start(Behaviour* owner, Routine r) {
  Routine::Handle h = r.Release();
  if (!h) return {};
  uint64_t id = Register(owner, h);
  RunAt(entries_.size() - 1);  // runs up to its first wait, as game code expects
  // Asked by id, as RunAt may have compacted the vector; a routine that ended before its first
  // wait gives an empty handle.
  return IsRunning(id) ? RoutineHandle{id} : RoutineHandle{};
}

bool RoutineScheduler::StartChild(uint64_t parentId, Routine::Handle child) {
  long p = Index(parentId);
  if (p < 0) {
    child.destroy();
    return false;
  }
  uint64_t cid = Register(entries_[p].owner, child);
  RunAt(entries_.size() - 1);
  p = Index(parentId);
  if (!IsRunning(cid) || p < 0 || entries_[p].cancel) return false;  // finished at once: go on
  // Set after the child's first run, so a child that ends at once finds no waiting parent in
  // FinishAt and can't resume one that is still inside its await.
  entries_[p].kind = WaitKind::Child;
  entries_[p].waitFor = cid;
  return true;
}

Behaviour* RoutineScheduler::OwnerOf(uint64_t id) const {
  long i = Index(id);
  return i < 0 ? nullptr : entries_[i].owner;
}

void RoutineScheduler::SetWait(uint64_t id, size_t slotHint, const WaitAwaiter& w) {
  long i = slotHint < entries_.size() && entries_[slotHint].id == id && !entries_[slotHint].dead ? (long)slotHint : Index(id);
  if (i < 0) return;
  Entry& e = entries_[i];
  e.kind = w.kind;
  if (w.kind == WaitKind::Until) {
    // An old condition stays until its routine is killed, so a second Until replaces it and
    // ConditionOf finds the current one.
    bool found = false;
    for (auto& [cid, c] : conditions_)
      if (cid == id) { c = w.condition; found = true; break; }
    if (!found) conditions_.emplace_back(id, w.condition);
  }
  e.waitFor = w.waitFor;
  switch (w.kind) {
    case WaitKind::Seconds: e.until = Time::time + w.seconds; break;
    case WaitKind::Realtime: e.until = Time::unscaledTime + w.seconds; break;
    case WaitKind::Fixed: e.mark = gFixedSteps; break;
    default: e.mark = Time::frameCount; break;
  }
}

void RoutineScheduler::Kill(size_t i) {
  Entry& e = entries_[i];
  if (e.dead) return;
  // Marked dead and stripped of its handle before the frame is destroyed, since destructors of its
  // locals may call back in here. That may also move the entries, so the reference isn't used
  // afterwards.
  e.dead = true;
  --live_;
  Routine::Handle h = e.h;
  e.h = {};
  if (!conditions_.empty()) std::erase_if(conditions_, [&](auto& c) { return c.first == e.id; });
  needsCompact_ = true;
  h.destroy();
  if (busy_ == 0) Compact();
}

void RoutineScheduler::Compact() {
  if (!needsCompact_ || busy_ > 0) return;
  std::erase_if(entries_, [](const Entry& e) { return e.dead; });
  needsCompact_ = false;
}

void RoutineScheduler::Stop(uint64_t id) {
  long i = Index(id);
  if (i < 0) return;
  if (entries_[i].running) {
    entries_[i].cancel = true;  // destroyed once it suspends
    return;
  }
  // A parent waiting on it goes on next time its phase comes round.
  Kill((size_t)i);
}

void RoutineScheduler::StopAll(const Behaviour* owner) {
  // Keeps Kill from compacting under the loop index.
  ++busy_;
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (e.dead || e.owner != owner) continue;
    if (e.running) e.cancel = true;
    else Kill(i);
  }
  --busy_;
  Compact();
}

const std::function<bool()>* RoutineScheduler::ConditionOf(uint64_t id) const {
  for (auto& [cid, c] : conditions_)
    if (cid == id) return &c;
  return nullptr;
}

void RoutineScheduler::Clear() {
  conditions_.clear();
  // Moved out first, so a destructor that calls back finds an empty scheduler.
  auto entries = std::move(entries_);
  entries_.clear();
  live_ = 0;
  for (auto& e : entries)
    if (!e.dead && e.h) e.h.destroy();
}

bool RoutineScheduler::Ready(const Entry& e, Phase phase) const {
  if (e.running || e.dead) return false;
  switch (e.kind) {
    case WaitKind::Seconds: return phase == Phase::Update && Time::time >= e.until;
    case WaitKind::Realtime: return phase == Phase::Update && Time::unscaledTime >= e.until;
    case WaitKind::NextFrame: return phase == Phase::Update && Time::frameCount > e.mark;
    case WaitKind::EndOfFrame: return phase == Phase::EndOfFrame;
    case WaitKind::Fixed: return phase == Phase::Fixed && gFixedSteps > e.mark;
    case WaitKind::Until:
      if (phase != Phase::Update || Time::frameCount <= e.mark) return false;
      try {
        const std::function<bool()>* c = ConditionOf(e.id);
        return !c || !*c || (*c)();
      } catch (...) {
        return true;
      }
    // Covers a child killed by Stop and a WaitFor on id 0; a child that finishes wakes its parent
    // through FinishAt.
    case WaitKind::Child: return phase == Phase::Update && !IsRunning(e.waitFor);
    case WaitKind::None: return phase == Phase::Update;
  }
  return false;
}

void RoutineScheduler::RunAt(size_t i) {
  ++busy_;
  Routine::Handle h = entries_[i].h;
  h.promise().slot = i;
  entries_[i].running = true;
  // Reset before resuming, because the next wait is written during resume.
  entries_[i].kind = WaitKind::None;
  {
    SenderScope running(entries_[i].owner);
    h.resume();
  }
  // The vector may have grown: index again (entries are never removed while busy).
  Entry& e = entries_[i];
  e.running = false;
  if (h.done() || e.cancel) FinishAt(i);
  --busy_;
  Compact();
}

void RoutineScheduler::FinishAt(size_t i) {
  uint64_t id = entries_[i].id;
  Kill(i);
  // Wake a parent that awaited this one, in the same frame.
  for (size_t p = 0; p < entries_.size(); ++p) {
    Entry& e = entries_[p];
    if (!e.dead && e.kind == WaitKind::Child && e.waitFor == id && !e.running) {
      RunAt(p);
      // One waiter is woken here; others using WaitFor on the same id go on in an Update pass.
      break;
    }
  }
}

void RoutineScheduler::Resume(Phase phase) {
  ++busy_;
  size_t n = entries_.size();  // routines started during this pass wait for the next
  for (size_t i = 0; i < n; ++i)
    if (Ready(entries_[i], phase)) RunAt(i);
  --busy_;
  Compact();
}

}  // namespace bt
