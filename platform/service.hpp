#pragma once
// Every outside service is an interface reached through one accessor. The implementation in services/
// is the default; a test installs a fake for one service with ScopedService and the default returns
// when the scope ends.
#include <atomic>

namespace hcy {

// Each interface specialises this with `static I& defaultInstance();`, defined by its service.
template <class I>
struct ServiceTraits;

namespace detail {
template <class I>
std::atomic<I*>& serviceOverride() {
  static std::atomic<I*> slot{nullptr};
  return slot;
}
}  // namespace detail

template <class I>
I& service() {
  I* replacement = detail::serviceOverride<I>().load(std::memory_order_acquire);
  return replacement ? *replacement : ServiceTraits<I>::defaultInstance();
}

// Installs `replacement` for the lifetime of the object and restores what was there before.
template <class I>
class ScopedService {
 public:
  explicit ScopedService(I& replacement)
      : previous_(detail::serviceOverride<I>().exchange(&replacement, std::memory_order_acq_rel)) {}
  ~ScopedService() { detail::serviceOverride<I>().store(previous_, std::memory_order_release); }
  ScopedService(const ScopedService&) = delete;
  ScopedService& operator=(const ScopedService&) = delete;

 private:
  I* previous_;
};

}  // namespace hcy

// Declares the default accessor of an interface; the service defines
// `I& hcy::ServiceTraits<I>::defaultInstance()`.
#define HCY_DECLARE_SERVICE(I)          \
  template <>                           \
  struct ServiceTraits<I> {             \
    static I& defaultInstance();        \
  }
