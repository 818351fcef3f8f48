/*
 * Builds and serves the FFT controls: window, resolution and vertical scale for each math
 * function, and two peak numbers with a peak level shared by all. The control records are built on
 * first use over cells of their own; InitFftControls later points the function controls into the
 * settings block and writes factory values. A window or scale change pauses acquisition, passes
 * the new value to the neighbours, touches the derived definition and may request the function's
 * source again. The level's units and limits follow the measurement source and its FFT scale, and
 * peak changes go both to the defaults for new measurements and to the slot being edited.
 */
#include "settings/fft_callbacks.h"

#include <cstring>

#include "core/analysis_requests.h"
#include "core/contract.h"
#include "core/phrases.h"
#include "core/run_state.h"
#include "core/signal_categories.h"
#include "measure/meas_prepare_hooks.h"
#include "measure/measurement_slots.h"
#include "settings/control_db.h"
#include "settings/control_groups.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace {

// ---- neighbours

cContract<cFftNeighbours> g_fftCallbacksNeighbours;
cFftNeighbours& FftCallbacksN() { return g_fftCallbacksNeighbours.Get(); }

// ---- units and limits of the peak level

constexpr sUnits kUnitsUi{kUnitUnitInterval, kUnitConstant, 1, 0};
constexpr sUnits kUnitsDb{kUnitDecibel, kUnitConstant, 1, 0};
constexpr sUnits kUnitsSecond{kUnitSecond, kUnitConstant, 1, 0};
constexpr sUnits kUnitsDbm{kUnitDbm, kUnitConstant, 1, 0};
constexpr sUnits kUnitsHertz{kUnitHertz, kUnitConstant, 1, 0};
constexpr sUnits kUnitsConstant{kUnitConstant, kUnitConstant, 1, 0};

// Units and limits that belong together and are switched as a pair. The units are held by pointer,
// so they must outlive the controls; the file's constants do.
struct sPeakLevelCase {
  const sUnits* units;
  sLimitsFloat limits;
};
// Float limits {min, max, resolution, step A, step B}.
const sPeakLevelCase kRecallReapply{&kUnitsUi, {-400.0f, 200.0f, 1e-15f, 1e-12f, 1e-12f}};
// Used when there is no source, when the source is not a math function, or when its scale is not
// linear.
const sPeakLevelCase kDefaultCase{&kUnitsDb, {-400.0f, 200.0f, 0.01f, 0.1f, 0.1f}};
// Linear scale with a source in unit intervals: -10 to 10.
const sPeakLevelCase kLinearUi{&kUnitsUi, {-10.0f, 10.0f, 1e-6f, 0.1f, 0.1f}};
// Linear scale with any other vertical unit: -1 to 1, shown in seconds.
const sPeakLevelCase kLinearOther{&kUnitsSecond, {-1.0f, 1.0f, 1e-15f, 1e-12f, 1e-12f}};

// ---- the control records

const char* const* Phrase(int n) { return &gPhraseTable[n]; }

// The records point into their own struct (values to entries and limits, controls to values, the
// list to controls), so an instance must not be copied or moved once it is built. The own records
// back the controls until the settings block is bound.
struct sFftFunctionControls {
  sOneOfNEntry windowEntries[3];
  sOneOfNEntry scaleEntries[2];
  sLimitsFloat resolutionLimits{1e-6f, 4e9f, 1e-8f, 0.0f, 0.0f};
  sFftRecord ownCurrent{}, ownShadow{}, ownFactory{};
  sControlValue windowValue{sOneOfNValue{}};
  sControlValue resolutionValue{sContinuousValue{}};
  sControlValue scaleValue{sOneOfNValue{}};
  sControl window{}, resolution{}, scale{};
  sControl* list[4] = {};
};

struct sFftPeakControls {
  sLimitsInt peakLimits[2] = {{1, 100000, 1, 3}, {1, 100000, 1, 3}};
  sLimitsFloat levelLimits{};
  // The first index is the peak and the second the cell, so peak[1][2] is the factory number of
  // the second peak, 2.
  int32_t peak[2][3] = {{1, 1, 1}, {2, 2, 2}};  // current, shadow, factory
  float level[3] = {kFftFactoryPeakLevel, kFftFactoryPeakLevel, kFftFactoryPeakLevel};
  sControlValue peak1Value{sContinuousValue{}};
  sControlValue peak2Value{sContinuousValue{}};
  sControlValue levelValue{sContinuousValue{}};
  sControl peak1{}, peak2{}, level_{};
  // Null-terminated list shared by the three peak controls; filling its first entry links all of
  // them at once.
  sControl* linked[2] = {};
  sControl* list[4] = {};
};

struct sFftControls {
  sFftFunctionControls functions[kFunctionCount];
  sFftPeakControls peaks;
};

// Redirects the nine cell pointers of one function and copies no values, so the records must be
// filled separately. They must also stay in place for as long as the controls use them.
void BindFunctionCells(sFftFunctionControls& f, sFftRecord* current, sFftRecord* shadow, sFftRecord* factory) {
  f.windowValue.oneofn.current = &current->window;
  f.windowValue.oneofn.shadow = &shadow->window;
  f.windowValue.oneofn.defaultValue = &factory->window;
  f.resolutionValue.continuous.current = &current->resolution;
  f.resolutionValue.continuous.shadow = &shadow->resolution;
  f.resolutionValue.continuous.defaultValue = &factory->resolution;
  f.scaleValue.oneofn.current = &current->verticalScale;
  f.scaleValue.oneofn.shadow = &shadow->verticalScale;
  f.scaleValue.oneofn.defaultValue = &factory->verticalScale;
}

void BuildFunction(sFftFunctionControls& f, int32_t k) {
  const int32_t group = FunctionGroup(k);
  f.windowEntries[0] = sOneOfNEntry{kFftWindowRectangular, 0, 0, Phrase(707), nullptr};
  f.windowEntries[1] = sOneOfNEntry{kFftWindowHanning, 0, 0, Phrase(708), nullptr};
  f.windowEntries[2] = sOneOfNEntry{kFftWindowFlattop, 0, 0, Phrase(709), nullptr};
  f.scaleEntries[0] = sOneOfNEntry{kFftScaleLinear, 0, 0, Phrase(751), nullptr};
  f.scaleEntries[1] = sOneOfNEntry{kFftScaleLogarithmic, 0, 0, Phrase(752), nullptr};
  // Window and resolution start alike for every function; only the scale's factory value depends
  // on k.
  const sFftRecord factory{kFftWindowHanning, kFftFactoryResolution, FactoryFftScale(k)};
  f.ownCurrent = f.ownShadow = f.ownFactory = factory;

  // The cell pointers are left null in these three values and are set by BindFunctionCells below,
  // which must run before a control is read.
  f.windowValue = sControlValue(sOneOfNValue{3, 0, 0, nullptr, nullptr, f.windowEntries, nullptr, nullptr, nullptr});
  f.resolutionValue = sControlValue(sContinuousValue{kSubtypeFloat, 2, 6, kValInvertSteps, &kUnitsHertz,
                                                     &f.resolutionLimits, nullptr, nullptr, nullptr, nullptr,
                                                     nullptr, nullptr});
  f.scaleValue = sControlValue(sOneOfNValue{2, 0, 0, nullptr, nullptr, f.scaleEntries, nullptr, nullptr, nullptr});
  BindFunctionCells(f, &f.ownCurrent, &f.ownShadow, &f.ownFactory);

  f.window = sControl{kControlOneOfN, 0, group, kFftCtlWindow, Phrase(40), &f.windowValue, FftWindowChanged,
                      nullptr, 0, nullptr};
  // Unlike the window and scale controls, the resolution has no notify, so writing it sets off no
  // work here.
  f.resolution = sControl{kControlContinuous, kCtlSkip, group, kFftCtlResolution, Phrase(701), &f.resolutionValue,
                          nullptr, nullptr, 0, nullptr};
  f.scale = sControl{kControlOneOfN, 0, group, kFftCtlScale, Phrase(751), &f.scaleValue, FftScaleChanged,
                     nullptr, 0, nullptr};
  f.list[0] = &f.window;
  f.list[1] = &f.resolution;
  f.list[2] = &f.scale;
  f.list[3] = nullptr;
}

void BuildPeaks(sFftPeakControls& p) {
  p.levelLimits = kDefaultCase.limits;
  p.peak1Value = sControlValue(sContinuousValue{kSubtypeInt, 0, 6, 0, &kUnitsConstant, &p.peakLimits[0],
                                                nullptr, &p.peak[0][0], &p.peak[0][2], &p.peak[0][1], nullptr, nullptr});
  p.peak2Value = sControlValue(sContinuousValue{kSubtypeInt, 0, 6, 0, &kUnitsConstant, &p.peakLimits[1],
                                                nullptr, &p.peak[1][0], &p.peak[1][2], &p.peak[1][1], nullptr, nullptr});
  // Until the first validation the level reads in dBm with the decibel limits.
  p.levelValue = sControlValue(sContinuousValue{kSubtypeFloat, 1, 6, 0, &kUnitsDbm, &p.levelLimits,
                                                ValidateFftPeakLevel, &p.level[0], &p.level[2], &p.level[1],
                                                nullptr, nullptr});
  // The list stays empty until InitFftControls looks up the control to link.
  p.linked[0] = nullptr;
  p.linked[1] = nullptr;
  p.peak1 = sControl{kControlContinuous, 0, kGroupMeasureSetup, kFftCtlPeak1, Phrase(704), &p.peak1Value,
                     FftPeakSettingsChanged, nullptr, 0, p.linked};
  p.peak2 = sControl{kControlContinuous, 0, kGroupMeasureSetup, kFftCtlPeak2, Phrase(705), &p.peak2Value,
                     FftPeakSettingsChanged, nullptr, 0, p.linked};
  p.level_ = sControl{kControlContinuous, 0, kGroupMeasureSetup, kFftCtlPeakLevel, Phrase(706), &p.levelValue,
                      FftPeakSettingsChanged, nullptr, 0, p.linked};
  p.list[0] = &p.peak1;
  p.list[1] = &p.peak2;
  p.list[2] = &p.level_;
  p.list[3] = nullptr;
}

// The static initialiser runs once, even with several threads calling. The struct is never
// deleted, so pointers to its controls hold until the program ends. The builders get their part by
// reference because calling this function from inside the initialiser would re-enter it.
sFftControls& FftCallbacksC() {
  static sFftControls* c = [] {
    auto* x = new sFftControls;
    for (int32_t k = 0; k < kFunctionCount; ++k) BuildFunction(x->functions[k], k);
    BuildPeaks(x->peaks);
    return x;
  }();
  return *c;
}

// The limits are copied into the struct the level's value record already points at, so only the
// units pointer has to be redirected.
void SetPeakLevelCase(const sPeakLevelCase& c) {
  sFftPeakControls& p = FftCallbacksC().peaks;
  p.levelLimits = c.limits;
  p.levelValue.continuous.units = c.units;
}

// Maps a control to its function by group: group kGroupFirstFunction + 2 gives 2. A null control
// or a group outside the functions gives -1, which the notifies take as nothing to do.
int32_t FunctionOfControl(const sControl* control) {
  if (!control) return -1;
  const int32_t k = control->group - kGroupFirstFunction;
  return k >= 0 && k < kFunctionCount ? k : -1;
}

// Adds the first source of function k to the changed-data set when its mode word is 0.
void RequestFunctionSource(int32_t k) {
  cFftNeighbours& n = FftCallbacksN();
  if (n.FunctionModeWord(k) != 0) return;
  const int32_t source = n.FunctionFirstSource(k);
  if (source != -1) g_AnalysisRequests.changedData.Add(source);
}

// A control without a value record or a current cell reads as 0 instead of being dereferenced.
int32_t OneOfNCurrent(const sControl* control) {
  return control && control->value && control->value->oneofn.current ? *control->value->oneofn.current : 0;
}

// The cells of the peak controls: 0 current, 1 shadow, 2 factory.
int32_t* IntCell(sControlValue& v, int32_t which) {
  // The default is held as a pointer to const, so the cast is what lets initialisation write the
  // factory cell. Any index other than 0 or 1 selects that cell.
  void* cell = which == 0 ? v.continuous.current : which == 1 ? v.continuous.shadow
                                                              : const_cast<void*>(v.continuous.defaultValue);
  return static_cast<int32_t*>(cell);
}
float* FloatCell(sControlValue& v, int32_t which) {
  // Only the pointer passes through the int accessor; the cell behind it is a float and is read
  // and written as one.
  return reinterpret_cast<float*>(IntCell(v, which));
}
// Writes through the bound pointers, so the values land in the built-in cells or in whatever
// BindFftPeakCells attached.
void WritePeakCells(sFftPeakControls& p, int32_t which, const sFftPeakCells& cells) {
  *IntCell(p.peak1Value, which) = cells.peak1;
  *IntCell(p.peak2Value, which) = cells.peak2;
  *FloatCell(p.levelValue, which) = cells.level;
}
sFftPeakCells ReadPeakCells(sFftPeakControls& p, int32_t which) {
  return sFftPeakCells{*IntCell(p.peak1Value, which), *IntCell(p.peak2Value, which),
                       *FloatCell(p.levelValue, which)};
}

// The peak settings a newly placed FFT peak measurement takes (its prepare hook's saved
// settings) follow the controls.
void KeepPeakSettings() {
  const sFftPeakCells now = ReadPeakCells(FftCallbacksC().peaks, 0);
  g_PrepareDefaults.fftPeaks = sFftPeakSettings{now.peak1, now.peak2, now.level};
}

}  // namespace

// Moves the peak controls onto the caller's storage while keeping their present values. All three
// pointers must be non-null for the rebinding to take place, and the storage must outlive the
// controls.
void BindFftPeakCells(sFftPeakCells* current, sFftPeakCells* shadow, sFftPeakCells* factory) {
  sFftPeakControls& p = FftCallbacksC().peaks;
  sFftPeakCells* cells[3] = {current, shadow, factory};
  // Copying has to come before binding: ReadPeakCells follows the old pointers, and after binding
  // it would read the new storage back into itself.
  for (int32_t which = 0; which < 3; ++which) {
    if (cells[which] == nullptr) return;
    *cells[which] = ReadPeakCells(p, which);
  }
  auto bind = [&](sControlValue& v, void* c, void* s, void* f) {
    v.continuous.current = c;
    v.continuous.shadow = s;
    v.continuous.defaultValue = f;
  };
  bind(p.peak1Value, &current->peak1, &shadow->peak1, &factory->peak1);
  bind(p.peak2Value, &current->peak2, &shadow->peak2, &factory->peak2);
  bind(p.levelValue, &current->level, &shadow->level, &factory->level);
}

// ---- the controls

sControl* const* FftFunctionControls(int32_t k) {
  // An index outside the functions gives null rather than an empty list, so callers test the list
  // before walking it.
  return k >= 0 && k < kFunctionCount ? FftCallbacksC().functions[k].list : nullptr;
}
sControl* const* FftPeakControls() { return FftCallbacksC().peaks.list; }

sControl* FftFunctionControl(int32_t k, int32_t id) {
  sControl* const* list = FftFunctionControls(k);
  for (int32_t i = 0; list && list[i]; ++i)
    if (list[i]->id == id) return list[i];
  return nullptr;
}

sControl* FftPeakControl(int32_t id) {
  for (sControl* const* l = FftPeakControls(); *l; ++l)
    if ((*l)->id == id) return *l;
  return nullptr;
}

// Puts all FFT controls at factory state. Each function's three records move into the group's
// settings block when it is complete and large enough; otherwise the controls stay on their own
// records. Peak cells are reset wherever they are bound at the time.
void InitFftControls() {
  sFftControls& c = FftCallbacksC();
  // The first function's block holds the records of all functions, one after another at
  // FftRecordOffset(k). The offset for kFunctionCount is therefore the end of the last record and
  // the smallest size that fits.
  const sSettingsBlock block = GetGroupSettingsBlock(FunctionGroup(0));
  const bool inSection = block.current && block.shadow && block.defaults &&
                         block.size >= FftRecordOffset(kFunctionCount);
  for (int32_t k = 0; k < kFunctionCount; ++k) {
    sFftFunctionControls& f = c.functions[k];
    const sFftRecord factory{kFftWindowHanning, kFftFactoryResolution, FactoryFftScale(k)};
    sFftRecord* current = &f.ownCurrent;
    sFftRecord* shadow = &f.ownShadow;
    sFftRecord* defaults = &f.ownFactory;
    if (inSection) {
      current = reinterpret_cast<sFftRecord*>(block.current + FftRecordOffset(k));
      shadow = reinterpret_cast<sFftRecord*>(block.shadow + FftRecordOffset(k));
      defaults = reinterpret_cast<sFftRecord*>(block.defaults + FftRecordOffset(k));
    }
    // The block is addressed in bytes, so the record is copied in whole. All three copies get the
    // factory values before the controls are bound to them.
    std::memcpy(current, &factory, sizeof factory);
    std::memcpy(shadow, &factory, sizeof factory);
    std::memcpy(defaults, &factory, sizeof factory);
    BindFunctionCells(f, current, shadow, defaults);
  }
  sFftPeakControls& p = c.peaks;
  const sFftPeakCells factory = kFftFactoryPeaks;
  for (int32_t which = 0; which < 3; ++which) WritePeakCells(p, which, factory);
  // Must follow the writes above, since it copies the current cells into the defaults for new peak
  // measurements.
  KeepPeakSettings();
  p.levelLimits = kDefaultCase.limits;
  p.levelValue.continuous.units = &kUnitsDbm;
  // The lookup happens here rather than when the records are built, so the control may belong to a
  // group set up in between. A null result simply leaves the list empty.
  p.linked[0] = FindControl(kGroupRunActions, kRunCtlAnalyzeSet);
  p.linked[1] = nullptr;
}

// ---- the callbacks

void FftWindowChanged(sControl* control, uint32_t) {
  const int32_t k = FunctionOfControl(control);
  if (k < 0) return;
  // Acquisition is paused before the parameter changes, so that a window change does not meet a
  // calculation in progress.
  PauseAcquisition();
  cFftNeighbours& n = FftCallbacksN();
  n.SetFftWindowParam(k, OneOfNCurrent(control));
  // The definition is touched after the parameter is set, so whatever reacts to the touch finds
  // the new window.
  n.TouchDerivedDefinition(k);
  RequestFunctionSource(k);
}

void FftScaleChanged(sControl* control, uint32_t) {
  const int32_t k = FunctionOfControl(control);
  if (k < 0) return;
  PauseAcquisition();
  cFftNeighbours& n = FftCallbacksN();
  n.SetFftScaleParam(k, OneOfNCurrent(control));
  n.TouchDerivedDefinition(k);
  RequestFunctionSource(k);
  // Outside a reapply, a scale change also writes 0 to the function's scale-follow control. During
  // a reapply it is skipped, so the recalled value of that control is not overwritten.
  if (g_ReapplyFlag.load() == 0) {
    const int32_t zero = 0;
    if (sControl* follow = FindControl(control->group, kFunctionCtlScaleFollow)) SetControlValue(&zero, follow);
  }
}

// Puts the resolution of function k back to its default by writing the current cell directly,
// leaving the shadow as it is. The peak level's units and limits are chosen again first, and that
// happens even when k is out of range.
void ResetFftResolution(int32_t k) {
  ValidateFftPeakLevel(nullptr, nullptr);
  if (k < 0 || k >= kFunctionCount) return;
  sContinuousValue& v = FftCallbacksC().functions[k].resolutionValue.continuous;
  *static_cast<float*>(v.current) = *static_cast<const float*>(v.defaultValue);
}

// Chooses the peak level's units and limits from the state of the source and ignores both
// arguments, which is why ResetFftResolution can pass nulls. A logarithmic function gets -400 to
// 200 dB; a linear one gets -10 to 10 in unit intervals or -1 to 1 otherwise.
void ValidateFftPeakLevel(sControl*, sControlRequest*) {
  cFftNeighbours& n = FftCallbacksN();
  const sPeakLevelCase* chosen = &kDefaultCase;
  // While settings are reapplied the source and scale may not be in place yet, so they are not
  // consulted. The case used has the widest range and the finest resolution, and its -400 to 200
  // contains both linear ranges.
  if (g_ReapplyFlag.load() != 0) {
    chosen = &kRecallReapply;
  } else {
    sControl* sourceControl = FindControl(kGroupMeasureSetup, kMeasCtlSource);
    const int32_t source = sourceControl ? GetOneOfNValue(sourceControl) : -1;
    // Category 3 is handled as the math functions: the index within the category selects whose
    // scale control is read.
    if (source != -1 && n.SignalCategory(source) == 3) {
      const int32_t function = n.SignalIndexInCategory(source);
      sControl* scale = FftFunctionControl(function, kFftCtlScale);
      if (scale && OneOfNCurrent(scale) == kFftScaleLinear)
        chosen = n.SignalVerticalUnits(source).firstUnit == kUnitUnitInterval ? &kLinearUi : &kLinearOther;
    }
  }
  SetPeakLevelCase(*chosen);
  // The level itself was not written, so its control has to be reported as changed for the new
  // units and limits to be noticed.
  NotifyControlChanged(&FftCallbacksC().peaks.level_);
}

// The defaults for new measurements are updated first and in every case. Only when a slot is being
// edited is acquisition paused and that slot given the same numbers.
void FftPeakSettingsChanged(sControl*, uint32_t) {
  KeepPeakSettings();
  const int32_t slot = FftCallbacksN().EditedMeasSlot();
  if (slot < 0) return;
  PauseAcquisition();
  const sFftPeakCells now = ReadPeakCells(FftCallbacksC().peaks, 0);
  SetSlotFftPeaks(slot, now.peak1, now.peak2, static_cast<double>(now.level));
}

const sUnits* FftPeakLevelUnits() { return FftCallbacksC().peaks.levelValue.continuous.units; }

// Fills four values: minimum, maximum, resolution and the first step; the second step is not
// reported. In the default case they are about -400, 200, 0.01 and 0.1, widened from float.
void FftPeakLevelLimits(double out[4]) {
  const sLimitsFloat& l = FftCallbacksC().peaks.levelLimits;
  out[0] = l.min;
  out[1] = l.max;
  out[2] = l.resolution;
  out[3] = l.stepA;
}

cFftNeighbours& FftNeighbours() { return FftCallbacksN(); }
void InstallFftNeighbours(std::unique_ptr<cFftNeighbours> impl) {
  g_fftCallbacksNeighbours.Install(std::move(impl));
}

// Reads the source from control 1 of the function's group; without that control the answer is -1,
// which RequestFunctionSource takes as no source.
int32_t cFftNeighbours::FunctionFirstSource(int32_t k) {
  sControl* c = FindControl(FunctionGroup(k), 1);
  return c ? GetOneOfNValue(c) : -1;
}
// The signal model's answers while it holds the signal.
int32_t cFftNeighbours::SignalCategory(int32_t id) {
  if (g_pSignalMgr && g_pSignalMgr->Signal(id)) return g_pSignalMgr->Signal(id)->GetCategory();
  return SignalCategoryOfId(id);
}
// Without the signal in the model, the index comes from the id: kFirstFunction + 2 gives 2, and an
// id outside the function range gives -1.
int32_t cFftNeighbours::SignalIndexInCategory(int32_t id) {
  if (g_pSignalMgr && g_pSignalMgr->Signal(id))
    return g_pSignalMgr->Signal(id)->GetIndexInCategory();
  return id >= kFirstFunction && id < kFirstFunction + kFunctionCount ? id - kFirstFunction : -1;
}
// Units are known only while the model holds the signal; otherwise the unknown units are returned.
sUnits cFftNeighbours::SignalVerticalUnits(int32_t id) {
  if (g_pSignalMgr && g_pSignalMgr->Signal(id))
    return g_pSignalMgr->Signal(id)->GetVerticalUnits(sContext(-1));
  return kUnknownUnits;
}
