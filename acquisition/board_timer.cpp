/*
 * Drives a hardware down-counter through five registers and publishes it as g_pTimerIF for the
 * software timer table. InstallBoardTimer builds the object over the mapped window, sets it up
 * while stopped and only then publishes it; RemoveBoardTimer withdraws the pointer and destroys
 * the object. The timer works through raw register pointers and owns the registers only when
 * OverWindow made them.
 */
#include "acquisition/board_timer.h"

#include "acquisition/hw_reg.h"

namespace {
constexpr uint32_t kLongestCount = 0xFFFFFFFFu;
// Bit numbers of the interrupt control and control registers.
constexpr int32_t kTimerInterruptBit = 2;
constexpr int32_t kRunBit = 0;
std::unique_ptr<cHSTimerIF> g_boardTimer;
}  // namespace

cHSTimerIF::cHSTimerIF(Reg count, Reg counter, Reg control, Reg status, Reg interruptControl)
    : count_(count),
      counter_(counter),
      control_(control),
      status_(status),
      interruptControl_(interruptControl) {}

cHSTimerIF::~cHSTimerIF() = default;

std::unique_ptr<cHSTimerIF> cHSTimerIF::OverWindow(uint8_t* window) {
  if (!window) return nullptr;
  const uint32_t offsets[5] = {kRegCount, kRegCounter, kRegControl, kRegStatus,
                               kRegInterruptControl};
  std::array<std::unique_ptr<cHwReg<unsigned int>>, 5> regs;
  for (size_t i = 0; i < regs.size(); ++i)
    regs[i] = std::make_unique<cHwReg<unsigned int>>(window + offsets[i], 0);
  auto timer = std::make_unique<cHSTimerIF>(regs[0].get(), regs[1].get(), regs[2].get(),
                                            regs[3].get(), regs[4].get());
  // Moving the array hands over ownership without moving the registers themselves, so the raw
  // pointers given to the constructor stay valid.
  timer->own_ = std::move(regs);
  return timer;
}

void cHSTimerIF::EnableInterrupt() { interruptControl_->SetBit(kTimerInterruptBit); }

void cHSTimerIF::DisableInterrupt() { interruptControl_->ClearBit(kTimerInterruptBit); }

int32_t cHSTimerIF::ReadStatus() { return static_cast<int32_t>(status_->Read()); }

int32_t cHSTimerIF::IsInterruptEnabled() {
  return static_cast<int32_t>(interruptControl_->Read() & kTimerInterrupt);
}

void cHSTimerIF::ClearRun() { control_->ClearBit(kRunBit); }

int32_t cHSTimerIF::ReadCounter() { return static_cast<int32_t>(counter_->Read()); }

void cHSTimerIF::Stop() { control_->Write(0u); }

void cHSTimerIF::Start() { control_->Write(kRun); }

void cHSTimerIF::Load(uint32_t ticks) {
  count_->Write(ticks);
  const uint32_t run = control_->Read() & kRun;
  // Writes 0, 2, 0 when stopped and 1, 3, 1 when running; the count must already be in its
  // register when bit 1 pulses.
  control_->Write(run);
  control_->Write(run | kLoadPulse);
  control_->Write(run);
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
  // Withdrawn before the object is destroyed, so g_pTimerIF does not dangle; a timer that other
  // code installed stays.
  if (g_pTimerIF == g_boardTimer.get()) g_pTimerIF = nullptr;
  g_boardTimer.reset();
}
