// The front end of one Tolvi input, on the HS front end: it owns the input's front-end (gain)
// driver and offset driver and turns the channel settings (full-screen range, offset, trigger
// levels) into driver calls. The comparators' requests (slope, level, parked) are held for the
// trigger-level driver; until it exists they reach no DAC and the comparators keep the codes
// the Pellow chip was built with.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "acquisition/front_end.h"
#include "families/tolvi/tolvi_channel_hw.h"

class cAD5532Dac;
class c52807a;

namespace Tolvi {

class cTolviFtEndDriver;
class cTolviOffsetDriver;
class cTolviInterp;

// A comparator as the front end last asked for it.
struct sTolviComparatorRequest {
  int32_t slope = 1;
  float level = 0;
  int32_t park = 1;
};

// What the external trigger level reaches: the level DAC's chip and channel and the two route
// bits of the switch register (bit 0x4 only from board revision 2 on).
struct sTolviAuxTrigHw {
  cAD5532Dac* dac = nullptr;
  int32_t channel = 31;
  std::function<void(unsigned int mask, unsigned int value)> writeSwitch;
  const sTolviCalBlock* block = nullptr;
  cTolviInterp* interp = nullptr;
};

class cTolviFrontEnd : public cHSFrontEnd {
 public:
  static constexpr double kSameRange = 1e-05;
  static constexpr double kDecadeConstantMode1 = 0.0011276333, kDecadeConstant = 0.00056381663;
  static constexpr int32_t kCodeMax = 0x3FFF;
  static constexpr unsigned int kSwitchAuxRoute = 0x100, kSwitchAuxLevel = 0x4;
  static constexpr int32_t kBoardRevisionWithAuxLevel = 2;

  cTolviFrontEnd(int32_t input, int32_t group, const sTolviChannelHw& hw,
                 const sTolviAuxTrigHw& aux = {});
  ~cTolviFrontEnd() override;

  void SetTrigCoupling(int32_t coupling, int32_t source) override;
  void SetTrigLevels(int32_t source, float level, int32_t type, float level2,
                     int32_t useSecond) override;
  void InitTables() override;
  void SetVerticalSpan(double span, int32_t samplingMode, int32_t flag) override;
  void ApplyVertical() override;

  // The full-screen range at the probe tip; `mode` 1 selects the wider decade constant.
  void SetRange(double range, int32_t mode);
  // The working settings' offset to the offset DAC, or to the probe's own offset control.
  void ApplyOffset();
  void SetTriggerModeFlag(int32_t flag) { bypass_ = flag ? 1 : 0; }
  // Every channel of the input's AD5532 to mid-code, then its offset code from the block.
  void ResetFrontEndDac();
  void ForceUpdate() { force_ = dirty_ = 1; }
  // The input's trigger levels as last set, less the offset, to the trigger driver again (both
  // levels when the input's trigger uses two).
  void ReapplyTriggerLevels();
  // Asks for the multimeter on this input's BNC and opens it (on the first serial port) once:
  // 0 when it answers, else the prompt's cancel result.
  int32_t ConnectDmm();
  // The settings of this input's calibration at 20 GSa/s (every input on its own converter, all
  // four shown) and at 40 GSa/s (this input alone on its converter pair): 8 V full scale, no
  // offset, 60 ns across, the edge trigger on the input, 131,072 points of 8 averages.
  void SetupCal20() { SetupCal(false); }
  void SetupCal40() { SetupCal(true); }

  cTolviFtEndDriver* GetFtEndDriver() const { return gain_.get(); }
  cTolviOffsetDriver* GetOffsetDriver() const { return offset_.get(); }
  const sTolviComparatorRequest& Comparator(int32_t n) const { return comparators_[n & 1]; }
  int32_t GetDecadeExponentAttr() const { return decadeExponent_; }
  int32_t GetHysteresisOn() const { return hysteresisOn_; }
  double GetRange() const { return range_; }
  int32_t IsForced() const { return force_; }

 private:
  void SetupCal(bool pair);
  void ParkComparators();
  void RequestComparator(int32_t n, int32_t slope, float level, int32_t park);
  void SetAuxLevel(int32_t slope, float level);

  sTolviChannelHw hw_;
  sTolviAuxTrigHw aux_;
  std::unique_ptr<cTolviFtEndDriver> gain_;
  std::unique_ptr<cTolviOffsetDriver> offset_;
  std::array<sTolviComparatorRequest, 2> comparators_{};
  int32_t bypass_ = 0;
  int32_t force_ = 1;
  int32_t dirty_ = 1;
  int32_t hysteresisOn_ = 1;
  int32_t type_ = 0, source_ = 0;
  float level1_ = 0, level2_ = 0;
  double range_ = 8.0;
  double span_ = 0;
  int32_t samplingMode_ = 1;
  int32_t decadeExponent_ = 0;
};

// The external multimeter that the calibration's input steps read (made by ConnectDmm, deleted
// with the board), or null.
extern c52807a* g_pTolviDmm;
void DeleteTolviDmm();

}  // namespace Tolvi
