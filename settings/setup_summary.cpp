/*
 * Numbers the displayed signals and prints a heading plus one line of scales for each of them into
 * a text panel. BuildSetupSummary first gives out line numbers, then formats texts, then prints,
 * and it stops after the numbering when no number has changed. The numbers stay in one file-wide
 * state that the line queries read. Some display decisions and all line texts go through a
 * replaceable neighbours object, whose defaults read the settings and the signal manager. The
 * panel must exist before a build can print, and it is deleted here only if it was made here.
 */
#include "settings/setup_summary.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/contract.h"
#include "core/instrument_info.h"
#include "core/number_format.h"
#include "core/run_state.h"
#include "core/source_names.h"
#include "core/units.h"
#include "display/text_panels.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "signals/constant_sets.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

// The captions start at zero-based columns 19, 35, 49 and 67, the same numbers as the column
// constants below, so a change to the spacing here needs the same change there.
const char kSetupSummaryHeading[] =
    " Source            Vertical Scale  Offset        Horizontal Scale  Position";

namespace {

// Columns of the heading's captions.
constexpr size_t kColumnVertical = 19, kColumnOffset = 35, kColumnHorizontal = 49, kColumnPosition = 67;
// The grid the scales are given for.
constexpr double kSetupSummaryVerticalDivisions = 8.0, kSetupSummaryHorizontalDivisions = 10.0;
// The panel made here: the heading and a line for every signal.
constexpr int32_t kPanelRows = kSignalCount + 1;
constexpr int32_t kPanelColumns = 80;

// Maps the id's range to the control or set that holds its display state. An id outside these
// ranges counts as not displayed.
int32_t DisplayedBySettings(int32_t id) {
  if (id >= kFirstAnalogChannel && id < kFirstAnalogChannel + kAnalogChannelCount)
    return GetControlInt(ChannelGroup(id), kChDisplay) != 0;
  if (id >= kFirstDigitalChannel && id < kAcquiredSignalCount) return g_DisplayedChannels.Contains(id);
  // The memory switches start at control 2 of the group, so the third memory (offset 2) reads
  // control 4.
  if (id >= kFirstMemory && id < kFirstMemory + kMemoryCount) return GetControlInt(kGroupFiles, 2 + id - kFirstMemory) != 0;
  if (id >= kFirstFunction && id < kFirstFunction + kFunctionCount)
    return GetControlInt(FunctionGroup(id - kFirstFunction), 0) != 0;
  if (id == kHistogramSignal) return GetControlInt(kGroupHistogram, 0) != 0;
  return 0;
}

// Writes `text` at `column`, blank-padded from the current end.
void PutAt(std::string& line, size_t column, const char* text) {
  // A line of 12 characters gets 7 blanks to reach column 19. One that has already run past the
  // column gets a single blank instead, so the values stay apart and the text moves right.
  if (line.size() < column) line.append(column - line.size(), ' ');
  else if (line.size() > column) line.push_back(' ');
  line.append(text);
}

void ValueWithUnits(double value, const sUnits& units, char* out, size_t size,
                    double resolution = 0.0) {
  char number[kNumberTextSize];
  char unit[32];
  FormatEngineering(value, number, sizeof(number), 3, resolution, kStyleSiPrefix);
  FormatUnits(units, unit, sizeof(unit), false, true);
  std::snprintf(out, size, "%s%s", number, unit);
}

// Without a signal object the line holds the source name alone. The text is cut to fit the buffer,
// and a null or zero-sized buffer is left untouched.
void FormatScalesLine(int32_t id, char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  std::string line = " ";
  line += GetSourceNameById(id);
  cScopeSignal* signal = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
  if (signal) {
    const sContext current(-1);
    char text[kNumberTextSize + 32];
    const sUnits v = signal->GetVerticalUnits(current), h = signal->GetHorizontalUnits(current);
    const double vertical = signal->GetVerticalRange(current) / kSetupSummaryVerticalDivisions;
    const double horizontal = signal->GetHorizontalSpan(current) / kSetupSummaryHorizontalDivisions;
    ValueWithUnits(vertical, v, text, sizeof(text));
    PutAt(line, kColumnVertical, text);
    // The resolution is a fraction of one division, taken as a magnitude, so the offset's
    // precision follows the vertical scale.
    ValueWithUnits(signal->GetVerticalCentre(current), v, text, sizeof(text),
                   std::fabs(vertical) * cScopeSignal::kReadoutFinestOfADivision);
    PutAt(line, kColumnOffset, text);
    ValueWithUnits(horizontal, h, text, sizeof(text));
    PutAt(line, kColumnHorizontal, text);
    ValueWithUnits(signal->GetHorizontalStart(current), h, text, sizeof(text),
                   std::fabs(horizontal) * cScopeSignal::kReadoutFinestOfADivision);
    PutAt(line, kColumnPosition, text);
  }
  std::snprintf(buffer, size, "%s", line.c_str());
}

cContract<cSetupSummaryNeighbours> g_setupSummaryNeighbours;
cSetupSummaryNeighbours& SetupSummaryN() { return g_setupSummaryNeighbours.Get(); }

struct sSummaryState {
  // Indexed by signal id; 0 means the signal has no line, since row 0 belongs to the heading.
  int32_t line[kSignalCount] = {};
  int32_t count = 0;
  bool built = false;
  // Set only for a panel allocated here, which makes it the mark of ownership.
  sTextWin* ownPanel = nullptr;
};
sSummaryState g_State;

// Gives the signal its line; true when the number changed.
bool Assign(int32_t id, int32_t line) {
  if (g_State.line[id] == line) return false;
  g_State.line[id] = line;
  return true;
}

}  // namespace

void BuildSetupSummary(int32_t force) {
  PauseAcquisition();
  cSetupSummaryNeighbours& n = SetupSummaryN();
  if (force) {
    sControl* showScaling = FindControl(kGroupRunActions, kRunCtlShowScaling);
    if (showScaling && showScaling->linked) MarkControlsRefresh(showScaling->linked);
  }

  // With nothing displayed, every number stays 0 and equals the initial state, so this flag is
  // what lets the first build still print the heading.
  bool changed = !g_State.built;
  int32_t next = 1;  // row 0 holds the heading
  for (int32_t ch = 0; ch < kAcquiredSignalCount; ++ch) {
    const bool on = g_DisplayedChannels.Contains(ch) && g_InstalledChannels.Contains(ch) && n.IsSignalDisplayed(ch) != 0;
    // The |= evaluates its right side every time. A short-circuiting || would skip Assign after
    // the first change and leave old numbers behind.
    changed |= Assign(ch, on ? next++ : 0);
  }
  // Functions and memories are read straight from their controls, so an installed neighbour
  // decides only for the acquired signals and the histogram.
  for (int32_t f = 0; f < kFunctionCount; ++f)
    changed |= Assign(kFirstFunction + f, GetControlInt(FunctionGroup(f), 0) != 0 ? next++ : 0);
  for (int32_t m = 0; m < kMemoryCount; ++m)
    changed |= Assign(kFirstMemory + m, GetControlInt(kGroupFiles, 2 + m) != 0 ? next++ : 0);
  changed |= Assign(kHistogramSignal, n.IsSignalDisplayed(kHistogramSignal) != 0 ? next++ : 0);
  g_State.count = next - 1;
  if (!changed) return;
  g_State.built = true;

  // The texts, in the order the summary has always formatted them.
  std::string texts[kSignalCount];
  auto format = [&](int32_t id) {
    if (g_State.line[id] == 0) return;
    char buffer[160] = {};
    n.FormatSummaryLine(id, buffer, sizeof(buffer));
    texts[id] = buffer;
  };
  for (int32_t m = 0; m < kMemoryCount; ++m) format(kFirstMemory + m);
  for (int32_t f = 0; f < kFunctionCount; ++f) format(kFirstFunction + f);
  if (g_InstrumentInfo.IsMixedSignal())
    for (int32_t b = 0; b < kBusCount; ++b) format(kFirstBus + b);
  for (int32_t ch = 0; ch < kAcquiredSignalCount; ++ch) format(ch);
  format(kHistogramSignal);

  sTextWin* panel = GetTextPanel(kSetupSummaryPanel);
  if (!panel) return;
  // A hidden text window keeps no text: the panel is shown before it is written (in the
  // graphical interface; otherwise it is kept suspended, holding its text without drawing it).
  if (n.GraphicalMode())
    ShowTextWin(panel);
  else if (IsTextWinHidden(panel))
    SuspendTextWin(panel);
  SetTextWinColor(panel, kSetupSummaryColour);
  RefreshTextWin(panel);
  PrintTextWinAt(panel, 0, 0, kSetupSummaryHeading);
  for (int32_t id = 0; id < kSignalCount; ++id)
    if (g_State.line[id] != 0) PrintTextWinAt(panel, g_State.line[id], 0, texts[id].c_str());
  SetTextWinRowCount(panel, g_State.count + 1);
  if (n.GraphicalMode()) ShowTextWinRows(panel, g_State.count + 1);
}

// Returns 0 both for an id out of range and for a signal without a line.
int32_t GetSetupSummaryLine(int32_t signal) {
  return signal >= 0 && signal < kSignalCount ? g_State.line[signal] : 0;
}

int32_t GetSetupSummaryLineCount() { return g_State.count; }

// The panel pointer is carried over because losing it would leave DeleteSetupSummaryPanel with
// nothing to free. Clearing the rest makes the next build format and print again.
void ResetSetupSummary() {
  sTextWin* own = g_State.ownPanel;
  g_State = sSummaryState{};
  g_State.ownPanel = own;
}

cSetupSummaryNeighbours& SetupSummaryNeighbours() { return SetupSummaryN(); }
void InstallSetupSummaryNeighbours(std::unique_ptr<cSetupSummaryNeighbours> impl) {
  g_setupSummaryNeighbours.Install(std::move(impl));
}

int32_t cSetupSummaryNeighbours::IsSignalDisplayed(int32_t signal) {
  return DisplayedBySettings(signal);
}
void cSetupSummaryNeighbours::FormatSummaryLine(int32_t signal, char* buffer, size_t size) {
  FormatScalesLine(signal, buffer, size);
}

// A panel already in the slot is returned as it is and never becomes owned here. Repeated calls
// therefore allocate nothing new while the slot is filled.
sTextWin* EnsureSetupSummaryPanel() {
  if (!g_TextPanels[kSetupSummaryPanel]) {
    g_State.ownPanel = new sTextWin(kPanelRows, kPanelColumns);
    g_TextPanels[kSetupSummaryPanel] = g_State.ownPanel;
    g_TextPanelRows[kSetupSummaryPanel] = sTextPanelRows{};
  }
  return g_TextPanels[kSetupSummaryPanel];
}

void DeleteSetupSummaryPanel() {
  if (!g_State.ownPanel) return;
  // The slot may hold another panel by now, so it is cleared only while it still points to the one
  // about to be deleted.
  if (g_TextPanels[kSetupSummaryPanel] == g_State.ownPanel) {
    g_TextPanels[kSetupSummaryPanel] = nullptr;
    g_TextPanelRows[kSetupSummaryPanel] = sTextPanelRows{};
  }
  delete g_State.ownPanel;
  g_State.ownPanel = nullptr;
}
