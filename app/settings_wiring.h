// What the settings ask of the subsystems above them: the main view (knob hold timer, deferred
// commits, the run and stop buttons), the run controls, the remote device clear and the
// acquisition run loop's hooks, window template and time ranges. The application installs the
// implementations once, at start-up, before any system thread runs.
#pragma once

// Installs the application's answers into the settings' contracts and hands the control groups
// the run controls' group descriptor.
void InstallSettingsContracts();
// The board family's debug items of group 40 by the model chosen (Velmar's before one is).
void InstallServiceGroupFamilyItems();
