// The marker panels: "Markers" with the positions of markers A and B, their differences and the
// reciprocal of the x difference, and on models with digital channels "Logic". Whether they are
// wanted follows the marker mode; their fixed text (labels and the marker lines with the sources'
// names) is printed here, the values are posted into their cells by the measurement engine.
#pragma once
#include <cstdint>

// Shows or hides the panels and prints their fixed text (notify of control (20, 17)).
void UpdateMarkersPanel();
// Marker line n (1 A, 2 B) of "Markers" for a source (-1 none), and both lines for the current
// sources.
void PrintMarkerLine(int32_t source, int32_t n);
void PrintMarkerLines();
// The fixed text of "Logic" and the dashes of marker n's (1 A, 2 B) logic columns.
void LayoutLogicPanel();
void ClearLogicColumns(int32_t n);
// Keeps the logic measurements in step with the markers (notify of control (20, 26)): the
// measurements of the markers whose logic states are wanted exist, the others are released.
void UpdateLogicReadout();
// Which markers' logic states are read (0 none, 1 A, 2 B, 3 both); start-up and tests reset it.
int32_t GetLogicReadoutKind();
void ResetLogicReadout();
