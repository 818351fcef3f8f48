// The wiring of the instrument: every contract through which a module reaches one above it gets
// its implementation here, once, before anything runs through it. Each caller's wiring lives in
// its own file (app/<caller>_wiring.*); this is the one place that calls them all.
#pragma once
#include <cstdint>

// Installs every contract implementation of the application (start-up, GUI thread, before the
// frame, the view and the system threads exist).
void InstallContracts();
// The contracts that follow the board family of the model just chosen (start-up, before the
// family's objects are made).
void InstallBoardFamilyContracts(int32_t modelId);
