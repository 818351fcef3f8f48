// The owners of the group-18 records above the settings: the connectivity preferences
// (services/connectivity_prefs.h) and the graticule drag items (gui/graticule_drag.h), with what
// the connectivity preferences need from the application, the GUI and the web pages.
#pragma once
#include <cstdint>

void InstallPreferenceContracts();
// The help language whose help file exists, as the help-language notify picks it; the
// application's help file becomes that file. False when none exists for the language.
bool ApplyHelpLanguageFile(int32_t language);
// Bit n: language n has a help file of the current model class.
uint32_t AvailableHelpLanguageBits();
// The box of the fault the scope device's start-up recorded: the driver missing, or fault 1-4 of
// its start. Nothing when the device started (or none was expected).
void ShowDeviceStartupFaults();
