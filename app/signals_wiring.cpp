#include "app/signals_wiring.h"

#include <algorithm>
#include <memory>

#include "acquisition/acq_signal_neighbours.h"
#include "analysis/masks/mask_drawing.h"
#include "analysis/masks/mask_engine.h"
#include "analysis/masks/mask_navigation.h"
#include "analysis/masks/mask_regions.h"
#include "analysis/masks/mask_result_readouts.h"
#include "analysis/masks/mask_results.h"
#include "analysis/masks/mask_settings_ids.h"
#include "analysis/serial/serial_analysis_params.h"
#include "app/serial_data_wiring.h"
#include "display/signal_display.h"
#include "measure/analysis_scheduling.h"
#include "measure/db_profiles.h"
#include "measure/meas_kernel_table.h"
#include "measure/measure_engine.h"
#include "measure/jitter_frame.h"
#include "measure/meas_algorithm_hooks.h"
#include "measure/meas_instances.h"
#include "measure/meas_result_fields.h"
#include "measure/measurement_slots.h"
#include "measure/result_units.h"
#include "core/busy_notice.h"
#include "acquisition/acq_cycles.h"
#include "acquisition/acq_if.h"
#include "core/run_state.h"
#include "display/display_manager.h"
#include "display/screen_coords.h"
#include "display/text_win.h"
#include "gui/view_meas_commands.h"
#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "math/function_builders.h"
#include "math/function_definitions.h"
#include "math/function_math_neighbours.h"
#include "math/function_settings.h"
#include "settings/fft_callbacks.h"
#include "settings/function_controls.h"
#include "settings/settings_bracket.h"
#include "signals/buffer_mgr.h"
#include "signals/colour_grade_decay.h"
#include "signals/signal_classes.h"
#include "settings/display_settings.h"
#include "math/operator_kinds.h"
#include "quaver/quaver.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "signals/acquisition_neighbours.h"
#include "signals/scope_signal.h"
#include "signals/signal_display.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"
#include "signals/signal_settings_neighbours.h"
#include "analysis/masks/mask_test_hooks.h"

namespace {

// The control database's answers.
class cControlDatabaseAnswers final : public cSignalSettingsNeighbours {
 public:
  double ControlValue(int32_t group, int32_t id) override { return GetControlDouble(group, id); }
  sUnits ControlUnits(int32_t group, int32_t id) override {
    const sControl* c = FindControl(group, id);
    if (c && c->kind == kControlContinuous && c->value && c->value->continuous.units)
      return *c->value->continuous.units;
    return kUnknownUnits;
  }
};

}  // namespace

namespace {

// The math functions switch their signals on and off through the display manager.
class cAppFunctionDisplay final : public cFunctionDisplayNeighbours {
 public:
  bool DisplaySignalOn(int32_t signal) override { return ::DisplaySignalOn(signal) != 0; }
  void DisplaySignalOff(int32_t signal, int32_t redraw) override { ::DisplaySignalOff(signal, redraw); }
  bool IsSignalDisplayed(int32_t signal) override { return ::IsSignalDisplayed(signal) != 0; }
};

// The evaluation stops the acquisition at a run limit and skips what roll mode cannot compute.
class cAppDerivedEval final : public cDerivedEvalNeighbours {
 public:
  // Bit 1: the zoom window, the display's second window, is shown.
  uint32_t DisplayWindowFlags() override {
    constexpr uint32_t kSecondWindowShown = 0x2;
    return ScreenCoordsNeighbours().ZoomWindowShown() ? kSecondWindowShown : 0;
  }
  bool IsSignalDisplayed(int32_t signal) override { return ::IsSignalDisplayed(signal) != 0; }
  bool RollModeRunning() override {
    return g_BufferMgrSettings.rollDisplay.load() != 0 && g_AcqRunning.load() != 0;
  }
  bool DigitizeCycleInUse() override {
    return g_pAcqIF != nullptr && GetAcqCycle() == g_pAcqIF->GetDigitizeCycle();
  }
  void StopAcquisition() override {
    if (g_pAcqIF) g_pAcqIF->StopAcquisition();
  }
  void SetAcquisitionRunning() override {
    if (g_pAcqIF) g_pAcqIF->SetAcqRunning();
  }
  bool AcquisitionRunning() override { return g_AcqRunning.load() != 0; }
  bool StatusLineSuppressed() override { return MaskStatusLineSuppressed(); }
  void PauseAcquisition() override { ::PauseAcquisition(); }
  // The display settings' decay switch and interval; the percentage is fixed.
  bool ColourGradeDecay(int32_t* percent, int32_t* periodMs) override {
    if (g_DecayEnabled.load() == 0) return false;
    *percent = g_DecayPercentage.load();
    *periodMs = static_cast<int32_t>(std::min<uint32_t>(g_DecayIntervalMs.load(), INT32_MAX));
    return true;
  }
  void DecayDatabase(double factor) override {
    if (auto* db = dynamic_cast<cDatabaseSignal*>(g_pSignalMgr ? g_pSignalMgr->Signal(kDatabaseSignalId) : nullptr))
      db->DecayDatabase(factor);
  }
  // An averaging function counts its records with the ensemble-count measurement (type 20).
  void AddEnsembleCount(int32_t signal) override {
    AddMeasurementInstance(signal, 0, kEnsembleCountType, 0);
  }
  void RemoveEnsembleCount(int32_t signal) override {
    RemoveMeasurementInstance(signal, 0, kEnsembleCountType);
  }
  // A measurement function keeps the per-edge values of its slot's measurement coming.
  void RefMeasurementInstance(int32_t slot, bool add) override {
    AdjustFunctionUsers(add ? 1 : 0, kMeasOwnerSlot, slot, nullptr);
  }
  // The trend reads the per-edge arrays of the measurement in its slot.
  bool MeasurementTrendResults(int32_t slot, sTrendResults* out) override {
    const sMeasInstance* i = FindMeasurementInstance(kMeasOwnerSlot, slot, nullptr);
    if (i == nullptr) return false;
    const sPerEdgeResults& r = PerEdgeResults();
    out->values = r.value;
    out->status = r.status;
    out->positions = r.position;
    out->count = std::clamp(g_EdgeValueCount, 0, kPerEdgeCapacity);
    out->source = r.source;
    sUnits scratch{};
    int32_t difference = 0, notation = 0;
    // A jitter measurement in unit intervals bins unit intervals, not seconds.
    const sUnits* jitterUnits = GetJitterUnitOverride(i->type, JitterUnitsWordOf(i->params));
    if (const sUnits* u = GetMeasurementUnits(i->source, -1, i->type, jitterUnits, &scratch,
                                              &difference, &notation))
      out->units = *u;
    return true;
  }
  // The clock display and eye folding draw the clock recovered on their source.
  bool RecoveredClockEdges(int32_t source, const double** times, int32_t* count,
                           bool* changed) override {
    return RecoveredClockEdgesOf(source, times, count, changed);
  }
  // The real-time eye folds the database too: every source once per recovered clock edge, or
  // the jitter library's eye of its record.
  bool EyeModeOn() override {
    return FindControl(kMaskGroup, kMaskFoldingId) != nullptr &&
           GetControlInt(kMaskGroup, kMaskFoldingId) != 0;
  }
  bool EyeLibraryMode(int32_t source) override { return EyeLibraryModeOf(source); }
  bool ComplianceEyeOn() override { return ComplianceEyeSelected(); }
  // A folded edge moved the source's position: its window follows before it is drawn.
  void RefreshSourceWindow(int32_t source) override {
    cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
    if (cWindowSig* ws = s != nullptr ? s->GetWindowSig(0) : nullptr) ws->Update();
  }
  // The library eye reads the bit rate of the serial data settings; the compliance eye draws the
  // PCI Express bits the mask display shows.
  sEyeLibrarySettings EyeLibrarySettings() override {
    sEyeLibrarySettings s;
    s.bitRate = SerialAnalysisParams().idealDataRate;
    switch (MaskEngineState().eyeBits) {
      case kEyeBitsDeemphasis: s.componentMask = 1u << kQuaverRepeatedBits; break;
      case kEyeBitsTransition: s.componentMask = 1u << kQuaverTransitionBits; break;
      default: break;
    }
    return s;
  }
  void HoldBusyNotice(bool hold) override {
    if (hold && !busy_)
      busy_ = std::make_unique<sBusyNotice>();
    else if (!hold)
      busy_.reset();
  }

  int32_t MaxMemoryDepth() override {
    return g_pAcqIF ? g_pAcqIF->GetMaxMemoryDepth() : cDerivedEvalNeighbours::MaxMemoryDepth();
  }

  void WriteStatusLine(const char* text) override {
    if (g_pStatusLine) PrintTextWinAt(g_pStatusLine, 0, 0, text);
  }
  // The colour-grade database counts the points the source's trace is drawn through; while the
  // mask test runs, the same points are tallied against its regions.
  int32_t AccumulateSourceHits(int32_t source, uint32_t* largest) override {
    const int32_t added = AccumulateDatabaseHits(source, largest);
    if (MaskEngineState().running) {
      // A record whose trace entered the mask is a failure: its first point in the mask is the
      // time the failure navigation zooms onto.
      int32_t firstHit = -1;
      TallyRegionMaskBits(source, &firstHit);
      if (firstHit >= 0) RecordMaskFailureColumn(source, firstHit);
    }
    return added;
  }
  // The mask test counts its source's records in the database against its regions.
  bool MaskTestActive() override { return MaskEngineState().running; }
  void UpdateMaskRegions(cDatabaseSignal& database, bool restarted) override {
    UpdateMaskRegionMap(database, restarted);
    if (restarted) RedrawMaskIfMoved();
  }
  // With stop on failure the first failed record has the GUI thread run the failure stop
  // (action 415), which stops the acquisition through the Stop key: stopping it from here left
  // the run state half stopped and the acquisition thread never ended at shutdown.
  void MaskRecordFailed() override {
    if (GetControlInt(kMaskGroup, kMaskStopOnFailureId) == 0 || !TakeMaskFailureStop()) return;
    PostAction(kActionMaskFailureStop);
  }
  // Each counted record reaches the results panel and the counter readout.
  void MaskCountsChanged() override {
    RefreshMaskTestCounts();
    MeasureMaskResults();
    UpdateMaskCounterDisplay();
  }
  // A run limit of the mask test's database is the mask test's.
  int32_t RunLimitAction(uint32_t, int32_t plain) override {
    return MaskEngineState().running ? kRunLimitOfMaskTest : plain;
  }

 private:
  static constexpr int32_t kEnsembleCountType = 20;
  static constexpr int32_t kActionMaskFailureStop = 415;
  static constexpr int32_t kRunLimitOfMaskTest = 1;
  std::unique_ptr<sBusyNotice> busy_;

};

// The FFT controls hand their selections to the function definitions.
class cAppFftNeighbours final : public cFftNeighbours {
 public:
  void SetFftWindowParam(int32_t definition, int32_t window) override {
    SetDerivedFftWindow(definition, window);
  }
  void SetFftScaleParam(int32_t definition, int32_t scale) override {
    SetDerivedFftScale(definition, scale);
  }
  void TouchDerivedDefinition(int32_t definition) override { ::TouchDerivedDefinition(definition); }
  int32_t FunctionModeWord(int32_t k) override {
    const sFuncSettings* r = FunctionRecord(k);
    return r ? static_cast<int32_t>(r->operand1Kind) : 0;
  }
  int32_t FunctionFirstSource(int32_t k) override {
    const sFuncSettings* r = FunctionRecord(k);
    return r ? r->sources[0] : -1;
  }
  // The slot the view's measurement dialogs edit: its FFT peak measurement takes the peak edits.
  int32_t EditedMeasSlot() override {
    int32_t slot = -1;
    return GetEditedMeasSlot(&slot) ? slot : -1;
  }
};

// The math functions' derived definitions as the analysis scheduling sees them: their sources,
// whether each brought new data in this cycle, and whether each rests only on stored waveforms.
// The passes take a source's news (its state back to 0) in a view kept per definition; the view
// takes the definition's news again once they change.
class cAppAnalysisSchedulingNeighbours final : public cAnalysisSchedulingNeighbours {
 public:
  int32_t DerivedCount() override { return kDerivedIdCount; }
  sDerivedLinks* Derived(int32_t index) override { return View(index); }
  int32_t Dependants(int32_t signal, sDerivedLinks** out, int32_t capacity) override {
    int32_t ids[kDependentsRowCapacity] = {};
    const int32_t count = DependentsOf(signal, ids, kDependentsRowCapacity);
    int32_t written = 0;
    for (int32_t k = 0; k < count && written < capacity; ++k)
      if (sDerivedLinks* links = View(ids[k])) out[written++] = links;
    return written;
  }
  sSignalSet AcquiredSet() override { return TriggeredChannels(); }
  bool RestsOnlyOnMemories(int32_t signal) override {
    return DefinitionRestsOnlyOnMemories(signal);
  }

 private:
  struct sView {
    sDerivedLinks links;
    int32_t news[kDerivedSourceMax] = {};  // the definition's news when the view took them
  };
  sDerivedLinks* View(int32_t id) {
    if (id < 0 || id >= kDerivedIdCount) return nullptr;
    const sDerivedDef* d = FindDerived(id);
    if (d == nullptr) return nullptr;
    sView& v = views_[id];
    sDerivedLinks& l = v.links;
    l.operandMode = d->operandMode;
    l.sourceCount = std::min(d->sourceCount, kDerivedSourceMax);
    for (int32_t j = 0; j < kDerivedSourceMax; ++j) {
      const int32_t src = j < l.sourceCount ? d->sources[j] : kNoSource;
      const bool valid = src >= 0 && src < kNoSource;
      l.sources[j] = valid ? src : kNoSource;
      const int32_t news = valid && d->arrival[src] == kArrived ? 1 : 0;
      if (news != v.news[j]) l.state[j] = news;
      v.news[j] = news;
      l.held[j][0] = valid && d->isStatic[src] ? 1 : 0;
      l.held[j][1] = valid && DefinitionRestsOnlyOnMemories(src) ? 1 : 0;
    }
    return &l;
  }
  sView views_[kDerivedIdCount];
};

}  // namespace

void InstallSignalContracts() {
  InstallSignalDisplayFactory(std::make_unique<cWaveformSignalDisplayFactory>());
  InstallAcquisitionNeighbours(std::make_unique<cAcqSignalNeighbours>());
  InstallSignalSettingsNeighbours(std::make_unique<cControlDatabaseAnswers>());
  // The measurement engine: the analysis pass measures through it, the settings evaluate with it.
  InstallMeasurementNeighbours(std::make_unique<cMeasureEngineNeighbours>());
  InstallMeasureEngineIF(std::make_unique<cMeasureEngine>());
  PublishOperatorKindFlags();
  InstallMathNeighbours(std::make_unique<cFunctionMathNeighbours>());
  InstallFunctionSettingsNeighbours(MakeFunctionSectionAnswers());
  InstallFunctionDisplayNeighbours(std::make_unique<cAppFunctionDisplay>());
  InstallDerivedEvalNeighbours(std::make_unique<cAppDerivedEval>());
  InstallAnalysisSchedulingNeighbours(std::make_unique<cAppAnalysisSchedulingNeighbours>());
  InstallFftNeighbours(std::make_unique<cAppFftNeighbours>());
  // The math functions' builders take their slots of the measurement kernel table.
  SupplyIterFactoryRoutine(kSlotOneSourceBuilder, AsIterRoutine(BuildOneSourceFunction));
  SupplyIterFactoryRoutine(kSlotTwoSourceBuilder, AsIterRoutine(BuildTwoSourceFunction));
}
