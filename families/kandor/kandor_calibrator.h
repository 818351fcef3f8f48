// The Kandor calibrator: a DC level from the AD7846 DAC (through the family's calibrated
// transfer, code = volts x gain + offset) and 13 output modes, each a route code in the mode
// field of 0xA15900, a trigger source for the trigger chips and a trigger-route bit. Mode 0 is
// the DC level; in every other mode the DAC holds 0 V and a level set meanwhile waits for mode 0.
#pragma once
#include <cstdint>

#include "acquisition/calibrator.h"
#include "acquisition/hw_reg.h"
#include "core/signal_set.h"

class cDac;

namespace Kandor {

// What a calibrator mode asks of the trigger side: the trigger driver's calibrator source, the
// secondary trigger chip's source, and bit 0x40 of the logic trigger chip's cached registers 47
// and 48. The defaults stand for a board whose trigger driver is not made yet: nothing to route.
class cCalTriggerRoute {
 public:
  virtual ~cCalTriggerRoute() = default;
  virtual bool HasSecondaryChip() { return false; }
  virtual void SetCalibratorSource(int32_t /*code*/) {}
  virtual void SelectSecondarySource(int32_t /*source*/) {}
  virtual void SetLogicCalBit(int32_t /*reg*/, bool /*on*/) {}
};

// The calibrator's transfer in the family's calibration data.
struct sCalTransfer {
  double offset = 0.0;
  double gain = 1.0;
};

struct sCalModeRow {
  int32_t routeCode, trigSourceCode, unused, trigRouteBit;
};
constexpr int32_t kCalModes = 13;
extern const sCalModeRow kCalModeRows[kCalModes];
constexpr int32_t kLogicCalRegs[2] = {47, 48};
constexpr int32_t kLogicCalMode = 8;
constexpr int32_t kCalRouteMode = 11;
constexpr int32_t kSecondaryFirstMode = 4, kSecondaryLastMode = 8;
constexpr int32_t kSecondaryIdleSource = 13;
constexpr int32_t kMaxLevelCode = 0xFFFF;

class cKandorCalibrator final : public cCalibrator {
 public:
  static constexpr double kModeSettle = 0.05;
  static constexpr double kLevelSettle = 0.015;

  // The fields and the DAC are the board's; the transfer is the calibration data's; the route
  // may be null (nothing routed).
  cKandorCalibrator(cLatchBits<unsigned int>* modeField, cLatchBits<unsigned short>* trigRoute,
                    cLatchBits<unsigned int>* calRoute, cDac* levelDac,
                    const sCalTransfer* transfer, cCalTriggerRoute* route);

  // Modes outside 0-12 are ignored.
  void SetMode(int32_t mode) override;
  // Volts that give no number change nothing; answers the stored level's volts.
  double SetLevel(double volts) override;
  double CodeToVolts(int32_t code) const override;
  // Truncated toward zero; -1 for volts that give no code in 32 bits.
  int32_t VoltsToCode(double volts) const override;
  // Stores and writes the code, then waits until the level settled.
  void WriteLevelCode(int32_t code) override;
  int32_t GetLevelCode() const override { return code_; }
  int32_t GetMode() const { return mode_; }
  void SetRoute(cCalTriggerRoute* route) { route_ = route; }

 private:
  void ApplyModeRow(int32_t mode);
  void Settle(double seconds);

  sSignalSet timers_;
  cLatchBits<unsigned int>* modeField_;
  cLatchBits<unsigned short>* trigRoute_;
  cLatchBits<unsigned int>* calRoute_;
  cDac* levelDac_;
  const sCalTransfer* transfer_;
  cCalTriggerRoute* route_;
  int32_t mode_ = 0;
  int32_t code_ = 0;
};

inline cKandorCalibrator* g_pKandorCalibrator = nullptr;
// Over the register map's fields and the DAC table's level DAC (installed as g_pCalibrator).
void CreateCalibrator(const sCalTransfer* transfer, cCalTriggerRoute* route);
void DeleteCalibrator();

}  // namespace Kandor
