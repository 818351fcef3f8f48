#include "measure/measurement_slots.h"

#include "core/contract.h"

namespace {
cContract<cMeasurementSlotServices> g_services;
}  // namespace

cMeasurementSlotServices& MeasurementSlotServices() { return g_services.Get(); }

void InstallMeasurementSlotServices(std::unique_ptr<cMeasurementSlotServices> impl) {
  g_services.Install(std::move(impl));
}
