// The HS acquisition layer's view of the board and of the modules above it: the memory
// controller's chips as the window template, the inner loops and the hardware data strategy see
// them, and what the layer reads of the settings, the trigger and the signal manager. The
// application installs them once, at start-up, before any system thread runs.
#pragma once

void InstallHSContracts();
