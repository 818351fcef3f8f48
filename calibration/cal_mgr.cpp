#include "calibration/cal_mgr.h"

cCalMgr* g_pCalMgr = nullptr;

int32_t cCalMgr::LoadFrameCal(const void* stored, size_t length) {
  if (stored && ValidateCalBlock(stored, length)) {
    ApplyCal();
    return 1;
  }
  SetCalDefaults();
  SetStepDefaults();
  ApplyCal();
  return 0;
}

void cCalMgr::SetCurrentCal(const sTimeStamp& date, float temperature) {
  calDate_ = date;
  calTemperature_ = temperature;
}

void cCalMgr::ClearCurrentCal() {
  SetCurrentCal(kNeverCalibratedDate, kNeverCalibratedTemperature);
}
