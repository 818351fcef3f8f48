// The mask test's result measurements: one measurement on the mask test's database signal for
// each entry of the result tables, keyed by its readout (225-239 general and polygon results,
// 240-244 margin results), whose values the measurement engine writes into the results panel.
#pragma once
#include <cstdint>

// The set placed is kept in the engine's state (installedResults).

// Places the results without margins: the amplitude check (entries 0 and 1) only with an
// auto-fit kind of 4, 5, 11 or 12 and a mask test source, else their unit-interval alternates
// only while folding is on; the polygon results only for valid polygons.
void InstallMaskResults();
// Places every general and polygon result and the margin results.
void InstallMaskMarginResults();
// Measures the placed results on the database signal: after each record the database counted
// (its display may be off, so the analysis of shown signals would not reach them).
void MeasureMaskResults();
// Evaluates the placed results once more (their last values stay in the panel); afterwards no set
// counts as placed, so the next install starts afresh.
void UpdateMaskResults(bool withMargins);
// Blanks readouts 225-239 and, with mask margins on, 240-244.
void ClearMaskReadouts();
// Ends every placed result measurement.
void ReleaseMaskResults();
// Places the set the margins setting asks for while the mask test runs, else updates the placed.
void InstallOrUpdateMaskResults(bool running);
