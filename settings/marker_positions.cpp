/*
 * Keeps the positions, limits and units of two time markers, two level markers and a
 * general-purpose level, and registers them as controls of the marker group. The state is at file
 * scope and the control values point straight into it, so writing a cell changes a control without
 * running a callback. Validators bring in tracked or held positions, apply functions clamp knob
 * steps or compute differences, and notify functions copy the cells to g_MarkerState and request
 * redraws. Refresh events and a change of reference derive limits and units again from each
 * marker's source. What is needed of those sources comes through a replaceable neighbours object.
 */
#include "settings/marker_positions.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/contract.h"
#include "core/number_format.h"
#include "measure/marker_state.h"
#include "measure/marker_tracks.h"
#include "settings/channel_groups.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/marker_modes.h"
#include "settings/timebase.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace {

// Indexed by the marker number that WhichX and WhichY return: 0 for A, 1 for B, 2 for the
// general-purpose marker. The limits, units and held percentages use the same index, so their
// orders must stay in step.
constexpr int32_t kSourceControls[] = {2, 3, 24};
constexpr int32_t kModeControl = 0;
constexpr int32_t kOverrideControl = 22;
constexpr int32_t kModeManual = 1, kModeTrackWaveforms = 2, kModeTrackMeasurements = 3;
constexpr int32_t kModeHistogram = 4, kModeMask = 5;
constexpr int32_t kMarkerPositionsPercentSignalKind = 14;
constexpr int32_t kReferencePlane = 1;
constexpr int32_t kLevelDivisions = 4;
constexpr int32_t kLevelDigits = 6;
constexpr int32_t kBoundDigits = 15;
constexpr int32_t kMarkerPositionsReferenceLeft = 0, kReferenceCentre = 1,
                  kMarkerPositionsReferenceRight = 2;
constexpr double kLeftDivisions = 10.0, kCentreDivisions = 5.0;
constexpr double kMarkerPositionsPercent = 100.0;

const sUnits kPercentUnits{kUnitPercent, kUnitConstant, 1, 0};
const sUnits kMarkerPositionsUnknown = kUnknownUnits;

// The position cells.
struct sPositions {
  // Times are double and levels float, matching the limits records and subtypes these cells are
  // registered with below.
  double ax = 0.0, bx = 0.0;
  float ay = 0.0f, by = 0.0f, gp = 0.0f;
  double dx = 0.0;
  float dy = 0.0f;
  int32_t reference = 0;
};
// g_cur holds the values in force and g_def starts with zeros from the initialisers. The control
// values keep pointers to the members, so these objects must stay at fixed addresses.
sPositions g_cur, g_def, g_markerPositionsShadow;

const sLimitsDouble kStaticX{-kXLimit, kXLimit, kXResolution, 0.0, 0.0};
const sLimitsDouble kStaticDeltaX{-kDeltaXLimit, kDeltaXLimit, kXResolution, 0.0, 0.0};
const sLimitsFloat kStaticY{-kYLimit, kYLimit, kYResolution, kYStep, 0.0f};
const sLimitsFloat kStaticDeltaY{-kDeltaYLimit, kDeltaYLimit, kYResolution, 0.0f, 0.0f};
// Working copies that start from the static limits and are overwritten in place, because the
// control values point at these very records.
sLimitsDouble g_xLimits[2] = {kStaticX, kStaticX};
sLimitsDouble g_dxLimits = kStaticDeltaX;
sLimitsFloat g_yLimits[3] = {kStaticY, kStaticY, kStaticY};
sLimitsFloat g_dyLimits = kStaticDeltaY;
sUnits g_xUnits[2] = {kMarkerPositionsUnknown, kMarkerPositionsUnknown},
       g_dxUnits = kMarkerPositionsUnknown;
sUnits g_yUnits[3] = {kMarkerPositionsUnknown, kMarkerPositionsUnknown, kMarkerPositionsUnknown},
       g_dyUnits = kMarkerPositionsUnknown;

// A percentage of the screen held for a track-waveforms source that is held as one.
struct sHeldPercent {
  bool held = false;
  double percent = 0.0;
};
// One entry per time marker. While held is set the percentage lives here and not in the control's
// cell, because ValidateX passes the request on with 0.
sHeldPercent g_held[2];

cContract<cMarkerPositionNeighbours> g_markerPositionNeighbours;
// Fetched anew at each use and not kept, so an implementation installed later takes effect from
// the next call.
cMarkerPositionNeighbours& MarkerPositionsN() { return MarkerPositionNeighbours(); }

// Any control but Bx, null included, counts as marker A, so a caller that must turn other controls
// away checks the id first, as UpdateXPositionLimits does.
int32_t WhichX(const sControl* c) { return c && c->id == kMarkerBx ? 1 : 0; }
int32_t WhichY(const sControl* c) {
  return c && c->id == kMarkerBy ? 1 : c && c->id == kMarkerGeneralLevel ? 2 : 0;
}

// The positions the tracked measurement gave the markers become the controls' values.
void CopyTrackedPositions() {
  // These writes bypass limit checks and notification. The general-purpose level has no
  // counterpart in the measurement and keeps its value.
  g_cur.ax = g_MarkerTimes.time1;
  g_cur.bx = g_MarkerTimes.time2;
  g_cur.ay = g_MarkerTimes.level1;
  g_cur.by = g_MarkerTimes.level2;
}

// Marker B's tracked level less marker A's; false while either has no level.
bool TrackedLevelDifference(double* dy) {
  const sMarkerTrack* a = MarkerTrack(0);
  const sMarkerTrack* b = MarkerTrack(1);
  // Status values from kMarkerStatusInvalid upwards mean there is no usable level. One such marker
  // is enough to withhold the difference, and *dy is then left untouched.
  if (a == nullptr || b == nullptr || a->yStatus >= kMarkerStatusInvalid ||
      b->yStatus >= kMarkerStatusInvalid)
    return false;
  *dy = double{b->level} - a->level;
  return true;
}

void CopyToState() {
  const int32_t mode = MarkerPositionsN().MarkerMode();
  // In these two modes the marker fields of g_MarkerState are not taken from the cells, so
  // whatever they hold must not be overwritten here.
  if (mode == kModeHistogram || mode == kModeMask) return;
  g_MarkerState.x1 = g_cur.ax;
  g_MarkerState.x2 = g_cur.bx;
  g_MarkerState.y1 = g_cur.ay;
  g_MarkerState.y2 = g_cur.by;
  g_MarkerState.generalLevel = g_cur.gp;
}

// The powers count as well as the units: volts and volts squared are different.
bool SameUnits(const sUnits& a, const sUnits& b) {
  return a.firstUnit == b.firstUnit && a.secondUnit == b.secondUnit &&
         a.firstPower == b.firstPower && a.secondPower == b.secondPower;
}

// The difference can be as large as the greatest distance between the two ranges, taken either way
// round. With A in 0 to 10 and B in -5 to 5 the candidates are 5 - 0 = 5 and 10 + 5 = 15, so the
// limits become -15 and 15, with the finer of the two resolutions.
void UpdateDeltaXLimits() {
  const double span = std::max(g_xLimits[1].max - g_xLimits[0].min,
                               g_xLimits[0].max - g_xLimits[1].min);
  g_dxLimits = {-span, span, std::min(g_xLimits[0].resolution, g_xLimits[1].resolution), 0.0, 0.0};
}
// Same rule as for the times, in float. With both levels at their static limits of 1e12 either
// way, the difference is limited to 2e12 either way, far inside the float range.
void UpdateDeltaYLimits() {
  const float span = std::max(g_yLimits[1].max - g_yLimits[0].min,
                              g_yLimits[0].max - g_yLimits[1].min);
  g_dyLimits = {-span, span, std::min(g_yLimits[0].resolution, g_yLimits[1].resolution), 0.0f,
                0.0f};
}

// ---- callbacks

void ValidateX(sControl* c, sControlRequest* r) {
  const int32_t which = WhichX(c);
  const int32_t mode = MarkerPositionsN().MarkerMode();
  // A read has to show where the measurement has put the markers by now, so the cells are
  // refreshed first.
  if ((r->flags & kReqQuery) && mode == kModeTrackMeasurements) CopyTrackedPositions();
  const int32_t source = MarkerPositionsN().Source(which);
  if (mode != kModeTrackWaveforms || source < 0) return;
  if (MarkerPositionsN().SignalKind(source) == kMarkerPositionsPercentSignalKind) {
    // Only a plain set carries a percentage. A set to 25 stores 25 in g_held and goes on with 0,
    // while queries and steps pass through unchanged.
    if (!(r->flags & (kReqQuery | kReqStep))) {
      g_held[which] = {true, r->value.d};
      r->value.d = 0.0;
    }
    return;
  }
  // The source is no longer held as a percentage, so the first request of whatever kind, a read
  // included, converts the stored percentage into a time of the source now selected. Clearing the
  // mark makes this happen once.
  if (g_held[which].held) {
    const double t = PercentToTime(source, g_held[which].percent);
    g_held[which].held = false;
    // A step keeps its own value. Other requests go on with the converted time in place of the
    // value they came with, and the cell receives that time in either case.
    if (!(r->flags & kReqStep)) r->value.d = t;
    (which == 0 ? g_cur.ax : g_cur.bx) = t;
  }
}

// Levels have no percentage form here, so the refresh from the tracked measurement is all they
// need.
void ValidateY(sControl* c, sControlRequest* r) {
  (void)c;
  if ((r->flags & kReqQuery) && MarkerPositionsN().MarkerMode() == kModeTrackMeasurements)
    CopyTrackedPositions();
}

// A knob request on a level is kept inside the source's four divisions about its centre.
uint16_t MarkerPositionsApplyLevel(sControl* c, sControlRequest* r) {
  if (r->flags & kReqQuery) return 0;
  // The ordinary apply runs first, so that the cell already holds the stepped value when it is
  // clamped. With centre 0.1 and division 0.5 the knob stops at -1.9 and 2.1, while the limits set
  // by UpdateYPositionLimits reach from -7.9 to 8.1 for a plain set.
  const uint16_t result = ApplyContinuousFloat(c, r);
  if (!(r->flags & kReqStep)) return result;
  double centre = 0.0, division = 0.0;
  // Without a known centre and division there are no knob stops, and the ordinary result stands.
  if (!MarkerPositionsN().VerticalCentreAndDivision(MarkerPositionsN().Source(WhichY(c)), &centre,
                                                    &division))
    return result;
  const double low = RoundToSignificant(centre - kLevelDivisions * division, kLevelDigits);
  const double high = RoundToSignificant(centre + kLevelDivisions * division, kLevelDigits);
  float* cell = static_cast<float*>(c->value->continuous.current);
  if (*cell > high) {
    *cell = static_cast<float>(high);
    // Replaces the ordinary result, so the caller learns that the value was cut back.
    return kResultSetToMax;
  }
  if (*cell < low) {
    *cell = static_cast<float>(low);
    return kResultSetToMin;
  }
  return result;
}

void NotifyPosition(sControl* c, uint32_t /*flags*/) {
  const bool x = c->id == kMarkerAx || c->id == kMarkerBx;
  const int32_t which = x ? WhichX(c) : WhichY(c);
  // A marker without a source has nothing to be drawn on, so neither g_MarkerState nor the redraw
  // flags are touched.
  if (MarkerPositionsN().Source(which) < 0) return;
  const int32_t mode = MarkerPositionsN().MarkerMode();
  CopyToState();
  // The rows are times and levels, the columns marker numbers. The general-purpose marker has no
  // time, hence the 0 in the first row.
  static constexpr uint32_t kBits[2][3] = {{kRedrawAx, kRedrawBx, 0},
                                           {kRedrawAy, kRedrawBy, kRedrawGeneral}};
  const uint32_t bit = kBits[x ? 0 : 1][which];
  const bool general = bit == kRedrawGeneral;
  const bool generalOn = general && FindControl(kGroupMarkers, kMarkerGeneralStateId) &&
                         GetControlInt(kGroupMarkers, kMarkerGeneralStateId) != 0;
  // The general-purpose level follows its own on/off control whatever the mode. Levels A and B
  // redraw in manual mode only, and their times in histogram and mask modes too. Times on tracked
  // waveforms are handled below.
  if (generalOn ||
      (!general && (mode == kModeManual || (x && (mode == kModeHistogram || mode == kModeMask)))))
    MarkerModeNeighbours().RequestRedraw(MarkerPositionsN().Source(which), bit);
  if (x && mode == kModeTrackWaveforms) {
    // The track record must receive the new time before the redraw is requested, as TrackedMoved
    // reads the same field and would otherwise bring back the old position.
    if (sMarkerTrack* t = MarkerTrack(which)) t->time = which == 0 ? g_cur.ax : g_cur.bx;
    MarkerModeNeighbours().RequestRedraw(MarkerPositionsN().Source(which), bit);
  }
}

// The differences are computed when they are read; a write is refused.
uint16_t ApplyDeltaX(sControl*, sControlRequest* r) {
  if (!(r->flags & kReqQuery)) return kResultNotValid;
  if (MarkerPositionsN().MarkerMode() == kModeTrackMeasurements) CopyTrackedPositions();
  // B less A, so the result is negative when B is the earlier: A at 5 and B at 2 give -3.
  g_cur.dx = g_cur.bx - g_cur.ax;
  // Two sources with different units leave the difference without a meaningful unit, so it is
  // marked unknown. This is decided at each read, because the sources may have changed since the
  // last one.
  g_dxUnits = SameUnits(g_xUnits[0], g_xUnits[1]) ? g_xUnits[0] : kMarkerPositionsUnknown;
  return 0;
}
uint16_t ApplyDeltaY(sControl*, sControlRequest* r) {
  if (!(r->flags & kReqQuery)) return kResultNotValid;
  const int32_t mode = MarkerPositionsN().MarkerMode();
  if (mode == kModeTrackMeasurements) CopyTrackedPositions();
  g_cur.dy = g_cur.by - g_cur.ay;
  // Markers on the waveforms stand at the levels they track, not at the Y positions set by hand;
  // without both levels the difference is quietly unavailable.
  if (mode == kModeTrackWaveforms) {
    double dy = 0;
    if (!TrackedLevelDifference(&dy)) return kResultDeferred;
    g_cur.dy = static_cast<float>(dy);
  }
  g_dyUnits = SameUnits(g_yUnits[0], g_yUnits[1]) ? g_yUnits[0] : kMarkerPositionsUnknown;
  return 0;
}

sControl* Position(int32_t id) { return FindControl(kGroupMarkers, id); }

// Each call also recomputes the difference limits, which are therefore settled only after the
// second. NotifyReference passes a null control, so the argument must stay unused.
void NotifyRefreshX(sControl*, uint32_t) {
  UpdateXPositionLimits(Position(kMarkerAx));
  UpdateXPositionLimits(Position(kMarkerBx));
}
void NotifyRefreshY(sControl*, uint32_t) {
  UpdateYPositionLimits(Position(kMarkerAy));
  UpdateYPositionLimits(Position(kMarkerBy));
  UpdateYPositionLimits(Position(kMarkerGeneralLevel));
}

// The analyzer moved a tracked marker: its time becomes the position.
void TrackedMoved(int32_t which) {
  const sMarkerTrack* t = MarkerTrack(which);
  sControl* c = Position(which == 0 ? kMarkerAx : kMarkerBx);
  if (t == nullptr || c == nullptr) return;
  sControlRequest r{};
  r.value.d = t->time;
  // Going through SetControl subjects the tracked time to the position's limits like any other
  // set.
  const uint16_t result = SetControl(c, &r);
  // A limit result means the control may stand elsewhere than the track. With a maximum of 10 and
  // a track at 12, the control holds 10, and in track-waveforms mode NotifyPosition writes that 10
  // back to the track and requests a redraw. Otherwise g_MarkerState needs only the new time.
  if (result == kResultSetToMax || result == kResultSetToMin || result == kResultAtMax ||
      result == kResultAtMin) {
    NotifyPosition(c, 0);
  } else {
    (which == 0 ? g_MarkerState.x1 : g_MarkerState.x2) = which == 0 ? g_cur.ax : g_cur.bx;
  }
  MarkControlChanged(c);
}
void NotifyTrackedA(sControl*, uint32_t) { TrackedMoved(0); }
void NotifyTrackedB(sControl*, uint32_t) { TrackedMoved(1); }

void NotifyReference(sControl*, uint32_t) {
  // The limits refreshed next depend on g_cur.reference, which already holds the new choice at
  // this point.
  g_MarkerState.reference = g_cur.reference;
  NotifyRefreshX(nullptr, 0);
  const int32_t mode = MarkerPositionsN().MarkerMode();
  // Both time markers depend on the reference, so both bits are set directly, without going
  // through a source.
  if (mode == kModeManual || mode == kModeHistogram || mode == kModeMask)
    g_MarkerRedrawFlags |= kRedrawAx | kRedrawBx;
}

// ---- the controls

template <typename T>
sContinuousValue MarkerPositionsCont(int32_t subtype, void* limits, sUnits* units,
                                     ControlValidateFn validate, T* current, const T* def,
                                     T* shadow) {
  // The limits and cells are later reached through untyped pointers, so the subtype, the limits
  // record and T must agree: kSubtypeDouble with sLimitsDouble and double, kSubtypeFloat with
  // sLimitsFloat and float.
  return sContinuousValue{subtype, 1, 15, 0, units, limits, validate, current, def, shadow,
                          nullptr, nullptr};
}

const char* const nAx = "Ax Position";
const char* const nBx = "Bx Position";
const char* const nAy = "Ay Position";
const char* const nBy = "By Position";
const char* const nGp = "GP Position";
const char* const nReference = "reference";
const char* const nTrigger = "trigger";
const char* const nRefPlane = "ref plane";

// The order matters: "ref plane" is entry 1, the value that kReferencePlane stands for in
// UpdateXPositionLimits.
sOneOfNEntry g_referenceEntries[] = {{0, 0, 0, &nTrigger, nullptr}, {1, 0, 0, &nRefPlane, nullptr}};
sSignalSet g_referenceAllowed(2, 0);  // only "trigger"

// clang-format off
sControlValue g_vAx = MarkerPositionsCont(kSubtypeDouble, &g_xLimits[0], &g_xUnits[0], ValidateX, &g_cur.ax, &g_def.ax, &g_markerPositionsShadow.ax);
sControlValue g_vBx = MarkerPositionsCont(kSubtypeDouble, &g_xLimits[1], &g_xUnits[1], ValidateX, &g_cur.bx, &g_def.bx, &g_markerPositionsShadow.bx);
sControlValue g_vAy = MarkerPositionsCont(kSubtypeFloat, &g_yLimits[0], &g_yUnits[0], ValidateY, &g_cur.ay, &g_def.ay, &g_markerPositionsShadow.ay);
sControlValue g_vBy = MarkerPositionsCont(kSubtypeFloat, &g_yLimits[1], &g_yUnits[1], ValidateY, &g_cur.by, &g_def.by, &g_markerPositionsShadow.by);
sControlValue g_vGp = MarkerPositionsCont(kSubtypeFloat, &g_yLimits[2], &g_yUnits[2], ValidateY, &g_cur.gp, &g_def.gp, &g_markerPositionsShadow.gp);
// The differences have no validator, because their apply functions bring in the tracked positions
// themselves before subtracting.
sControlValue g_vDx = MarkerPositionsCont(kSubtypeDouble, &g_dxLimits, &g_dxUnits, nullptr, &g_cur.dx, &g_def.dx, &g_markerPositionsShadow.dx);
sControlValue g_vDy = MarkerPositionsCont(kSubtypeFloat, &g_dyLimits, &g_dyUnits, nullptr, &g_cur.dy, &g_def.dy, &g_markerPositionsShadow.dy);
// The count of 2 goes with the two entries and with the size of the allowed set, so a new entry
// has to change all three.
sControlValue g_vReference = sOneOfNValue{2, 0, 0, &g_cur.reference, &g_def.reference, g_referenceEntries,
                                          &g_referenceAllowed, nullptr, &g_markerPositionsShadow.reference};

sControl g_cAx{kControlContinuous, kCtlPreValidate, kGroupMarkers, kMarkerAx, &nAx, &g_vAx, NotifyPosition, nullptr, 0, nullptr};
sControl g_cBx{kControlContinuous, kCtlPreValidate, kGroupMarkers, kMarkerBx, &nBx, &g_vBx, NotifyPosition, nullptr, 0, nullptr};
// The three level controls name MarkerPositionsApplyLevel, which gives them their knob stops. The
// time controls leave that slot null.
sControl g_cAy{kControlContinuous, kCtlPreValidate, kGroupMarkers, kMarkerAy, &nAy, &g_vAy, NotifyPosition, MarkerPositionsApplyLevel, 0, nullptr};
sControl g_cBy{kControlContinuous, kCtlPreValidate, kGroupMarkers, kMarkerBy, &nBy, &g_vBy, NotifyPosition, MarkerPositionsApplyLevel, 0, nullptr};
sControl g_cGp{kControlContinuous, kCtlPreValidate, kGroupMarkers, kMarkerGeneralLevel, &nGp, &g_vGp, NotifyPosition, MarkerPositionsApplyLevel, 0, nullptr};
// ApplyDeltaX and ApplyDeltaY fill their cells during a query, so these two controls depend on the
// query-apply flag. Without it a read would show an old difference.
sControl g_cDx{kControlContinuous, kCtlQueryApply | kCtlSkip, kGroupMarkers, kMarkerDeltaX, nullptr, &g_vDx, nullptr, ApplyDeltaX, 0, nullptr};
sControl g_cDy{kControlContinuous, kCtlQueryApply | kCtlSkip, kGroupMarkers, kMarkerDeltaY, nullptr, &g_vDy, nullptr, ApplyDeltaY, 0, nullptr};
sControl g_cRefreshX{kControlMomentary, kCtlSkip, kGroupMarkers, kMarkerRefreshX, nullptr, nullptr, NotifyRefreshX, nullptr, 0, nullptr};
sControl g_cRefreshY{kControlMomentary, kCtlSkip, kGroupMarkers, kMarkerRefreshY, nullptr, nullptr, NotifyRefreshY, nullptr, 0, nullptr};
// The two "always" events run the same handlers as the plain refresh events and differ from them
// here only by id.
sControl g_cRefreshXAlways{kControlMomentary, kCtlSkip, kGroupMarkers, kMarkerRefreshXAlways, nullptr, nullptr, NotifyRefreshX, nullptr, 0, nullptr};
sControl g_cRefreshYAlways{kControlMomentary, kCtlSkip, kGroupMarkers, kMarkerRefreshYAlways, nullptr, nullptr, NotifyRefreshY, nullptr, 0, nullptr};
sControl g_cTrackedA{kControlMomentary, kCtlSkip, kGroupMarkers, kMarkerTrackedAMoved, nullptr, nullptr, NotifyTrackedA, nullptr, 0, nullptr};
sControl g_cTrackedB{kControlMomentary, kCtlSkip, kGroupMarkers, kMarkerTrackedBMoved, nullptr, nullptr, NotifyTrackedB, nullptr, 0, nullptr};
sControl g_cReference{kControlOneOfN, 0, kGroupMarkers, kMarkerReference, &nReference, &g_vReference, NotifyReference, nullptr, 0, nullptr};
// clang-format on

sControl* const g_markerPositionsList[] = {&g_cAx,
                                           &g_cBx,
                                           &g_cAy,
                                           &g_cBy,
                                           &g_cGp,
                                           &g_cDx,
                                           &g_cDy,
                                           &g_cRefreshX,
                                           &g_cRefreshY,
                                           &g_cRefreshXAlways,
                                           &g_cRefreshYAlways,
                                           &g_cTrackedA,
                                           &g_cTrackedB,
                                           &g_cReference,
                                           nullptr};

// Gives null while there is no signal manager. The callers turn null into -1, unknown units or
// zeros.
cScopeSignal* MarkerPositionsSignalOf(int32_t id) {
  return g_pSignalMgr != nullptr ? g_pSignalMgr->Signal(id) : nullptr;
}

}  // namespace

// ---- neighbours

int32_t cMarkerPositionNeighbours::Source(int32_t which) {
  // Keeps the index inside kSourceControls.
  if (which < 0 || which > 2) return -1;
  const sControl* c = FindControl(kGroupMarkers, kSourceControls[which]);
  return c ? GetControlInt(kGroupMarkers, kSourceControls[which]) : -1;
}
int32_t cMarkerPositionNeighbours::MarkerMode() {
  // An override of 1 or 2 wins over the mode control, and any other value falls through to it.
  // With the mode at 1 and the override at 2 the result is 5, mask. If neither control is
  // registered the mode is 0.
  if (FindControl(kGroupMarkers, kOverrideControl)) {
    const int32_t o = GetControlInt(kGroupMarkers, kOverrideControl);
    if (o == 1) return kModeHistogram;
    if (o == 2) return kModeMask;
  }
  return FindControl(kGroupMarkers, kModeControl) ? GetControlInt(kGroupMarkers, kModeControl) : 0;
}
// This numbering is separate from that of DataKind: the percentage test compares with this one,
// and the choice of time axis with the other.
int32_t cMarkerPositionNeighbours::SignalKind(int32_t source) {
  const cScopeSignal* s = MarkerPositionsSignalOf(source);
  return s ? s->GetOperatorKind(kContextCurrent) : -1;
}
int32_t cMarkerPositionNeighbours::DataKind(int32_t source) {
  const cScopeSignal* s = MarkerPositionsSignalOf(source);
  return s ? s->GetKind(kContextCurrent) : -1;
}
sUnits cMarkerPositionNeighbours::HorizontalUnits(int32_t source) {
  const cScopeSignal* s = MarkerPositionsSignalOf(source);
  return s ? s->GetHorizontalUnits(kContextCurrent) : kMarkerPositionsUnknown;
}
sUnits cMarkerPositionNeighbours::VerticalUnits(int32_t source) {
  const cScopeSignal* s = MarkerPositionsSignalOf(source);
  return s ? s->GetVerticalUnits(kContextCurrent) : kMarkerPositionsUnknown;
}
bool cMarkerPositionNeighbours::VerticalCentreAndDivision(int32_t source, double* centre,
                                                          double* division) {
  // Sources 0 to 3 have a channel group. For others the outputs are not written, so callers
  // initialise them beforehand.
  if (source < 0 || source > 3) return false;
  const int32_t group = ChannelGroup(source);
  // Scale and offset must come from the same pair of controls, so a single flag selects both.
  const bool magnified = FindControl(group, kChMagnify) && GetControlInt(group, kChMagnify) != 0;
  *division = GetControlDouble(group, magnified ? kChMagnifyScale : kChScale);
  *centre = GetControlDouble(group, magnified ? kChMagnifyOffset : kChOffset);
  return true;
}
void cMarkerPositionNeighbours::TimeWindow(int32_t, double* start, double* span) {
  // Window 0 serves every source, which is why the source argument has no name.
  GetWindowTimeRange(0, start, span);
}
void cMarkerPositionNeighbours::HorizontalCentreAndScale(int32_t source, double* centre,
                                                         double* scale) {
  // The span counts as ten divisions: start 2 and span 5 give centre 4.5 and scale 0.5. A missing
  // signal gives 0 for both, and PercentToTime then returns 0.
  const cScopeSignal* s = MarkerPositionsSignalOf(source);
  *centre = s ? s->GetHorizontalStart(kContextCurrent) + s->GetHorizontalSpan(kContextCurrent) / 2 : 0.0;
  *scale = s ? s->GetHorizontalSpan(kContextCurrent) / 10.0 : 0.0;
}

cMarkerPositionNeighbours& MarkerPositionNeighbours() {
  return g_markerPositionNeighbours.Get();
}
void InstallMarkerPositionNeighbours(std::unique_ptr<cMarkerPositionNeighbours> impl) {
  // Ownership passes to the contract object, so the caller's pointer is empty afterwards.
  g_markerPositionNeighbours.Install(std::move(impl));
}

// ---- interface

sControl* const* MarkerPositionControls() { return g_markerPositionsList; }

void CopyTrackedMarkerPositions() { CopyTrackedPositions(); }

sUnits* MarkerPositionUnits(int32_t id) {
  // The pointers lead to the records the control values use, so a write through one changes that
  // control's units. The two difference records are overwritten whenever their difference is read
  // successfully.
  switch (id) {
    case kMarkerAx: return &g_xUnits[0];
    case kMarkerBx: return &g_xUnits[1];
    case kMarkerAy: return &g_yUnits[0];
    case kMarkerBy: return &g_yUnits[1];
    case kMarkerGeneralLevel: return &g_yUnits[2];
    case kMarkerDeltaX: return &g_dxUnits;
    case kMarkerDeltaY: return &g_dyUnits;
    default: return nullptr;
  }
}

// The positions in g_cur stay as they are, but a percentage still held is dropped without being
// converted to a time.
void ResetMarkerPositionLimits() {
  g_xLimits[0] = g_xLimits[1] = kStaticX;
  g_dxLimits = kStaticDeltaX;
  g_yLimits[0] = g_yLimits[1] = g_yLimits[2] = kStaticY;
  g_dyLimits = kStaticDeltaY;
  for (sUnits* u : {&g_xUnits[0], &g_xUnits[1], &g_dxUnits, &g_yUnits[0], &g_yUnits[1],
                    &g_yUnits[2], &g_dyUnits})
    *u = kMarkerPositionsUnknown;
  g_held[0] = g_held[1] = sHeldPercent{};
}

void WidenForTimeReference(int32_t reference, double scale, double* min, double* max) {
  // With a scale of 0.001 and bounds of -1 and 1, left gives -1 to 1.01, right -1.01 to 1, and
  // centre -1.005 to 1.005. A reference other than left or right is treated as centre.
  const double division = RoundToSignificant(scale, kLevelDigits);
  if (reference == kMarkerPositionsReferenceLeft) {
    *max += kLeftDivisions * division;
  } else if (reference == kMarkerPositionsReferenceRight) {
    *min -= kLeftDivisions * division;
  } else {
    *min -= kCentreDivisions * division;
    *max += kCentreDivisions * division;
  }
  *min = RoundToSignificant(*min, kBoundDigits);
  *max = RoundToSignificant(*max, kBoundDigits);
}

double PercentToTime(int32_t source, double percent) {
  constexpr int32_t kChannelKinds[] = {0, 1};
  constexpr int32_t kOwnAxisKinds[] = {2, 3};
  const int32_t kind = MarkerPositionsN().DataKind(source);
  if (kind == kChannelKinds[0] || kind == kChannelKinds[1]) {
    double start = 0.0, span = 0.0;
    MarkerPositionsN().TimeWindow(source, &start, &span);
    // With a window starting at -5 and a span of 10, 25 percent gives -5 + 10 x 25 / 100 = -2.5.
    return start + span * percent / kMarkerPositionsPercent;
  }
  if (kind == kOwnAxisKinds[0] || kind == kOwnAxisKinds[1]) {
    double centre = 0.0, scale = 0.0;
    MarkerPositionsN().HorizontalCentreAndScale(source, &centre, &scale);
    // Ten percent is one division, and 50 percent falls on the centre. With centre 4.5 and scale
    // 0.5, 25 percent gives 4.5 + 0.5 x (2.5 - 5) = 3.25.
    return centre + scale * (percent / 10.0 - kCentreDivisions);
  }
  return 0.0;
}

void UpdateXPositionLimits(sControl* c) {
  if (c == nullptr || (c->id != kMarkerAx && c->id != kMarkerBx)) return;
  const int32_t which = WhichX(c);
  const int32_t source = MarkerPositionsN().Source(which);
  if (source < 0) return;
  const int32_t mode = MarkerPositionsN().MarkerMode();
  sLimitsDouble& lim = g_xLimits[which];
  sUnits& units = g_xUnits[which];
  if (mode == kModeTrackWaveforms &&
      MarkerPositionsN().SignalKind(source) == kMarkerPositionsPercentSignalKind) {
    // Units and limits change together, so a range of 0 to 100 is not read as a time.
    units = kPercentUnits;
    lim = {0.0, kMarkerPositionsPercent, 1e-6, 1.0, 0.0};
  } else {
    units = MarkerPositionsN().HorizontalUnits(source);
    // The static range stays in force when the mode or data kind does not call for the timebase,
    // or when the timebase position control is not registered.
    lim = kStaticX;
    const int32_t kind = MarkerPositionsN().DataKind(source);
    const bool timeAxis = kind == 0 || kind == 1 || kind == 4;
    const bool placed = mode == kModeManual || mode == kModeTrackWaveforms ||
                        mode == kModeHistogram || mode == kModeMask;
    if (placed && timeAxis && g_cur.reference != kReferencePlane) {
      sControl* position = FindControl(kGroupTimebase, kTbPosition);
      if (position != nullptr) {
        double range[3] = {};
        GetContinuousLimits(position, range);
        double lo = range[0], hi = range[1];
        WidenForTimeReference(GetControlInt(kGroupTimebase, kTbReference),
                              GetControlDouble(kGroupTimebase, kTbScale), &lo, &hi);
        // The finer of the static and timebase resolutions is taken. A timebase resolution of zero
        // or less counts as not given, since it would otherwise win the minimum.
        lim = {lo, hi, std::min(kXResolution, range[2] > 0.0 ? range[2] : kXResolution), 0.0, 0.0};
      }
    }
  }
  // Has to follow both branches, because the difference limits are built from the limits just
  // written.
  UpdateDeltaXLimits();
}

void UpdateYPositionLimits(sControl* c) {
  if (c == nullptr || (c->id != kMarkerAy && c->id != kMarkerBy && c->id != kMarkerGeneralLevel))
    return;
  const int32_t which = WhichY(c);
  const int32_t source = MarkerPositionsN().Source(which);
  if (source < 0) return;
  g_yUnits[which] = MarkerPositionsN().VerticalUnits(source);
  sLimitsFloat& lim = g_yLimits[which];
  // Starting from the static limits keeps the range of an earlier channel from surviving a change
  // to a source without a vertical scale.
  lim = kStaticY;
  double centre = 0.0, division = 0.0;
  if (MarkerPositionsN().VerticalCentreAndDivision(source, &centre, &division)) {
    // The reach is 16 divisions to either side: centre 1 and division 0.5 give limits of -7 and 9.
    // Resolution and step remain the static ones.
    const double reach = 8.0 * division + 8.0 * division;
    lim.min = static_cast<float>(centre - reach);
    lim.max = static_cast<float>(centre + reach);
  }
  // The general-purpose level does not enter the difference, so for that control this yields the
  // same limits again.
  UpdateDeltaYLimits();
}
