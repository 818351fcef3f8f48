// The memory-controller code's view of a board whose acquisition status is the framework's
// status object: the status read and the done test, the start of one acquisition (armed, every
// installed controller started, forced once the board runs when the automatic trigger is asked
// for), the raw-run control, abort, arm, the reset pulse, the forced trigger, the calibration
// signal's routing through the acquisition interface and the critical-error box. A board family
// derives it and names its status.
#pragma once
#include <cstdint>

#include "hardware/memctl/quillon_board.h"

class cAcqStatus;

class cQuillonStatusBoard : public cQuillonBoardNeighbours {
 public:
  // The status bits of the done test, the same on every board with a status object.
  static constexpr uint32_t kRunning = 0x200;
  static constexpr uint32_t kComplete = 0x80;

  uint32_t ReadStatus() override;
  bool IsDone(uint32_t status) override;
  // The status object's busy test, which knows the sense of its board's busy bit.
  bool InterpolatorBusy() override;
  void StartAcquisition(int32_t autoTrigger, int32_t triggered) override;
  void SetRawRun(bool on) override;
  void AbortAcquisition() override;
  void Arm(int32_t wait) override;
  void PulseReset() override;
  void SetForceTrigger() override;
  void SetAbortControl() override;
  void SetCalRouting(int32_t mode) override;
  void ShowCriticalError(const char* text) override;

 protected:
  // The board's status object; null while there is none (every operation then does nothing).
  virtual cAcqStatus* Status() const = 0;
};
