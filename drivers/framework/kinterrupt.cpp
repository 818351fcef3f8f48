/*
 * Runs service routines at a simulated device level and defers other work to one worker thread.
 * KInterrupt takes its line from the resources, so Initialize comes before Connect. The service
 * routine and Synchronize both run between RaiseToDevice and LowerFromDevice. A KDpc queued in
 * between is held on that thread and passed to DpcWorker when the level drops, while one queued at
 * dispatch level or below is posted at once.
 */
#include "drivers/framework/kinterrupt.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kfw {

NTSTATUS KInterrupt::Initialize(const ResourceList& resources, uint32_t ordinal,
                                bool /*saveFloatingPoint*/) {
  const sResourceDescriptor* d = FindResource(resources, ResourceType::Interrupt, ordinal);
  if (d == nullptr) return STATUS_RESOURCE_TYPE_NOT_FOUND;
  line_ = d->line;
  level_ = d->level;
  vector_ = d->vector;
  affinity_ = d->affinity;
  latched_ = (d->flags & CM_RESOURCE_INTERRUPT_LATCHED) != 0;
  shared_ = d->shareDisposition != CmResourceShareDeviceExclusive;
  return STATUS_SUCCESS;
}

namespace {

// The deferred calls queued by the interrupt-level code running on this thread: as on a processor,
// they run only once it has left that level, so a call queued by a service routine never runs
// while the routine is still at work (of several words for one call in one routine, the first
// stays the one delivered).
thread_local std::vector<std::function<void()>> t_heldCalls;

void PostToWorker(std::function<void()> fn);

KIRQL RaiseToDevice() { return KeRaiseIrql(static_cast<KIRQL>(DISPATCH_LEVEL + 1)); }

void LowerFromDevice(KIRQL old) {
  KeLowerIrql(old);
  // An inner section returns to a level still above dispatch, so its held calls wait for the
  // outermost one. With levels 2, 3, 3 the inner return has old = 3 and posts nothing; the outer
  // has old = 2 and posts them all.
  if (old > DISPATCH_LEVEL || t_heldCalls.empty()) return;
  std::vector<std::function<void()>> calls;
  calls.swap(t_heldCalls);
  for (auto& fn : calls) PostToWorker(std::move(fn));
}

}  // namespace

NTSTATUS KInterrupt::Connect(ServiceRoutine routine, void* context) {
  if (line_ == nullptr) return STATUS_INVALID_PARAMETER;
  if (connection_ != 0) return STATUS_INVALID_PARAMETER;
  connection_ = line_->Connect([this, routine, context] {
    KIRQL old = RaiseToDevice();
    bool mine = routine(this, context);
    LowerFromDevice(old);
    return mine;
  });
  return STATUS_SUCCESS;
}

void KInterrupt::Disconnect() {
  if (connection_ == 0) return;
  line_->Disconnect(connection_);
  connection_ = 0;
}

bool KInterrupt::Synchronize(SyncRoutine routine, void* context) {
  auto run = [&] {
    KIRQL old = RaiseToDevice();
    bool r = routine(context);
    LowerFromDevice(old);
    return r;
  };
  // Connect refuses without a line, so here the routine is just run at the raised level.
  if (line_ == nullptr) return run();
  return line_->Synchronize(run);
}

// The worker thread that runs the deferred calls, one at a time.
namespace {

class DpcWorker {
 public:
  static DpcWorker& Instance() {
    static DpcWorker worker;
    return worker;
  }
  void Post(std::function<void()> fn) {
    {
      std::lock_guard<std::mutex> g(lock_);
      queue_.push_back(std::move(fn));
    }
    wake_.notify_one();
  }
  ~DpcWorker() {
    {
      std::lock_guard<std::mutex> g(lock_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  DpcWorker() : thread_([this] { Run(); }) {}
  void Run() {
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
      wake_.wait(g, [this] { return stop_ || !queue_.empty(); });
      // The wait ends with an empty queue only at stop, so calls already posted are run before the
      // thread exits.
      if (queue_.empty()) return;
      auto fn = std::move(queue_.front());
      queue_.pop_front();
      g.unlock();
      fn();
      g.lock();
    }
  }
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stop_ = false;
  // Declared last, so that the lock, the condition and the queue exist before the thread starts
  // using them.
  std::thread thread_;
};

void PostToWorker(std::function<void()> fn) { DpcWorker::Instance().Post(std::move(fn)); }

}  // namespace

struct KDpc::State {
  Routine routine;
  void* context;
  KDpc* owner;
  std::mutex lock;
  std::condition_variable idle;
  bool queued = false;
  bool running = false;
};

KDpc::KDpc(Routine routine, void* context) : state_(std::make_shared<State>()) {
  state_->routine = routine;
  state_->context = context;
  state_->owner = this;
}

// Waiting here keeps the `owner` pointer valid for the routine. The routine must not destroy or
// flush its own KDpc, as `running` would stay true and the wait would not end.
KDpc::~KDpc() { Flush(); }

bool KDpc::Queue() {
  {
    std::lock_guard<std::mutex> g(state_->lock);
    if (state_->queued) return false;
    state_->queued = true;
  }
  // The call holds its own share of the state, because its notify_all may still run after Flush
  // has seen `running` false and the KDpc is gone.
  std::shared_ptr<State> s = state_;
  auto call = [s] {
    {
      std::lock_guard<std::mutex> g(s->lock);
      // Both flags change under one lock, so Flush can't take the call for idle between them.
      // Clearing `queued` before the routine runs lets the call be queued again while it is
      // running.
      s->queued = false;
      s->running = true;
    }
    s->routine(s->owner, s->context);
    {
      std::lock_guard<std::mutex> g(s->lock);
      s->running = false;
    }
    s->idle.notify_all();
  };
  if (KeGetCurrentIrql() > DISPATCH_LEVEL) {
    t_heldCalls.emplace_back(std::move(call));
  } else {
    PostToWorker(std::move(call));
  }
  return true;
}

void KDpc::Flush() {
  std::unique_lock<std::mutex> g(state_->lock);
  state_->idle.wait(g, [this] { return !state_->queued && !state_->running; });
}

}  // namespace kfw
