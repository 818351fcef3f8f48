// What the acquisition, the settings, the colour-grade display and the analysis ask of the mask
// test: whether it counts its sources, holds the acquisition memory, keeps the database, has its
// source selection active or leaves the accumulations' status line unwritten; and the reload of
// the current mask file that Undo Default Setup asks of the next setup recall.
#pragma once

// The mask test is on and a run is in progress: a source leaving the triggered set is counted.
bool MaskTestCounting();
// The mask test is on: it holds the acquisition memory (no equivalent time then).
bool MaskTestHoldsMemory();
// The run's database (definition 9) is defined for the mask test.
bool MaskDatabaseInUse();
// A run is in progress with a source selected: the sources feed the database.
bool MaskSourceSelectionActive();
// The accumulations' status line (row 0 of the status text) is not written: the mask test runs
// without a limit that line would count (forever, or only the time while acquisition runs).
bool MaskStatusLineSuppressed();

// Undo Default Setup restored Current.msk: the next setup recall loads it.
void RequestMaskReload();
// At a setup recall: loads Current.msk when a reload was asked for (the request is taken either
// way); true when it loaded.
bool ReloadRequestedMask();
