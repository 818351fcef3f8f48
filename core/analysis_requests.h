// Analysis requests and source usage.
//
// Changes that need new analysis, new measurements or new marker readouts are collected here
// (signal ids into request sets, request kinds into masks) and the deferred event control
// "AnalyzeSet" (43/9) is marked for refresh; its notify drains everything once at the end of the
// update pass. The source-usage table records which acquired channels (ids 0-35) each signal's
// users rest on.
//
// The sets, masks and counters are written only inside the settings-change bracket (GUI and
// remote threads) and by the analyzer while the settings code is not draining them.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/signal_categories.h"
#include "core/signal_set.h"

struct sAnalysisRequests {
  sSignalSet changedData{55};
  sSignalSet measureRequest{55};
  sSignalSet markerUpdate{55};
  sSignalSet awaitingData{36};
  sSignalSet givenUp{55};
  uint32_t pendingKinds = 0;  // measurement request kinds
  uint32_t pendingResults = 0;
};
extern sAnalysisRequests g_AnalysisRequests;
extern std::atomic<int32_t> g_GivenUpFlag;
extern std::atomic<int32_t> g_AnalyzerResetPending;

// What the drain needs of its neighbours above: the signal model, the math functions, the
// measurement engine, the markers, the display, and the settings bracket that holds the
// acquisition while the requests are drained. The defaults are the instrument without them: they
// do nothing, know only the fixed categories of the signal ids and have no operands, markers or
// mask test.
class cAnalysisNeighbours {
 public:
  virtual ~cAnalysisNeighbours() = default;
  // kCategoryAnalog ... kCategoryDatabase (core/signal_categories.h).
  virtual int32_t SignalCategory(int32_t signal) { return SignalCategoryOfId(signal); }
  // The operand mode of math function 0-7 (of its pending copy while a recall reapplies); -1:
  // none.
  virtual int32_t FunctionOperandMode(int32_t /*function*/, bool /*pending*/) { return -1; }
  // Operand 0 or 1 of a math function: a source id, or -1.
  virtual int32_t FunctionOperand(int32_t /*function*/, int32_t /*which*/, bool /*pending*/) {
    return -1;
  }
  // The two sources of a function in slot mode; false when it has none.
  virtual bool SlotSources(int32_t /*function*/, int32_t* /*s1*/, int32_t* /*s2*/,
                           bool /*pending*/) {
    return false;
  }
  virtual sSignalSet BusMembers(int32_t /*bus*/) { return sSignalSet(55); }
  virtual void ResetAnalyzer(int32_t /*full*/) {}
  // The measurement engine's analysis pass.
  virtual void AnalyzeChanged(const sSignalSet& /*set*/) {}
  virtual void UpdateMarkerMeasure(int32_t /*signal*/, uint32_t /*kinds*/) {}
  virtual void RedisplayWithMarkers(int32_t /*signal*/) {}
  virtual void RedrawWaveformArea() {}
  virtual void AddChangeBits(int32_t /*signal*/, uint32_t /*bits*/, int32_t /*context*/) {}
  // The source of marker 0 (first) or 1 (second); -1: none.
  virtual int32_t MarkerSource(int32_t /*which*/) { return -1; }
  virtual int32_t MarkerMode() { return 0; }
  virtual void OrRequestWord(int32_t /*signal*/, uint32_t /*kinds*/) {}
  // The pending result kinds go to the mask-test source's measurement record, or (-1) to every
  // readout.
  virtual void ApplyResultKinds(int32_t /*maskSource*/, uint32_t /*kinds*/) {}
  // The source of the mask test (23/1); -1: none.
  virtual int32_t MaskTestSource() { return -1; }
  // Holds the acquisition loop and the analyzer idle while either runs (the settings bracket's
  // pause).
  virtual void PauseWhenRunning() {}
};
cAnalysisNeighbours& AnalysisNeighbours();                                 // never null
void InstallAnalysisNeighbours(std::unique_ptr<cAnalysisNeighbours> impl);  // null: defaults

// Empties every request set and the source-usage table, clears the given-up flag and both
// kinds masks.
void ResetAnalysisRequests();
// Notify of control 43/9 "AnalyzeSet".
void AnalyzeRequestedSignals();
// An analysis request is pending: signals wait in the request sets for the drain at the end of
// the update pass (a settings change in progress). Read on the GUI thread, which changes settings
// itself.
bool AnalysisRequestPending();
// Notify of control 43/31 (action 447): hands the given-up analyses back.
void FlushStoppedRequests();
// Moves the channels in use out of the request sets until fresh data arrives.
void DeferInUseChannels();
// ORs into target the source-usage set of the signal and of each of its members.
void CollectUsedChannels(sSignalSet& target, int32_t signal);
// The signals (highest id 54) that one or two sources (-1 none) rest on. A math function that
// (through its operands) uses itself contributes nothing further: the walk never revisits a
// function.
void ResolveSourceSet(sSignalSet& out, int32_t source1, int32_t source2);
// Adds (add 1) or removes (add 0) one reference of a user to the acquired channels the sources
// rest on.
void UpdateSourceUsage(int32_t add, int32_t source1, int32_t source2);
// The source-usage set of a signal (0-54) and the counter (user, channel 0-35).
sSignalSet GetSourceUsage(int32_t signal);
int32_t GetSourceUsageCount(int32_t user, int32_t channel);

// The channels in use (one of the channel sets; the run controls set it on Clear Display).
extern sSignalSet g_ChannelsInUse;
// Reapply flag of setup recall: while raised, function settings are read from pending copies.
extern std::atomic<int32_t> g_ReapplyFlag;
