// Threads: waitable (signalled when the thread function returns), named, with Windows priority
// numbers kept as hints, and created running or suspended. The calling thread's name and a
// thread-local tag let code ask which of the instrument's threads it runs on.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/os/sync.h"
#include "platform/os/wintypes.h"

// Windows thread priorities (the numbers the instrument's code passes).
constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

namespace plat {

struct ThreadOptions {
  // Shown by debuggers and tools (the host keeps 15 bytes of it); CurrentThreadName() on the
  // thread returns it whole.
  std::string name{};
  // A hint: mapped to the thread's nice value where the host permits, never a failure.
  int priority = THREAD_PRIORITY_NORMAL;
  // The stack size the original asked for, in bytes; 0 or anything below 64 KiB (the original's
  // threads ask for 1024, meaning "the default") gives the host's default stack.
  uint32_t stackSize = 0;
  // Created suspended: the function starts at the first Resume().
  bool suspended = false;
};

class Thread final : public Waitable {
 public:
  using Function = std::function<DWORD()>;

  // Starts `fn` on a new thread; its return value becomes the exit code. Null for an empty
  // function (ERROR_INVALID_PARAMETER) or when the host cannot create a thread
  // (ERROR_NOT_ENOUGH_MEMORY). Closing every handle does not
  // stop the thread; it holds itself until it ends.
  static std::shared_ptr<Thread> Create(Function fn, ThreadOptions options = {});

  // Lowers the suspend count; returns the count before (1 when this call started a thread
  // created suspended, 0 when it was running already).
  DWORD Resume();
  // STILL_ACTIVE (259) until the function has returned, then its return value.
  DWORD ExitCode() const;
  bool HasEnded() const;
  // Waits without time-out for the end; false (ERROR_INVALID_PARAMETER) when called by the
  // thread itself, which would never return.
  bool Join(DWORD* exitCode = nullptr);
  // Always succeeds: the priority is a hint.
  bool SetPriority(int priority);
  int Priority() const;
  // CurrentThreadId() as seen on the thread.
  uint64_t Id() const { return id_; }
  const std::string& Name() const { return name_; }

  bool IsSignalledFor(uint64_t thread) const override;

 private:
  Thread(Function fn, ThreadOptions options);
  static void* Main(void* arg);

  Function fn_;
  const std::string name_;
  const uint64_t id_;
  int priority_;
  int hostTid_ = 0;  // set by the thread when it starts; 0 before
  uint32_t suspendCount_;
  bool ended_ = false;
  DWORD exitCode_ = STILL_ACTIVE;
};

// The calling thread's name: set by SetCurrentThreadName, or by ThreadOptions for threads made
// here; empty otherwise. The host sees the first 15 bytes.
void SetCurrentThreadName(std::string_view name);
const std::string& CurrentThreadName();

// A thread-local tag (0 unless set), e.g. to mark the timer and hardware-event threads.
void SetCurrentThreadTag(uint32_t tag);
uint32_t CurrentThreadTag();

}  // namespace plat
