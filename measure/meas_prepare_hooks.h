// The prepare, setup and release hooks of the measurement types that need them. A measurement
// slot keeps two edge settings records (source 1 and source 2); a type's prepare hook fills them
// from the saved defaults of the hook when a slot is filled with the type (load 1) and saves them
// as the new defaults when the user's edits are kept (load 0). Setup runs once when an instance is
// made, release when it is removed: they own the instance's large buffers (edge lists, work arrays,
// the recovered clock), held as typed members of the instance's algorithm state.
//
// The saved defaults and the settings the hooks copy (clock recovery, serial decode) are read and
// written on the thread that changes the slot, inside the settings bracket; nothing here locks.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "measure/meas_definitions.h"
#include "measure/meas_edge_settings.h"

struct sEdgeList;

// The FFT peak settings: which peaks (counted from 1) and the level a peak must reach (the
// FFT's vertical units). The measurement setup's peak controls write them.
struct sFftPeakSettings {
  int32_t peak1 = 1;
  int32_t peak2 = 2;
  double level = -40.0;
};

// The saved defaults of the hooks.
struct sPrepareDefaults {
  sMeasEdgeSettings edgeSettings;  // every type whose hook is the generic one or builds on it
  int32_t tieWord = 0;
  int32_t nCycleWords[2] = {0, 0};
  int32_t deltaEdge[2] = {1, 1};
  int32_t deltaSlope[2] = {2, 2};
  int32_t deltaLevel[2] = {3, 3};
  int32_t setupHoldSlope2 = 2;
  int32_t setupHoldWord = 0;
  sFftPeakSettings fftPeaks;  // the FFT peak settings the FFT types take
};
inline sPrepareDefaults g_PrepareDefaults{};

// The clock-recovery and serial-decode settings the hooks copy (their owners fill them).
constexpr int32_t kClockRecoveryExplicit = 6;
struct sClockRecoveryWords {
  int32_t methodWord = 1;  // 1: the clock frequency or an estimate; else recovered
  int32_t flagWord = 1;    // with method word 1: 1 estimate the clock, else the saved frequency
  double clockFrequency = 0.0;
  int32_t method = 0;  // the recovery method; 6 an explicit clock
  int32_t explicitClockSource = -1;
  int32_t edgeSetting = 2;  // the slope of the recovered clock
  double loopBandwidth = 0.0;  // hertz, of the recovery methods that have a loop
  double damping = 0.0;        // of the second-order recovery
};
inline sClockRecoveryWords g_ClockRecoveryWords{};
struct sSerialDecodeWords {
  int32_t sources[3] = {-1, -1, -1};
  int32_t selector = 0;
  int32_t word = 0;
  double value = 0.0;
};
inline sSerialDecodeWords g_SerialDecodeWords{};

// The prepare hooks of the definitions' prepare column (MeasPrepareFn, meas_definitions.h):
// the generic one and the special ones of their types.
using tPrepareHook = MeasPrepareFn;
#define VANTOR_PREPARE_HOOK(name)                                                                \
  int32_t name(int32_t load, int32_t* source1, int32_t* cellA, int32_t* source2, int32_t* cellB, \
               int32_t* source3, int32_t* cellC, int32_t* cellD, int32_t* cellE, int32_t type,   \
               sMeasEdgeSettings* edges1, sMeasEdgeSettings* edges2)
VANTOR_PREPARE_HOOK(PrepareEdgeSpecs);
VANTOR_PREPARE_HOOK(PrepareTie);
VANTOR_PREPARE_HOOK(PrepareSerialClock);
VANTOR_PREPARE_HOOK(PrepareSerialThreeSources);
VANTOR_PREPARE_HOOK(PrepareSerialTwoSources);
VANTOR_PREPARE_HOOK(PrepareClockRecoveryDependent);
VANTOR_PREPARE_HOOK(PrepareNCycleJitter);
VANTOR_PREPARE_HOOK(PreparePhase);
VANTOR_PREPARE_HOOK(PrepareDeltaTime);
VANTOR_PREPARE_HOOK(PrepareSetupHold);
// The width types: the generic hook (their database edges are the engine's own requests).
VANTOR_PREPARE_HOOK(PrepareWidth);
// The FFT peak types: the three FFT peak settings (peak numbers 1 and 2, level) into both edge
// settings' auxWord1, auxMode and auxValue1 (load 1), or back into the saved settings (load 0).
VANTOR_PREPARE_HOOK(PrepareFftPeaks);
#undef VANTOR_PREPARE_HOOK

// What the setup hooks keep for an instance: typed buffers, freed by release (and when the state
// goes away). The serial types' outputs (symbols, bits, recovered clock times) are the instance's
// serial results (measure/serial_results.h), which their setup reserves in full.
struct sMeasAlgorithmState {
  std::unique_ptr<sEdgeList> edgeList;
  int32_t slope = 0;
  int32_t auxWord1 = 0;
  int32_t auxMode = 0;
  double auxValue2 = 0.0;
  ~sMeasAlgorithmState();
};

// Setup and release by type (types without hooks: nothing). Setup returns false when a buffer
// could not be had; the state then holds none and the type's routine reports no value.
bool SetupAlgorithmStateFor(int32_t type, sMeasAlgorithmState& state);
// The output store a serial type fills, reserved at its largest so that a run never grows it: the
// 8b10b symbols (178), the bit lists of the bus data parts (184, 188, 191) and the recovered clock
// times (193) of the instance; nothing for other types. False when the memory could not be had.
struct sMeasInstance;
bool ReserveSerialStore(const sMeasInstance* instance);
void ReleaseAlgorithmStateFor(int32_t type, sMeasAlgorithmState& state);
// What release does beyond freeing: the clock-recovery type removes its user message.
inline void (*g_RemoveClockRecoveryMessage)() = nullptr;
