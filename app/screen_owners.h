// The screen's answers that the display's contracts take from their owners above the display:
// the histogram and colour-grade database for the board's hit test and the grids, the scheme's
// trace colours, the waveform window's grid, device context and size for the display mirror, the
// bottom bar's tab for the text windows, the "Logic" panel for the digital marker signal, and the
// display settings the waveform hit test reads.
#pragma once
#include <cstdint>

#include "platform/ui/windef.h"

namespace gfx {
class Canvas;
}

namespace screen_owners {

// The histogram (52) is shown with the histogram display on, and any signal its picture rests on
// (its sources, through the database to the database's sources) is shown.
bool HistogramInHistogramMode();
bool HistogramSourcesDisplayed();

// The colour-grade database: defined, one of its sources, the histogram showing it follows a
// source to its grid, and the definition marked new (a new layout starts its counts again).
bool DatabaseDefined();
bool DatabaseSource(int32_t id);
bool DatabaseFollows(int32_t id);
void MarkDatabaseChanged();
// A signal handed to the analyzer at the end of the settings change (the "AnalyzeSet" drain).
void AddPendingAnalysis(int32_t id);

// The six trace colours (board palette entries 1-6) from a colour-scheme record, with the
// current persistence type's look-up entries.
void ApplySchemeTraceColours(const void* scheme);

// The waveform window's grid area in screen coordinates, both ends included; false without it.
bool WaveformGridRect(RECT* out);
// The client size of the scope's view (the off-screen pictures' size); 640 x 480 without it.
SIZE ScopeClientSize();
// The view's own device context with screen coordinates (GUI thread only; null otherwise), and
// its release.
gfx::Canvas* OpenViewDC();
void CloseViewDC(gfx::Canvas* dc);

// The owner id of the open bottom bar's tab (10: none).
int32_t BottomBarTabOwner();
// The digital marker's text panel ("Logic") is not hidden.
bool LogicPanelShown();

// The display settings' first word (connect dots) and the grid count (the grid layout).
int32_t ConnectDotsSetting();
int32_t GridLayoutSetting();

}  // namespace screen_owners
