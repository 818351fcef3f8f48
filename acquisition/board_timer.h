// The board timer of the Velmar and Tolvi boards: the acquisition board's 2 MHz down-counter,
// driven through five registers (count 0x20, counter 0x24, control 0x28 with bit 0 run and a load
// pulse on bit 1, status 0x2C, and bit 2 of the interrupt control register 0x0). The software
// timer table (acquisition/scope_timer.h) multiplexes its timers onto it; the expiries arrive on
// the driver's first timer queue.
//
// The table's operations map onto the board's, slot for slot: Reenable and Disable switch the
// timer interrupt on and off, IsExpired reads the status register, IsReady tells whether the
// interrupt is on, NeedsRestart clears the run bit (so the counter must always be started again),
// ReadRemaining reads the counter and UsesSecondQueue is the board's kind, 0.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "acquisition/timer_if.h"

template <class T>
class cHwReg;

class cHSTimerIF final : public cTimerIF {
 public:
  static constexpr uint32_t kRegInterruptControl = 0x00;
  static constexpr uint32_t kRegCount = 0x20;
  static constexpr uint32_t kRegCounter = 0x24;
  static constexpr uint32_t kRegControl = 0x28;
  static constexpr uint32_t kRegStatus = 0x2C;
  static constexpr uint32_t kTimerInterrupt = 1u << 2;
  static constexpr uint32_t kRun = 1u << 0;
  static constexpr uint32_t kLoadPulse = 1u << 1;

  using Reg = cHwReg<unsigned int>*;
  // The registers belong to the board's register map; the timer does not own them.
  cHSTimerIF(Reg count, Reg counter, Reg control, Reg status, Reg interruptControl);
  ~cHSTimerIF() override;
  // Over the acquisition board's mapped register window, with registers of its own at the
  // offsets above; null for a null window.
  static std::unique_ptr<cHSTimerIF> OverWindow(uint8_t* window);

  // The board's operations.
  void EnableInterrupt();
  void DisableInterrupt();
  int32_t ReadStatus();
  int32_t IsInterruptEnabled();
  void ClearRun();
  int32_t ReadCounter();
  int32_t QueryKind() { return 0; }

  // The timer table's.
  void Reenable() override { EnableInterrupt(); }
  void Disable() override { DisableInterrupt(); }
  int32_t IsExpired() override { return ReadStatus() != 0 ? 1 : 0; }
  int32_t IsReady() override { return IsInterruptEnabled() != 0 ? 1 : 0; }
  // Control = 0, and control = 1.
  void Stop() override;
  void Start() override;
  int32_t NeedsRestart() override {
    ClearRun();
    return 1;
  }
  // Count = ticks, then a load pulse on bit 1 of the control register, keeping the run bit.
  void Load(uint32_t ticks) override;
  uint32_t ReadRemaining() override { return static_cast<uint32_t>(ReadCounter()); }
  int32_t UsesSecondQueue() override { return QueryKind(); }

 private:
  Reg count_;
  Reg counter_;
  Reg control_;
  Reg status_;
  Reg interruptControl_;
  // The registers made by OverWindow.
  std::array<std::unique_ptr<cHwReg<unsigned int>>, 5> own_;
};

// Installs the board timer over the acquisition board's window as g_pTimerIF and brings it up as
// the boards' start-up does (stopped, the longest count loaded, its interrupt on); a null window
// installs nothing. Remove takes it away again.
void InstallBoardTimer(uint8_t* acquisitionWindow);
void RemoveBoardTimer();
