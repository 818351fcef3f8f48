// The DAC channel block of one Velmar input: channels 0-27 of the input's AD5532 chip (pads, the
// 15 dB attenuator, the gain stages, offsets, bandwidth, the two trigger comparator paths and the
// overload detector). Every setter remembers the value and writes its channels; the gain, offset
// and trigger-level drivers, the calibration and the self tests reach the front end through it.
#pragma once
#include <cstdint>

class cAD5532Dac;

namespace Velmar {

// The last settings written (all 0 at construction).
struct sVelmarChanDacState {
  int32_t pad20 = 0, mode15dB = 0, gain6dB = 0, gain1dB = 0, gain4dB = 0, vernier3dB = 0;
  int32_t nullOffset = 0, userOffset = 0, bandwidth = 0;
  int32_t posOverload = 0, negOverload = 0;
  struct sPath {
    int32_t hysteresis = 0, thresholdPos = 0, thresholdNeg = 0;
    int32_t hysteresisOn = 0, positiveSlope = 0, trigBypass = 0;
  } path[2];
};

class cVelmarChanDacs {
 public:
  static constexpr int32_t kFullCode = 0x3FFF;
  // DAC channels of the chip.
  enum : int32_t {
    kPadOn = 0,
    kPadOff = 1,
    kAtten15First = 2,
    kNullOffset = 6,
    kUserOffset = 7,
    kBandwidth = 8,
    kGain6dB = 9,
    kVernier3dB = 10,
    kGain1dB = 11,
    kGain4dB = 12,
    kPosOverload = 25,
    kNegOverload = 26,
    kOverloadReset = 27
  };
  // The gain stages' off level and the 1 dB / 4 dB on levels of board revision 1, volts.
  static constexpr double kStageOffVolts = -3.0, kRev1OnVolts1dB = 5.5, kRev1OnVolts4dB = 4.9;

  // `chip` may be null (nothing is written). The comparator off level shared by every channel is
  // set from the board revision.
  cVelmarChanDacs(cAD5532Dac* chip, int32_t boardRevision);

  void Set20dBPad(int32_t on);
  // Modes 0-3; any other mode is only stored.
  void Set15dBMode(int32_t mode);
  void Set6dBGain(int32_t code);
  void Set1dBGain(int32_t on);
  void Set4dBGain(int32_t on);
  void Set3dBVernier(int32_t code);
  void SetUserOffset(int32_t code);
  void SetNullOffset(int32_t code);
  void SetBandwidth(int32_t code);
  // Trigger paths 0 and 1 (others are ignored).
  void SetHysteresis(int32_t path, int32_t code);
  void SetThresholdPos(int32_t path, int32_t code);
  void SetThresholdNeg(int32_t path, int32_t code);
  // The positive threshold, and the code of the negated voltage as the negative one.
  void SetSymmetricThresholds(int32_t path, int32_t code);
  void SetHysteresisOn(int32_t path, int32_t on);
  void SetPositiveSlope(int32_t path, int32_t on);
  void SetTrigBypass(int32_t path, int32_t on);
  void SetPosOverload(int32_t code);
  void SetNegOverload(int32_t code);
  void Set1dBOnCode(int32_t code) { onCode1dB_ = code; }
  void Set4dBOnCode(int32_t code) { onCode4dB_ = code; }

  // Raw access for the drivers' pulses and levels.
  void WriteCode(int32_t channel, int32_t code);
  void WriteVolts(int32_t channel, double volts);
  // Every cached code unknown, 8192 to all 32 channels, then the chip's offset code.
  void Reset(int32_t offsetCode);

  const sVelmarChanDacState& State() const { return state_; }
  int32_t Get1dBOnCode() const { return onCode1dB_; }
  int32_t Get4dBOnCode() const { return onCode4dB_; }
  int32_t GetBoardRevision() const { return boardRevision_; }
  cAD5532Dac* Chip() const { return chip_; }
  static double ComparatorOffLevel();

 private:
  static bool IsPath(int32_t path) { return path == 0 || path == 1; }
  // The DAC channel of a path's setting: path 1 uses `first`, path 0 `first + 6`.
  static int32_t PathChannel(int32_t path, int32_t first) { return path == 0 ? first + 6 : first; }
  void WriteLevel(int32_t channel, int32_t on);

  cAD5532Dac* chip_;
  int32_t boardRevision_;
  sVelmarChanDacState state_;
  int32_t onCode1dB_ = kFullCode;
  int32_t onCode4dB_ = kFullCode;
};

}  // namespace Velmar
