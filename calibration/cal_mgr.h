// The calibration manager: the family's calibration block behind the frame calibration file.
// A board family derives its manager from cCalMgr and fills in how its block is checked, given
// defaults and applied to the hardware. So far the manager loads the block and keeps the date and
// temperature of the calibration under way; the calibration runs and their step lists come with
// the calibration sequence.
#pragma once
#include <cstddef>
#include <cstdint>

#include "calibration/frame_cal_header.h"

class cCalMgr {
 public:
  cCalMgr() = default;
  virtual ~cCalMgr() = default;
  cCalMgr(const cCalMgr&) = delete;
  cCalMgr& operator=(const cCalMgr&) = delete;

  // 1 when the stored image (length bytes) was taken into the family's block, 0 when it was
  // rejected and the block is unchanged.
  virtual int32_t ValidateCalBlock(const void* /*data*/, size_t /*length*/) { return 0; }
  // The revision text of the calibration block layout.
  virtual const char* GetCalRevision() const { return ""; }
  // The header defaults of the block.
  virtual void SetCalDefaults() {}
  // The defaults that the calibration steps own (the family's, until its steps give them).
  virtual void SetStepDefaults() {}
  // Writes the block's values to the hardware.
  virtual void ApplyCal() {}

  // Loads the frame calibration: a stored image that the family accepts is applied; without one,
  // or when it is rejected, the defaults are loaded and applied. 1 when the stored image was
  // taken. (No frame calibration file is stored yet: callers pass none.)
  int32_t LoadFrameCal(const void* stored, size_t length);

  // The date and temperature of the calibration under way; the never-calibrated date and
  // temperature while none is.
  const sTimeStamp& GetCurrentCalDate() const { return calDate_; }
  float GetCurrentCalTemperature() const { return calTemperature_; }
  void SetCurrentCal(const sTimeStamp& date, float temperature);
  void ClearCurrentCal();

 private:
  sTimeStamp calDate_ = kNeverCalibratedDate;
  float calTemperature_ = kNeverCalibratedTemperature;
};

// The instrument's calibration manager (set by the board family's bring-up), or null.
extern cCalMgr* g_pCalMgr;
