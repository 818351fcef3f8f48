// The probes' contracts: what the probe calibrations need of the cancel box and a remote device
// clear (cProbeCalNeighbours).
#pragma once

void InstallProbeContracts();
