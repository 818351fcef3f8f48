/*
 * Assembles the probe chain over a board's latch and read registers and holds it in one file-wide
 * object until it is deleted. The latches share a shadow word and the chip points at them, so
 * construction runs from registers to chip to chain, and teardown runs the other way. The skew
 * calibration's hardware interface reaches the board's calibrator and takes its reference delays
 * from the calibration block.
 */
#include "families/velmar/velmar_probe_mgr.h"

#include <cmath>
#include <cstdio>

#include "acquisition/hw_reg.h"
#include "core/time_stamp.h"
#include "families/velmar/velmar_cal_mgr.h"
#include "families/velmar/velmar_calibrator.h"
#include "families/velmar/velmar_hw_obj.h"
#include "probes/probe_bus.h"
#include "probes/probe_files.h"
#include "settings/channel_groups.h"
#include "settings/control.h"
#include "settings/control_values.h"

namespace Velmar {

namespace {

constexpr int32_t kRegProbeLatches = 0x30, kRegProbeRead = 0x34;
constexpr unsigned int kLatchData = 0x1, kLatchStrobe = 0x2, kLatchClock = 0x4;
constexpr uint32_t kProbeReadMask = 0x2;
constexpr double kOffsetSettle = 0.2;
// Software timers the offset DACs of inputs 0-3 settle on.
constexpr int32_t kOffsetTimers[kProbeInputs] = {0, 1, 2, 3};
// The scales of the calibration block's path skews, volts per division.
constexpr double kScaleSteps[kVelmarScales] = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0};

// The latches hold the address of shadow, so the struct lives on the heap and only its pointer is
// moved. The chain is declared last, which makes it the first member destroyed, while the latches
// its chip uses still exist.
struct sObjects {
  unsigned int shadow = 0x6;  // clock and strobe idle high
  std::unique_ptr<cLatchBits<unsigned int>> data, strobe, clock;
  std::unique_ptr<cHwReg<unsigned int>> read;
  std::unique_ptr<cProbeChain> chain;
};
std::unique_ptr<sObjects> g_objects;

}  // namespace

cProbeVelmarBreezelIF::cProbeVelmarBreezelIF(cLatchBits<unsigned int>* data,
                                             cLatchBits<unsigned int>* strobe,
                                             cLatchBits<unsigned int>* clock,
                                             cHwReg<unsigned int>* read,
                                             std::function<void(bool)> enableEvents)
    : cProbeBreezelIF(data, strobe, clock, read, kProbeReadMask),
      enableEvents_(std::move(enableEvents)) {}

// Bits 0 and 1 of the board's interrupt enables are the driver's own (the front panel's transmit
// and key interrupts): only the probe event's bit is switched.
void cProbeVelmarBreezelIF::EnableBoardEvents(bool on) {
  // An empty function would throw when called, so a board without an event switch passes none and
  // nothing happens.
  if (enableEvents_) enableEvents_(on);
}

void cProbeVelmarLumetrumHwIF::CalibratorMode(int32_t mode) {
  if (cVelmarCalibrator* c = board_ ? board_->Calibrator() : nullptr) c->SetMode(mode);
}

double cProbeVelmarLumetrumHwIF::SetCalibratorLevel(float volts) {
  cVelmarCalibrator* c = board_ ? board_->Calibrator() : nullptr;
  // Without a calibrator the base class answers instead.
  return c ? c->SetLevel(volts) : cProbeSkewHwIF::SetCalibratorLevel(volts);
}

double cProbeVelmarLumetrumHwIF::ReferenceDelay(int32_t input) {
  // With no calibration manager, or an input outside the board's channels, the delay counts as 0.
  if (!g_pVelmarCalMgr || input < 0 || input >= kVelmarChannels) return 0.0;
  const sVelmarCalBlock& block = g_pVelmarCalMgr->Block();
  // The path skew of the scale closest to the channel's current one.
  const double scale = GetControlDouble(kGroupFirstChannel + input, kChScale);
  // A scale of 0.03 lies 0.01 from 0.02 and 0.02 from 0.05, so index 1 is taken. The strict
  // comparison keeps the earlier entry on an exact tie.
  int32_t best = 0;
  for (int32_t i = 1; i < kVelmarScales; ++i)
    if (std::fabs(kScaleSteps[i] - scale) < std::fabs(kScaleSteps[best] - scale)) best = i;
  return block.analogPathSkew[input][best];
}

void cProbeVelmarLumetrumHwIF::WriteSkewHeader(cProbeCalLog* log) {
  if (!log) return;
  static constexpr const char* kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  sTimeStamp t{};
  GetTimeStamp(t);
  char line[96];
  std::snprintf(line, sizeof line, "\n--- Skew Cal --- %02d%s%d  %d:%02d:%02d",
                (t.years + 60) % 100, t.month >= 1 && t.month <= 12 ? kMonths[t.month - 1] : "???",
                t.day, t.hours, t.minutes, t.seconds);
  log->WriteLine(line);
}

void CreateVelmarProbeManager(cVelmarHwObj& board) {
  // The event switch captures this pointer, so the board must outlive the probe chain.
  cVelmarHwObj* b = &board;
  CreateBoardProbeChain(
      board.GetWindowBase(),
      [b](bool on) { b->SetControlBits(cProbeVelmarBreezelIF::kProbeEventEnable, on); },
      std::make_unique<cProbeVelmarLumetrumHwIF>(&board),
      [](cProbeInterfaceIF* chip, cProbeHwIF* hw, cProbeFileIF* files, cProbeI2CBus* bus) {
        return std::make_unique<cVelmarProbeManager>(chip, hw, files, bus);
      });
}

void CreateBoardProbeChain(volatile uint8_t* base, std::function<void(bool)> enableEvents,
                           std::unique_ptr<cProbeSkewHwIF> hw, const ProbeManagerMaker& make) {
  // The old chain goes first, even when the new window is null; in that case no chain exists
  // afterwards and VelmarProbeChip answers null.
  DeleteVelmarProbeManager();
  if (!base) return;
  auto o = std::make_unique<sObjects>();
  volatile uint8_t* latches = base + kRegProbeLatches;
  o->data = std::make_unique<cLatchBits<unsigned int>>(latches, &o->shadow, kLatchData, 0);
  o->strobe = std::make_unique<cLatchBits<unsigned int>>(latches, &o->shadow, kLatchStrobe, 0);
  o->clock = std::make_unique<cLatchBits<unsigned int>>(latches, &o->shadow, kLatchClock, 0);
  o->read = std::make_unique<cHwReg<unsigned int>>(base + kRegProbeRead, 0);
  auto chip = std::make_unique<cProbeVelmarBreezelIF>(o->data.get(), o->strobe.get(),
                                                      o->clock.get(), o->read.get(),
                                                      std::move(enableEvents));
  sSignalSet timers[kProbeInputs];
  for (int32_t n = 0; n < kProbeInputs; ++n) timers[n] = sSignalSet(40, kOffsetTimers[n]);
  // The DAC channels are made from the chip's plain pointer, so this must come before the chip is
  // moved into the chain.
  sProbeDacChannels dacs = MakeProbeDacChannels(chip.get(), kOffsetSettle, timers);
  o->chain = std::make_unique<cProbeChain>(std::move(chip), std::move(dacs), std::move(hw), make);
  // Published only when complete: until here VelmarProbeChip answers null.
  g_objects = std::move(o);
}

void DeleteVelmarProbeManager() {
  if (!g_objects) return;
  // The chain goes while g_objects still holds the latches and the read register that its chip
  // points to.
  g_objects->chain.reset();
  g_objects.reset();
}

cProbeInterfaceIF* VelmarProbeChip() { return g_objects ? g_objects->chain->Chip() : nullptr; }

}  // namespace Velmar
