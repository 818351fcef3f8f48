/*
 * Builds the service controls around value cells held in one function-local static, and feeds
 * their values to g_DisplayDebug. The first DisplayDebugControls call registers each control with
 * pointers to its cells and the shared Apply handler, and later calls return the same array. When
 * a control changes, Apply copies all the current cells to the display's settings, whichever
 * control it was.
 */
#include "settings/display_debug_controls.h"

#include <deque>
#include <initializer_list>
#include <vector>

#include "display/display_debug_settings.h"
#include "settings/control_store.h"

namespace {

constexpr int32_t kServiceGroup = 40;
constexpr int32_t kThresholdMax = 100;
constexpr float kSlopeMax = 10.0f;
constexpr float kSlopeStep = 0.1f;
constexpr int32_t kDisplaySizeMax = 60000;
constexpr int32_t kDigits = 6;

// Current, shadow and default cells of each control.
template <typename T>
struct DisplayDebugControlsCells {
  T current, shadow, defaults;
  explicit DisplayDebugControlsCells(T v) : current(v), shadow(v), defaults(v) {}
};

// The controls keep raw addresses into this object, so it must stay in place for as long as they
// are used. The limits sit in deques because adding at the end leaves earlier elements where they
// are; a vector could move them and leave the controls with stale pointers.
struct DisplayDebugControlsStorage : sControlStore {
  DisplayDebugControlsStorage() : sControlStore(kServiceGroup) {}
  std::deque<sLimitsInt> limitsI;
  std::deque<sLimitsFloat> limitsF;
  // Must stay declared ahead of the cells: members are initialised in declaration order, and each
  // cell takes its starting value from here.
  const sDisplayDebugSettings initial;
  DisplayDebugControlsCells<int32_t> mode{initial.taviMode}, threshold{initial.taviThreshold},
      style{initial.digitalStyle}, twoColours{initial.twoColours}, size{initial.displaySize};
  DisplayDebugControlsCells<float> slope{initial.taviSlope};
  std::vector<sControl*> terminated;
};

DisplayDebugControlsStorage& DisplayDebugControlsS() {
  static DisplayDebugControlsStorage s;
  return s;
}

// Every change copies the current values into the display's settings.
void Apply(sControl*, uint32_t) {
  DisplayDebugControlsStorage& s = DisplayDebugControlsS();
  g_DisplayDebug.taviMode = s.mode.current;
  g_DisplayDebug.taviThreshold = s.threshold.current;
  g_DisplayDebug.digitalStyle = s.style.current;
  g_DisplayDebug.twoColours = s.twoColours.current;
  g_DisplayDebug.taviSlope = s.slope.current;
  g_DisplayDebug.displaySize = s.size.current;
}

void DisplayDebugControlsOneOfN(int32_t id, const char* name,
                                std::initializer_list<const char*> choices,
                                DisplayDebugControlsCells<int32_t>& cells) {
  // The pointers go in the order current, default, shadow, which differs from the field order of
  // the cells; all three have the same type, so a swap could compile unnoticed.
  DisplayDebugControlsS().AddChoices(id, name, {choices.begin(), choices.end()}, &cells.current,
                                     &cells.defaults, &cells.shadow, Apply);
}

void DisplayDebugControlsInt(int32_t id, const char* name, int32_t max,
                             DisplayDebugControlsCells<int32_t>& cells) {
  DisplayDebugControlsStorage& s = DisplayDebugControlsS();
  sLimitsInt* limits = &s.limitsI.emplace_back(sLimitsInt{0, max, 1, 1});
  sContinuousValue v{kSubtypeInt, 0, kDigits, 0, nullptr, limits, nullptr,
                     &cells.current, &cells.defaults, &cells.shadow, nullptr, nullptr};
  s.Add(id, kControlContinuous, 0, name, &s.values.emplace_back(v), Apply);
}

void DisplayDebugControlsFloat(int32_t id, const char* name, float max, float step,
                               DisplayDebugControlsCells<float>& cells) {
  DisplayDebugControlsStorage& s = DisplayDebugControlsS();
  sLimitsFloat* limits = &s.limitsF.emplace_back(sLimitsFloat{0.0f, max, step, step, step});
  sContinuousValue v{kSubtypeFloat, 0, kDigits, 0, nullptr, limits, nullptr,
                     &cells.current, &cells.defaults, &cells.shadow, nullptr, nullptr};
  s.Add(id, kControlContinuous, 0, name, &s.values.emplace_back(v), Apply);
}

}  // namespace

sControl* const* DisplayDebugControls() {
  DisplayDebugControlsStorage& s = DisplayDebugControlsS();
  // An empty array marks the first call. The registration must run once, since a second pass would
  // add the same ids to the store again.
  if (s.terminated.empty()) {
    DisplayDebugControlsOneOfN(kTaviModeControl, "Tavi Display Strategy Ctrl",
                               {"None", "Just Peak Data", "Dim Peaks (1)", "Dim Peaks (2)"},
                               s.mode);
    DisplayDebugControlsInt(kTaviThresholdControl, "Tavi Display Threshold Ctrl", kThresholdMax,
                            s.threshold);
    DisplayDebugControlsOneOfN(kDigitalStyleControl, "Digital Display Strategy Ctrl",
                               {"Vertical Digital", "DigitalPoints"}, s.style);
    DisplayDebugControlsOneOfN(kTwoColoursControl, "Digital Use 2 Colors", {"Off", "On"},
                               s.twoColours);
    DisplayDebugControlsFloat(kTaviSlopeControl, "Display Tavi Slope", kSlopeMax, kSlopeStep,
                              s.slope);
    DisplayDebugControlsInt(kDisplaySizeControl, "Debug Display Size", kDisplaySizeMax, s.size);
    // The terminator goes on a copy, so the group's own list gets no null entry.
    s.terminated = s.list;
    s.terminated.push_back(nullptr);
  }
  return s.terminated.data();
}
