/*
 * Forwards the signals' requests to the acquisition interface or status; without that object the
 * strategy is null, the stop is ignored and the depth is the base class's.
 */
#include "acquisition/acq_signal_neighbours.h"

#include "acquisition/acq_if.h"
#include "signals/data_strategy.h"

std::unique_ptr<cDataStrategy> cAcqSignalNeighbours::CreateDataStrategy(int32_t hardware) {
  return g_pAcqIF ? g_pAcqIF->CreateDataStrategy(hardware) : nullptr;
}

void cAcqSignalNeighbours::RequestStop() {
  if (g_pAcqStatus) g_pAcqStatus->SetStopRequest(1);
}

int32_t cAcqSignalNeighbours::FixedDigitalDepth() {
  return g_pAcqIF ? g_pAcqIF->GetFixedDigitalDepth()
                  : cAcquisitionNeighbours::FixedDigitalDepth();
}
