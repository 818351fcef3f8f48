// The controls of the measurement setup (group 35) through which a measurement is chosen and
// taken from outside the measurement screens: the type, the sources of the measurement to add and
// of the one-shot measurement, the edge and area words the type's prepare hook reads, the
// delta-time edges, and the presses that add the
// chosen measurement to the list (35/48), measure it once (35/1) or measure every placed
// measurement once (35/3). Their values are the fields
// of the measurement settings (g_MeasurementSettings, g_PrepareDefaults), so the screens and the
// remote commands see one selection.
#pragma once

struct sControl;

// Null-terminated; joined into the measurement setup group.
sControl* const* MeasureCommandControls();

// Puts every selection of the list back to its default and the kept edge settings to theirs
// (the default setup: the group's own reset passes these controls over).
void ResetMeasureCommandControls();
