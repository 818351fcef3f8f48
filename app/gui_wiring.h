// What the main frame and the view ask of the application: the frame hands the menu commands it
// does not handle to the application object, the view's first update runs the system start-up.
#pragma once

// Installs the application's answers into the frame's and the view's contracts.
void InstallGuiContracts();
