#include "app/core_wiring.h"

#include <cstring>
#include <memory>

#include "acquisition/acq_cycles.h"
#include "acquisition/acq_if.h"
#include "app/calibration_wiring.h"
#include "acquisition/board_id.h"
#include "acquisition/nvram.h"
#include "core/analysis_requests.h"
#include "core/instrument_info.h"
#include "core/user_messages.h"
#include "display/text_win.h"
#include "drivers/scope_device.h"
#include "gui/main_frame.h"
#include "gui/scope_view.h"
#include "math/function_settings.h"
#include "measure/meas_definitions.h"
#include "measure/measurement_slots.h"
#include "platform/ui/message.h"
#include "remote/remote_report.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/digital_pods.h"
#include "settings/marker_modes.h"
#include "settings/settings_bracket.h"
#include "signals/analyzer.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_mgr.h"
#include "settings/setup_slots.h"
#include "platform/os/sysinfo.h"

namespace {

// Each partner is looked up when it is needed: the objects behind the pointers come and go
// with the start-up and the shutdown.
class cAppUserMessageNeighbours final : public cUserMessageNeighbours {
 public:
  void RegisterCalMessages() override {
    if (g_pAcqIF) g_pAcqIF->RegisterCalMessages();
    RegisterCalibrationPrompts();
  }
  void ReportShownMessage(int32_t n) override { ReportDeviceError(n); }
  void PublishStatusText(const char* text) override { ::PublishStatusText(text); }
  void WriteStatusLine(int32_t colour, const char* text) override {
    sTextWin* win = g_pStatusLine;
    SetTextWinColor(win, colour);
    PrintTextWinAt(win, 0, 0, text);
    ClearTextWinToEnd(win, 0, static_cast<int32_t>(std::strlen(text)));
  }
  void BlankStatusLine() override { RefreshTextWin(g_pStatusLine); }
  bool IsRecallInProgress() override { return ::IsRecallInProgress(); }
  void CloseMainWindow() override {
    if (g_pMainFrame) ui::PostMessage(g_pMainFrame->GetSafeHwnd(), WM_CLOSE, 0, 0);
  }
};

class cAppInstrumentInfoNeighbours final : public cInstrumentInfoNeighbours {
 public:
  int32_t AcqBoardId() override { return GetAcqBoardId(); }
  int32_t AcqBoardRevision() override { return GetAcqBoardRevision(); }
  void WriteNvramSerial(const char* cells, size_t count) override {
    if (cMonolNvRamStream* stream = g_pNvSerialStream) {
      stream->Rewind();
      stream->Write(cells, count);
    }
  }
  void ReadNvramSerial(char* cells, size_t count) override {
    if (cMonolNvRamStream* stream = g_pNvSerialStream) {
      stream->Rewind();
      stream->Read(cells, count);
    }
  }
  bool IsBoardWindowMapped() override { return g_pBoardWindow != nullptr; }
};

class cAppAnalysisNeighbours final : public cAnalysisNeighbours {
 public:
  // The math functions' operands, from the function settings section.
  int32_t FunctionOperandMode(int32_t function, bool pending) override {
    const sFuncSettings* r = FunctionRecordOf(function, pending);
    return r ? ::FunctionOperandMode(*r) : -1;
  }
  int32_t FunctionOperand(int32_t function, int32_t which, bool pending) override {
    const sFuncSettings* r = FunctionRecordOf(function, pending);
    return r && which >= 0 && which < 2 ? r->sources[which] : -1;
  }
  // A measurement function's sources: those of its measurement slot (one or two).
  bool SlotSources(int32_t function, int32_t* s1, int32_t* s2, bool pending) override {
    const sFuncSettings* r = FunctionRecordOf(function, pending);
    const sMeasurementSlot* slot = r ? GetMeasurementSlot(r->measurementSlot) : nullptr;
    if (slot == nullptr) return false;
    *s1 = slot->w.source1;
    *s2 = IsTwoSourceMeasurement(slot->w.kind) ? slot->w.source2 : -1;
    return true;
  }
  void PauseWhenRunning() override {
    if (g_AcqRunning || g_AnalyzerRunning) PauseAcquisition();
  }
  // The markers: their effective mode and sources, and the redisplay that puts them on a signal.
  int32_t MarkerMode() override { return GetMarkerMode(); }
  int32_t MarkerSource(int32_t which) override {
    if (which < 0 || which > 1) return -1;
    const int32_t id = which == 0 ? kMarkerSourceAId : kMarkerSourceBId;
    return FindControl(kGroupMarkers, id) ? GetControlInt(kGroupMarkers, id) : -1;
  }
  void RedisplayWithMarkers(int32_t signal) override {
    if (cScopeSignal* s = SignalOf(signal)) s->RedisplayWithMarkers();
  }
  // The digital channels of bus 0-3 (a bus signal's id names its bus too).
  sSignalSet BusMembers(int32_t bus) override {
    sSignalSet members(kSignalCount - 1);
    const int32_t index = bus >= kFirstBus ? bus - kFirstBus : bus;
    GetBusMembers(index, &members);
    return members;
  }
  void ResetAnalyzer(int32_t full) override { ::ResetAnalyzer(full != 0); }
  // The drain runs paused, on a settings thread: the analysis is asked for, run and waited for.
  // The wait ends when the analyzer is idle; a long analysis gives up through its guard, and a
  // closing program stops waiting.
  void AnalyzeChanged(const sSignalSet& set) override {
    cAnalyzer* analyzer = g_pAnalyzer;
    if (analyzer == nullptr) return;
    analyzer->RequestAnalysis(set);
    analyzer->Run();
    analyzer->WaitIdleUnless([] { return g_AppExiting.load() != 0; });
  }
  void OrRequestWord(int32_t signal, uint32_t kinds) override {
    if (sSignalAnalysisRecord* r = SignalAnalysisRecord(signal)) r->requestWord |= kinds;
  }
  // The signal's request word takes the kinds and the analyzer measures it again (no new data).
  void UpdateMarkerMeasure(int32_t signal, uint32_t kinds) override {
    if (SignalAnalysisRecord(signal) == nullptr) return;
    OrRequestWord(signal, kinds);
    cAnalyzer* analyzer = g_pAnalyzer;
    if (analyzer == nullptr) return;
    sSignalSet one(kSignalCount - 1);
    one.Add(signal);
    analyzer->RequestMeasure(one);
    analyzer->Run();
  }
  void ApplyResultKinds(int32_t maskSource, uint32_t kinds) override {
    if (kinds == 0) return;
    if (maskSource == -1) {
      for (sSignalAnalysisRecord& r : g_SignalAnalysis) r.pendingReadouts |= kinds;
    } else if (sSignalAnalysisRecord* r = SignalAnalysisRecord(maskSource)) {
      r->pendingReadouts |= kinds;
    }
  }
  int32_t MaskTestSource() override {
    return FindControl(kGroupMaskTest, kMaskSourceId) ? GetControlInt(kGroupMaskTest, kMaskSourceId)
                                                      : -1;
  }
  void RedrawWaveformArea() override { ViewNeighbours().RedrawWaveformArea(false); }
  void AddChangeBits(int32_t signal, uint32_t bits, int32_t context) override {
    if (cScopeSignal* s = SignalOf(signal)) s->SetVerticalChangeBitsOr(bits, context);
  }

 private:
  static constexpr int32_t kMaskSourceId = 1;
  // The signal of an id 0-55 (null outside, or without a signal manager).
  static cScopeSignal* SignalOf(int32_t id) {
    if (id < 0 || id >= kSignalCount || g_pSignalMgr == nullptr) return nullptr;
    return g_pSignalMgr->Signal(id);
  }
};

}  // namespace

void InstallCoreContracts() {
  InstallUserMessageNeighbours(std::make_unique<cAppUserMessageNeighbours>());
  InstallInstrumentInfoNeighbours(std::make_unique<cAppInstrumentInfoNeighbours>());
  InstallAnalysisNeighbours(std::make_unique<cAppAnalysisNeighbours>());
  // A request to shut the system down ends Vantor in order; the host stays up.
  plat::sysinfo::SetShutdownHook([](bool) { UserMessageNeighbours().CloseMainWindow(); });
}
