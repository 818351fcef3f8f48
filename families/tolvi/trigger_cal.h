// The Tolvi family's trigger-calibration object.
#pragma once

namespace Tolvi {

class TolviTriggerCalibration {
 public:
  virtual ~TolviTriggerCalibration() = default;
};

extern TolviTriggerCalibration* g_pTriggerCalibration;

// Deletes the trigger-calibration object when it exists (shutdown).
void DeleteTriggerCalibration();

}  // namespace Tolvi
