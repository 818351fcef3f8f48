// The display of one signal, owned by the signal and made by CreateSignalDisplay for its
// category: it turns the signal's samples into the pixels of its display plane through the
// current window's strategy and look-up table.
//
// This holds the operations the signals call; the drawing is added here.
#pragma once
#include <cstdint>

#include "signals/base_signal.h"

class cSignalDisplay {
 public:
  explicit cSignalDisplay(cBaseSignal* signal) : signal_(signal) {}
  virtual ~cSignalDisplay() = default;

  // Re-creates the value-to-screen table of the current window when its geometry changed, then
  // the iterator.
  virtual void CreateStrategy() { CreateIterator(); }
  // Refreshes the current window's look-up table when the display flags ask for it.
  virtual void RefreshLookupTable() {}
  // The look-up table of the current window (none here).
  virtual const void* GetLookupTable() { return nullptr; }
  // Re-creates the display iterator for the signal's kind.
  virtual void CreateIterator() { ++iterators_; }

  // Draws the signal in the current window when its display flags ask for it.
  void Draw(uint32_t /*windowFlags*/, int32_t /*redraw*/) { ++draws_; }
  // Erases the signal from its plane when it is drawn; with markOthers the other drawn signals
  // of the plane are marked for redraw.
  void Erase(int32_t /*markOthers*/) { ++erases_; }

  cBaseSignal* Signal() const { return signal_; }
  int32_t DrawCount() const { return draws_; }
  int32_t EraseCount() const { return erases_; }
  int32_t IteratorCount() const { return iterators_; }

 private:
  cBaseSignal* signal_;
  int32_t draws_ = 0;
  int32_t erases_ = 0;
  int32_t iterators_ = 0;
};

// A new display for the signal's category (0-6); null above 6.
inline cSignalDisplay* CreateSignalDisplay(cBaseSignal* signal) {
  if (signal == nullptr || signal->GetCategory() < 0 || signal->GetCategory() > 6) return nullptr;
  return new cSignalDisplay(signal);
}
