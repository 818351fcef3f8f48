// The Velmar timebase interpolator: where the trigger fell between two sample clocks, as a
// coarse count of whole nanoseconds plus a fine count scaled by the calibrated interpolator
// gain. It holds the hesitation setting and the interpolator defaults of the block.
#pragma once
#include <cstdint>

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
  sVelmarCalBlock* block = nullptr;
};

class cVelmarInterp {
 public:
  static constexpr double kDefaultGain = 3.2e-13;  // seconds per fine count
  static constexpr int32_t kDefaultHesitation = 108;
  static constexpr int32_t kCheckCaptures = 16;
  // More distinct readings than this pass the check.
  static constexpr int32_t kCheckMinDistinct = 7;
  static constexpr int32_t kMaxPolls = 100;
  static constexpr double kPollSeconds = 0.5e-6;

  explicit cVelmarInterp(const sVelmarInterpHw& hw) : hw_(hw) {}
  virtual ~cVelmarInterp() = default;

  // The interpolator steps' defaults: gain, hesitation and the skews of every channel.
  static void SetDefaults(sVelmarCalBlock& block);

  // Seconds from the counts (the fine count alone is left out while coarse-only is set).
  virtual double GetFineTime();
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

 private:
  sVelmarInterpHw hw_;
  int32_t hystIndex_ = 0;
  int32_t triggerChannel_ = 0;
  bool coarseOnly_ = false;
  bool overrideOn_ = false;
  double overrideValue_ = 0;
  int32_t hesitation_ = 0;
};

}  // namespace Velmar
