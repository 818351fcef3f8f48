/*
 * Builds a mask from a waveform's own record. CreateAutomask fetches the record and the screen
 * geometry, clears the current mask, and turns the tolerance settings into a time and a vertical
 * distance. EnvelopeOf then reduces the record to one high and one low per screen column, and
 * BuildAutomaskPolygons converts these through the frame into the upper and lower polygons. The
 * mask controls are written from the same frame afterwards, so the drawn mask lands back on the
 * waveform it came from.
 */
#include "analysis/masks/automask.h"

#include <algorithm>
#include <cmath>

#include "analysis/masks/mask_engine.h"
#include "analysis/masks/mask_file_reader.h"
#include "analysis/masks/mask_fixed_files.h"
#include "analysis/masks/mask_model.h"
#include "analysis/masks/mask_neighbours.h"
#include "analysis/masks/mask_regions.h"
#include "analysis/masks/mask_results.h"
#include "analysis/masks/mask_scaling.h"
#include "analysis/masks/mask_settings_ids.h"
#include "analysis/masks/mask_source_record.h"
#include "core/source_names.h"
#include "core/system_events.h"
#include "math/window_geometry.h"
#include "settings/control_db.h"
#include "settings/control_script.h"
#include "settings/control_values.h"
#include "settings/mask_polygons.h"
#include "settings/settings_bracket.h"
#include "signals/display_lookup.h"

namespace automask {

constexpr int32_t kLastSource = 54;
constexpr int32_t kUpper = 0, kLower = 1;
// The scaling of an automask: X1 3 divisions in, 4 divisions wide; the levels 2 divisions
// either side of the centre.
constexpr double kLeftDivisions = 3.0, kWidthDivisions = 4.0, kLevelShare = 0.25;
constexpr uint32_t kEventsRunning = 0x10038FF, kEventsShown = 0x10028FF;
constexpr int32_t kLastUpdatedGroup = 44;

float YOf(eEnvelope state, double value, double tolerance, const sAutomaskFrame& f, float previous) {
  switch (state) {
    case eEnvelope::kClippedHigh: return kMaskEdgeHigh;
    case eEnvelope::kClippedLow: return kMaskEdgeLow;
    case eEnvelope::kMissing: return previous;
    case eEnvelope::kValue: break;
  }
  return static_cast<float>((value + tolerance - f.zeroLevel) / (f.oneLevel - f.zeroLevel));
}

// Writes n + 3 points into the slot's own point array, so 639 columns give 642 vertices. It reads
// the first and last column without a test, so n must be at least 1; BuildAutomaskPolygons ensures
// this by returning on an empty list.
void FillPolygon(int32_t slot, const std::vector<sAutomaskColumn>& columns, int32_t n,
                 const sAutomaskFrame& f, bool upper) {
  sMaskPolygon* p = GetMaskPolygon(slot);
  sMaskPoint* v = GetMaskPolygonPoints(slot);
  if (p == nullptr || v == nullptr) return;
  const float edge = upper ? kMaskEdgeHigh : kMaskEdgeLow;
  auto xOf = [&f](double t) { return static_cast<float>((t - f.x1) / f.xDelta); };
  const float firstX = xOf(columns[0].time);
  int32_t k = 0;
  v[k++] = {firstX, edge};
  // Starting at the screen edge puts any missing columns at the beginning on that edge.
  float y = edge;
  for (int32_t c = 0; c < n; ++c) {
    const sAutomaskColumn& col = columns[c];
    y = upper ? YOf(col.highState, col.high, f.verticalTolerance, f, y)
              : YOf(col.lowState, col.low, -f.verticalTolerance, f, y);
    v[k++] = {xOf(col.time), y};
  }
  // The outline goes straight to the edge above or below the last column, then along the edge back
  // to its first vertex.
  v[k++] = {xOf(columns[n - 1].time), edge};
  v[k++] = {firstX, edge};
  p->vertices = v;
  p->count = static_cast<uint16_t>(k);
  p->closed = 1;
  p->state = kPolygonValid;
  SetMaskPolygonDefined(slot, true);
}

// The envelope of the source's record at each screen column inside the horizontal tolerance.
std::vector<sAutomaskColumn> EnvelopeOf(const sMaskSourceRecord& rec, const sWindowGeometry& g, double dt) {
  std::vector<sAutomaskColumn> out;
  const size_t n = rec.codes.size();
  // One sample gives no interval to work with, and a column width of zero, a negative width or NaN
  // gives no columns.
  if (n < 2 || !(g.timePerColumn > 0.0)) return out;
  const double start = rec.TimeAt(0), end = rec.TimeAt(n - 1);
  const int32_t columns = g.right - g.left;
  for (int32_t c = 0; c < columns && static_cast<int32_t>(out.size()) < kAutomaskMaxColumns; ++c) {
    const double t = g.leftTime + (c + 0.5) * g.timePerColumn;
    // A column is dropped unless its whole tolerance range lies inside the record, so the envelope
    // is not built from half a neighbourhood at the record's ends.
    if (t < start + dt || t > end - dt) continue;
    sAutomaskColumn col;
    col.time = t;
    // Both ends are rounded outwards to whole samples. With a 1 ns interval from time 0, t = 10.3
    // ns and dt = 2 ns give 8.3 and 12.3, so samples 8 to 13 are searched.
    const double a = (t - dt - rec.first) / rec.interval, b = (t + dt - rec.first) / rec.interval;
    const size_t i0 = static_cast<size_t>(std::floor(std::max(0.0, a)));
    const size_t i1 = std::min(n - 1, static_cast<size_t>(std::ceil(std::max(0.0, b))));
    bool any = false;
    for (size_t i = i0; i <= i1; ++i) {
      const int16_t code = rec.codes[i];
      if (code == kCodeNotAcquired) continue;
      // Clipping above the range sticks to the high side, whatever values follow. The low side
      // takes it only while nothing else was seen, so a column clipped throughout has both sides
      // high, and a later real value replaces the low one.
      if (code == kCodeAboveRange) {
        col.highState = eEnvelope::kClippedHigh;
        if (col.lowState == eEnvelope::kMissing) col.lowState = eEnvelope::kClippedHigh;
        continue;
      }
      if (code == kCodeBelowRange) {
        col.lowState = eEnvelope::kClippedLow;
        if (col.highState == eEnvelope::kMissing) col.highState = eEnvelope::kClippedLow;
        continue;
      }
      const double v = rec.ValueOf(code);
      // The first real value replaces the initial zeros, which would otherwise count as a level of
      // the waveform.
      if (!any || v > col.high) col.high = v;
      if (!any || v < col.low) col.low = v;
      any = true;
      if (col.highState != eEnvelope::kClippedHigh) col.highState = eEnvelope::kValue;
      if (col.lowState != eEnvelope::kClippedLow) col.lowState = eEnvelope::kValue;
    }
    out.push_back(col);
  }
  return out;
}

}  // namespace automask

void BuildAutomaskPolygons(const std::vector<sAutomaskColumn>& columns, const sAutomaskFrame& frame) {
  using namespace automask;
  // The x width and the level difference are divisors in the vertex conversion. On these returns
  // both polygons stay as they were.
  if (columns.empty() || frame.xDelta == 0.0 || frame.oneLevel == frame.zeroLevel) return;
  const int32_t n = std::min<int32_t>(static_cast<int32_t>(columns.size()), kAutomaskMaxColumns);
  FillPolygon(kUpper, columns, n, frame, true);
  FillPolygon(kLower, columns, n, frame, false);
}

void CreateAutomask() {
  using namespace automask;
  PauseAcquisition();
  const int32_t source = GetControlInt(kMaskGroup, kMaskAutoSourceId);
  if (source < 0 || source > kLastSource) return;
  sMaskSourceRecord record;
  sWindowGeometry g;
  // These tests come before the first change to the mask, so a source without usable data leaves
  // the existing mask in place.
  if (!FetchMaskSourceRecord(source, &record) || !WindowGeometryOf(source, &g) ||
      !(g.rightTime > g.leftTime) || !(g.verticalSpan > 0.0)) {
    MaskNeighbours().ShowMessageWith(kMsgAutomaskNoData, GetSourceNameById(source));
    return;
  }
  // The level binding is off while the two levels are written one after the other, and gets its
  // old value back after the last of them.
  const int32_t bind = GetControlInt(kMaskGroup, kMaskBindLevelsId);
  if (bind != 0) SetControlNumber(kMaskGroup, kMaskBindLevelsId, 0);
  ResetMaskSettings();
  MaskFileState().userMaskPath.clear();
  SetMaskName(kAutomaskTitle);
  SetMaskLoaded();
  MaskNeighbours().RefreshMaskDialogs();
  InitMaskPolygons(true, false);
  MaskReadAsInFile();

  // Time per division. A relative tolerance is given in divisions, so 0.1 at 1 ns per division
  // becomes 0.1 ns; an absolute one is used as it stands.
  const double hd = (g.rightTime - g.leftTime) / kMaskHorizontalDivisions;
  const bool absolute = GetControlInt(kMaskGroup, kMaskAutoUnitsId) == kMaskUnitsAbsolute;
  const double dt = absolute ? GetControlDouble(kMaskGroup, kMaskAutoAbsXId)
                             : hd * GetControlDouble(kMaskGroup, kMaskAutoRelXId);
  const double dv = absolute ? GetControlDouble(kMaskGroup, kMaskAutoAbsYId)
                             : g.verticalSpan / kMaskVerticalDivisions *
                                   GetControlDouble(kMaskGroup, kMaskAutoRelYId);
  sAutomaskFrame f;
  f.x1 = g.leftTime + kLeftDivisions * hd;
  f.xDelta = kWidthDivisions * hd;
  // A quarter of the span on each side of the centre: 0.8 V centred on 0 V gives levels of -0.2 V
  // and 0.2 V.
  f.zeroLevel = g.verticalCentre - g.verticalSpan * kLevelShare;
  f.oneLevel = g.verticalCentre + g.verticalSpan * kLevelShare;
  f.verticalTolerance = dv;
  BuildAutomaskPolygons(EnvelopeOf(record, g, dt), f);

  // Any other kind of source still supplies the waveform, but the mask's own source setting stays
  // unchanged.
  if (IsMaskChannelSource(source) || IsMaskFunctionSource(source))
    SetControlNumber(kMaskGroup, kMaskSourceId, source);
  SetControlNumber(kMaskGroup, kMaskX1Id, f.x1);
  SetControlNumber(kMaskGroup, kMaskXDeltaId, f.xDelta);
  SetControlNumber(kMaskGroup, kMaskOneLevelId, f.oneLevel);
  SetControlNumber(kMaskGroup, kMaskZeroLevelId, f.zeroLevel);
  // The second write sets the 1 level while the new 0 level is already in force.
  SetControlNumber(kMaskGroup, kMaskOneLevelId, f.oneLevel);
  MaskScaleCache().horizontalReference = f.x1;
  UpdateMaskXStep();
  if (GetControlInt(kMaskGroup, kMaskTestOnId) != 0) {
    RaiseSystemEvent(kEventsRunning);
  } else {
    MaskEngineState().display = true;
    RaiseSystemEvent(kEventsShown);
  }
  SetControlNumber(kMaskGroup, kMaskAutoFitId, 0);
  LoadAlignParams();
  DrawMaskResultsPanel();
  if (bind != 0) SetControlNumber(kMaskGroup, kMaskBindLevelsId, bind);
  MarkMaskRegionsChanged();
  ApplyMaskTestState(true);
  UpdateControls(0, kLastUpdatedGroup);
  SaveCurrentMask();
}
