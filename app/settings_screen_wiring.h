// What the settings' groups need of the screen besides what their groups' wiring gives them: the
// open dialogs shown the display items again, the colour editor's default-colour caption, the
// colour changes held back while the main window is minimised, the measurement readouts posted
// again, the knob box of a channel's offset closed, and the palette's off-screen refresh.
#pragma once
#include <cstdint>

// Installs the palette's neighbours.
void InstallSettingsScreenContracts();

// The open dialogs show display items first..last (group 24) again.
void RefreshDisplayItems(int32_t first, int32_t last);
// The caption of the default-colour button (display item 16), shown at once by open dialogs.
void ShowDefaultColourCaption(const char* caption);
// The controls that follow the colour scheme (display items 9-17) are told it changed.
void NotifyColourSchemeItems();
// A colour change waits while the main window is minimised (the frame runs it when restored).
bool ColourChangesWait();
// Posts the readouts of every measurement slot on `signal` (kAllSignals: every slot) again.
void RepostSlotReadouts(int32_t signal);
