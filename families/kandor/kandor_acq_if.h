// The Kandor board's acquisition interface and its sample-rate model. The interface holds nothing
// of its own: it answers the family's constants and tables or asks the objects the bring-up made
// (the register map's fields, the relays, the calibration block, the memory-controller utility).
#pragma once
#include <cstdint>

#include "acquisition/acq_if.h"
#include "acquisition/hs/hs_smpl_rate.h"

namespace Kandor {

// The model's converters each serve two of its four channels (the model's pairing flag).
bool KandorPairsConverters();
// The top rate code: 47 (1 GSa/s) in mode 1; otherwise 48 or, doubled, 49, one lower on a model
// whose converters serve two of four channels while they are not paired (the pair flag is the
// full-rate override).
int32_t KandorMaxRateCode(int32_t mode, int32_t doubled);

class cKandorAcqSmplRate : public cHwAcqSmplRate {
 public:
  // Mode 1 starts with memory-controller mode 10, any other with 1.
  explicit cKandorAcqSmplRate(int32_t mode);
  // The pair mode: its flag on models whose converters serve two of four channels, then the
  // limits again.
  void SetFullRateOverride(int32_t on) override;
  // The rate of the top code.
  double GetMaxRate() const override;
  // Code 57 picks the top code; unchanged arguments change nothing. The allowed codes are 0-44
  // and 46-49 that the memory-controller mode lets through (400 MSa/s never).
  void Rebuild(int32_t code, int32_t mode) override;
  // The top code's rate over `rate`; 0 for a rate that is not positive.
  double GetDecimationRatio(double rate) const override;
  int32_t RebuildCount() const { return rebuilds_; }

 private:
  int32_t mode_;
  int32_t rebuilds_ = 0;
};

class cKandorAcqIF : public cAcqIF {
 public:
  static constexpr int32_t kCorrectionFilter = 3;
  static constexpr double kCorrectionRatioLimit = 1.001;
  // The status word's bit of a signal whose correction filter may be chosen.
  static constexpr uint32_t kCorrectionOn = 0x800;

  int32_t GetMaxMemoryDepth() override;
  int32_t GetSampleRateCode(int32_t doubled) override;
  int32_t SelectCorrectionFilter(int32_t signal) override;
  // The sensor range table: keys 0 and 1 10-12 MHz, key 2 2-3 MHz; 0 for any other key.
  double GetSensorLimitLow(int32_t key) override;
  double GetSensorLimitHigh(int32_t key) override;
  // A channel's front-end relay (channel, state, which relay).
  void SetTrigChipParam(int32_t channel, int32_t state, int32_t which) override;
  int32_t HasRelayBoard() override { return 1; }
  void BuildChannelMasks() override;
  int32_t RunPeriodicSelfCal(int32_t arg) override;
  void SaveHardwareState() override;
  void RestoreHardwareState() override;
  // Modes 0-2 OR 3, 9 or 5 into the calibration-signal route; 3 writes 1, 4 writes 0; others
  // nothing. Off: 3, then OR 9, then OR 5.
  void SetCalSignalMode(int32_t mode) override;
  void CalSignalOff() override;
  // The trigger source's delay, plus the slot skew for channels 0-3.
  double GetChannelTimeOffset(int32_t source) override;
  // The switches of the acquisition control register: cal routes A, B, C and the trigger output.
  void SetLatchA(int32_t on) override;
  void SetLatchB(int32_t on) override;
  void SetLatchC(int32_t on) override;
  void SetLatchD(int32_t on) override;
  uint32_t MapPanelCode(uint32_t code) override;
  bool IsValidPanelCode(uint32_t code) override;
  // The auxiliary trigger's skew from the calibration block.
  double GetExtTrigTimeOffset() override;
  // Trigger path field: 1 for flag 0, else 0.
  void SetTriggerPathLatch(int32_t flag) override;
  int32_t GetFixedDigitalDepth() override;
};

}  // namespace Kandor
