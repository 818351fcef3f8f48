// A device's interrupt: its descriptor taken from the translated resources, its service routine
// connected to the line, and routines run serialised with it.
#pragma once
#include <cstdint>
#include <memory>

#include "drivers/framework/kobjects.h"
#include "drivers/framework/resources.h"

namespace kfw {

class KInterrupt {
 public:
  using ServiceRoutine = bool (*)(KInterrupt* interrupt, void* context);
  using SyncRoutine = bool (*)(void* context);

  ~KInterrupt() { Disconnect(); }

  // The ordinal-th interrupt descriptor; STATUS_RESOURCE_TYPE_NOT_FOUND without one.
  NTSTATUS Initialize(const ResourceList& resources, uint32_t ordinal = 0,
                      bool saveFloatingPoint = false);
  NTSTATUS Connect(ServiceRoutine routine, void* context);
  void Disconnect();
  // Runs `routine` at the interrupt's level, serialised with the service routine.
  bool Synchronize(SyncRoutine routine, void* context);

  bool IsConnected() const { return connection_ != 0; }
  uint32_t Level() const { return level_; }
  uint32_t Vector() const { return vector_; }
  bool Latched() const { return latched_; }
  bool Shared() const { return shared_; }

 private:
  std::shared_ptr<InterruptLine> line_;
  uint64_t connection_ = 0;
  uint32_t level_ = 0;
  uint32_t vector_ = 0;
  uint64_t affinity_ = 0;
  bool latched_ = false;
  bool shared_ = false;
};

// Deferred calls: each queued call runs once on the driver's worker thread; queueing a call that
// is already queued does nothing.
class KDpc {
 public:
  using Routine = void (*)(KDpc* dpc, void* context);
  KDpc(Routine routine, void* context);
  ~KDpc();
  KDpc(const KDpc&) = delete;
  KDpc& operator=(const KDpc&) = delete;
  // False when the call was already queued.
  bool Queue();
  // Waits until no call of this DPC is queued or running (tests and teardown).
  void Flush();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace kfw
