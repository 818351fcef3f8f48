#include "settings/marker_readouts.h"

#include <string>

#include "core/source_names.h"
#include "display/text_win.h"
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
  const int32_t own = GetTextWinColor(win);
  SetTextWinColor(win, colour);
  PrintTextWinAt(win, row, column, text.c_str());
  SetTextWinColor(win, own);
}

void Keep(sTextWin* win) {
  if (win != nullptr && IsTextWinHidden(win)) SuspendTextWin(win);
}

}  // namespace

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
    Keep(markers);
    if (ModelHasDigitalChannels()) Keep(logic);
    Print(markers, 0, 0, "             X                   Y", -1);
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
