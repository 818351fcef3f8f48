// The probes' contracts: what the probe calibrations need of the cancel box, the front panel's
// keys and a remote device clear (cProbeCalNeighbours), and the probe pages that probe code
// refreshes (cProbeDlgIF).
#pragma once

void InstallProbeContracts();
