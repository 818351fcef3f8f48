/*
 * Builds and serves the controls of the waveform memories: their display, scales and positions,
 * the choice of what to store, save or transfer, and the transfer's query values. The first call
 * of MemoryGroupDescriptor lays the group's record over a settings block and creates controls
 * whose values point straight into it. A changed scale or position goes from its cell through a
 * notify handler to the memory's signal, and then to RedrawMemory. SetMemoryControlsFromSignal
 * takes the opposite way, deriving the cells from the record a memory holds. All of this shares
 * the one group object returned by G(), whose current pointer stays null until the build.
 */
#include "settings/memory_controls.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/analysis_requests.h"
#include "core/file_utils.h"
#include "core/instrument_info.h"
#include "core/signal_set.h"
#include "core/source_names.h"
#include "core/startup_state.h"
#include "core/time_stamp.h"
#include "core/number_format.h"
#include "core/units.h"
#include "core/user_messages.h"
#include "math/function_settings.h"
#include "settings/channel_sets.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/digital_pods.h"
#include "settings/files_group.h"
#include "settings/settings_bracket.h"
#include "settings/setup_summary.h"
#include "signals/analyzer.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_classes.h"
#include "signals/signal_mgr.h"

namespace {

constexpr int32_t kMemoryControlsVerticalDivisions = 8;
constexpr int32_t kHorizontalDivisions = 10;
constexpr int32_t kSpectrumDivisions = 6;   // a kind-4 memory's horizontal span
// With a vertical scale of 0.1 the full range is 0.8 over eight divisions, so one step of the
// offset is 0.002.
constexpr double kPositionStepShare = 0.0025;  // of the scale's full range
constexpr double kPositionLimit = 1e16;
constexpr double kScaleMin = 1e-15;
constexpr double kScaleMax = 1e16;
constexpr int32_t kMessageDataNotValid = 41;
constexpr uint32_t kMemoryControlsChangeDisplay = 2, kMemoryControlsChangeData = 4;
constexpr int32_t kSignificantDigits = 6;

// The waveform file-format setting of the measurement setup.
constexpr int32_t kFileFormatGroup = kGroupMeasureSetup;
constexpr int32_t kFileFormatId = 97;

// The 29 choices of the store and save source, in their order.
constexpr int32_t kSaveSourceIds[] = {0,  1,  2,  3,  4,  11, 19, 27, 35, 36, 37, 38, 39, 48, 49,
                                      50, 51, 40, 41, 42, 43, 52, 53, 44, 45, 46, 47, 54, 55};
constexpr int32_t kSaveSourceCount = static_cast<int32_t>(std::size(kSaveSourceIds));
constexpr int32_t kColumnExportSource = 55;
constexpr int32_t kAllDigitalSource = 4;
// Indexed by pod number, so the first pod is source 11; RefreshSaveSourceChoices skips a pod that
// has no entry here.
constexpr int32_t kPodSources[] = {11, 19, 27, 35};
constexpr int32_t kPodModeText = 3;  // a pod shown in the mode that text exports list per pod

// Both ends count, since the arrays of query cells are indexed by control id minus
// kMemCtlFirstQuery.
constexpr int32_t kQueryCount = kMemCtlLastQuery - kMemCtlFirstQuery + 1;

constexpr int32_t kHistogramSource = 52;
constexpr int32_t kMemoryControlsPod1Source = 11, kMemoryControlsPod2Source = 19;
constexpr sTransferSourceName kTransferSources[] = {
    {"CHANnel1", 0},
    {"CHANnel2", 1},
    {"CHANnel3", 2},
    {"CHANnel4", 3},
    {"WMEMory1", 40},
    {"WMEMory2", 41},
    {"WMEMory3", 42},
    {"WMEMory4", 43},
    {"FUNCtion1", 48},
    {"FUNCtion2", 49},
    {"FUNCtion3", 50},
    {"FUNCtion4", 51},
    {"CLOCk", 44},
    {"NOTUSED", 45},
    {"MTRend", 46},
    {"MSPectrum", 47},
    {"HISTogram", kHistogramSource},
    {"POD1", kMemoryControlsPod1Source},
    {"POD2", kMemoryControlsPod2Source},
    {"PODALL", kAllDigitalSource},
};
constexpr int32_t kTransferSourceCount = static_cast<int32_t>(std::size(kTransferSources));

// Among the waveform transfer's controls: the two choices a client sets (data format and byte
// order) and the values that are whole numbers (completion, count, points, X and Y reference).
constexpr int32_t kTransferByteOrder = 28;
constexpr int32_t kTransferFormat = 32;
constexpr int32_t kWholeQueries[] = {29, 31, 33, 39, 43};
constexpr int32_t kByteOrderCount = 2, kFormatCount = 4;
const char* const kByteOrderNames[kByteOrderCount] = {"MSBFirst", "LSBFirst"};
const char* const kFormatNames[kFormatCount] = {"ASCii", "BYTE", "WORD", "BINary"};

// Decides whether a query's result lives in queryWholes or in queryValues. The byte order and
// format ids are not in the list, as they are choices with entries of their own.
bool IsWholeQuery(int32_t id) {
  for (int32_t w : kWholeQueries)
    if (w == id) return true;
  return false;
}

// A scale keeps three significant digits, whatever its decade (its resolution is finer than any
// scale, so that it shows them).
constexpr int32_t kScaleDigits = 3;
constexpr sUnits kVolts{kUnitVolt, kUnitConstant, 1, 0};
constexpr sUnits kSeconds{kUnitSecond, kUnitConstant, 1, 0};

// Each memory has its own set because FollowScales rewrites the offset and position limits from
// that memory's scales. The limits of the scales themselves and of the third value stay as
// initialised here.
struct sMemoryLimits {
  sLimitsDouble verticalScale{kScaleMin, kScaleMax, kScaleMin, 0, 0};
  sLimitsDouble verticalOffset{-kPositionLimit, kPositionLimit, 0, 0, 0};
  sLimitsDouble horizontalScale{kScaleMin, kScaleMax, kScaleMin, 0, 0};
  sLimitsDouble horizontalPosition{-kPositionLimit, kPositionLimit, 0, 0, 0};
  sLimitsDouble third{-kPositionLimit, kPositionLimit, 0, 0, 0};
};

// The controls keep raw addresses of this object's cells, limits, units and entry arrays, so it
// must never be copied or moved once built. A null current means that the group has not been built
// yet.
struct sGroup {
  sMemoryGroupRecord* current = nullptr;
  sMemoryGroupRecord* shadow = nullptr;
  const sMemoryGroupRecord* defaults = nullptr;
  std::array<sMemoryLimits, kMemoryControlCount> limits;
  std::array<double, kQueryCount> queryValues{};
  std::array<double, kQueryCount> queryShadow{};
  std::array<int32_t, kQueryCount> queryWholes{};  // the whole values and the two choices
  std::array<int32_t, kQueryCount> wholeShadow{};
  sOneOfNEntry byteOrders[kByteOrderCount];
  sOneOfNEntry formats[kFormatCount];
  // The vertical scale before a change, noted by PreVerticalScale so that NotifyVerticalScale can
  // work out the ratio for offset tracking.
  std::array<double, kMemoryControlCount> oldVerticalScale{};
  // Each memory's units, those of the record it holds: its vertical ones (scale, offset) and its
  // horizontal ones (scale, position).
  std::array<sUnits, kMemoryControlCount> verticalUnits{};
  std::array<sUnits, kMemoryControlCount> horizontalUnits{};
  sOneOfNEntry offOn[2];
  sOneOfNEntry memories[kMemoryControlCount];
  sOneOfNEntry sources[kSaveSourceCount];
  const char* sourceNames[kSaveSourceCount] = {};  // what the source lists show
  sOneOfNEntry transferSources[kTransferSourceCount];
  sOneOfNEntry ranges[2];
  // The list points into controls and the controls point into values, so neither of those two
  // vectors may grow after the build.
  std::vector<sControlValue> values;
  std::vector<sControl> controls;
  std::vector<sControl*> list;
  sGroupTag descriptor[5];
  // The save source control holds this set's address as its allowed choices; it is updated in
  // place and takes effect without touching the control.
  sSignalSet saveChoices{kSignalCount, kSignalCount};
  // The waveform file format, 0 to 3; RefreshSaveSourceChoices treats any value other than 0 as a
  // text format.
  int32_t format = 0;
  // The last single source chosen for saving; the column export and "none" do not replace it.
  int32_t rememberedSource = 0;
  std::string lastSavePath;
  int32_t offsetTracking = 0;
};

sGroup& G() {
  static sGroup g;
  return g;
}

bool MemoryOk(int32_t m) { return m >= 0 && m < kMemoryControlCount; }
// The result may be negative or too large, and a null control gives -1, so it has to pass MemoryOk
// before it indexes anything.
int32_t MemoryOf(const sControl* c, int32_t first) { return c ? c->id - first : -1; }

// Gives null for a bad index as well as for a missing signal manager, which is why callers need to
// test only the result.
cScopeSignal* MemorySignal(int32_t m) {
  return g_pSignalMgr && MemoryOk(m) ? g_pSignalMgr->Signal(kFirstMemory + m) : nullptr;
}

// A memory holds data once a record was stored or loaded into it: until then (and after a clear)
// it shows the shared placeholder block.
bool HasData(const cScopeSignal& s) {
  const cSignalBufferMgr* mgr = s.GetBufferMgr();
  return s.GetValidFlag() != 0 && s.GetAcquiredDataCount() != 0 && mgr != nullptr &&
         mgr->GetTypedBuffer(kMainRecord) != MemoryPlaceholderBlock();
}

void MarkRedraw(int32_t m, bool data) { RedrawMemory(m, data); }

// Rounding to six significant digits removes the noise of the divisions made when settings are
// derived from a signal: 0.1234567 becomes 0.123457.
double RoundScale(double x) { return RoundToSignificant(x, kSignificantDigits); }

// The step and limits of a position control that follow its scale's full range.
void FollowScale(sLimitsDouble& limits, double fullRange) {
  // The absolute value keeps the step from going negative, since it also serves as the resolution.
  const double step = std::fabs(fullRange) * kPositionStepShare;
  limits.stepA = limits.stepB = step;
  limits.resolution = step;
  if (step > 0) {
    // The limit is cut down to a whole number of steps, so that stepping up to it ends on the same
    // grid as every other value. The lower limit mirrors it.
    limits.max = std::floor(kPositionLimit / step) * step;
    limits.min = -limits.max;
  } else {
    // A step of zero would divide by zero above, so the plain limits are used instead.
    limits.max = kPositionLimit;
    limits.min = -kPositionLimit;
  }
}

// The limits that follow memory m's scales.
void FollowScales(sGroup& g, int32_t m) {
  // Reads the current cells, so it has to run after a new scale is stored. The factory horizontal
  // scale of 1e-6 gives a full range of 1e-5 and a position step of 2.5e-8.
  const sMemorySettings& r = g.current->memory[m];
  FollowScale(g.limits[m].verticalOffset, r.verticalScale * kMemoryControlsVerticalDivisions);
  FollowScale(g.limits[m].horizontalPosition, r.horizontalScale * kHorizontalDivisions);
}

// ---- display on/off

uint16_t MemoryControlsApplyDisplay(sControl* c, sControlRequest* r) {
  if (r->flags & kReqQuery) return 0;
  const int32_t m = MemoryOf(c, kMemCtlDisplay);
  // A recall leaves the wanted state in the shadow cell, while an ordinary request carries it in
  // its own value.
  const int32_t wanted = (r->flags & kReqUseStored) && c->value->oneofn.shadow
                             ? *c->value->oneofn.shadow
                             : r->value.i;
  const cScopeSignal* s = MemorySignal(m);
  if (wanted != 0 && (s == nullptr || !HasData(*s))) {
    // An empty memory stays off.
    if (!(r->flags & kReqNoMessage)) ShowUserMessage(kMessageDataNotValid);
    // The refused "on" is also taken out of the shadow, or a later request for the stored value
    // would ask for it again.
    if (c->value->oneofn.shadow) *c->value->oneofn.shadow = *c->value->oneofn.current;
    return kResultUnchanged;
  }
  // Switching off always gets here, even for an empty memory; SwitchOffEmptyMemories and
  // NotifyAllOff depend on that.
  return StoreOneOfNValue(c, r);
}

void MemoryControlsNotifyDisplay(sControl* c, uint32_t) {
  const int32_t m = MemoryOf(c, kMemCtlDisplay);
  if (!MemoryOk(m)) return;
  PauseAcquisition();
  const int32_t id = kFirstMemory + m;
  const bool on = *c->value->oneofn.current != 0;
  ChannelSetNeighbours().DisplaySignal(id, on ? 1 : 0);
  // Switching on counts as new data, so the analysis takes the record up afresh; switching off
  // marks only the display as changed.
  MarkRedraw(m, on);
  // Switched off, its analysis takes the trace it drew off the memories' plane.
  if (!on && g_pAnalyzer != nullptr) g_pAnalyzer->RequestAnalysis(sSignalSet(kSignalCount, id));
}

}  // namespace

// Goes through the display control instead of clearing the cell, so the change takes the same path
// as one made by a user, but without a message. A memory already off is passed over.
void SwitchOffEmptyMemories() {
  for (int32_t m = 0; m < kMemoryControlCount; ++m) {
    if (G().current == nullptr || G().current->memory[m].display == 0) continue;
    const cScopeSignal* s = MemorySignal(m);
    if (s == nullptr || !HasData(*s)) SetControlIntById(kGroupFiles, kMemCtlDisplay + m, 0, kReqNoMessage);
  }
}

namespace {

// Only memories that are on are sent a request, which spares the others a needless pass through
// their display control.
void NotifyAllOff(sControl*, uint32_t) {
  for (int32_t m = 0; m < kMemoryControlCount; ++m)
    if (G().current && G().current->memory[m].display != 0)
      SetControlIntById(kGroupFiles, kMemCtlDisplay + m, 0);
}

// ---- scales and positions

void ApplyHorizontal(int32_t m) {
  // Callers have checked the index and that the group is built, because the record is taken before
  // the signal is tested.
  cScopeSignal* s = MemorySignal(m);
  const sMemorySettings& r = G().current->memory[m];
  if (s == nullptr) return;
  const int32_t kind = s->GetKind(kContextCurrent);
  if (kind == 5) {
    // A horizontal histogram: its time axis is the vertical one.
    const double range = r.horizontalScale * kMemoryControlsVerticalDivisions;
    s->SetVerticalRange(range, kContextCurrent);
    // The position is the lower edge here and not the centre: with a scale of 1e-6 and position 0
    // the range is 8e-6 and the centre lies at 4e-6.
    s->SetVerticalCentre(r.horizontalPosition + range / 2, kContextCurrent);
  } else {
    const double span = r.horizontalScale * (kind == 4 ? kSpectrumDivisions : kHorizontalDivisions);
    s->SetHorizontalSpan(span, kContextWindow1);
    // For kind 4 the position is the left edge, otherwise it is the centre of the screen. A scale
    // of 1e-6 at position 0 gives a span of 1e-5 that starts at -5e-6, while kind 4 would start at
    // 0 and span 6e-6.
    s->SetHorizontalStart(kind == 4 ? r.horizontalPosition : r.horizontalPosition - span / 2,
                          kContextWindow1);
    s->UpdateZoomSpan(1);
  }
}

void ApplyVertical(int32_t m) {
  cScopeSignal* s = MemorySignal(m);
  const sMemorySettings& r = G().current->memory[m];
  if (s == nullptr) return;
  const int32_t kind = s->GetKind(kContextCurrent);
  const double range = r.verticalScale * kMemoryControlsVerticalDivisions;
  s->SetVerticalRange(range, kContextCurrent);
  // A kind-6 memory keeps its lower edge in the offset: scale 0.1 and offset 0 give a range of 0.8
  // centred at 0.4. For the other kinds the offset is the centre itself.
  s->SetVerticalCentre(kind == 6 ? r.verticalOffset + range / 2 : r.verticalOffset,
                       kContextCurrent);
  // For kind 5 the vertical offset also places the horizontal window: the span stays as it is and
  // the window is centred on the offset.
  if (kind == 5) {
    const double span = s->GetHorizontalSpan(kContextWindow1);
    s->SetHorizontalStart(r.verticalOffset - span / 2, kContextWindow1);
  }
  s->SetVerticalChangeBitsOr(1, kContextCurrent);
}

// Installed as the validate function of the vertical scale, whose control carries kCtlPreValidate,
// so that it sees the cell while the old scale is still in it.
void PreVerticalScale(sControl* c, sControlRequest*) {
  const int32_t m = MemoryOf(c, kMemCtlVerticalScale);
  if (MemoryOk(m) && G().current) G().oldVerticalScale[m] = G().current->memory[m].verticalScale;
}

void NotifyVerticalScale(sControl* c, uint32_t) {
  const int32_t m = MemoryOf(c, kMemCtlVerticalScale);
  if (!MemoryOk(m) || !G().current) return;
  PauseAcquisition();
  sMemorySettings& r = G().current->memory[m];
  // The limits follow the new scale first, because the offset set below has to be judged by the
  // new step and range.
  FollowScales(G(), m);
  const cScopeSignal* s = MemorySignal(m);
  const double old = G().oldVerticalScale[m];
  // Tracking keeps the trace at the same height on the screen by scaling the offset with the
  // scale: offset 0.2 becomes 0.4 when the scale goes from 0.1 to 0.2. Kind 6 is left out, as its
  // offset is an edge, and an old scale of 0 would divide by zero.
  if (G().offsetTracking == 1 && s && s->GetKind(kContextCurrent) != 6 && old != 0 &&
      old != r.verticalScale) {
    SetControlDoubleById(kGroupFiles, kMemCtlVerticalOffset + m,
                         r.verticalOffset * r.verticalScale / old);
  }
  // With the old value brought level, a second notification for the same scale finds no difference
  // and does not move the offset again.
  G().oldVerticalScale[m] = r.verticalScale;
  // Applied here even when the offset was just set, since without tracking nothing else would
  // carry the new scale to the signal.
  ApplyVertical(m);
  MarkRedraw(m, false);
}

void NotifyVerticalOffset(sControl* c, uint32_t) {
  const int32_t m = MemoryOf(c, kMemCtlVerticalOffset);
  if (!MemoryOk(m) || !G().current) return;
  PauseAcquisition();
  ApplyVertical(m);
  MarkRedraw(m, false);
}

// Serves both the scale and the position controls and tells them apart by id, which relies on the
// position ids lying above the scale ids.
void NotifyHorizontal(sControl* c, uint32_t) {
  const int32_t m = c->id >= kMemCtlHorizontalPosition ? c->id - kMemCtlHorizontalPosition
                                                        : c->id - kMemCtlHorizontalScale;
  if (!MemoryOk(m) || !G().current) return;
  PauseAcquisition();
  // Only a scale changes the full range that the limits follow; a new position leaves them alone.
  if (c->id < kMemCtlHorizontalPosition) FollowScales(G(), m);
  ApplyHorizontal(m);
  MarkRedraw(m, false);
}

// ---- store, source choices, queries

void NotifyStore(sControl*, uint32_t) {
  // The button carries no value of its own: what to store, over which range and into which memory
  // come from the settings current at that moment.
  const sMemoryGroupRecord* r = G().current;
  if (r == nullptr) return;
  FilesGroupNeighbours().StoreToMemory(r->storeRange, r->saveSource, r->storeDestination);
}

// The choices depend on which signals are displayed now, so they are rebuilt each time just before
// a request is checked against them.
void ValidateSaveSource(sControl*, sControlRequest*) { RefreshSaveSourceChoices(); }

// The save source takes a request as any choice does, but "none" asked for (or stored) while no
// signal can be saved is what the setting is, not a refused entry: a recall of a setup saved with
// every signal off re-applies it without a message (it queued "This entry isn't a valid
// selection").
uint16_t ApplySaveSource(sControl* c, sControlRequest* r) {
  const sOneOfNValue& v = c->value->oneofn;
  // Read before the store below, which may overwrite the cell.
  const int32_t previous = *v.current;
  // Worked out here because the store's result does not tell which entry was asked for. Without a
  // shadow cell, a request for the stored value means the current one.
  const int32_t requested =
      (r->flags & kReqUseStored) ? (v.shadow ? *v.shadow : *v.current) : r->value.i;
  const uint16_t result = StoreOneOfNValue(c, r);
  // Only a refused -1 is turned into a normal result, and it counts as unchanged when the setting
  // was already -1. Any other refused source is handed on as it is.
  if (result == kResultNotValid && requested == -1)
    return previous == -1 ? kResultUnchanged : kResultChanged;
  return result;
}

uint16_t ApplyQueryValue(sControl* c, sControlRequest* r) {
  const int32_t k = c->id - kMemCtlFirstQuery;
  if (k < 0 || k >= kQueryCount) return kResultNoControl;
  const bool whole = IsWholeQuery(c->id);
  // A query works out its value at the time it is asked, from the transfer source and view now
  // selected, and leaves it in the cell for the reader. Nothing has to refresh these cells in
  // between.
  if (r->flags & kReqQuery) {
    const sMemoryGroupRecord* g = G().current;
    const double v =
        g ? FilesGroupNeighbours().TransferQueryValue(c->id, g->transferSource, g->transferView)
          : 0.0;
    // Whole values are rounded to the nearest, halves away from zero, so 12.5 gives 13. A value
    // that is not finite or does not fit 32 bits gives 0, because converting it would be
    // undefined.
    if (whole)
      G().queryWholes[static_cast<size_t>(k)] =
          std::isfinite(v) && std::fabs(v) < INT32_MAX ? static_cast<int32_t>(std::lround(v)) : 0;
    else
      G().queryValues[static_cast<size_t>(k)] = v;
    return 0;
  }
  return whole ? ApplyContinuousInt(c, r) : ApplyContinuousDouble(c, r);
}

// ---- the group's handlers

// A reset to defaults (a default setup, *RST): every setting of the group takes its default (the
// memories' display and scales, the transfer's source, view, format and byte order among them),
// then the memories are emptied.
void OnGroupReset(int32_t group) {
  // The defaults come first, so the memories are emptied with the group's settings already back at
  // their factory values.
  ResetGroupDefaults(group, 0);
  FilesGroupNeighbours().ClearAllMemories();
}

void OnGroupAfterInit(int32_t group) { FilesGroupAfterInit(group); }

void OnGroupReapply(int32_t group, int32_t force) {
  if (!G().current) return;
  // The recalled values wait in the shadow: every setting of the group applies from it, whether
  // or not its memory holds a waveform yet.
  MarkGroupChanged(group, 0, force);
  // An empty memory has no record to place, so its recalled scales stay in the cells alone.
  for (int32_t m = 0; m < kMemoryControlCount; ++m) {
    const cScopeSignal* s = MemorySignal(m);
    if (s == nullptr || !HasData(*s)) continue;
    // The order matters for kind 5, where both calls write the vertical range and centre: the
    // horizontal one runs last, and its values are those that stay.
    ApplyVertical(m);
    ApplyHorizontal(m);
    MarkRedraw(m, false);
  }
  // A recalled setup (the one kept from before a restart among them) may hold an empty memory on.
  SwitchOffEmptyMemories();
}

// ---- building

sControlValue MemoryControlsOneOfN(int32_t count, sOneOfNEntry* entries, int32_t* cur, int32_t* sh,
                                   const int32_t* def, sSignalSet* allowed = nullptr,
                                   ControlValidateFn validate = nullptr) {
  // The shadow cell goes last in the struct although it comes second in the cell arguments;
  // swapping it with the default would let a recall read factory values.
  return sControlValue(sOneOfNValue{count, 0, 0, cur, def, entries, allowed, validate, sh});
}

// Values show six significant digits unless told otherwise; the two scales ask for three. Limits
// and units are passed by address, so later changes to them reach the control without a rebuild.
sControlValue MemoryControlsContinuous(sLimitsDouble* limits, double* cur, double* sh,
                                       const double* def, ControlValidateFn validate = nullptr,
                                       const sUnits* units = nullptr,
                                       int32_t digits = kSignificantDigits) {
  return sControlValue(sContinuousValue{kSubtypeDouble, 0, digits, 0, units, limits, validate, cur,
                                        def, sh, nullptr, nullptr});
}

// Fills the value column of a momentary control's row; the build drops it and gives such a control
// a null value.
sControlValue NoValue() { return sControlValue(sOneOfNValue{}); }

// Runs once. It takes over the block, writes the factory record, collects one row for each control
// and then turns the rows into controls. The block must live as long as the group, since the
// controls point at its cells.
void MemoryControlsBuild(sGroup& g, sSettingsBlock block) {
  g.current = reinterpret_cast<sMemoryGroupRecord*>(block.current);
  g.shadow = reinterpret_cast<sMemoryGroupRecord*>(block.shadow);
  auto* defaults = reinterpret_cast<sMemoryGroupRecord*>(block.defaults);
  g.defaults = defaults;
  // Starting from zero gives every field a defined default: displays off, offsets and positions at
  // 0, source and destination indexes at 0. Only the scales and the store range need something
  // else, and the scales must not be 0.
  sMemoryGroupRecord d{};
  for (auto& m : d.memory) {
    m.verticalScale = 0.1;
    m.horizontalScale = 1e-6;
  }
  d.storeRange = 1;
  *defaults = d;
  *g.current = d;
  *g.shadow = d;
  for (int32_t m = 0; m < kMemoryControlCount; ++m) {
    // The limits are derived from the current record, so this has to come after the factory values
    // are copied into it.
    FollowScales(g, m);
    g.oldVerticalScale[m] = d.memory[m].verticalScale;
    g.verticalUnits[m] = kVolts;
    g.horizontalUnits[m] = kSeconds;
  }
  for (int32_t i = 0; i < 2; ++i) g.offOn[i] = sOneOfNEntry{i, 0, 0, nullptr, nullptr};
  for (int32_t i = 0; i < 2; ++i) g.ranges[i] = sOneOfNEntry{i, 0, 0, nullptr, nullptr};
  for (int32_t i = 0; i < kMemoryControlCount; ++i)
    g.memories[i] = sOneOfNEntry{i, 0, 0, nullptr, nullptr};
  for (int32_t i = 0; i < kSaveSourceCount; ++i) {
    // The entry takes the address of the name pointer, not the name, so the pointer must sit in
    // the group's array and not in a local variable.
    g.sourceNames[i] = GetSourceNameById(kSaveSourceIds[i]);
    g.sources[i] = sOneOfNEntry{kSaveSourceIds[i], 0, 0, &g.sourceNames[i], nullptr};
  }
  for (int32_t i = 0; i < kTransferSourceCount; ++i) {
    const sTransferSourceName& t = kTransferSources[i];
    g.transferSources[i] = sOneOfNEntry{t.signal, 0, 0, &t.keyword, &t.keyword};
  }

  // A row of the build. Collecting the rows first gives the final count, which the vectors need
  // before any address is taken.
  struct sSpec {
    int32_t kind, id;
    uint32_t flags;
    sControlValue value;
    ControlNotifyFn notify;
    ControlApplyFn apply;
  };
  std::vector<sSpec> specs;
  specs.push_back({kControlMomentary, kMemCtlStore, kCtlSkip, NoValue(), NotifyStore, nullptr});
  for (int32_t m = 0; m < kMemoryControlCount; ++m) {
    sMemorySettings& cur = g.current->memory[m];
    sMemorySettings& sh = g.shadow->memory[m];
    const sMemorySettings& def = defaults->memory[m];
    sMemoryLimits& lim = g.limits[m];
    specs.push_back({kControlOneOfN, kMemCtlDisplay + m, 0,
                     MemoryControlsOneOfN(2, g.offOn, &cur.display, &sh.display, &def.display),
                     MemoryControlsNotifyDisplay, MemoryControlsApplyDisplay});
    // The controls keep these addresses, so when SetMemoryControlsFromSignal writes new units the
    // fields show them at once.
    const sUnits* vertical = &g.verticalUnits[static_cast<size_t>(m)];
    const sUnits* horizontal = &g.horizontalUnits[static_cast<size_t>(m)];
    specs.push_back({kControlContinuous, kMemCtlHorizontalScale + m, 0,
                     MemoryControlsContinuous(&lim.horizontalScale, &cur.horizontalScale,
                                              &sh.horizontalScale, &def.horizontalScale, nullptr,
                                              horizontal, kScaleDigits),
                     NotifyHorizontal, nullptr});
    specs.push_back({kControlContinuous, kMemCtlHorizontalPosition + m, 0,
                     MemoryControlsContinuous(&lim.horizontalPosition, &cur.horizontalPosition,
                                              &sh.horizontalPosition, &def.horizontalPosition,
                                              nullptr, horizontal),
                     NotifyHorizontal, nullptr});
    // The one continuous control with a validate function: the scale from before the change is
    // needed for offset tracking and would be gone by the time of the notification.
    specs.push_back(
        {kControlContinuous, kMemCtlVerticalScale + m, kCtlPreValidate,
         MemoryControlsContinuous(&lim.verticalScale, &cur.verticalScale, &sh.verticalScale,
                                  &def.verticalScale, PreVerticalScale, vertical, kScaleDigits),
         NotifyVerticalScale, nullptr});
    specs.push_back({kControlContinuous, kMemCtlVerticalOffset + m, 0,
                     MemoryControlsContinuous(&lim.verticalOffset, &cur.verticalOffset,
                                              &sh.verticalOffset, &def.verticalOffset, nullptr,
                                              vertical),
                     NotifyVerticalOffset, nullptr});
    // Stored and recalled like the others but without a handler, so a change reaches no signal.
    specs.push_back({kControlContinuous, kMemCtlThirdVertical + m, 0,
                     MemoryControlsContinuous(&lim.third, &cur.thirdVertical, &sh.thirdVertical,
                                              &def.thirdVertical),
                     nullptr, nullptr});
  }
  sMemoryGroupRecord& c = *g.current;
  sMemoryGroupRecord& s = *g.shadow;
  specs.push_back({kControlOneOfN, kMemCtlLoadDestination, 0,
                   MemoryControlsOneOfN(kMemoryControlCount, g.memories, &c.loadDestination,
                                        &s.loadDestination, &defaults->loadDestination),
                   nullptr, nullptr});
  // The allowed set limits the choice to signals that can be saved now, and its refresh runs
  // before each check, hence kCtlPreValidate.
  specs.push_back({kControlOneOfN, kMemCtlSaveSource, kCtlPreValidate,
                   MemoryControlsOneOfN(kSaveSourceCount, g.sources, &c.saveSource, &s.saveSource,
                                        &defaults->saveSource, &g.saveChoices, ValidateSaveSource),
                   nullptr, ApplySaveSource});
  specs.push_back({kControlOneOfN, kMemCtlTransferSource, 0,
                   MemoryControlsOneOfN(kTransferSourceCount, g.transferSources, &c.transferSource,
                                        &s.transferSource, &defaults->transferSource),
                   nullptr, nullptr});
  specs.push_back(
      {kControlOneOfN, kMemCtlTransferView, 0,
       MemoryControlsOneOfN(2, g.ranges, &c.transferView, &s.transferView, &defaults->transferView),
       nullptr, nullptr});
  specs.push_back(
      {kControlOneOfN, kMemCtlStoreRange, 0,
       MemoryControlsOneOfN(2, g.ranges, &c.storeRange, &s.storeRange, &defaults->storeRange),
       nullptr, nullptr});
  // Static because the controls keep the addresses of these limits and of the first choice long
  // after the build has returned.
  static sLimitsDouble queryLimits{-1e300, 1e300, 0, 0, 0};
  static sLimitsInt wholeLimits{INT32_MIN, INT32_MAX, 1, 1};
  static const int32_t kFirstChoice = 0;
  for (int32_t i = 0; i < kByteOrderCount; ++i)
    g.byteOrders[i] = sOneOfNEntry{i, 0, 0, &kByteOrderNames[i], &kByteOrderNames[i]};
  for (int32_t i = 0; i < kFormatCount; ++i)
    g.formats[i] = sOneOfNEntry{i, 0, 0, &kFormatNames[i], &kFormatNames[i]};
  // Each id in the query range gets a control of one of three sorts: the two settable choices, the
  // whole numbers and the remaining doubles. Cell k always belongs to id kMemCtlFirstQuery + k, as
  // ApplyQueryValue expects.
  for (int32_t k = 0; k < kQueryCount; ++k) {
    const int32_t id = kMemCtlFirstQuery + k;
    int32_t* whole = &g.queryWholes[static_cast<size_t>(k)];
    int32_t* wholeShadow = &g.wholeShadow[static_cast<size_t>(k)];
    // These two keep what the client sets and have no apply function, so they are not computed on
    // a query. Their default is entry 0: MSBFirst for the byte order and ASCii for the format.
    if (id == kTransferByteOrder || id == kTransferFormat) {
      const bool format = id == kTransferFormat;
      specs.push_back({kControlOneOfN, id, 0,
                       MemoryControlsOneOfN(format ? kFormatCount : kByteOrderCount,
                                            format ? g.formats : g.byteOrders, whole, wholeShadow,
                                            &kFirstChoice),
                       nullptr, nullptr});
    } else if (IsWholeQuery(id)) {
      // kCtlQueryApply goes with ApplyQueryValue, which fills the cell when the value is asked
      // for.
      specs.push_back({kControlContinuous, id, kCtlQueryApply | kCtlSkip,
                       sControlValue(sContinuousValue{kSubtypeInt, 0, 0, 0, nullptr, &wholeLimits,
                                                      nullptr, whole, nullptr, wholeShadow,
                                                      nullptr, nullptr}),
                       nullptr, ApplyQueryValue});
    } else {
      specs.push_back(
          {kControlContinuous, id, kCtlQueryApply | kCtlSkip,
           MemoryControlsContinuous(&queryLimits, &g.queryValues[static_cast<size_t>(k)],
                                    &g.queryShadow[static_cast<size_t>(k)], nullptr),
           nullptr, ApplyQueryValue});
    }
  }
  specs.push_back({kControlMomentary, kMemCtlAllOff, kCtlSkip, NoValue(), NotifyAllOff, nullptr});
  specs.push_back({kControlOneOfN, kMemCtlStoreDestination, 0,
                   MemoryControlsOneOfN(kMemoryControlCount, g.memories, &c.storeDestination,
                                        &s.storeDestination, &defaults->storeDestination),
                   nullptr, nullptr});

  // Reserving for every row is essential: the loop keeps pointers to elements of values, and a
  // reallocation would leave the earlier controls pointing at freed memory.
  g.values.reserve(specs.size());
  g.controls.reserve(specs.size());
  for (const sSpec& sp : specs) {
    const sControlValue* value = nullptr;
    // Momentary controls take no slot in values, so that vector ends shorter than controls and the
    // two must not be indexed in parallel.
    if (sp.kind != kControlMomentary) value = &g.values.emplace_back(sp.value);
    g.controls.push_back(sControl{sp.kind, sp.flags, kGroupFiles, sp.id, nullptr,
                                  const_cast<sControlValue*>(value), sp.notify, sp.apply, 0,
                                  nullptr});
  }
  // The addresses are taken only now that controls is complete; the null added after them ends the
  // list.
  for (sControl& ctl : g.controls) g.list.push_back(&ctl);
  g.list.push_back(nullptr);
  g.descriptor[0] = GroupList(g.list.data());
  g.descriptor[1] = GroupAfterInit(OnGroupAfterInit);
  g.descriptor[2] = GroupReset(OnGroupReset);
  g.descriptor[3] = GroupReapply(OnGroupReapply);
  g.descriptor[4] = GroupEnd();
}

}  // namespace

// The first call with a usable block builds the group; later calls ignore their block and return
// the same descriptor. A missing or too small block gives null and leaves the group unbuilt, so a
// later call can still build it.
const sGroupTag* MemoryGroupDescriptor(sSettingsBlock block) {
  sGroup& g = G();
  if (g.current == nullptr) {
    if (block.current == nullptr || block.size < sizeof(sMemoryGroupRecord)) return nullptr;
    MemoryControlsBuild(g, block);
  }
  return g.descriptor;
}

// Null until MemoryGroupDescriptor has built the group. The record is the live one, so a direct
// write skips the limits and the handlers.
sMemoryGroupRecord* MemoryGroupRecord() { return G().current; }

std::span<const sTransferSourceName> TransferSourceNames() { return kTransferSources; }

void RedrawMemory(int32_t memory, bool newData) {
  if (!MemoryOk(memory)) return;
  const int32_t id = kFirstMemory + memory;
  // What the memory's display fetched (its samples turned into rows by the old scales) is out of
  // date: the next drawing fetches it anew.
  if (cScopeSignal* s = MemorySignal(memory))
    if (cSignalBufferMgr* buffers = s->GetBufferMgr()) buffers->ReleaseBuffers();
  // The change is marked even for a memory that is off; only the analysis request below depends on
  // the display.
  ChannelSetNeighbours().MarkChangeWord(
      id, newData ? kMemoryControlsChangeDisplay | kMemoryControlsChangeData
                  : kMemoryControlsChangeDisplay);
  // No acquisition cycle may come (a stopped instrument): the memory's own analysis pass takes
  // its windows, measurements and trace, once the settings change that asked for it is over.
  if (g_pAnalyzer == nullptr || G().current == nullptr || G().current->memory[memory].display == 0)
    return;
  const sSignalSet one(kSignalCount, id);
  // Marked before the request, so that the pass asked for next already finds the record flagged as
  // new.
  if (newData) g_pAnalyzer->MarkNewData(one);
  g_pAnalyzer->RequestAnalysis(one);
}

// Turns the signal's ranges back into settings after a record has arrived: a range of 0.8 gives a
// scale of 0.1. The cells are written directly, without a request, so they take the record's
// values without limits or offset tracking getting in the way.
void SetMemoryControlsFromSignal(int32_t memory) {
  sGroup& g = G();
  const cScopeSignal* s = MemorySignal(memory);
  if (s == nullptr || g.current == nullptr) return;
  const int32_t kind = s->GetKind(kContextCurrent);
  const double range = s->GetVerticalRange(kContextCurrent);
  const double centre = s->GetVerticalCentre(kContextCurrent);
  const double span = s->GetHorizontalSpan(kContextWindow1);
  const double start = s->GetHorizontalStart(kContextWindow1);
  sMemorySettings& r = g.current->memory[memory];
  r.verticalScale = RoundScale(range / kMemoryControlsVerticalDivisions);
  // Undoes the edge rule of ApplyVertical: for kind 6 with centre 0.4 and range 0.8 the offset
  // comes back as 0.
  r.verticalOffset = RoundScale(kind == 6 ? centre - range / 2 : centre);
  r.horizontalScale =
      RoundScale(span / (kind == 4 ? kSpectrumDivisions : kHorizontalDivisions));
  // Undoes the start rule of ApplyHorizontal: a start of -5e-6 with a span of 1e-5 gives position
  // 0, while kind 4 keeps its start as the position.
  r.horizontalPosition = RoundScale(kind == 4 ? start : start + span / 2);
  r.timeStamp = static_cast<double>(TimeStampToSeconds(s->GetRecordStamp()));
  // The shadow gets the same values, or a later request for the stored ones would bring back the
  // scales of the previous record.
  g.shadow->memory[memory] = r;
  // With the old scale equal to the new one, a notification of the vertical scale does not shift
  // the offset taken from the record.
  g.oldVerticalScale[memory] = r.verticalScale;
  FollowScales(g, memory);
  // The fields show the units of the record the memory now holds.
  const sUnits vertical = s->GetVerticalUnits(kContextCurrent);
  const sUnits horizontal = s->GetHorizontalUnits(kContextWindow1);
  // A record without a known unit falls back to volts here and to seconds for its horizontal axis,
  // so a field is never left with the previous record's unit.
  g.verticalUnits[static_cast<size_t>(memory)] = vertical.firstUnit != kUnitUnknown ? vertical : kVolts;
  g.horizontalUnits[static_cast<size_t>(memory)] =
      horizontal.firstUnit != kUnitUnknown ? horizontal : kSeconds;
  // Announced last, once cells, limits and units all agree, because a listener may read any of
  // them.
  for (int32_t id : {kMemCtlDisplay, kMemCtlHorizontalScale, kMemCtlHorizontalPosition,
                     kMemCtlVerticalScale, kMemCtlVerticalOffset})
    if (sControl* c = FindControl(kGroupFiles, id + memory)) NotifyControlChanged(c);
}

// Hands out the live set itself, so a write by the caller changes what the save source control
// accepts until the next refresh replaces it.
sSignalSet& SaveSourceChoices() { return G().saveChoices; }

namespace {
// While a recall reapplies the groups, a function the recalled setup shows is switched on only when
// its own group comes, after this one: the saved source it was is not refused meanwhile.
bool ShownByTheRecall(int32_t id) {
  // Outside a recall, and for anything that is not a math function, the displayed state of the
  // signal alone decides.
  if (g_ReapplyFlag.load() == 0 || id < kFirstFunction || id >= kFirstFunction + kMathFunctionCount)
    return false;
  const sFuncSettings* r = FunctionRecord(id - kFirstFunction);
  return r != nullptr && r->display != 0;
}
}  // namespace

void RefreshSaveSourceChoices() {
  sGroup& g = G();
  // During startup the extension of the last saved file decides the format: types 1 to 4 stand for
  // formats 0 to 3, so type 3 selects format 2. The control is set only when that differs from the
  // present format.
  if (g_StartupInProgress.load() != 0 && !g.lastSavePath.empty()) {
    const int type = GetFileTypeFromExtension(g.lastSavePath);
    if (type >= 1 && type <= 4 && type - 1 != g.format) {
      g.format = type - 1;
      SetControlIntById(kFileFormatGroup, kFileFormatId, g.format, kReqUseStored);
    }
  }
  sSignalSet set = GetSourceMask(0);
  // Starts from the full source mask and takes away what is not on the screen, sparing functions
  // that a running recall is about to show.
  for (int32_t id = 0; id <= 54; ++id)
    if (!SetupSummaryNeighbours().IsSignalDisplayed(id) && !ShownByTheRecall(id)) set.Remove(id);
  // The digital channels and pods are all removed, displayed or not; for a text format the pods
  // that qualify are added back below.
  for (int32_t id = 4; id <= 39; ++id) set.Remove(id);
  const bool text = g.format != 0;
  const cInstrumentInfo& info = g_InstrumentInfo;
  if (info.IsMixedSignal() && text) {
    bool anyPodText = false;
    for (int32_t p = info.GetDigitalPodCount() - 1; p >= 0; --p) {
      // A pod count larger than the table of pod sources must not read past its end.
      if (p >= static_cast<int32_t>(std::size(kPodSources))) continue;
      if (GetControlInt(PodGroup(p), kPodState) != kPodModeText) continue;
      set.Add(kPodSources[p]);
      anyPodText = true;
    }
    // The entry for all digital channels is offered as soon as one pod qualifies.
    if (anyPodText) set.Add(kAllDigitalSource);
  }
  // Comes after the pods because they count too: channel 1 alone offers no column export, but with
  // pod 1 listed the set holds sources 0, 11 and 4, and 55 is added.
  if (set.Count() > 1 && text) set.Add(kColumnExportSource);
  g.saveChoices = set;
}

int32_t CurrentWaveformFileFormat() { return G().format; }
int32_t RememberedSaveSource() { return G().rememberedSource; }

// The format is set before the control is touched, since the choices rebuilt for the save source
// depend on it. A format outside 0 to 3 leaves the present one in place.
void SelectSaveSource(int32_t format, int32_t source) {
  sGroup& g = G();
  // Asking for the column export after source 2 therefore selects source 2 again in the control,
  // not 55.
  if (source != kColumnExportSource && source != -1) g.rememberedSource = source;
  if (format >= 0 && format <= 3) g.format = format;
  sControl* c = FindControl(kGroupFiles, kMemCtlSaveSource);
  if (c == nullptr) return;
  // As from the screen: the stored value, forced, without messages.
  sControlRequest r{};
  r.flags = kReqNoMessage | kReqForce | kReqUseStored;
  PreNotifyControl(c, &r);
  // The request uses the stored value, which ApplySaveSource reads from the shadow, so the source
  // has to be put there before SetControl. The request's own value is set to match.
  if (c->value->oneofn.shadow) *c->value->oneofn.shadow = g.rememberedSource;
  r.value.i = g.rememberedSource;
  SetControl(c, &r);
}

// A null path becomes an empty one, which keeps RefreshSaveSourceChoices from deriving a format
// from it at startup.
void SetLastWaveformSavePath(const char* path) { G().lastSavePath = path ? path : ""; }

// Any value other than zero is stored as 1, because NotifyVerticalScale compares with exactly 1.
// Offsets already set are not changed by switching it.
void SetMemoryOffsetTracking(int32_t on) { G().offsetTracking = on ? 1 : 0; }
