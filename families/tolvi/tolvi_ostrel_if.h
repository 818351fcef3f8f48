// The Tolvi board's interface to one Ostrel chip (chip n serves input n): as the Velmar one
// (the stimulus line, the raw records through the memory controller, the timed record's phase
// and the measurement ADC's nodes), with the Tolvi calibrator as the stimulus, the Pellow front
// end prepared for the chip's calibration (1.2 V while centring, 1.6 V on the channel and its
// pair partner while the steps measure, 0.16 V and a centred signal for the slice test) and the
// interpolator's oscillator count as the timed record's phase.
#pragma once
#include <cstdint>

#include "families/velmar/velmar_ostrel_if.h"

namespace Tolvi {

class cTolviCalibrator;

class cTolviOstrelIF : public Velmar::cVelmarOstrelIF {
 public:
  // The front-end ranges of the chip's calibration: centring, measuring (both chips of the
  // pair), the slice test.
  static constexpr double kCentreRange = 1.2, kPairRange = 1.6, kSliceTestRange = 0.16;
  static constexpr double kPlainProbe = 1.0;
  static constexpr int32_t kSavedRegisterStart = 8192;

  explicit cTolviOstrelIF(int32_t chip) : cVelmarOstrelIF(chip) {}

  double SetCalibratorLevel(double value) override;
  void SelectInput(int32_t kind) override;
  // The signal centred with the offset driver while the capture flag is clear (put back after).
  int32_t FindCenter() override;
  // PreparePair, then the Pellow offsets PrepareCenter saved.
  void RestoreOffset() override;
  // 1.2 V, the Pellow offsets saved, the signal centred.
  void PrepareCenter() override;
  // 1.6 V on this channel and its partner, then the channel's settling timer.
  void SettleScale() override;
  double MeasureInput(int32_t selector) override;

  // The pair partner of a channel: 0 <-> 1, 2 <-> 3.
  static int32_t Partner(int32_t channel) { return channel ^ 1; }
  int32_t SavedRegister(int32_t n) const { return saved_[n & 1]; }

 protected:
  int32_t ReadFineBit() override;
  Velmar::cVelmarCalibrator* Calibrator() const override { return nullptr; }
  virtual cTolviCalibrator* TolviCalibrator() const;

 private:
  int32_t saved_[2] = {kSavedRegisterStart, kSavedRegisterStart};
};

}  // namespace Tolvi
