// What the instrument commands ask of the view, the main window and the run controls.
#pragma once

void InstallRemoteCommandContracts();
