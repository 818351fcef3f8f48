// The Velmar timebase interpolator: where the trigger fell between two sample clocks, as a
// coarse count of whole nanoseconds plus a fine count scaled by the calibrated interpolator
// gain. It holds the hesitation setting and the interpolator defaults of the block.
#pragma once
#include <cstdint>
#include <functional>

#include "acquisition/hs/hs_interp.h"
#include "calibration/cal_step.h"

template <class T>
class cHwReg;
template <class T>
class cLatchBits;

namespace Velmar {

struct sVelmarCalBlock;

// The board registers and latch bits the interpolator uses (any may be null).
struct sVelmarInterpHw {
  cHwReg<unsigned int>* hesitation = nullptr;
  cHwReg<unsigned int>* fine = nullptr;       // 16 bits: 14-bit signed count, bit 15 busy
  cHwReg<unsigned int>* coarse = nullptr;     // 8 bits
  cLatchBits<unsigned int>* hold = nullptr;   // 0x1160 bit 5: held at 1 around a capture
  cLatchBits<unsigned int>* start = nullptr;  // 0x1160 bit 6: pulsed 0, 1 to capture
  // 0x1160 bit 2: 0 while the hesitation and skew set-ups route the auxiliary trigger, else 1.
  cLatchBits<unsigned int>* auxRoute = nullptr;
  sVelmarCalBlock* block = nullptr;
};

class cVelmarInterp : public cHSInterp {
 public:
  static constexpr double kDefaultGain = 3.2e-13;  // seconds per fine count
  static constexpr int32_t kDefaultHesitation = 108;
  static constexpr int32_t kCheckCaptures = 16;
  // More distinct readings than this pass the check.
  static constexpr int32_t kCheckMinDistinct = 7;
  static constexpr int32_t kMaxPolls = 100;
  static constexpr double kPollSeconds = 0.5e-6;

  explicit cVelmarInterp(const sVelmarInterpHw& hw) : hw_(hw) {}
  ~cVelmarInterp() override = default;

  // The interpolator steps' defaults: gain, hesitation and the skews of every channel.
  static void SetDefaults(sVelmarCalBlock& block);

  // Seconds from the counts (the fine count alone is left out while coarse-only is set).
  virtual double GetFineTime();
  double ReadTriggerTime() override { return GetFineTime(); }
  void ApplyHesitation();
  void SetHesitation(int32_t code);
  int32_t GetHesitation() const { return hesitation_; }
  uint32_t ReadFineCount();
  uint32_t ReadCoarseCount();
  void SetHystIndex(int32_t i) { hystIndex_ = i; }
  int32_t GetHystIndex() const { return hystIndex_; }
  void SetTriggerChannel(int32_t c) { triggerChannel_ = c; }
  int32_t GetTriggerChannel() const { return triggerChannel_; }
  void SetCoarseOnly(bool on) { coarseOnly_ = on; }
  // One capture of the counts.
  void Capture();
  // Starts a capture and waits for the fine count (bit 15 clear): 0, or 1 after 100 polls.
  int32_t SingleAcquisition();
  // The time offset of an input for a trigger source (the caller resolves "none" to the lowest
  // input that is on; a negative source counts as input 1), with the inputs' current
  // scales: the analog-path skews, and the trigger path's skew of the source at the hysteresis
  // index; the override value while it is set.
  double GetChannelTimeOffset(int32_t channel, int32_t triggerSource,
                              const int32_t scales[4]) const;
  void SetTimeOffsetOverride(bool on, double seconds) {
    overrideOn_ = on;
    overrideValue_ = seconds;
  }
  // Changes the primary trigger chip's mode words for a timing test (types 1-10; any other type
  // keeps the low 12 bits of word 3) and writes them back.
  static void SetTrigChipTestMode(int32_t type);
  // True when more than 7 of 16 captures read distinct times.
  bool CheckInterpolator();
  // The latch bits of the timing set-ups: the auxiliary route (bit 2), and hold and start
  // (bits 5 and 6) cleared together.
  void SetAuxRoute(int32_t on);
  void ClearCaptureBits();
  // One capture's fine count as a 14-bit signed number; false when the capture did not end.
  bool CaptureFineCount(int32_t* fine);
  // The fine register's count as it stands, 14-bit signed.
  int32_t FineCount();
  // One capture with the first input's trigger path 1 switched to make an edge, the trigger chip
  // in test mode 2 (the acquisition debug tools read the fine count after it).
  void PrepareFineRead();

  // ---- the timing set-ups and measurements of the interpolator steps (velmar_interp_cals.cpp)
  // The trigger coupling the timing set-up takes (3 LF reject: hysteresis off; 0 DC: on).
  void SetTrigCouplingMode(int32_t mode) { trigCoupling_ = mode; }
  // Only the channel on at its input defaults, 0.8 V full scale about -0.25 V, triggered on its
  // own rising edge at -0.25 V, the calibrator's pulses, 131072 points at 20 GSa/s averaged
  // `averages` times (none at 0); the screen by type: 1 20 ns, 2 100 ps, 3 60 ns, else 150 ns.
  void SetupTimingAcquisition(int32_t channel, int32_t type, int32_t averages);
  // The channel's time offsets applied again (the instrument keeps them from the last apply), held
  // at `seconds`, or the calibrated ones again.
  void ApplyTimeOffsets(int32_t channel);
  void OverrideTimeOffset(int32_t channel, double seconds);
  void EndTimeOffsetOverride(int32_t channel);
  // The same at the given full scale, triggered on the aux trigger input (the calibrator's pulses
  // reach it too) with the auxiliary route cleared.
  void SetupSkewAcquisition(int32_t channel, int32_t type, double range, int32_t averages);
  // The time of the channel's edge against its trigger with the override aligning it step by
  // step: screens of 150 ns and 20 ns of 16 averages, then 100 ps of 512 averages, each set up by
  // `setup` (channel, type, averages). 0 with the seconds, 1 (logged) when a measurement failed,
  // kCalAborted when the run was cancelled (asked before each screen).
  int32_t MeasureRefinedSkew(int32_t channel,
                             const std::function<void(int32_t type, int32_t averages)>& setup,
                             double* seconds);
  // The time of the channel's first rising edge at -0.25 V after one acquisition: 0, or 1
  // (logged) when the acquisition or the measurement failed.
  int32_t MeasureSkew(int32_t channel, double* seconds);
  // The frequency of the signal on the channel at `range` volts full scale about `offset`,
  // triggered on it at the offset: above 100 MSa/s over 1 us of 131072 points averaged 8 times,
  // else over 2 s at the automatic depth. 0 with the Hz (0.0 when the measurement failed), or 1
  // (logged) when the acquisition failed.
  int32_t MeasureFrequency(int32_t channel, double range, double offset, double rate, double* hz);
  // The calibration block the interpolator reads (may be null).
  sVelmarCalBlock* Block() const { return hw_.block; }

 private:
  void SetupChannelTiming(int32_t channel, int32_t type, double range, int32_t averages,
                          int32_t triggerSource);

  sVelmarInterpHw hw_;
  int32_t hystIndex_ = 0;
  int32_t triggerChannel_ = 0;
  bool coarseOnly_ = false;
  bool overrideOn_ = false;
  double overrideValue_ = 0;
  int32_t hesitation_ = 0;
  int32_t trigCoupling_ = 0;
};

// The hesitation scan: `acquire` sets a code and captures one fine count (false: the capture
// failed). The coarse scan over codes 0-255 (20 captures each) finds the most negative mean, eight
// fine scans of +-15 codes about it (200 captures each) refine it; their mean is the result.
// kCalPassed with *code, kCalFailed (logged) when a capture failed or no mean was negative.
int32_t ScanHesitation(const std::function<bool(int32_t code, int32_t* fine)>& acquire,
                       int32_t* code);

// "Interp.Hes" (main list): the interpolator's hesitation code, the one whose captures of the
// auxiliary trigger read the most negative fine count.
class cTimeBaseHesitationCal : public cCal {
 public:
  cTimeBaseHesitationCal() : cCal(1, "Interp.Hes") {}
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override { SetValueName(first, "Interp Hesitation"); }
  void RecordValues(int32_t first) override;
};
cTimeBaseHesitationCal& TimeBaseHesitationCal();

// "Interp.Gain" (channel list, reference pass): seconds per fine count, the slope of the edge
// times the channel measures against the fine counts of their records while the fine count is
// left out of the trigger's placement.
class cTimebaseGainCal : public cCal {
 public:
  static constexpr int32_t kPoints = 1000;
  static constexpr double kMinRSquared = 0.5;
  cTimebaseGainCal() : cCal(1, "Interp.Gain") {}
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override { SetValueName(first, "Interp Gain B0"); }
  void RecordValues(int32_t first) override;
};
cTimebaseGainCal& TimebaseGainCal();

// "TrigPath Skew" (channel list): the time of the channel's edge against a trigger on itself,
// with hysteresis off (index 0) and on (index 1).
class cTrigPathSkewCal : public cCal {
 public:
  cTrigPathSkewCal() : cCal(2, "TrigPath Skew") {}
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override;
  void RecordValues(int32_t first) override;

 private:
  int32_t channel_ = 0;
};
cTrigPathSkewCal& TrigPathSkewCal();

// "AnalogPath Skew" (channel list): the time of the channel's edge against the aux trigger at
// scales 3-6; scales 0-2 follow from them.
class cAnalogPathSkewCal : public cCal {
 public:
  static constexpr double kLowestScaleSkew = 6e-12;
  cAnalogPathSkewCal() : cCal(1, "AnalogPath Skew") {}
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override { SetValueName(first, "AnlgSkew"); }
  void RecordValues(int32_t /*first*/) override {}
};
cAnalogPathSkewCal& AnalogPathSkewCal();
// The skews of scales 0-2 from those of 3-6 (seconds, by scale).
void ExtrapolateAnalogSkews(double skew[7]);

// The records of the timing steps: `points` per record, `averages` at most per record and
// `gainPoints` measurements of the gain step (0: their own). Tests take short runs with it.
void SetTimingCalRecords(int32_t points, int32_t averages, int32_t gainPoints);

}  // namespace Velmar
