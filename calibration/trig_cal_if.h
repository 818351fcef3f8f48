// What the trigger chips' calibration steps share: the family's constants for tuning an oscillator
// (cTrigCalIF, one per instrument behind TrigCalIF()), a halving DAC search that homes in on a
// target, the oscillator frequency and edge-time measurements, the tuning routine that sets the
// instrument up, searches and logs the result, measurement-request fillers and the delay
// correction of a trigger source.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

struct sMeasurementSlot;
class cDac;

// The tuning steps' set-up; the base values suit the Velmar family.
class cTrigCalIF {
 public:
  virtual ~cTrigCalIF() = default;
  // The channel offset (volts) of the tuning steps; the DAC range of the step is given (unused
  // here). `out`, when given, receives the offset too.
  virtual float TuneOffset(int32_t low, int32_t high, int32_t middle, float* out);
  // The channel scale of the tuning steps for the offset (unused here).
  virtual float TuneScale(float /*offset*/) { return 0.5f; }
  virtual float TuneSampleRate() { return 4e9f; }
  virtual int32_t Osc1DacLow() { return 0; }
  virtual int32_t Osc1DacHigh() { return 4095; }
  virtual int32_t Osc2DacLow() { return 256; }
  virtual int32_t Osc2DacHigh() { return 4095; }
};

// The instrument's toolkit object (the base until a family installs its own) and the DAC that
// SetTuneDac writes (null: none).
cTrigCalIF& TrigCalIF();
void InstallTrigCalIF(std::unique_ptr<cTrigCalIF> calIF, cDac* oscTuneDac);
cDac* OscTuneDac();

// A DAC search range: the search starts at low + initialStep and halves the step.
struct sDacRange {
  int32_t high = 0;
  int32_t low = 0;
  int32_t initialStep = 0;
};

// Comparison results of a DacSearch compare function.
constexpr int32_t kDacCompareNotAbove = 1;
constexpr int32_t kDacCompareAbove = 2;
constexpr int32_t kDacCompareFailed = 3;

using DacSetFn = std::function<void(int32_t channel, int32_t code)>;
using DacCompareFn = std::function<int32_t(int32_t channel, float target, float* measured)>;

// Homes in on the code whose measurement lies nearest the target: 1 with the code (the DAC left
// there, `measured` its measurement), 0 when the range does not bracket the target (the low end
// must measure not above, the high end above), the initial step is under 2 in magnitude (nothing
// is written then) or the calibration's progress callback cancelled. A failed measurement counts
// as not above.
int32_t DacSearch(int32_t channel, const sDacRange* range, const DacSetFn& setDac,
                  const DacCompareFn& compare, float target, float* measured, int32_t* code);

// The tuning routine's DAC and comparison: the code goes to OscTuneDac(); the comparison waits for
// the channel's software timer, measures the average frequency over the current tuning's cycle
// count and answers kDacCompareAbove, kDacCompareNotAbove or kDacCompareFailed (logged with the
// attempt count and the DAC's code).
void SetTuneDac(int32_t channel, int32_t code);
int32_t CompareOscFrequency(int32_t channel, float target, float* measured);
// The cycle count CompareOscFrequency measures over, and its attempt counter.
void SetOscCompareCycles(int32_t cycles);
int32_t OscCompareAttempts();

// One abortable acquisition, then `cycles` periods timed by the delta-time measurement between
// edge 1 and edge cycles + 1: 1 with the frequency, 0 when the acquisition or the measurement
// failed (logged).
int32_t MeasureAverageFrequency(int32_t channel, int32_t cycles, float* frequency);
// One abortable acquisition and the edge-time measurement: 0 with the value, 1 when the
// acquisition failed, 2 when the measurement was invalid (`state` and `raw`, when given, then
// receive the result's state and value).
int32_t MeasureEdgeTime(int32_t channel, float* value, int32_t* state = nullptr,
                        float* raw = nullptr);

// Sets the channel and timebase up for `cycles` periods of `frequency` at `sampleRate`, starts the
// oscillator on the calibrator output, searches the DAC range and logs the frequency and code:
// 0 tuned (*code the code), 1 failed ("Cal Failed").
int32_t TuneOscillator(int32_t channel, float frequency, float sampleRate, int32_t cycles,
                       float scale, float offset, int32_t low, int32_t high, int32_t step,
                       uint16_t* code);

// The delay correction of a trigger source (a negative number: none): 0 for none and for the
// auxiliary trigger, the acquisition interface's time offset for the external trigger, the
// negated delay of the trigger driver for a channel.
float GetTrigSourceDelay(int32_t source);

// Fill a one-shot measurement request: measurement, the source on both sides, the slope and edge
// mode, the flag and the edge count, no limits; the second form sets a threshold on both sides.
void InitTrigCalRequest(sMeasurementSlot* request, int32_t source, int32_t measurement,
                        int32_t mode, int32_t flag, int32_t count);
void InitTrigCalRequestWithThreshold(sMeasurementSlot* request, int32_t source,
                                     int32_t measurement, float threshold);
