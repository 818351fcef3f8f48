// The passes that decide what to re-measure after an acquisition: ScheduleAnalysis hands the
// analyzer the math functions whose partner sources got new data (so a function of a fresh and a
// stale source sees current data), and SettleDependentMeasurements re-measures the live sources of
// functions and two-source measurements until no pass finds work (at most 11 passes).
//
// What they read of the math functions (their derived definitions, each signal's dependants, the
// signals a function rests on) and of the acquisition (what the last one brought) comes through
// the neighbours below, which the application fills from the math functions.
#pragma once
#include <cstdint>
#include <memory>

#include "core/signal_set.h"

constexpr int32_t kDerivedSourceMax = 8;
constexpr int32_t kSettlePassLimit = 11;

// Operand modes of a derived definition the passes look at.
constexpr int32_t kOperandTwoSignals = 0;
constexpr int32_t kOperandNSignals = 6;
constexpr int32_t kOperandSlot = 7;

// The links of one derived definition: its sources (55 or above: none), the per-source state
// (1: the source brought new data in this cycle) and the two per-source held words (1: the source
// rests only on stored waveforms).
struct sDerivedLinks {
  int32_t operandMode = -1;
  int32_t sourceCount = 0;
  int32_t sources[kDerivedSourceMax] = {55, 55, 55, 55, 55, 55, 55, 55};
  int32_t state[kDerivedSourceMax] = {};
  int32_t held[kDerivedSourceMax][2] = {};
};

class cAnalysisSchedulingNeighbours {
 public:
  virtual ~cAnalysisSchedulingNeighbours() = default;
  // The derived definitions (null past the end).
  virtual int32_t DerivedCount() { return 0; }
  virtual sDerivedLinks* Derived(int32_t /*index*/) { return nullptr; }
  // The derived definitions that read the signal; returns the count written (at most capacity).
  virtual int32_t Dependants(int32_t /*signal*/, sDerivedLinks** /*out*/, int32_t /*capacity*/) {
    return 0;
  }
  // The signals the last acquisition brought (default: none).
  virtual sSignalSet AcquiredSet() { return sSignalSet(56); }
  // The function rests only on stored waveforms.
  virtual bool RestsOnlyOnMemories(int32_t /*signal*/) { return false; }
  // Adds the channels and digital channels the signal rests on (the source-usage table of the
  // analysis requests, below this module: the default reads it).
  virtual void AddLiveSources(int32_t signal, sSignalSet& set);
  // Measures the signal at once (its measure operation with no new data).
  virtual void MeasureNow(int32_t signal);
};
cAnalysisSchedulingNeighbours& AnalysisSchedulingNeighbours();  // never null
void InstallAnalysisSchedulingNeighbours(std::unique_ptr<cAnalysisSchedulingNeighbours> impl);

// After each acquisition cycle (false) or from the acquisition loop (true: measure at once).
void ScheduleAnalysis(bool measureNow);
// After each acquisition of the inner loop. Returns the passes that found work.
int32_t SettleDependentMeasurements();

// Rings of instances of one multi-source measurement.
struct sMeasInstance;
bool RingHasValidPartner(const sMeasInstance* instance);
bool RingHasSourceIn(const sSignalSet& set, const sMeasInstance* instance);
void MarkRingStale(sMeasInstance* instance);
void AddRingSources(sSignalSet& set, const sMeasInstance* instance);
