// What the binary readout reaches above the engine: the marker times, the channels and buses its
// rows are made of, the analog channels' logic thresholds and the "Logic" panel's cells.
#pragma once

void InstallBinaryReadoutContracts();
