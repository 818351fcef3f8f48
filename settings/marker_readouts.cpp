/*
 * Keeps two text panels and a set of logic measurements in step with the marker mode.
 * UpdateMarkersPanel asks Wanted whether the panels are due, then prints their fixed text or hides
 * them, while UpdateLogicReadout turns the mode into a mask of markers and adds or releases
 * measurements for the bits that changed. The mask in force stays in g_logicKind between calls.
 * The numbers 1 and 2 for markers A and B double as row in the first panel and as mask bit.
 */
#include "settings/marker_readouts.h"

#include <string>

#include "core/instrument_info.h"
#include "core/signal_set.h"
#include "core/source_names.h"
#include "display/text_win.h"
#include "measure/marker_state.h"
#include "measure/measurement_slots.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/marker_modes.h"
#include "settings/neighbours.h"

namespace {

constexpr const char* kMarkersPanel = "Markers";
constexpr const char* kLogicPanel = "Logic";
constexpr const char* kMarkerMeasPanel = "Marker Meas";
constexpr int32_t kLabelEnd = 7;      // the source label ends at this column
constexpr int32_t kEqualsColumn = 8;  // ") ="
constexpr int32_t kOffColour = 29;
// Characters of the scope font: the delta and the marker tags of A and B.
constexpr char kDelta = static_cast<char>(180);
constexpr char kTagA = static_cast<char>(228);
constexpr char kTagB = static_cast<char>(229);

int32_t Control(int32_t id) { return GetControlInt(kGroupMarkers, id); }

// "Logic": the base column of marker B's half, the label columns and their colours.
constexpr int32_t kLogicColumnsB = 35;
constexpr int32_t kLogicValueColumn = 16, kLogicValueWidth = 15;
constexpr int32_t kLogicShortColumn = 8, kLogicShortWidth = 6;
constexpr int32_t kLogicLongWidth = 21;
constexpr int32_t kLogicRows = 4;
constexpr int32_t kChannelLabelColour = 21, kDigitalLabelColour = 25, kBusLabelColour = 27;
constexpr int32_t kFirstDigitalId = 4, kChannelsPerPod = 8, kFirstBusId = 36;
constexpr int32_t kLogicA = 1, kLogicB = 2, kLogicBoth = 3;

// Mask of the markers that have a logic measurement now. UpdateLogicReadout works out its changes
// against it, so it must change together with the measurements.
int32_t g_logicKind = 0;

// The markers (bit 0 A, bit 1 B) whose sources are shown; the digital marker signal is no source.
int32_t ShownMarkers(int32_t a, int32_t b) {
  cMarkerModeNeighbours& n = MarkerModeNeighbours();
  const auto shown = [&n](int32_t s) { return s >= 0 && s != kDigitalMarkerSignal && n.IsDisplayed(s); };
  return (shown(a) ? kLogicA : 0) | (shown(b) ? kLogicB : 0);
}

// In waveform tracking the on control already carries the mask, bit 0 for A and bit 1 for B; the
// other two modes derive it from which sources are displayed.
int32_t WantedLogicKind() {
  switch (Control(kMarkerModeId)) {
    case kMarkersManual: return ShownMarkers(Control(kMarkerSourceAId), Control(kMarkerSourceBId));
    case kMarkersTrackWaveforms: return Control(kMarkersOnId) & kLogicBoth;
    case kMarkersTrackMeasurements: {
      int32_t a = -1, b = -1;
      GetSelectedSlotSources(&a, &b);
      return ShownMarkers(a, b);
    }
    default: return 0;
  }
}

// Manual mode wants the panel even when neither marker has a source.
bool Wanted() {
  const int32_t mode = Control(kMarkerModeId);
  if (mode == kMarkersManual) return true;
  if (mode == kMarkersTrackWaveforms) return Control(kMarkersOnId) != 0;
  return mode == kMarkersTrackMeasurements && AnyMeasurementActive() &&
         Control(kMarkerReadoutId) != 0;
}

void Print(sTextWin* win, int32_t row, int32_t column, const std::string& text, int32_t colour) {
  if (colour < 0) {
    PrintTextWinAt(win, row, column, text.c_str());
    return;
  }
  // The window's own colour is put back afterwards, because texts printed with a negative colour
  // rely on it.
  const int32_t own = GetTextWinColor(win);
  SetTextWinColor(win, colour);
  PrintTextWinAt(win, row, column, text.c_str());
  SetTextWinColor(win, own);
}

void Keep(sTextWin* win) {
  if (win != nullptr && IsTextWinHidden(win)) SuspendTextWin(win);
}

}  // namespace

// Builds the line from right to left: the label ends at column 7, and the tag is fitted into what
// remains on its left.
void PrintMarkerLine(int32_t source, int32_t n) {
  sTextWin* win = FindTextWin(kMarkersPanel);
  if (win == nullptr || IsTextWinHidden(win) || (n != 1 && n != 2)) return;
  Print(win, n, kEqualsColumn, ") =", -1);
  const bool shown = Control(kMarkerModeId) != kMarkersTrackWaveforms ||
                     (Control(kMarkersOnId) & n) != 0;
  int32_t start = kLabelEnd;
  if (!shown) {
    Print(win, n, kLabelEnd, "-", kOffColour);
  } else if (source < 0 || source == kDigitalMarkerSignal) {
    Print(win, n, kLabelEnd, "-", -1);
  } else {
    uint8_t colour = 0;
    const std::string label = GetSourceLabel(source, &colour, false, false);
    start = kLabelEnd + 1 - static_cast<int32_t>(label.size());
    if (start < 0) start = 0;
    Print(win, n, start, label, colour);
  }
  // The tag left of the label: the letter, three tag characters and "(", blanks before them.
  const char tag = n == 1 ? kTagA : kTagB;
  std::string head = std::string(1, n == 1 ? 'A' : 'B') + std::string(3, tag) + "(";
  // A one-character label starts at column 7, so the five-character tag starts at 2, after two
  // blanks. A five-character label starts at 3, which gives -2, and the tag loses its first two
  // characters. The blanks overwrite what an earlier, longer line left there.
  const int32_t headStart = start - static_cast<int32_t>(head.size());
  if (headStart < 0) head = head.substr(static_cast<size_t>(-headStart));
  Print(win, n, 0, std::string(static_cast<size_t>(headStart > 0 ? headStart : 0), ' ') + head, -1);
}

void PrintMarkerLines() {
  int32_t a = Control(kMarkerSourceAId), b = Control(kMarkerSourceBId);
  if (Control(kMarkerModeId) == kMarkersTrackMeasurements) GetSelectedSlotSources(&a, &b);
  PrintMarkerLine(a, 1);
  PrintMarkerLine(b, 2);
}

void UpdateMarkersPanel() {
  sTextWin* markers = FindTextWin(kMarkersPanel);
  sTextWin* logic = FindTextWin(kLogicPanel);
  if (markers == nullptr) return;
  if (Wanted()) {
    // The suspend comes before the printing, because PrintMarkerLine and LayoutLogicPanel return
    // early for a hidden window.
    Keep(markers);
    if (MarkerModeNeighbours().HasDigitalChannels()) {
      Keep(logic);
      LayoutLogicPanel();
    }
    Print(markers, 0, 0, "             X                   Y", -1);
    // The padding puts the equals sign at column 10, as in the marker lines, whose ") =" starts at
    // 8. Here the delta stands at 8; in the next row "1/", delta and X fill columns 5 to 8.
    Print(markers, 3, 0, std::string(8, ' ') + kDelta + " =", -1);
    Print(markers, 4, 0, std::string(5, ' ') + "1/" + kDelta + "X =", -1);
    if (Control(kMarkerModeId) == kMarkersTrackMeasurements && !AnyMeasurementActive()) {
      PrintMarkerLine(-1, 1);
      PrintMarkerLine(-1, 2);
    } else {
      PrintMarkerLines();
    }
  } else {
    HideTextWin(markers);
    Keep(FindTextWin(kMarkerMeasPanel));
    if (logic != nullptr && IsTextWinShown(logic)) HideTextWin(logic);
  }
  if (sControl* c = FindControl(kGroupMarkers, kMarkerLogicId)) MarkControlRefresh(c);
}

void LayoutLogicPanel() {
  sTextWin* win = FindTextWin(kLogicPanel);
  if (win == nullptr || IsTextWinHidden(win) || !MarkerModeNeighbours().HasDigitalChannels()) return;
  constexpr int32_t kMarkerBLabelColumn = 43;
  Print(win, 0, kLogicShortColumn, std::string("Ax") + std::string(3, kTagA) + " =", -1);
  Print(win, 0, kMarkerBLabelColumn, std::string("Bx") + std::string(3, kTagB) + " =", -1);
  const auto label = [](int32_t id, uint8_t* colour) {
    return std::string(GetSourceLabel(id, colour, false, false));
  };
  uint8_t ignored = 0;
  // Row 1: the analog channels, 1 to the last one.
  const bool two = g_InstrumentInfo.IsTwoChannel();
  constexpr int32_t kSecondOfTwo = 1, kFourth = 3, kSecondColour = 22, kFourthColour = 24;
  Print(win, 1, 3, label(0, &ignored), kChannelLabelColour);
  Print(win, 1, 4, "-", -1);
  Print(win, 1, 5, label(two ? kSecondOfTwo : kFourth, &ignored), two ? kSecondColour : kFourthColour);
  Print(win, 1, 6, ":", -1);
  // Row 2: the digital channels, the highest to D0.
  const int32_t highest = kChannelsPerPod * g_InstrumentInfo.GetDigitalPodCount() + kFirstDigitalId - 1;
  Print(win, 2, 0, label(highest, &ignored), kDigitalLabelColour);
  Print(win, 2, 3, "-", -1);
  Print(win, 2, 4, label(kFirstDigitalId, &ignored), kDigitalLabelColour);
  Print(win, 2, 6, ":", -1);
  // Rows 3 and 4: buses 1 and 2.
  for (int32_t bus = 0; bus < 2; ++bus) {
    Print(win, 3 + bus, 1, label(kFirstBusId + bus, &ignored), kBusLabelColour);
    Print(win, 3 + bus, 6, ":", -1);
  }
  // The dashes replace any values still in the cells, so a new layout leaves both halves without
  // readings.
  ClearLogicColumns(kLogicA);
  ClearLogicColumns(kLogicB);
}

// For A the long cell runs from "(" at column 16 over 21 dashes to ")" at 38. For B everything
// moves right by 35, so its short cells start at 43, beyond A's last column.
void ClearLogicColumns(int32_t n) {
  sTextWin* win = FindTextWin(kLogicPanel);
  if (win == nullptr || IsTextWinHidden(win) || (n != kLogicA && n != kLogicB)) return;
  const int32_t base = n == kLogicA ? 0 : kLogicColumnsB;
  Print(win, 0, base + kLogicValueColumn, std::string(kLogicValueWidth, '-'), -1);
  for (int32_t row = 1; row <= kLogicRows; ++row) {
    Print(win, row, base + kLogicShortColumn, std::string(kLogicShortWidth, '-'), -1);
    Print(win, row, base + kLogicValueColumn, "(" + std::string(kLogicLongWidth, '-') + ")", -1);
  }
}

// Without digital channels this returns before touching the mask. A hidden or absent "Markers"
// panel leaves the wanted mask at 0, so the existing measurements are released.
void UpdateLogicReadout() {
  sTextWin* logic = FindTextWin(kLogicPanel);
  sTextWin* markers = FindTextWin(kMarkersPanel);
  if (!MarkerModeNeighbours().HasDigitalChannels()) {
    if (logic != nullptr && !IsTextWinHidden(logic)) HideTextWin(logic);
    return;
  }
  int32_t kind = 0;
  if (markers == nullptr || IsTextWinHidden(markers)) {
    if (logic != nullptr && !IsTextWinHidden(logic)) HideTextWin(logic);
  } else {
    if (logic != nullptr && IsTextWinHidden(logic)) {
      SuspendTextWin(logic);
      LayoutLogicPanel();
    }
    // An override freezes the measurements as they are, but it is read only while "Markers" is not
    // hidden, so hiding that panel still releases them.
    if (Control(kMarkerOverrideId) != 0) return;
    kind = WantedLogicKind();
  }
  if (kind == g_logicKind) return;
  cMarkerModeNeighbours& n = MarkerModeNeighbours();
  // Going from A to B, the old mask 1 and the new mask 2 give added 2 and released 1; going from B
  // to both gives added 1 and released 0.
  const int32_t added = kind & ~g_logicKind;
  const int32_t released = g_logicKind & ~kind;
  // The digital marker signal exists only while a logic measurement does.
  if (g_logicKind == 0) n.DefineDigitalMarkerSignal(true);
  for (int32_t m : {kLogicA, kLogicB}) {
    if ((added & m) == 0) continue;
    n.AddLogicMeasurement(m);
    if (Control(kMarkerModeId) != kMarkersTrackMeasurements)
      g_MarkerRedrawFlags |= m == kLogicA ? kRedrawAx : kRedrawBx;
  }
  for (int32_t m : {kLogicA, kLogicB})
    if ((released & m) != 0) n.ReleaseLogicMeasurement(m);
  // The signal goes after the releases, the reverse of the set-up order, so no logic measurement
  // outlives it.
  if (kind == 0) n.DefineDigitalMarkerSignal(false);
  for (int32_t m : {kLogicA, kLogicB})
    if ((released & m) != 0) ClearLogicColumns(m);
  g_logicKind = kind;
}

int32_t GetLogicReadoutKind() { return g_logicKind; }
// Clears the record alone and releases nothing, so the next UpdateLogicReadout treats each wanted
// marker as newly added.
void ResetLogicReadout() { g_logicKind = 0; }
