// The Velmar board's timebase interpolator, a handler on the slot-0 board model:
//
//   0x1010  hesitation code, as written (8 bits)
//   0x1014  fine count: bit 15 busy while a capture is measured, bits 0-13 the signed count
//   0x1018  coarse count (8 bits): the clock phase of the trigger
//   0x1160  board switches, as written; a capture starts when bit 6 rises while bit 5 is set;
//           every write is shown to whoever watches the switches (the trigger latch's reset)
//
// After a record the two counts are the record's (sim/trigger_timing.h: they place its crossing
// at 0); after a capture they are the capture's own reading until the next record completes. A
// capture reads a trigger that falls at an arbitrary phase: the phase and the count are drawn
// from a counter keyed by the capture, so every run gives the same sequence. The mean count
// depends on the hesitation code, lowest (negative) at the board's best code (108 unless the
// profile seeds another, `sim.interp.hesitation`) and rising by 40 counts per code either side,
// so a scan for the most negative mean finds it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "sim/board_register_handler.h"
#include "sim/sim_acquisition.h"

namespace sim {

class cTimebaseInterp final : public cBoardRegisterHandler {
 public:
  static constexpr uint32_t kRegHesitation = 0x1010;
  static constexpr uint32_t kRegFine = 0x1014;
  static constexpr uint32_t kRegCoarse = 0x1018;
  static constexpr uint32_t kRegLatches = 0x1160;
  static constexpr uint32_t kBusy = 1u << 15;
  static constexpr uint32_t kHold = 1u << 5;
  static constexpr uint32_t kStart = 1u << 6;
  static constexpr uint64_t kBusyNs = 1000;
  static constexpr uint32_t kBestHesitation = 108;
  static constexpr int32_t kBestMean = -2000;
  static constexpr int32_t kCountsPerCode = 40;
  static constexpr int32_t kSpread = 600;  // captures spread +-kSpread counts about the mean

  // Sees each write of the switches: the value and the one before.
  using SwitchWatch = std::function<void(uint32_t value, uint32_t old)>;

  cTimebaseInterp(cSimAcquisition& acq, int32_t bestHesitation, SwitchWatch watch = {})
      : acq_(acq), bestHesitation_(bestHesitation), watch_(std::move(watch)) {}

  uint32_t Read(uint32_t offset, uint32_t stored, cBoardAccess& board) override;
  void Write(uint32_t offset, uint32_t value, uint32_t old, cBoardAccess& board) override;

  // Adds the interpolator's registers to the board: the interpolator, or null when a range is
  // taken.
  static std::shared_ptr<cTimebaseInterp> AddTo(class cAcquisitionBoard& board,
                                                cSimAcquisition& acq,
                                                int32_t bestHesitation = kBestHesitation,
                                                SwitchWatch watch = {});

  // The Tolvi board's formats: 0x1018 bits 0-2 the count inverted, read as the 1 ns step
  // (NOT count + 7) mod 8; 0x1014 the 14-bit reading, the whole word negative while it is not
  // ready. The counts place a crossing where the Velmar formats do.
  static constexpr uint32_t kTolviNotReady = 0x80000000u;
  static constexpr uint32_t kCoarseMask = 7, kVelmarToTolviStep = 4;
  void SetTolviFormat(bool on) { tolviFormat_ = on; }

  // A planted fault: the counts stand still, every capture and record reads the same coarse and
  // fine count whatever the trigger's phase.
  void SetCountsStuck(bool stuck);

 private:
  void Capture(uint32_t hesitation);

  cSimAcquisition& acq_;
  int32_t bestHesitation_;
  SwitchWatch watch_;
  uint64_t captures_ = 0;
  bool captured_ = false;
  uint64_t captureRecord_ = 0;  // records completed when the capture was taken
  uint64_t busyUntilNs_ = 0;
  sTriggerTiming reading_;
  bool stuck_ = false;
  bool tolviFormat_ = false;
};

}  // namespace sim
