// What the histogram settings read of the measurement slots and the mask test.
#pragma once

void InstallHistogramContracts();
