// The Velmar calibration manager: the family's calibration block behind the frame calibration
// file. It checks and accepts a stored block, loads the defaults, applies the block to the
// hardware, and keeps the calibration date, temperature and 10 MHz reference DAC code both in the
// block and in display-board NVRAM (a 16-byte record behind a check byte).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "calibration/cal_mgr.h"
#include "families/velmar/velmar_cal_block.h"

class cDac;
class cHwNvRam;
class cHwNvRamStream;

namespace Velmar {

class cVelmarInterp;

// Set once a stored block was accepted (shared with the Ostrel calibration).
extern std::atomic<int32_t> g_VelmarCalLoaded;

struct sVelmarCalHw {
  int32_t boardRevision = 0;
  int32_t boardId = 0;  // the acquisition board's id (the peaking step is listed by it)
  cDac* refClockDac = nullptr;  // 10 MHz reference clock DAC channel
  cDac* oscTuneDac = nullptr;   // logic-trigger oscillator DAC channel
  cVelmarInterp* interp = nullptr;
  cHwNvRamStream* clockNvram = nullptr;  // the 16-byte clock record
  cHwNvRam* clockCheck = nullptr;        // its check byte
  // Tells Ostrel chip n (0-3) to apply its calibration data.
  std::function<void(int32_t chip)> applyOstrelCal;
};

class cVelmarCalMgr : public cCalMgr {
 public:
  static constexpr const char* kCalRevision = "A.03.60";
  static constexpr int32_t kDefaultRefClockDac = 9421;

  cVelmarCalMgr(sVelmarCalBlock* block, const sVelmarCalHw& hw);

  int32_t Validate(const void* data, int32_t length) override;
  const char* GetRevisionText() const override { return kCalRevision; }
  // The header defaults and the drivers' defaults (the family has no listed steps yet).
  void SetFamilyDefaults() override {
    SetCalDefaults();
    SetStepDefaults();
  }
  void SetCalDefaults();
  void SetStepDefaults();
  void Apply() override;
  // The steps of the main, channel and secondary lists whose classes the family has, in run
  // order; the end-of-slot step is the abort step.
  void BuildCalLists() override;
  // The log entries of the Ostrel calibration, of its init step and of its slice calibration,
  // which debug runs repeat (the first two indexes are kept).
  void BuildLogEntries() override;
  int32_t GetOstrelCalLogIndex() const { return ostrelCalLogIndex_; }
  int32_t GetOstrelTestCalLogIndex() const { return ostrelTestCalLogIndex_; }
  // Timebase control 19 (group 4) reads 0 during a calibration pass and 1 after it.
  void BeginCal() override { SetCalValueSource(0); }
  void EndCal() override { SetCalValueSource(1); }
  // A debug run's steps are framed as in a channel pass: the memory controllers' state goes
  // aside before them, and afterwards it comes back and every front end is set as its settings
  // have it (the converter steps' raw records leave both on their own set-up).
  void BeforeDebugRun(int32_t entryIndex) override;
  void AfterDebugRun(int32_t entryIndex) override;
  // The registry over the whole block: the header, the family's fields, the status block.
  void DescribeCalBlock() override;

  void GetCalDate(sTimeStamp* out) const override { *out = block_->clock.date; }
  float GetCalTemperature() const override { return block_->clock.temperature; }
  void GetNvCalDate(sTimeStamp* out) override { *out = ReadNvCalDate(); }
  float GetNvCalTemperature() override { return ReadNvCalTemperature(); }
  // From NVRAM; the never-calibrated date and temperature when the record is not valid.
  sTimeStamp ReadNvCalDate();
  float ReadNvCalTemperature();
  // The current calibration's date and temperature with the reference code into the block, and
  // in service mode into NVRAM too.
  void StoreCalClock(int32_t refClockDac);
  // 1 when the NVRAM record was valid and copied into the block; else 0 (block unchanged).
  int32_t LoadCalClockFromNvram();
  // The "Time Scale Calibration" dialog's texts at `now`: the time-scale error of the factors
  // in use (the block's clock date) and of the factory's (the NVRAM date).
  std::string ExistingTimeScaleError(const sTimeStamp& now) const;
  std::string FactoryTimeScaleError(const sTimeStamp& now);

  sVelmarCalBlock& Block() { return *block_; }

 private:
  bool ReadNvClock(sCalClockRecord* out);
  int32_t ostrelCalLogIndex_ = -1;
  int32_t ostrelTestCalLogIndex_ = -1;
  void SetCalValueSource(int32_t value);

  sVelmarCalBlock* block_;
  sVelmarCalHw hw_;
  int32_t valueSource_ = 0;
};

// The time-scale error a reference calibrated at `date` leaves at `now`: 0.5 ppm a year of
// 365 days since then plus `baselinePpm`, as "%3.1f ppm"; "10 ppm" for the never-calibrated date.
std::string TimeScaleErrorText(const sTimeStamp& date, const sTimeStamp& now, double baselinePpm);

}  // namespace Velmar
