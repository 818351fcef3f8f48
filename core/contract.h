// Contracts: how a module calls a module above it.
//
// The calling module declares, in its own folder, an abstract interface whose virtual methods
// have default bodies: what happens until the module that owns the behaviour arrives (usually
// nothing, or the plain answer of an instrument without that subsystem). The owner derives from
// it and installs its implementation once, at start-up, from the application; a test installs a
// fake the same way and puts the defaults back by installing null.
//
//   // settings/timebase.h (the caller)
//   class cTimebaseNeighbours {
//    public:
//     virtual ~cTimebaseNeighbours() = default;
//     virtual void RedrawGrid() {}
//   };
//   cTimebaseNeighbours& TimebaseNeighbours();                                  // never null
//   void InstallTimebaseNeighbours(std::unique_ptr<cTimebaseNeighbours> impl);  // null: defaults
//
//   // settings/timebase.cpp
//   namespace { cContract<cTimebaseNeighbours> g_neighbours; }
//   cTimebaseNeighbours& TimebaseNeighbours() { return g_neighbours.Get(); }
//   void InstallTimebaseNeighbours(std::unique_ptr<cTimebaseNeighbours> impl) {
//     g_neighbours.Install(std::move(impl));
//   }
//
// The slot owns what is installed in it. Installing happens while no other thread calls through
// the contract (at start-up, before the system threads run, or inside a test).
#pragma once
#include <atomic>
#include <memory>

template <class Interface>
class cContract {
 public:
  // The installed implementation, or the defaults when none is.
  Interface& Get() {
    Interface* current = current_.load(std::memory_order_acquire);
    return current ? *current : defaults_;
  }
  // Takes `impl` over (null puts the defaults back); the one installed before is destroyed.
  void Install(std::unique_ptr<Interface> impl) {
    current_.store(impl.get(), std::memory_order_release);
    installed_ = std::move(impl);
  }
  bool IsInstalled() const { return current_.load(std::memory_order_acquire) != nullptr; }

 private:
  Interface defaults_;
  std::unique_ptr<Interface> installed_;
  std::atomic<Interface*> current_{nullptr};
};
