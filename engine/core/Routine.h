#pragma once
// Timed routines as C++20 coroutines, owned by a behaviour:
//
//   Routine Blink() { for (;;) { co_await Wait(0.5f); Toggle(); } }
//   RoutineHandle h = StartRoutine(Blink());
//
// Waits: Wait(game seconds, stalls while the time scale is 0), WaitRealtime,
// NextFrame, EndOfFrame, WaitFixed (next physics step), Until(condition), and
// awaiting another Routine (runs it to its end first). Routines are member
// functions or take their state as parameters: a lambda that captures and is
// called on a temporary dangles.
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace bt {

class Behaviour;
class RoutineScheduler;

enum class WaitKind : uint8_t { None, Seconds, Realtime, NextFrame, EndOfFrame, Fixed, Until, Child };

struct RoutineHandle {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const RoutineHandle&) const = default;
};

class Routine {
 public:
  struct promise_type {
    RoutineScheduler* scheduler = nullptr;
    uint64_t id = 0;
    size_t slot = 0;  // where the scheduler last kept it (a hint, checked against id)
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) { Reset(); h_ = std::exchange(o.h_, {}); }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }
  Handle Release() { return std::exchange(h_, {}); }
  bool valid() const { return (bool)h_; }

  // co_await on a routine runs it as a child of the awaiting one.
  struct ChildAwaiter {
    Handle child;
    bool await_ready() const noexcept { return !child; }
    template <class P> bool await_suspend(std::coroutine_handle<P> parent) { return SuspendParent(parent.promise().scheduler, parent.promise().id, child); }
    void await_resume() const noexcept {}
    static bool SuspendParent(RoutineScheduler* s, uint64_t parentId, Handle child);
  };
  ChildAwaiter operator co_await() && { return ChildAwaiter{Release()}; }

 private:
  void Reset() { if (h_) { h_.destroy(); h_ = {}; } }
  Handle h_;
};

// The awaitable of every plain wait.
struct WaitAwaiter {
  WaitKind kind;
  float seconds = 0;
  std::function<bool()> condition;
  uint64_t waitFor = 0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h);
  void await_resume() const noexcept {}
};

inline WaitAwaiter Wait(float seconds) { return WaitAwaiter{WaitKind::Seconds, seconds, {}, 0}; }
inline WaitAwaiter WaitRealtime(float seconds) { return WaitAwaiter{WaitKind::Realtime, seconds, {}, 0}; }
inline WaitAwaiter NextFrame() { return WaitAwaiter{WaitKind::NextFrame, 0, {}, 0}; }
inline WaitAwaiter EndOfFrame() { return WaitAwaiter{WaitKind::EndOfFrame, 0, {}, 0}; }
inline WaitAwaiter WaitFixed() { return WaitAwaiter{WaitKind::Fixed, 0, {}, 0}; }
inline WaitAwaiter Until(std::function<bool()> condition) { return WaitAwaiter{WaitKind::Until, 0, std::move(condition), 0}; }
inline WaitAwaiter WaitFor(RoutineHandle h) { return WaitAwaiter{WaitKind::Child, 0, {}, h.id}; }

}  // namespace bt
