// The wiring of the instrument: every contract through which a module reaches one above it gets
// its implementation here, once, before anything runs through it. Each caller's wiring lives in
// its own file (app/<caller>_wiring.*); this is the one place that calls them all.
#pragma once

// Installs every contract implementation of the application (start-up, GUI thread, before the
// frame, the view and the system threads exist).
void InstallContracts();
