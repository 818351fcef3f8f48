// The id sets built at program start that the rest of the system reads as constants (or, for
// the few marked as rewritten, as starting values owned afterwards by the code named).
//
// All of them are ordinary globals with their values in place before main runs (constant
// initialisation of plain values, so no reader can see them unbuilt).
#pragma once
#include <cstdint>

#include "core/signal_set.h"

// Shared signal-id and index sets.
extern const sSignalSet g_AllSignalsButSerialTrigger;  // size 55, ids 0-54
extern const sSignalSet g_AcquiredSignals;             // size 36, ids 0-35 (signal manager)
extern const sSignalSet g_AcquiredSignalsInstall;      // size 36, ids 0-35 (memory installer)
extern const sSignalSet g_DigitalChannelSet;           // size 36, ids 4-35
extern const sSignalSet g_AnalogChannelNumbers;        // size 4, 0-3
extern const sSignalSet g_EmptyChannelEntries;         // size 2, 0-1
extern const sSignalSet g_DigitalChannelNumbers;       // size 32, 0-31
extern const sSignalSet g_BusNumbers;                  // size 4, 0-3
extern const sSignalSet g_MemoryNumbers;               // size 4, 0-3
extern const sSignalSet g_FunctionNumbers;             // size 8, 0-7
extern const sSignalSet g_HistogramNumbers;            // size 1, {0}
extern const sSignalSet g_DatabaseNumbers;             // size 1, {0}
extern const sSignalSet g_TriggerChannelNumbers;       // size 4, 0-3 (trigger drivers)
extern const sSignalSet g_TriggerSources;              // size 36, 0-35 (trigger code)

// Rewritten at run time by their owners.
extern sSignalSet g_ExistingSources;       // size 4, starts {0-3}; start-up sets 0-3 again
extern sSignalSet g_ChannelSetPods;        // size 4, starts {0-3}; the channel sets rewrite it
extern sSignalSet g_EverInstalledChannels; // size 38, starts {37}; the channel sets fill it
extern sSignalSet g_InstalledChannels;     // size 36, starts empty; the channel sets fill it

// Operator kinds of the math functions (33) and their operand modes (8).
constexpr int32_t kOperatorKindCount = 33;
// The kinds of signal that may feed operator kind k, and the operand modes it allows (empty sets
// for a kind outside 0-32).
const sSignalSet& OperatorSourceKinds(int32_t kind);
const sSignalSet& OperatorOperandModes(int32_t kind);

// The 13-entry table of measurement source sets by source category (size 55).
constexpr int32_t kSourceCategorySetCount = 13;
const sSignalSet& MeasurementCategorySources(int32_t entry);

// The operator kinds a measurement definition may run on (size 33). The measurement engine
// copies the set of each definition into its run-time definitions at start.
enum eMeasureKindSet : int32_t {
  kMeasKindsTiming,           // most timing and amplitude measurements
  kMeasKindsThreshold,        // with database sources: thresholds, edges, rise time, base, amplitude
  kMeasKindsWithDigital,      // with digital sources: frequency, minimum, widths, overshoot
  kMeasKindsDeltaFirst,       // second and third delta-time, V rms
  kMeasKindsDeltaLater,       // later delta-time pair, phase, N-cycle jitter, setup and hold
  kMeasKindsDataTie,          // three data TIE definitions
  kMeasKindsTopBase,          // top-base, maximum, peak-to-peak, time of maximum
  kMeasKindsTimeMin,          // time of minimum, top
  kMeasKindsAcRms,            // AC rms, upper level
  kMeasKindsComplete,         // completion
  kMeasKindsEnsemble,         // every kind but the digital markers
  kMeasKindsMinMax,
  kMeasKindsTimeAtLevel,
  kMeasKindsEdgeTime,         // time of edge, FFT frequency
  kMeasKindsDutyDistribution,
  kMeasKindsDigitalMarkers,   // binary readout, clock recovery
  kMeasKindsFft,              // FFT magnitude and delta
  kMeasKindsHistogram,
  kMeasKindsDatabase,         // database and eye measurements
  kMeasKindsDigital,
  kMeasKindsNone,             // limit test, statistics, per-cycle variants, mask folding
  kMeasKindsSerialBus,        // serial decode of a bus made of functions
  kMeasKindsSerialChain,      // the members of a serial-decode chain
  kMeasKindSetCount
};
const sSignalSet& MeasurementSourceKinds(int32_t which);

// Other start-up values of the digital pods and their display.
extern const sSignalSet g_DigitalChannelPairFirst;  // size 2, {0}
constexpr float kPodThresholdSearchStart = -0.5f;
constexpr float kPodThresholdSearchStep = 0.025f;
constexpr float kDigitalRowGeometry[3] = {0.05263158f, 0.07894737f, 0.15789473f};

// Display-area layout record: a layout word and one set per waveform area (size 128, empty).
struct sDisplayAreaSets {
  int32_t layout;
  sSignalSet areas[4];
};
extern sDisplayAreaSets g_DisplayAreaSets;
