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

// What the drain needs of the signal model, the measurement engine, the markers, the math
// functions and the display (installed by them; defaults do nothing and know only the fixed ids).
struct sAnalysisNeighbours {
  int32_t (*signalCategory)(int32_t signal);                // 0 analog ... 6 database
  int32_t (*functionOperandMode)(int32_t function, bool pending);  // -1: none
  int32_t (*functionOperand)(int32_t function, int32_t which, bool pending);  // source id or -1
  bool (*slotSources)(int32_t function, int32_t* s1, int32_t* s2, bool pending);
  sSignalSet (*busMembers)(int32_t bus);
  void (*resetAnalyzer)(int32_t full);
  void (*analyzeChanged)(const sSignalSet& set);  // the measurement engine's analysis pass
  void (*updateMarkerMeasure)(int32_t signal, uint32_t kinds);
  void (*redisplayWithMarkers)(int32_t signal);
  void (*redrawWaveformArea)();
  void (*addChangeBits)(int32_t signal, uint32_t bits, int32_t context);
  int32_t (*markerSource)(int32_t which);  // 0 first, 1 second; -1 none
  int32_t (*markerMode)();
  void (*orRequestWord)(int32_t signal, uint32_t kinds);
  // The pending result kinds go to the mask-test source's measurement record, or (-1) to
  // every readout.
  void (*applyResultKinds)(int32_t maskSource, uint32_t kinds);
  int32_t (*maskTestSource)();  // 23/1
};
sAnalysisNeighbours& AnalysisNeighbours();
void ResetAnalysisNeighbours();

// Empties every request set and the source-usage table, clears the given-up flag and both
// kinds masks.
void ResetAnalysisRequests();
// Notify of control 43/9 "AnalyzeSet".
void AnalyzeRequestedSignals();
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

// The channels in use (Part of the channel sets; the run controls set it on Clear Display).
extern sSignalSet g_ChannelsInUse;
// Reapply flag of setup recall: while raised, function settings are read from pending copies.
extern std::atomic<int32_t> g_ReapplyFlag;
