#include "services/os/sync.hpp"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/win32_error.hpp"

namespace hcy {

namespace {

// waitAny accepts 64 objects and refuses 65.
constexpr uint32_t kMaximumWaitObjects = 64;

// The virtual destructor also makes the type polymorphic, which the dynamic_cast in find() needs.
// Once an object is in the table, signalled is read and written only under the dispatcher's mutex.
struct Object {
  virtual ~Object() = default;
  bool signalled = false;
};

struct Event : Object {
  bool manualReset = true;
};

// A thread is signalled once it has ended whole: its body returned and its thread-local state (such as
// that of the libraries it called) is released, which only a join sees. Whoever finds the body
// returned joins it; a thread whose handle is closed while its body runs detaches itself at the end.
struct Thread : Object {
  uint32_t exitCode = kStillActive;
  bool returned = false;  // the body returned; the thread ends without taking the lock again
  bool closed = false;
  std::thread native;
};

// Callers of add and find must hold the mutex. A pointer from find is good only while it is held,
// since closeHandle may drop the last reference.
struct Dispatcher {
  std::mutex mutex;
  std::condition_variable changed;
  std::unordered_map<uintptr_t, std::shared_ptr<Object>> handles;
  // Handles run 4, 8, 12 and so on; starting above 0 keeps null free to mean failure.
  uintptr_t next = 4;

  Handle add(std::shared_ptr<Object> object) {
    const uintptr_t id = next;
    next += 4;
    handles.emplace(id, std::move(object));
    return reinterpret_cast<Handle>(id);
  }
  template <class T>
  T* find(Handle h) {
    const auto it = handles.find(reinterpret_cast<uintptr_t>(h));
    // Null means an unknown handle or an object of another type, so setEvent on a thread's handle
    // fails as an invalid handle.
    return it == handles.end() ? nullptr : dynamic_cast<T*>(it->second.get());
  }
};

// Never destroyed: threads still running at exit finish against it.
Dispatcher& dispatcher() {
  static Dispatcher* const d = new Dispatcher;
  return *d;
}

bool fail(Win32Error error) {
  setLastError(error);
  return false;
}

// Joins a thread whose body returned (briefly: it only ends), with the lock released for the join, and
// signals it. Another caller joining it meanwhile signals it instead.
void settle(Dispatcher& d, std::unique_lock<std::mutex>& lock, Thread* t) {
  if (!t->returned || t->signalled || !t->native.joinable()) return;
  std::thread ending = std::move(t->native);
  lock.unlock();
  ending.join();
  lock.lock();
  t->signalled = true;
  d.changed.notify_all();
}

}  // namespace

Handle ThreadSync::createEvent(bool manualReset, bool initiallySet) {
  auto event = std::make_shared<Event>();
  event->manualReset = manualReset;
  event->signalled = initiallySet;
  Dispatcher& d = dispatcher();
  std::lock_guard lock(d.mutex);
  return d.add(std::move(event));
}

bool ThreadSync::setEvent(Handle event) {
  Dispatcher& d = dispatcher();
  {
    std::lock_guard lock(d.mutex);
    Event* e = d.find<Event>(event);
    if (!e) return fail(kErrorInvalidHandle);
    e->signalled = true;
  }
  // All waiters share one condition, so waking just one might pick a thread that waits for
  // something else. With an auto-reset event the first to get the lock takes the signal and the
  // others sleep on.
  d.changed.notify_all();
  return true;
}

bool ThreadSync::resetEvent(Handle event) {
  Dispatcher& d = dispatcher();
  std::lock_guard lock(d.mutex);
  Event* e = d.find<Event>(event);
  if (!e) return fail(kErrorInvalidHandle);
  e->signalled = false;
  return true;
}

Handle ThreadSync::createThread(std::function<uint32_t()> body) {
  if (!body) {
    setLastError(kErrorInvalidParameter);
    return nullptr;
  }
  Dispatcher& d = dispatcher();
  auto thread = std::make_shared<Thread>();
  Handle handle;
  {
    std::lock_guard lock(d.mutex);
    handle = d.add(thread);
  }
  try {
    // The thread holds its own reference, so closing the handle early leaves it nothing dangling.
    std::thread native([thread, body = std::move(body)] {
      uint32_t code;
      try {
        code = body();
      } catch (...) {
        code = kExitUncaughtException;
      }
      Dispatcher& d = dispatcher();
      {
        std::lock_guard lock(d.mutex);
        thread->exitCode = code;
        thread->returned = true;
        if (thread->closed) thread->native.detach();
      }
      d.changed.notify_all();
    });
    std::lock_guard lock(d.mutex);
    thread->native = std::move(native);
  } catch (const std::system_error&) {
    std::lock_guard lock(d.mutex);
    d.handles.erase(reinterpret_cast<uintptr_t>(handle));
    setLastError(kErrorNotEnoughMemory);
    return nullptr;
  }
  return handle;
}

bool ThreadSync::exitCode(Handle thread, uint32_t* code) {
  if (!code) return fail(kErrorInvalidParameter);
  Dispatcher& d = dispatcher();
  std::unique_lock lock(d.mutex);
  const auto it = d.handles.find(reinterpret_cast<uintptr_t>(thread));
  const std::shared_ptr<Object> held = it == d.handles.end() ? nullptr : it->second;  // kept over a join
  auto* t = dynamic_cast<Thread*>(held.get());
  if (!t) return fail(kErrorInvalidHandle);
  settle(d, lock, t);
  *code = t->signalled ? t->exitCode : kStillActive;
  return true;
}

uint32_t ThreadSync::wait(Handle object, uint32_t timeoutMs) { return waitAny(&object, 1, timeoutMs); }

uint32_t ThreadSync::waitAny(const Handle* objects, uint32_t count, uint32_t timeoutMs) {
  if (!objects || count == 0 || count > kMaximumWaitObjects) {
    setLastError(kErrorInvalidParameter);
    return kWaitFailed;
  }
  Dispatcher& d = dispatcher();
  std::unique_lock lock(d.mutex);
  std::vector<std::shared_ptr<Object>> held;
  held.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const auto it = d.handles.find(reinterpret_cast<uintptr_t>(objects[i]));
    if (it == d.handles.end()) {
      setLastError(kErrorInvalidHandle);
      return kWaitFailed;
    }
    held.push_back(it->second);
  }
  // The index of the first signalled object, or count; a satisfied wait takes the signal of an
  // auto-reset event with it.
  const auto take = [&]() -> uint32_t {
    for (uint32_t i = 0; i < count; ++i)
      if (auto* t = dynamic_cast<Thread*>(held[i].get())) settle(d, lock, t);
    for (uint32_t i = 0; i < count; ++i) {
      if (!held[i]->signalled) continue;
      if (auto* e = dynamic_cast<Event*>(held[i].get()); e && !e->manualReset) e->signalled = false;
      return i;
    }
    return count;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    if (const uint32_t i = take(); i < count) return kWaitObject0 + i;
    if (timeoutMs == 0) return kWaitTimeout;
    if (timeoutMs == kInfinite) {
      d.changed.wait(lock);
    } else if (d.changed.wait_until(lock, deadline) == std::cv_status::timeout) {
      const uint32_t i = take();  // a signal may have come with the timeout
      return i < count ? kWaitObject0 + i : kWaitTimeout;
    }
  }
}

bool ThreadSync::closeHandle(Handle object) {
  std::shared_ptr<Object> gone;  // released after the lock
  Dispatcher& d = dispatcher();
  std::unique_lock lock(d.mutex);
  const auto it = d.handles.find(reinterpret_cast<uintptr_t>(object));
  if (it == d.handles.end()) return fail(kErrorInvalidHandle);
  gone = std::move(it->second);
  d.handles.erase(it);
  if (auto* t = dynamic_cast<Thread*>(gone.get())) {
    // A thread that still runs its body runs on; one that returned is joined, never left half-ended.
    if (t->returned) settle(d, lock, t);
    else t->closed = true;
  }
  lock.unlock();
  return true;
}

void ThreadSync::sleep(uint32_t milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  if (milliseconds == kInfinite) {
    while (true) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint32_t ThreadSync::currentThreadId() { return static_cast<uint32_t>(::gettid()); }

// Never destroyed: threads still running at exit may use it.
Sync& ServiceTraits<Sync>::defaultInstance() {
  static ThreadSync* const instance = new ThreadSync;
  return *instance;
}

}  // namespace hcy
