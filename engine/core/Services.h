#pragma once
// Run-wide services held by the engine's context: one object per type, made
// on first use (`Engine::Get<SaveService>()`), dropped by
// `Engine::ResetForTests`, so every test and every fresh run gets new ones.
// State that outlives a scene (progress, options, language, online accounts)
// lives in a service instead of a static on some behaviour.
#include <cstddef>
#include <memory>
#include <type_traits>

namespace bt {

class Service {
 public:
  virtual ~Service() = default;
};

namespace Engine {
namespace detail {
size_t NewServiceSlot();
Service* ServiceAt(size_t slot);
Service& PutService(size_t slot, std::unique_ptr<Service> s);
template <class T> size_t ServiceSlot() {
  static const size_t slot = NewServiceSlot();
  return slot;
}
}  // namespace detail

// The run's service of type T, made (default-constructed) on first use.
template <class T> T& Get() {
  const size_t slot = detail::ServiceSlot<T>();
  if (Service* s = detail::ServiceAt(slot)) return static_cast<T&>(*s);
  return static_cast<T&>(detail::PutService(slot, std::make_unique<T>()));
}
// The service when one has been made, else null (nothing is made).
template <class T> T* Find() { return static_cast<T*>(detail::ServiceAt(detail::ServiceSlot<T>())); }
// Puts `s` in place of the run's service of type T (a test's stand-in, an
// online account of another kind); returns it.
template <class T, class U> U& Provide(std::unique_ptr<U> s) {
  static_assert(std::is_base_of_v<T, U>);
  return static_cast<U&>(detail::PutService(detail::ServiceSlot<T>(), std::move(s)));
}
// Drops every service (newest first).
void ClearServices();
}  // namespace Engine

}  // namespace bt
