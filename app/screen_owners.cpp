/*
 * Answers questions about the screen by reading state held elsewhere: the derived-signal
 * definitions, display switches and controls, the waveform window, the scope view and the dialog
 * manager. It keeps no state of its own, so an answer holds only for the moment of the call. The
 * histogram and database queries share two helpers that walk a definition's source list. A few
 * functions act instead: they touch the database definition, queue a signal for analysis or
 * recolour the traces. A context from OpenViewDC has to go back through CloseViewDC.
 */
#include "app/screen_owners.h"

#include "core/analysis_requests.h"
#include "core/signal_set.h"
#include "display/display_manager.h"
#include "display/monolite_graphics.h"
#include "display/text_win.h"
#include "gui/dlg_mgr.h"
#include "gui/grat_bottom_dlg.h"
#include "gui/scope_view.h"
#include "gui/waveform_wnd.h"
#include "math/derived_defs.h"
#include "math/histogram_window.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/display_settings.h"
#include "settings/display_switches.h"
#include "settings/palette.h"

namespace screen_owners {
namespace {

// Ids from the first past the signals a definition can name.
constexpr int32_t kNoSourceId = 55;
// The run actions' "AnalyzeSet", whose notify drains the analysis requests.
constexpr int32_t kAnalyzeSetId = 9;
// The trace colours: board palette entries 1-6.
constexpr int32_t kFirstTraceEntry = 1, kLastTraceEntry = 6;
// The size of the off-screen pictures when there is no view to measure.
constexpr LONG kDefaultWidth = 640, kDefaultHeight = 480;
// The digital marker signal's text panel.
constexpr const char* kLogicPanel = "Logic";

// The walk stops at kSourceSlots even if sourceCount is larger, so the array is not overrun. A
// null definition has no sources.
bool HasSource(const sDerivedDef* d, int32_t id) {
  if (!d) return false;
  for (int32_t i = 0; i < d->sourceCount && i < kSourceSlots; ++i)
    if (d->sources[i] == id) return true;
  return false;
}

// Whether a displayed signal is among the definition's sources; the database as a source stands
// for its own sources.
bool AnySourceShown(const sDerivedDef* d) {
  if (!d) return false;
  for (int32_t i = 0; i < d->sourceCount && i < kSourceSlots; ++i) {
    const int32_t id = d->sources[i];
    if (id == kDatabaseSignalId) {
      // A hidden database source does not end the search; the remaining slots are still tried.
      // Other ids count only from 0 to below the histogram's own.
      if (AnySourceShown(FindDerived(kDatabaseDefinition))) return true;
    } else if (id >= 0 && id < kHistogramSignal && ::IsSignalDisplayed(id) != 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool HistogramInHistogramMode() {
  return DisplaySwitchWords(0)[kCfgHistMode] != 0 && ::IsSignalDisplayed(kHistogramSignal) != 0;
}
bool HistogramSourcesDisplayed() { return AnySourceShown(FindDerived(kHistogramDefinition)); }

bool DatabaseDefined() { return IsDerivedDefined(kDatabaseDefinition); }
bool DatabaseSource(int32_t id) {
  return id >= 0 && id < kNoSourceId && HasSource(FindDerived(kDatabaseDefinition), id);
}
bool DatabaseFollows(int32_t id) {
  // The histogram must be shown, must take the database as a source, and the database in turn must
  // take this signal.
  return ::IsSignalDisplayed(kHistogramSignal) != 0 &&
         HasSource(FindDerived(kHistogramDefinition), kDatabaseSignalId) && DatabaseSource(id);
}
void MarkDatabaseChanged() { TouchDerivedDefinition(kDatabaseDefinition); }
void AddPendingAnalysis(int32_t id) {
  // Ids 0 to 54 pass; anything else is dropped before it reaches the request set.
  if (id < 0 || id >= kNoSourceId) return;
  g_AnalysisRequests.changedData.Add(id);
  if (sControl* analyze = FindControl(kGroupRunActions, kAnalyzeSetId)) MarkControlRefresh(analyze);
}

void ApplySchemeTraceColours(const void* scheme) {
  const auto* colours = static_cast<const sHsv*>(scheme);
  if (!colours) return;
  RgbColour traces[kLastTraceEntry - kFirstTraceEntry + 1];
  for (int32_t entry = kFirstTraceEntry; entry <= kLastTraceEntry; ++entry) {
    // The scheme's records start at kFirstDisplayColour, so the colour key is rebased to index
    // them. The result is rebased too: entry 1 goes to traces[0], entry 6 to traces[5].
    const sHsv& c = colours[ColourKeyOfEntry(entry) - kFirstDisplayColour];
    const sPaletteEntry e = HsvToPaletteEntry(c.hue, c.saturation, c.value);
    traces[entry - kFirstTraceEntry] = MakeRgb(e.red, e.green, e.blue);
  }
  ApplyGraphicsColours(g_pMonoliteGraphics ? g_pMonoliteGraphics->PersistenceType() : 0, traces);
}

bool WaveformGridRect(RECT* out) {
  if (!g_pWaveformWnd || !out) return false;
  const RECT grid = g_pWaveformWnd->GetGridScreenRect();
  // An empty grid leaves *out untouched. Otherwise the exclusive right and bottom edges become
  // inclusive: 100 to 600 is returned as 100 to 599.
  if (grid.right <= grid.left || grid.bottom <= grid.top) return false;
  *out = RECT{grid.left, grid.top, grid.right - 1, grid.bottom - 1};
  return true;
}

SIZE ScopeClientSize() {
  RECT client{};
  const HWND view = GetScopeViewWindow();
  // A view with an empty client area also gets the default size, so callers never receive a zero
  // dimension.
  if (!view || !ui::GetClientRect(view, &client) || client.right <= 0 || client.bottom <= 0)
    return SIZE{kDefaultWidth, kDefaultHeight};
  return SIZE{client.right, client.bottom};
}

gfx::Canvas* OpenViewDC() {
  const HWND view = GetScopeViewWindow();
  if (!view) return nullptr;
  gfx::Canvas* dc = ui::GetDC(view);  // null off the view's thread
  if (!dc) return nullptr;
  // The context's origin is the client area's corner; screen coordinates land there.
  POINT origin{0, 0};
  ui::ClientToScreen(view, &origin);
  // Called for the previous origin it returns; the zero origin is replaced on the next line. With
  // a previous origin of (0, 0) and the view's corner at screen (200, 150), the new origin is
  // (-200, -150), and screen point (210, 160) lands at client (10, 10).
  const POINT client = dc->SetViewportOrg(0, 0);
  dc->SetViewportOrg(client.x - origin.x, client.y - origin.y);
  return dc;
}
void CloseViewDC(gfx::Canvas* dc) {
  if (const HWND view = GetScopeViewWindow(); view && dc) ui::ReleaseDC(view, dc);
}

int32_t BottomBarTabOwner() {
  const auto* bar =
      g_pDlgMgr ? dynamic_cast<CGratBottomDlg*>(g_pDlgMgr->GetOpenDialog(kGratBottomDialogId)) : nullptr;
  // The cast also gives null for a dialog of another type, which then counts as no owner.
  return bar ? bar->GetActiveTab() : kTextWinNoOwner;
}
bool LogicPanelShown() { return !IsTextWinHidden(FindTextWin(kLogicPanel)); }

int32_t ConnectDotsSetting() { return GetControlInt(kGroupDisplay, display_item::kConnectDots); }
int32_t GridLayoutSetting() { return GetControlInt(kGroupDisplay, display_item::kGridCount); }

}  // namespace screen_owners
