#include "platform/os/thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "platform/os/crt.h"

namespace plat {
namespace {

thread_local std::string t_name;
thread_local uint32_t t_tag = 0;

constexpr uint32_t kMinStackSize = 64 * 1024;

// Windows priority number -> nice value. Raising a thread above normal needs privileges the
// instrument's account usually lacks; then the thread simply runs at the priority it has.
int NiceFor(int priority) {
  if (priority <= THREAD_PRIORITY_IDLE) return 19;
  if (priority >= THREAD_PRIORITY_TIME_CRITICAL) return -15;
  return std::clamp(-5 * priority, -10, 10);
}

void ApplyPriority(int hostTid, int priority) {
  if (hostTid != 0) (void)setpriority(PRIO_PROCESS, static_cast<id_t>(hostTid), NiceFor(priority));
}

}  // namespace

Thread::Thread(Function fn, ThreadOptions options)
    : fn_(std::move(fn)),
      name_(std::move(options.name)),
      id_(detail::NewThreadId()),
      priority_(options.priority),
      suspendCount_(options.suspended ? 1 : 0) {}

std::shared_ptr<Thread> Thread::Create(Function fn, ThreadOptions options) {
  if (!fn) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const uint32_t stackSize = options.stackSize;
  std::shared_ptr<Thread> thread(new Thread(std::move(fn), std::move(options)));

  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stackSize >= kMinStackSize) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t size = std::max<size_t>(stackSize, PTHREAD_STACK_MIN);
    size = (size + page - 1) / page * page;
    (void)pthread_attr_setstacksize(&attr, size);  // on failure: the default stack
  }
  // The running thread owns one reference until it ends.
  auto* self = new std::shared_ptr<Thread>(thread);
  pthread_t handle;
  const int rc = pthread_create(&handle, &attr, &Thread::Main, self);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete self;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return thread;
}

void* Thread::Main(void* arg) {
  std::shared_ptr<Thread> self = std::move(*static_cast<std::shared_ptr<Thread>*>(arg));
  delete static_cast<std::shared_ptr<Thread>*>(arg);

  // Every thread of the instrument runs with the "C" locale and its floating-point settings.
  crt::InitThreadRuntime();
  detail::AdoptThreadId(self->id_);
  if (!self->name_.empty()) SetCurrentThreadName(self->name_);
  {
    WaitLock lock;
    self->hostTid_ = static_cast<int>(gettid());
    ApplyPriority(self->hostTid_, self->priority_);
    WaitUntil(lock, [&] { return self->suspendCount_ == 0; }, clock::kNoDeadline);
  }

  DWORD code = self->fn_();
  // What the function captured goes before anyone sees the thread ended, as its stack would.
  self->fn_ = nullptr;
  detail::EndCurrentThread();
  {
    WaitLock lock;
    self->exitCode_ = code;
    self->ended_ = true;
    self->hostTid_ = 0;
    NotifyWaiters();
  }
  return nullptr;
}

DWORD Thread::Resume() {
  WaitLock lock;
  const DWORD previous = suspendCount_;
  if (suspendCount_ > 0 && --suspendCount_ == 0) NotifyWaiters();
  return previous;
}

DWORD Thread::ExitCode() const {
  WaitLock lock;
  return exitCode_;
}

bool Thread::HasEnded() const {
  WaitLock lock;
  return ended_;
}

bool Thread::Join(DWORD* exitCode) {
  if (CurrentThreadId() == id_) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  WaitLock lock;
  WaitUntil(lock, [&] { return ended_; }, clock::kNoDeadline);
  if (exitCode) *exitCode = exitCode_;
  return true;
}

bool Thread::SetPriority(int priority) {
  WaitLock lock;
  priority_ = priority;
  ApplyPriority(hostTid_, priority);
  return true;
}

int Thread::Priority() const {
  WaitLock lock;
  return priority_;
}

bool Thread::IsSignalledFor(uint64_t) const { return ended_; }

void SetCurrentThreadName(std::string_view name) {
  t_name.assign(name);
  // The host limits names to 15 bytes plus the terminator.
  const std::string shortName(name.substr(0, 15));
  (void)pthread_setname_np(pthread_self(), shortName.c_str());
}

const std::string& CurrentThreadName() { return t_name; }

void SetCurrentThreadTag(uint32_t tag) { t_tag = tag; }
uint32_t CurrentThreadTag() { return t_tag; }

}  // namespace plat
