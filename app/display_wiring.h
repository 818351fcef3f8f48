// What the display asks of the application: the display palette and settings for the board's
// graphics and the display mirror, and the screen's panes for the text windows.
#pragma once
#include <cstdint>

#include "platform/ui/gfx_types.h"

// Installs the application's answers into the display's contracts.
void InstallDisplayContracts();
// Start-up: the board's graphics over the waveform pane, the mirror (on: the screen shows the
// board's picture through it), the text windows with the status line shown, and the view's
// mirror actions.
void StartDisplay();
// Exit: the mirror and the graphics go.
void StopDisplay();
// The palette colour of an index for the screen.
COLORREF DisplayPaletteColour(int32_t index);
