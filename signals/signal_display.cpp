/*
 * Gathers plot points in batches through single steps of the iterator, and makes displays through
 * the installed factory for signals in the shown categories.
 */
#include "signals/signal_display.h"

#include "core/contract.h"
#include "signals/base_signal.h"

namespace {
cContract<cSignalDisplayFactory> g_factory;
}  // namespace

int32_t cSignalDisplay::NextPoints(sPlotPoint* points, int32_t capacity) {
  // Capacity is tested first: NextPoint moves the walk on, so calling it with a full array would
  // lose a point.
  int32_t n = 0;
  while (n < capacity && NextPoint(&points[n].column, &points[n].row)) ++n;
  return n;
}

cSignalDisplayFactory& SignalDisplayFactory() { return g_factory.Get(); }

void InstallSignalDisplayFactory(std::unique_ptr<cSignalDisplayFactory> factory) {
  g_factory.Install(std::move(factory));
}

std::unique_ptr<cSignalDisplay> CreateSignalDisplay(cBaseSignal* signal) {
  if (signal == nullptr || signal->GetCategory() < kCategoryAnalog ||
      signal->GetCategory() > kCategoryDatabase)
    return nullptr;
  return SignalDisplayFactory().Create(signal);
}
