/*
 * Builds the group's debug controls once, in a single static store, and carries out what they ask
 * for when a handler is called. The two listing buttons walk the global measurement instance list,
 * reduce each kept instance to a number, window and source, lay these out as text cells and print
 * them on the debug panel. The line control then scrolls that panel, while a change of source
 * hides it and asks for a redraw of the signal. The test button passes the stored choice to the
 * test switch, which writes to the acquisition interface or probes a trigger comparator.
 */
#include "settings/service_debug_controls.h"

#include <cstdio>
#include <deque>

#include "acquisition/acq_if.h"
#include "core/pool_list.h"
#include "core/source_names.h"
#include "display/display_manager.h"
#include "display/text_win.h"
#include "drivers/control_bits.h"
#include "measure/meas_instances.h"
#include "measure/measurement_slots.h"
#include "settings/control_kinds.h"
#include "settings/control_store.h"
#include "settings/settings_bracket.h"
#include "settings/single_shot.h"

namespace service_debug {

constexpr int32_t kServiceGroup = 40;
constexpr int32_t kTracedSources = 56;
// The comparator probes: channel 4 (test 0) and channel 1 (test 3), level selector 1.
constexpr int32_t kTestComparatorSource = 3, kBitComparatorSource = 0, kComparatorSelector = 1;
// The trigger debug write's words: (first, select, pattern, fourth).
struct sTrigDebugWords {
  int32_t first, select, pattern, fourth;
};
constexpr sTrigDebugWords kPatternWrite = {0, 0, 63, 8192};
constexpr sTrigDebugWords kSelectWrite = {0, 1, 0, 8192};
// Offsets from an entry's own column. Source names start at 20 and the next block of entries at
// 40, so a name has 20 columns before it reaches its neighbour.
constexpr int32_t kWindowColumn = 10, kSourceColumn = 20;

// The controls keep pointers to these fields for their current, default and shadow values, so the
// object must stay at one address for as long as the controls are used.
struct ServiceDebugStorage : sControlStore {
  ServiceDebugStorage() : sControlStore(kServiceGroup) {}
  // A deque, because each control's value keeps a pointer to its limits and appending to a deque
  // moves no existing element.
  std::deque<sLimitsInt> limits;
  int32_t source = 0, sourceDefault = 0, sourceShadow = 0;
  // The traced source the handler last acted on. A forced pass over the group (a recall of the
  // setup tells every control again) leaves the panel alone while the source stays: the panel
  // also holds the calibration log, which a debug run saves after its closing recall.
  int32_t appliedSource = 0;
  int32_t line = 0, lineDefault = 0, lineShadow = 0;
  int32_t test = 0, testDefault = 0, testShadow = 0;
  // The extended-features switch the "Extd Features" press applies.
  int32_t extendedFeatures = 0;
  // Set once a listing has shown the panel: only then does the line control scroll it.
  int32_t listShown = 0, descShown = 0;
  std::vector<sControl*> terminated;
};

ServiceDebugStorage& ServiceDebugS() {
  static ServiceDebugStorage s;
  return s;
}

sTextWin* DebugPanel() { return FindTextWin(kDebugPanelName); }

// Adds an integer control that runs from 0 to max, so callers pass a count less one, such as 55
// for 56 sources. The limits go in first because the value record points at them.
void AddInt(int32_t id, const char* name, int32_t max, int32_t* current, const int32_t* defaults,
            int32_t* shadow, ControlNotifyFn notify) {
  ServiceDebugStorage& s = ServiceDebugS();
  sLimitsInt* limits = &s.limits.emplace_back(sLimitsInt{0, max, 1, 1});
  sContinuousValue v{kSubtypeInt, 0, 6, 0, nullptr, limits, nullptr, current, defaults, shadow,
                     nullptr, nullptr};
  s.Add(id, kControlContinuous, 0, name, &s.values.emplace_back(v), notify);
}

void OnExtdFeatures(sControl*, uint32_t) {
  if (g_pAcqIF) g_pAcqIF->SetExtendedFeatures(ServiceDebugS().extendedFeatures);
}

void OnSource(sControl*, uint32_t flags) {
  ServiceDebugStorage& s = ServiceDebugS();
  // Only a forced request with an unchanged source counts as a repeat; an unforced one hides the
  // panel even when the source is the same. The redraw below is requested in both cases.
  const bool toldAgain = (flags & kReqForce) != 0 && s.source == s.appliedSource;
  s.appliedSource = s.source;
  if (!toldAgain) HideTextWin(DebugPanel());
  const int32_t source = s.source;
  if (source >= 0 && source < kTracedSources) RedrawSignals().Add(source);
}

void OnLine(sControl*, uint32_t) {
  const ServiceDebugStorage& s = ServiceDebugS();
  if (!s.listShown && !s.descShown) return;
  sTextWin* panel = DebugPanel();
  if (!panel) return;
  // The control holds an absolute row but the window scrolls by a distance. With the panel at row
  // 100 and the line set to 120, it scrolls 20 rows in direction 1; set to 70, it scrolls 30 in
  // direction 0.
  const int32_t difference = s.line - GetTextWinScrollRow(panel);
  if (difference > 0) ScrollTextWin(panel, 1, difference);
  if (difference < 0) ScrollTextWin(panel, 0, -difference);
}

void ShowListing(const std::vector<sDebugListEntry>& entries) {
  // Nothing here resumes the acquisition; for a press from the user interface, CommitSettingChange
  // does so after the handler returns.
  PauseAcquisition();
  sTextWin* panel = DebugPanel();
  if (!panel) return;
  MakeTextWinCells(panel);  // the long panel gets its rows at its first listing
  // A hidden text window takes no text: the panel shows before the listing is written.
  ShowTextWin(panel);
  // Wipes the former listing, whose rows would otherwise remain below a shorter new one.
  ClearTextWin(panel);
  for (const sDebugListCell& cell : LayOutDebugListing(entries))
    PrintTextWinAt(panel, cell.row, cell.column, cell.text.c_str());
}

void OnMeasList(sControl*, uint32_t) {
  ServiceDebugS().listShown = 1;
  ShowListing(MeasurementSlotEntries());
}

void OnMeasDesc(sControl*, uint32_t) {
  ServiceDebugS().descShown = 1;
  ShowListing(MeasurementEngineEntries());
}

void OnExecuteTest(sControl*, uint32_t) { ExecuteServiceTest(ServiceDebugS().test); }

void TrigDebugWrite(const sTrigDebugWords& w) {
  if (g_pAcqIF) g_pAcqIF->TriggerDebugWrite(w.first, w.select, w.pattern, w.fourth);
}

// Walks the instance list in its own order, without sorting. The callback decides whether an
// instance is listed and fills in the number shown for it, so one walk serves both listings.
template <typename Keep>
std::vector<sDebugListEntry> InstanceEntries(Keep keep) {
  std::vector<sDebugListEntry> entries;
  const cPoolList& list = GlobalInstanceList();
  for (const void* p = list.First(); p; p = list.Next(p)) {
    const auto* instance = static_cast<const sMeasInstance*>(p);
    int32_t number = 0;
    if (keep(*instance, &number)) entries.push_back({number, instance->context, instance->source});
  }
  return entries;
}

}  // namespace service_debug

sControl* const* ServiceDebugControls() {
  using namespace service_debug;
  ServiceDebugStorage& s = ServiceDebugS();
  // An empty list means the controls are not built yet. After the first call the vector is left
  // alone, so the returned pointer stays valid.
  if (s.terminated.empty()) {
    s.Add(kExtdFeaturesControl, kControlMomentary, kCtlSkip, "Extd Features", nullptr,
          OnExtdFeatures);
    AddInt(kDebugSourceControl, "Source", kTracedSources - 1, &s.source, &s.sourceDefault,
           &s.sourceShadow, OnSource);
    AddInt(kDebugLineControl, "Line", kDebugPanelLines - 1, &s.line, &s.lineDefault,
           &s.lineShadow, OnLine);
    s.Add(kMeasListControl, kControlMomentary, kCtlSkip, "Meas List", nullptr, OnMeasList);
    s.Add(kMeasDescControl, kControlMomentary, kCtlSkip, "Meas Desc", nullptr, OnMeasDesc);
    // The labels stand in the order of eServiceTest, since the stored choice goes straight to
    // ExecuteServiceTest as the function number.
    s.AddChoices(kTestFunctionControl, "Test Function",
                 {"Test Latch + Ch4", "Trig Debug Pattern", "Trig Debug Select",
                  "Ch1 Comparator Bit"},
                 &s.test, &s.testDefault, &s.testShadow, nullptr);
    s.Add(kExecuteTestControl, kControlMomentary, kCtlSkip, "Execute Test", nullptr,
          OnExecuteTest);
    s.terminated = s.list;
    s.terminated.push_back(nullptr);
  }
  return s.terminated.data();
}

// True means the number was recognised, not that hardware was reached: without an acquisition
// interface the latch and the debug writes are skipped and the result is still true.
bool ExecuteServiceTest(int32_t function) {
  using namespace service_debug;
  switch (function) {
    case kTestLatchComparator:
      // The order matters: the acquisition is paused before the latch is set, and the comparator
      // is probed with the latch in place.
      PauseAcquisition();
      if (g_pAcqIF) g_pAcqIF->SetTestLatch();
      ProbeTriggerComparator(kTestComparatorSource, kComparatorSelector);
      return true;
    case kTrigDebugPattern: TrigDebugWrite(kPatternWrite); return true;
    case kTrigDebugSelect: TrigDebugWrite(kSelectWrite); return true;
    case kComparatorToBit:
      if (ProbeTriggerComparator(kBitComparatorSource, kComparatorSelector) != 0)
        ScopeSetControlBit(kComparatorControlBit);
      else
        ScopeClearControlBit(kComparatorControlBit);
      return true;
    default: return false;
  }
}

std::vector<sDebugListEntry> MeasurementSlotEntries() {
  using namespace service_debug;
  return InstanceEntries([](const sMeasInstance& m, int32_t* number) {
    *number = m.slotKey;
    return m.ownerKind == kMeasOwnerSlot;
  });
}

std::vector<sDebugListEntry> MeasurementEngineEntries() {
  using namespace service_debug;
  return InstanceEntries([](const sMeasInstance& m, int32_t* number) {
    *number = m.type;
    return true;
  });
}

// Each entry yields three cells on one row. Entry 23 lands on row 3 with its number at column 80,
// its window at 90 and its source at 100.
std::vector<sDebugListCell> LayOutDebugListing(const std::vector<sDebugListEntry>& entries) {
  using namespace service_debug;
  std::vector<sDebugListCell> cells;
  for (size_t i = 0; i < entries.size(); ++i) {
    const sDebugListEntry& e = entries[i];
    const auto row = static_cast<int32_t>(i) % kListingRows;
    // The integer division must come before the multiplication: it gives the block number, so
    // entries 0 to 9 share column 0 and entry 10 starts at 40.
    const int32_t column = static_cast<int32_t>(i) / kListingRows * kListingColumnStep;
    char number[16];
    // Pads to at least two digits, so 7 prints as 07 while 178 prints in full. Sixteen characters
    // hold any 32-bit value with its sign.
    std::snprintf(number, sizeof number, "%02d", e.number);
    cells.push_back({row, column, number});
    cells.push_back({row, column + kWindowColumn, e.window == 1 ? "DLYD" : "MAIN"});
    const char* name = GetSourceName(e.source, nullptr, false);
    // A source without a name gets an empty cell, as a string cannot be built from null.
    cells.push_back({row, column + kSourceColumn, name ? name : ""});
  }
  return cells;
}
