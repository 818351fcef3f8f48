// The least board timer: the acquisition board's 2 MHz down-counter driven through its registers
// (count 0x20, counter 0x24, control 0x28 with bit 0 run and a load pulse on bit 1, expired flag
// 0x2C; its interrupt is bit 2 of the interrupt enable register 0x0), so that the software timers
// expire while a scope device is open. The board families' own timer replaces it.
#pragma once
#include <cstdint>

#include "acquisition/timer_if.h"

class cBoardTimerIF final : public cTimerIF {
 public:
  static constexpr uint32_t kRegInterruptEnable = 0x00;
  static constexpr uint32_t kRegCount = 0x20;
  static constexpr uint32_t kRegCounter = 0x24;
  static constexpr uint32_t kRegControl = 0x28;
  static constexpr uint32_t kRegExpired = 0x2C;
  static constexpr uint32_t kTimerInterrupt = 1u << 2;

  // `window`: the acquisition board's mapped register window.
  explicit cBoardTimerIF(uint8_t* window) : window_(window) {}

  void Reenable() override;
  void Disable() override;
  int32_t IsExpired() override;
  void Stop() override;
  void Start() override;
  void Load(uint32_t ticks) override;
  uint32_t ReadRemaining() override;

 private:
  volatile uint32_t* Reg(uint32_t offset) const {
    return reinterpret_cast<volatile uint32_t*>(window_ + offset);
  }
  uint8_t* window_;
};

// Installs the least board timer over the acquisition board's window as g_pTimerIF (null window:
// nothing), and removes it again.
void InstallBoardTimer(uint8_t* acquisitionWindow);
void RemoveBoardTimer();
