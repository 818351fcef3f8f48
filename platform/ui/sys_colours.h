// The system colours and brush handles: the classic 3-D scheme the instrument's dialogs were
// drawn in, and HBRUSH as window classes (hbrBackground, "COLOR_x + 1" included) and the
// colour messages (WM_CTLCOLOR*) hand brushes around.
#pragma once
#include "platform/ui/gfx_canvas.h"
#include "platform/ui/gfx_types.h"

constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
constexpr int COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT;
constexpr int kSysColourCount = 25;

struct HBRUSH__;
using HBRUSH = HBRUSH__*;

namespace ui {

// The colour of a system colour index; 0 for an unknown index.
COLORREF GetSysColor(int index);
// A stock brush of the system colour (never deleted); null for an unknown index.
HBRUSH GetSysColorBrush(int index);
// A brush of the program's own, until DeleteObject.
HBRUSH CreateSolidBrush(COLORREF colour);
HBRUSH CreatePatternBrush(const std::array<uint8_t, 8>& rows, COLORREF fore, COLORREF back);
// Deletes a brush made by Create*Brush; FALSE for stock brushes and unknown handles.
BOOL DeleteObject(HBRUSH brush);

// The brush behind a handle: a live brush, a system brush, or "COLOR_x + 1" as window classes
// give it. False (and *out untouched) for null and unknown handles.
bool ResolveBrush(HBRUSH handle, gfx::Brush* out);

}  // namespace ui
