// The ground floor's neighbours above it: the user messages reach the acquisition interface, the
// status line, the remote reports, the setup recall and the main frame; the instrument
// information reaches the acquisition board's identity, the NVRAM and the board window; the
// analysis requests hold the acquisition through the settings bracket.
#pragma once

// Installs the application's answers into core's contracts. Called once at the start of the
// application, before any system thread runs.
void InstallCoreContracts();
