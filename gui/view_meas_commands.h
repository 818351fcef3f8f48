// The measurement commands of the menus: a measurement added from the menu or dropped from the
// measurement toolbar on a signal (asking for its sources only when there is a choice), and the
// commands that delete, track, edit or zoom one measurement.
#pragma once
#include <cstdint>

#include "core/signal_set.h"

// The layout of the "Measurement Setup" dialog a type asks for (1-11).
int32_t GetMeasurementSourceKind(int32_t type);
// How markers follow a type: 0 not at all; one-source types 1; two-source types 3 both sources,
// 1 the first, 2 the second.
int32_t GetMarkerTrackMode(int32_t type);
// The signals a measurement may be made on: channels 1 and 2 (3 and 4 on four-channel models),
// the digital channels of mixed-signal models, the memories, functions, histogram and database.
sSignalSet GetSelectableSignals();
// 2 for a two-source type; otherwise 0 when exactly one signal is usable, else 1.
int32_t GetMeasurementPromptMode(int32_t type, const sSignalSet& usable);

// Adds a measurement of `type`: `source` -1 lets the sources be chosen (or asked for), otherwise
// it is source 1. A measurement icon dropped from the measurement toolbar names the source (the
// toolbar's drop target, taken and cleared here) and, for a type that takes a point of the
// screen, the drop point gives the measurement's two values.
void AddMeasurementFromMenu(int32_t type, int32_t source);

// The slot being edited by Customize (false when none).
bool GetEditedMeasSlot(int32_t* slot);
// What the menu of one measurement (2302) offers for slot `slot` (slot -1: no measurement there).
// Zoom To Min and Max only for a measurement whose walk over every edge (jitter mode) records its
// extremes: its type lets the markers follow its edges and the markers follow it, and not a Data
// TIE measured against an ideal clock. The other items stay.
struct sMeasMenuFacts;
sMeasMenuFacts SpecificMeasMenuFacts(int32_t slot);

// The "Measurement Setup" dialog.
constexpr int32_t kMeasurementSetupDialog = 185;
