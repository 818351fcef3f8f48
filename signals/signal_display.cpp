#include "signals/signal_display.h"

#include "core/contract.h"
#include "signals/base_signal.h"

namespace {
cContract<cSignalDisplayFactory> g_factory;
}  // namespace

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
