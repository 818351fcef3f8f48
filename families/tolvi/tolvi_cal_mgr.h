// The Tolvi calibration manager: the family's calibration block behind the frame calibration
// file. It checks and accepts a stored block (Rev 2, exactly the block's size), writes the header
// and the secondary trigger chip's defaults and the drivers' vertical defaults, applies the block
// (the interpolator's hesitation), brackets a calibration run with the JitterFree processing off,
// and keeps the clock record and the input terminations in NVRAM behind their check bytes.
#pragma once
#include <cstdint>
#include <functional>

#include "calibration/cal_mgr.h"
#include "families/tolvi/tolvi_cal_block.h"

class cHwNvRam;
class cHwNvRamStream;

namespace Tolvi {

class cTolviInterp;

struct sTolviCalHw {
  cTolviInterp* interp = nullptr;
  cHwNvRamStream* clockNvram = nullptr;  // the 16-byte clock record
  cHwNvRam* clockCheck = nullptr;        // its check byte
  cHwNvRamStream* termNvram = nullptr;   // the 128-byte termination record
  cHwNvRam* termCheck = nullptr;         // its check byte
  // The vertical defaults of channel n (the drivers own them).
  std::function<void(sTolviCalBlock& block, int32_t channel)> setChannelDefaults;
  // The identity line's inputs: the board status word, the board revision, the Pellow revisions.
  std::function<uint32_t()> boardStatus;
  int32_t boardRevision = 0;
  std::function<int32_t(int32_t channel)> pellowRevision;
  // The JitterFree processing of the acquisition loop (off during a calibration run).
  std::function<void(int32_t on)> setJitterFree;
};

// Set once a stored block was accepted.
extern int32_t g_TolviCalLoaded;

class cTolviCalMgr : public cCalMgr {
 public:
  static constexpr const char* kCalRevision = "A.03.60";
  static constexpr uint8_t kBlockRev = 2;

  cTolviCalMgr(sTolviCalBlock* block, const sTolviCalHw& hw);

  int32_t Validate(const void* data, int32_t length) override;
  const char* GetRevisionText() const override { return kCalRevision; }
  void SetFamilyDefaults() override {
    SetCalDefaults();
    SetStepDefaults();
  }
  void SetCalDefaults();
  void SetStepDefaults();
  void Apply() override;
  void BuildCalLists() override;
  // The converters' full calibration and slice test as entries of their own, and the groups.
  void BuildLogEntries() override;
  void BuildCalGroups();
  static constexpr const char* kKrnGroupName = "KRN ALL";
  static constexpr const char* kVerticalGroupName = "VertCals";
  void BeginCal() override;
  void EndCal() override;
  void BeforeSave() override { WriteCalIdLine(); }
  void DescribeCalBlock() override;

  void GetCalDate(sTimeStamp* out) const override { *out = block_->clock.date; }
  float GetCalTemperature() const override { return block_->clock.temperature; }
  void GetNvCalDate(sTimeStamp* out) override;
  float GetNvCalTemperature() override;
  void SaveClockRecord(int32_t dacValue);
  int32_t RestoreClockRecord();
  void SaveTermAdjust();
  int32_t RestoreTermAdjust();
  // "%X : Fr %d : %d : %d : %d : %d" into the header's label.
  void WriteCalIdLine();
  int32_t GetJitterFreeRestore() const { return jitterFreeRestore_; }
  // The log entries of "Ostr20" and "Ostrel Test Cal" (the remote ADC calibration selects them).
  int32_t GetOstrelCalLogIndex() const { return ostrelCalLogIndex_; }
  int32_t GetOstrelTestCalLogIndex() const { return ostrelTestCalLogIndex_; }

  sTolviCalBlock& Block() { return *block_; }

 private:
  sTolviCalBlock* block_;
  sTolviCalHw hw_;
  int32_t jitterFreeRestore_ = 0;
  int32_t ostrelCalLogIndex_ = -1, ostrelTestCalLogIndex_ = -1;
};

}  // namespace Tolvi
