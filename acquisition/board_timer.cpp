#include "acquisition/board_timer.h"

#include <memory>

#include "platform/device/mmio.h"

namespace {
constexpr uint32_t kRun = 1u << 0;
constexpr uint32_t kLoadPulse = 1u << 1;
std::unique_ptr<cBoardTimerIF> g_boardTimer;
}  // namespace

void cBoardTimerIF::Reenable() {
  plat::mmio::Store(Reg(kRegExpired), 0u);
  plat::mmio::Store(Reg(kRegInterruptEnable),
                    plat::mmio::Load(Reg(kRegInterruptEnable)) | kTimerInterrupt);
}

void cBoardTimerIF::Disable() {
  plat::mmio::Store(Reg(kRegInterruptEnable),
                    plat::mmio::Load(Reg(kRegInterruptEnable)) & ~kTimerInterrupt);
}

int32_t cBoardTimerIF::IsExpired() { return plat::mmio::Load(Reg(kRegExpired)) != 0 ? 1 : 0; }

void cBoardTimerIF::Stop() { plat::mmio::Store(Reg(kRegControl), 0u); }

void cBoardTimerIF::Start() { plat::mmio::Store(Reg(kRegControl), kRun); }

void cBoardTimerIF::Load(uint32_t ticks) {
  plat::mmio::Store(Reg(kRegCount), ticks);
  const uint32_t run = plat::mmio::Load(Reg(kRegControl)) & kRun;
  plat::mmio::Store(Reg(kRegControl), run);
  plat::mmio::Store(Reg(kRegControl), run | kLoadPulse);
  plat::mmio::Store(Reg(kRegControl), run);
}

uint32_t cBoardTimerIF::ReadRemaining() { return plat::mmio::Load(Reg(kRegCounter)); }

void InstallBoardTimer(uint8_t* acquisitionWindow) {
  RemoveBoardTimer();
  if (acquisitionWindow == nullptr) return;
  g_boardTimer = std::make_unique<cBoardTimerIF>(acquisitionWindow);
  g_pTimerIF = g_boardTimer.get();
}

void RemoveBoardTimer() {
  if (g_pTimerIF == g_boardTimer.get()) g_pTimerIF = nullptr;
  g_boardTimer.reset();
}
