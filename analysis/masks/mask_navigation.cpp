/*
 * Steps the display and the mask through the failures a run has recorded. The run appends times to
 * one shared list, and the actions only choose an index: each hands it to Apply, which writes the
 * failure index control with force. The reaction to that control, GoToFailure, then zooms the
 * display and shifts the mask. The count is taken afresh whenever it is needed, so index limits
 * and panel follow a list that has grown or been cleared.
 */
#include "analysis/masks/mask_navigation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "analysis/masks/mask_neighbours.h"
#include "analysis/masks/mask_run_control.h"
#include "analysis/masks/mask_scaling.h"
#include "analysis/masks/mask_settings_ids.h"
#include "core/signal_set.h"
#include "math/window_geometry.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_script.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"

namespace mask_navigation {

// Failure index i stands for element i - 1; index 0 means that there is no failure to show.
std::vector<double> g_times;

// Settings the navigation turns off before it zooms: the display's (24, 7) and the zoom
// preferences (18, 18) and (18, 30).
constexpr int32_t kDisplayGroup = 24, kDisplayDatabaseId = 7;
constexpr int32_t kPreferencesGroup = 18, kZoomPreferenceA = 18, kZoomPreferenceB = 30;
constexpr int32_t kTimebaseGroup = 4, kTimebaseReferenceId = 3, kTimebaseScaleId = 9;
// The serial search's match index, applied again with the failure index.
constexpr int32_t kSerialSearchGroup = 34, kSerialSearchIndexId = 5;
constexpr int32_t kReferenceLeft = 0, kReferenceRight = 2;
constexpr int32_t kAllSignals = 55;
constexpr int32_t kTitleRow = 0, kIndexRow = 2, kCountRow = 3, kValueColumn = 27;
constexpr const char* kTitle = "Navigating mask failures";
constexpr const char* kIndexLabel = "      Mask failure index";
constexpr const char* kCountLabel = "     Number of failed UI";
constexpr const char* kValueBlank = "          ";

bool Navigating() { return GetControlInt(kMaskGroup, kMaskNavigationModeId) == kMaskNavigateFailures; }
int32_t Index() { return GetControlInt(kMaskGroup, kMaskFailureIndexId); }
// The lowest index that may be applied: 1 with failures, 0 without.
int32_t Lowest() { return MaskNavigationCount() > 0 ? 1 : 0; }

void SetOff(int32_t group, int32_t id) {
  if (FindControl(group, id) != nullptr && GetControlInt(group, id) != 0) SetControlNumber(group, id, 0);
}

// The failure index applied again also when it keeps its value (the display zooms once more).
void Apply(int32_t index) {
  // The upper limit is brought to the present count before the value is written, because
  // InstallMaskNavigationControls leaves it at 0. The kind is checked first since the limits
  // pointer is cast to the integer form.
  if (sControl* c = FindControl(kMaskGroup, kMaskFailureIndexId); c != nullptr && IsContinuousInt(c))
    static_cast<sLimitsInt*>(c->value->continuous.limits)->max = std::max(MaskNavigationCount(), 0);
  SetControlNumber(kMaskGroup, kMaskFailureIndexId, index, kReqForce);
}

// Half the screen toward the timebase reference: the zoomed failure stands where the reference
// puts the record's time 0.
double ReferenceShift() {
  // At 1 us per division half of the ten divisions is 5 us, which gives -5 us for the left
  // reference, +5 us for the right and 0 otherwise.
  const double half = kMaskNavigationDivisions * GetControlDouble(kTimebaseGroup, kTimebaseScaleId) / 2.0;
  switch (GetControlInt(kTimebaseGroup, kTimebaseReferenceId)) {
    case kReferenceLeft: return -half;
    case kReferenceRight: return half;
    default: return 0.0;
  }
}

// A control applied again with its own value (its reaction runs once more).
void ApplyAgain(int32_t group, int32_t id) {
  if (FindControl(group, id) != nullptr) SetControlNumber(group, id, GetControlInt(group, id), kReqForce);
}

void WriteValue(int32_t row, int32_t value) {
  cMaskNeighbours& n = MaskNeighbours();
  // The field is blanked first, or a 9 written over a 12 would read 92.
  n.WriteNavigation(row, kValueColumn, kValueBlank);
  n.WriteNavigation(row, kValueColumn, std::to_string(value));
}

}  // namespace mask_navigation

const std::vector<double>& MaskFailureTimes() { return mask_navigation::g_times; }
void ClearMaskFailureTimes() { mask_navigation::g_times.clear(); }

void RecordMaskFailureTime(double seconds) {
  // Times beyond the kept maximum are dropped, and so are infinities and NaN, which could not be
  // zoomed onto.
  if (std::isfinite(seconds) && mask_navigation::g_times.size() < kMaskFailureTimesKept)
    mask_navigation::g_times.push_back(seconds);
}

void RecordMaskFailureColumn(int32_t source, int32_t column) {
  sWindowGeometry g;
  // A negative column means no point to record, and a window without width would divide by zero
  // below.
  if (column < 0 || !WindowGeometryOf(source, &g) || g.right <= g.left) return;
  // Linear from the window's left edge: with columns 0 to 500 covering -5 s to 5 s a column is
  // 0.02 s, and column 100 becomes -3 s.
  const double perColumn = (g.rightTime - g.leftTime) / (g.right - g.left);
  RecordMaskFailureTime(g.leftTime + (column - g.left) * perColumn);
}

int32_t MaskNavigationCount() {
  const int64_t failed = ReadMaskRunCounts().failed;
  // A failure without a recorded time cannot be shown: the count is held to the times.
  return static_cast<int32_t>(std::min<int64_t>(failed, static_cast<int64_t>(MaskFailureTimes().size())));
}

// The acquisition is paused and the test stopped before the count is read for the first index, so
// that the list is not meant to grow underneath.
void StartFailureNavigation() {
  using namespace mask_navigation;
  PauseAcquisition();
  PressControlById(kMaskGroup, kMaskStopId);
  // Written only when it differs; the panel is therefore shown and drawn explicitly below, for the
  // case that the mode was already on.
  if (GetControlInt(kMaskGroup, kMaskNavigationModeId) != kMaskNavigateFailures)
    SetControlNumber(kMaskGroup, kMaskNavigationModeId, kMaskNavigateFailures);
  MaskNeighbours().ShowNavigationPanel();
  DrawNavigationPanel();
  // The time per division applied again from its stored value: the zoom of the previous failure
  // steps back to the acquisition's own window before the first failure is zoomed onto.
  const double scale = GetControlDouble(kTimebaseGroup, kTimebaseScaleId);
  SetControlNumber(kTimebaseGroup, kTimebaseScaleId, kMaskNavigationDivisions * scale, kReqUseStored);
  Apply(MaskNavigationCount() > 0 ? 1 : 0);
}

void NextFailure() {
  using namespace mask_navigation;
  PauseAcquisition();
  const int32_t index = Index(), count = MaskNavigationCount();
  // Stops at the last failure instead of wrapping round. An index left above the count, as after a
  // cleared list, falls back to the count.
  Apply(index < count ? index + 1 : count);
}

void PreviousFailure() {
  using namespace mask_navigation;
  PauseAcquisition();
  const int32_t index = Index(), lowest = Lowest();
  // Stops at the lowest index: 1 stays 1 while there are failures, and without them the result is
  // 0.
  Apply(index > lowest ? index - 1 : lowest);
}

void FirstFailure() {
  PauseAcquisition();
  mask_navigation::Apply(mask_navigation::Lowest());
}

void LastFailure() {
  PauseAcquisition();
  mask_navigation::Apply(MaskNavigationCount());
}

// Works from the stored index alone, so applying the same index again repeats the zoom and the
// mask shift.
void GoToFailure() {
  using namespace mask_navigation;
  SetOff(kMaskGroup, kMaskFoldingId);
  SetOff(kDisplayGroup, kDisplayDatabaseId);
  SetOff(kPreferencesGroup, kZoomPreferenceA);
  SetOff(kPreferencesGroup, kZoomPreferenceB);
  const int32_t source = GetControlInt(kMaskGroup, kMaskSourceId);
  int32_t target = source;
  const bool function = source >= kFirstFunction && source < kFirstFunction + kFunctionCount;
  // A function without a horizontal scale of its own cannot be zoomed by itself, so all signals
  // are zoomed together.
  if (function && !MaskNeighbours().FunctionHasOwnHorizontalScale(source - kFirstFunction))
    target = kAllSignals;
  const int32_t index = Index();
  const std::vector<double>& times = MaskFailureTimes();
  // An index outside the failures recorded applies nothing.
  if (index >= 1 && index <= MaskNavigationCount()) {
    double t = times[static_cast<size_t>(index - 1)];
    const bool channel = source >= kFirstAnalogChannel && source < kFirstAnalogChannel + kAnalogChannelCount;
    // Only the zoom centre takes the reference shift; other targets are centred on the failure
    // time itself.
    if (target == kAllSignals || channel) t += ReferenceShift();
    const double scale = GetControlDouble(kTimebaseGroup, kTimebaseScaleId);
    MaskNeighbours().ZoomOnto(target, scale, t);
    // The mask moves with the failure; its horizontal reference stays.
    sMaskScaleCache& cache = MaskScaleCache();
    // Stays raised until the controls have been updated, so that the change of X1 below is known
    // as a move by the navigation.
    cache.navigating = true;
    // Starts from the kept reference and not from the current X1, so moves do not add up: with a
    // reference of 2 ns, failures at 10 ns and 30 ns put X1 at 12 ns and then 32 ns. The unshifted
    // time is used here.
    SetControlNumber(kMaskGroup, kMaskX1Id, cache.horizontalReference + times[static_cast<size_t>(index - 1)]);
    UpdateControls(0, kMaskGroup);
    cache.navigating = false;
  }
  // Outside the range check, so the panel also shows an index of 0.
  if (Navigating()) WriteValue(kIndexRow, index);
}

void OnNavigationModeChanged() {
  using namespace mask_navigation;
  cMaskNeighbours& n = MaskNeighbours();
  if (GetControlInt(kMaskGroup, kMaskNavigationModeId) <= kMaskNavigateOff)
    n.HideNavigationPanel();
  else
    n.ShowNavigationPanel();
  n.RefreshMaskDialogs();
  DrawNavigationPanel();
  if (IsRecallInProgress() || IsAcquisitionStoppedForMask()) return;
  ApplyAgain(kSerialSearchGroup, kSerialSearchIndexId);
  // Applied after the serial search match, so the failure's zoom is the last one requested.
  Apply(Index());
}

void DrawNavigationPanel() {
  using namespace mask_navigation;
  // The panel can also be visible in another mode; its text is then left alone.
  if (!Navigating()) return;
  cMaskNeighbours& n = MaskNeighbours();
  n.WriteNavigation(kTitleRow, 0, kTitle);
  // Cleared before writing so that nothing from an earlier, longer text remains.
  n.ClearNavigationRow(kIndexRow);
  n.WriteNavigation(kIndexRow, 0, kIndexLabel);
  WriteValue(kIndexRow, Index());
  n.ClearNavigationRow(kCountRow);
  n.WriteNavigation(kCountRow, 0, kCountLabel);
  WriteValue(kCountRow, MaskNavigationCount());
}

void InstallMaskNavigationControls() {
  sControl* c = FindControl(kMaskGroup, kMaskFailureIndexId);
  if (c == nullptr || !IsContinuousInt(c)) return;
  auto* limits = static_cast<sLimitsInt*>(c->value->continuous.limits);
  // The range stays 0 to 0 until Apply raises the maximum to the number of failures.
  limits->min = 0;
  limits->max = 0;
}
