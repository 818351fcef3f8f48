#include "acquisition/board_timer.h"

#include "platform/device/mmio.h"

namespace {
constexpr uint32_t kLongestCount = 0xFFFFFFFFu;
std::unique_ptr<cHSTimerIF> g_boardTimer;

cHSTimerIF::Reg RegAt(uint8_t* window, uint32_t offset) {
  return reinterpret_cast<cHSTimerIF::Reg>(window + offset);
}
}  // namespace

std::unique_ptr<cHSTimerIF> cHSTimerIF::OverWindow(uint8_t* window) {
  if (!window) return nullptr;
  return std::make_unique<cHSTimerIF>(RegAt(window, kRegCount), RegAt(window, kRegCounter),
                                      RegAt(window, kRegControl), RegAt(window, kRegStatus),
                                      RegAt(window, kRegInterruptControl));
}

void cHSTimerIF::EnableInterrupt() {
  plat::mmio::Store(interruptControl_, plat::mmio::Load(interruptControl_) | kTimerInterrupt);
}

void cHSTimerIF::DisableInterrupt() {
  plat::mmio::Store(interruptControl_, plat::mmio::Load(interruptControl_) & ~kTimerInterrupt);
}

int32_t cHSTimerIF::ReadStatus() { return static_cast<int32_t>(plat::mmio::Load(status_)); }

int32_t cHSTimerIF::IsInterruptEnabled() {
  return static_cast<int32_t>(plat::mmio::Load(interruptControl_) & kTimerInterrupt);
}

void cHSTimerIF::ClearRun() { plat::mmio::Store(control_, plat::mmio::Load(control_) & ~kRun); }

int32_t cHSTimerIF::ReadCounter() { return static_cast<int32_t>(plat::mmio::Load(counter_)); }

void cHSTimerIF::Stop() { plat::mmio::Store(control_, 0u); }

void cHSTimerIF::Start() { plat::mmio::Store(control_, kRun); }

void cHSTimerIF::Load(uint32_t ticks) {
  plat::mmio::Store(count_, ticks);
  const uint32_t run = plat::mmio::Load(control_) & kRun;
  plat::mmio::Store(control_, run);
  plat::mmio::Store(control_, run | kLoadPulse);
  plat::mmio::Store(control_, run);
}

void InstallBoardTimer(uint8_t* acquisitionWindow) {
  RemoveBoardTimer();
  g_boardTimer = cHSTimerIF::OverWindow(acquisitionWindow);
  if (!g_boardTimer) return;
  g_boardTimer->Stop();
  g_boardTimer->Load(kLongestCount);
  g_boardTimer->EnableInterrupt();
  g_pTimerIF = g_boardTimer.get();
}

void RemoveBoardTimer() {
  if (g_pTimerIF == g_boardTimer.get()) g_pTimerIF = nullptr;
  g_boardTimer.reset();
}
