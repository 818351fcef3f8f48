#include "trigger/trigger_latch.h"

#include "core/contract.h"

namespace {
cContract<cTrigDriverServices> g_services;
}  // namespace

cTrigDriverServices& TrigDriverServices() { return g_services.Get(); }

void InstallTrigDriverServices(std::unique_ptr<cTrigDriverServices> impl) {
  g_services.Install(std::move(impl));
}
