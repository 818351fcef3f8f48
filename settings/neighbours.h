// What the control database needs of the subsystems above it: the numbered messages with their
// % text, the dialogs that show controls, the analyzer reset of the acquisition framework, the
// dispatch of the queued messages inside the update pass, the knob hold timer of the view and
// the instrument's digital channels. Those subsystems install their routines here at start-up;
// until they do, the defaults below stand in (messages go to ShowUserMessage, everything else
// does nothing, and the digital channels are those of the instrument's model).
#pragma once
#include <cstdint>

struct sControl;

struct sSettingsNeighbours {
  // Shows numbered user message n; `text` (may be null) replaces its %.
  void (*showMessage)(int32_t n, const char* text);
  // Tells every open dialog that the control changed.
  void (*broadcastControlChanged)(sControl* control);
  // Resets the analyzer's per-acquisition state (full: a full analysis is requested).
  void (*resetAnalyzer)(int32_t full);
  // Dispatches the calling thread's queued messages of the configured number (update pass).
  void (*pumpPendingMessages)();
  // A knob stopped at a snap value: clear the knob state flags and start the 250 ms hold timer
  // (timer id 1 on the window that handles the knob).
  void (*startKnobHoldTimer)();
  // The instrument has digital channels (mixed-signal model).
  bool (*hasDigitalChannels)();
};

// The installed routines (never null: unset entries fall back to the defaults).
sSettingsNeighbours& SettingsNeighbours();
// Puts the defaults back.
void ResetSettingsNeighbours();

// Shorthands used inside the settings code.
void ShowSettingsMessage(int32_t n, const char* text);
bool ModelHasDigitalChannels();
