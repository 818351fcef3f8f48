// A small world for the measurement slot tests: the signal manager with simulated data and the
// engine's tables, and slot neighbours that display a chosen set of signals and keep what the
// writers print into the text panels.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/signal_set.h"
#include "core/source_names.h"
#include "measure/analysis_tables.h"
#include "measure/meas_prepare_hooks.h"
#include "measure/meas_slot_neighbours.h"
#include "measure/measurement_settings.h"
#include "measure/measurement_slots.h"
#include "signals/buffer_mgr.h"
#include "signals/measurement_state.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_mgr.h"

class cFakeSlotNeighbours : public cMeasSlotNeighbours {
 public:
  bool IsRecallInProgress() override { return recall; }
  int32_t MarkerMode() override { return markerMode; }
  bool IsSignalDisplayed(int32_t signal) override { return displayed.Contains(signal); }
  void PrintPanelText(const char* panel, int32_t row, int32_t column, const char* text,
                      int32_t) override {
    std::string& line = panels[panel][row];
    const size_t at = static_cast<size_t>(column);
    const std::string t = text;
    if (line.size() < at + t.size()) line.resize(at + t.size(), ' ');
    line.replace(at, t.size(), t);
  }
  void ShowPanel(const char* panel, int32_t, int32_t) override { shown[panel] = true; }
  void HidePanel(const char* panel) override { shown[panel] = false; }

  bool AcquisitionEnabled() override { return acquisitionEnabled; }
  bool SourcesNeedAcquisition(int32_t, int32_t) override { return needsAcquisition; }
  bool RecordSureToCome() override { return recordSureToCome; }
  int32_t RunAcquisitionPass(int32_t) override {
    passCounter = g_DigitizePassCounter.load();
    return Pass(passResult);
  }
  int32_t DigitizeOnce(int32_t) override { return Pass(digitizeResult); }
  void* RegisterDeviceClear(void (*callback)(void*), void* context) override {
    clear = callback;
    clearContext = context;
    return &clear;
  }
  void UnregisterDeviceClear(void* handle) override {
    if (handle == &clear) clear = nullptr;
  }
  int32_t SignalDataKind(int32_t signal) override { return signal == databaseSource ? 7 : 0; }
  bool HistogramDefined() override { return histogram; }
  void SlotInstancesMoved(int32_t from, int32_t to) override { moves.push_back({from, to}); }
  void SlotInstancesReleased(int32_t slot) override { released.push_back(slot); }
  // A pass: a device clear arrives during it when asked (the pass then fails as aborted).
  int32_t Pass(int32_t result) {
    ++passes;
    if (clearDuringPass && clear) {
      clear(clearContext);
      return 2;
    }
    return result;
  }

  // Text of a panel row from `column`, `width` characters ("" beyond what was printed).
  std::string Text(const char* panel, int32_t row, int32_t column, int32_t width) {
    const std::string& line = panels[panel][row];
    if (line.size() <= static_cast<size_t>(column)) return "";
    return line.substr(static_cast<size_t>(column), static_cast<size_t>(width));
  }

  bool recall = false;
  int32_t markerMode = 0;
  sSignalSet displayed{kMeasSourceNone};
  std::map<std::string, std::map<int32_t, std::string>> panels;
  std::map<std::string, bool> shown;
  bool acquisitionEnabled = false, needsAcquisition = false, clearDuringPass = false;
  bool recordSureToCome = true;
  bool histogram = false;
  int32_t passResult = 0, digitizeResult = 0, passes = 0, databaseSource = -1;
  int32_t passCounter = -1;  // the digitize pass counter during the last acquisition pass
  void (*clear)(void*) = nullptr;
  void* clearContext = nullptr;
  std::vector<std::pair<int32_t, int32_t>> moves;
  std::vector<int32_t> released;
};

// Installs the engine's world and the fake neighbours; undone at destruction.
class cSlotWorld {
 public:
  cSlotWorld() {
    g_MeasurementSettings = sMeasurementSettings{};
    g_MeasurementSettings.bottomBarSlot = -1;
    g_MeasurementSettings.statisticsSelect = 1;
    g_MeasurementSettings.secondSlope = 2;
    g_PrepareDefaults = sPrepareDefaults{};
    RebuildChannelLabels();
    RebuildSourceLists();
    EnsureSignalMgr(sSignalMgrConfig());
    EnableSimulatedData();
    InitAnalysis();
    auto n = std::make_unique<cFakeSlotNeighbours>();
    fake = n.get();
    InstallMeasSlotNeighbours(std::move(n));
  }
  ~cSlotWorld() {
    InstallMeasSlotNeighbours(nullptr);
    FreeAnalysisEngineTables();
    DeleteSignalMgr();
    for (auto& r : g_SignalAnalysis) r = sSignalAnalysisRecord();
    g_MeasurementSettings = sMeasurementSettings{};
  }
  // Makes the current measurement `type` on the sources and adds it at slot 0.
  void Place(int32_t type, int32_t source1, int32_t source2 = -1) {
    SetCurrent(type, source1, source2);
    AddMeasurementSlot(-1);
  }
  static void SetCurrent(int32_t type, int32_t source1, int32_t source2 = -1) {
    sMeasurementWords& w = g_MeasurementSettings.current;
    w = sMeasurementWords{};
    w.kind = type;
    w.source1 = source1;
    w.source2 = source2 < 0 ? source1 : source2;
    w.words[0] = 1;  // the whole display
    w.words[1] = 1;
  }
  static int32_t KindOf(int32_t slot) {
    const sMeasurementSlot* s = GetMeasurementSlot(slot);
    return s ? s->w.kind : -1;
  }
  static int32_t SourceOf(int32_t slot) {
    const sMeasurementSlot* s = GetMeasurementSlot(slot);
    return s ? s->w.source1 : -1;
  }
  cFakeSlotNeighbours* fake = nullptr;
};
