/*
 * Runs acquisitions, DMA read-outs, ADC clock control and the bring-up checks of the installed
 * memory-controller chips, on hardware or against the simulator. Chip-wide steps walk the live
 * chips in slot order, shared pulses and interpolator reads go through the master chip, and board
 * signals go through the neighbours object. StartAdcClocks sets clocksRunning_, without which
 * acquisitions, read-outs and the interpolator calibration refuse to run, so Init or a clock start
 * has to come first. Pausing and resuming also need initialised_ and use a flag shared through the
 * board.
 */
#include "hardware/memctl/quillon_util.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/instrument_info.h"
#include "hardware/memctl/quillon_board.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_hw_vars.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_types.h"
#include "hardware/memctl/sim/quillon_sim_client.h"
#include "signals/common_buffer.h"

namespace {

// Built on first use, so a call from another file's static initialiser also gets a constructed
// object.
cQuillonUtil& Base() {
  static cQuillonUtil util;
  return util;
}

// A null text is allowed and means that the caller wants no message. Otherwise the buffer must
// hold kQuillonTextSize bytes; longer messages are cut and still terminated.
void SetText(char* text, const char* s) {
  if (text) std::snprintf(text, kQuillonTextSize, "%s", s);
}

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kQuillonSlotCount; }

cQuillonBoardNeighbours& Board() { return QuillonBoardNeighbours(); }

// Register rows of the description table the utility reads and writes.
constexpr int32_t kRowAcqCtl = 127, kRowQReset = 130, kRow166 = 166, kRowDiRun = kQuillonRowDiRun,
                  kRowMstrSlv = 176, kRowSysCtl = 179, kRowClockState = 180, kRow186 = 186;
// The board's status word and a chip's own status register carry the run state in different bits,
// so the two masks are not interchangeable.
constexpr uint32_t kAqRun = 0x200;
constexpr uint32_t kChipAqRun = 0x40;
// In a simulated read-out these two replace the buffer's physical addresses, the first for the
// samples and the second for the done word.
constexpr uint32_t kSimDataAddress = 0x80000000u;
constexpr uint32_t kSimDoneAddress = 0x90000000u;
constexpr double kFiveUs = 5e-6, kTenUs = 10e-6;
constexpr uint8_t kStop = 4, kRun = 5;
// The board latch whose pulse marks a DMA error, and the value of the pulse.
constexpr int32_t kDmaErrorLatch = 5;
constexpr uint32_t kDmaErrorPulse = 2;

// The installed live chips in slot order.
template <class F>
void ForEachChip(F f) {
  cQuillonMgr* m = g_pQuillonMgr;
  if (!m) return;
  for (int32_t s = 0; s < kQuillonSlots; ++s)
    if (m->Installed().Test(s) && m->Live(s)) f(*m->Live(s));
}

bool SimulatorConnected() {
  return g_pQuillonMgr && g_pQuillonMgr->Client()->IsConnected();
}

void Wait(cQuillonTimer* t, double seconds) {
  if (t) t->Wait(seconds);
}
cQuillonTimer* CurrentTimer() { return g_pQuillonMgr ? g_pQuillonMgr->CurrentTimer() : nullptr; }

uint32_t ReadRow(cQuillonChip& c, int32_t row) {
  uint32_t v = 0;
  c.regs->ReadReg(row, &v);
  return v;
}

}  // namespace

cQuillonUtil* g_pQuillonUtil = &Base();
cQuillonUtil& QuillonBaseUtil() { return Base(); }

const char* QuillonChipName(int32_t slot) {
  static const char* const kNames[kQuillonSlotCount] = {"QUILLON_A1", "QUILLON_A2", "QUILLON_A3",
                                                        "QUILLON_A4", "QUILLON_D1", "QUILLON_D2"};
  return ValidSlot(slot) ? kNames[slot] : "";
}

cQuillonUtil::cQuillonUtil() = default;
cQuillonUtil::~cQuillonUtil() = default;

void cQuillonUtil::ForEachLiveChip(const std::function<void(cQuillonChip&)>& f) { ForEachChip(f); }

cQuillonChip* cQuillonUtil::MasterChip() const {
  return g_pQuillonMgr ? g_pQuillonMgr->Live(g_pQuillonMgr->Master()) : nullptr;
}

// A connected simulator takes precedence: *simulated becomes 1 even when hardware is present, and
// the callers then advance simulator time while they poll.
bool cQuillonUtil::IsRealOrSimulatorUp(int32_t* simulated) const {
  const bool sim = SimulatorConnected();
  if (simulated) *simulated = sim ? 1 : 0;
  return sim || g_InstrumentInfo.IsHwPresent(0);
}

// ---- acquisition

bool cQuillonUtil::RunAcquisition(int32_t autoTrigger, int32_t cancelable, char* text,
                                  int32_t triggered) {
  int32_t simulated = 0;
  if (!IsRealOrSimulatorUp(&simulated)) {
    SetText(text, "Can't Run Acq on Fake Quillons");
    return false;
  }
  SetText(text, "");
  if (!clocksRunning_) {
    SetText(text, "ADC Clocks are not running");
    return false;
  }
  cQuillonBoardNeighbours& b = Board();
  if (simulated && !b.HasSimulatedStatus()) {
    // Polling a status that cannot complete would only wait out the poll limit.
    SetText(text, "Can't Run Acq, board status does not follow the simulation");
    return false;
  }
  // Without the automatic trigger the raw-run control has to be on before the start. It is
  // switched off again after the loop whether the run completed, timed out or was cancelled.
  if (autoTrigger == 0) b.SetRawRun(true);
  b.StartAcquisition(autoTrigger, triggered);
  if (cancelable) b.ShowCancelBox(true);
  bool done = false, cancelled = false;
  // Completion is tested before the cancel request, so a run that finishes in the same pass counts
  // as done. Under simulation each unfinished pass also advances simulator time by simTimeStep, so
  // the poll limit there bounds simulated time as well.
  for (uint32_t i = 0; i < kQuillonAcqPollLimit && !done && !cancelled; ++i) {
    done = b.IsDone(b.ReadStatus());
    if (done) break;
    if (cancelable && b.CancelRequested()) cancelled = true;
    if (simulated) g_pQuillonMgr->AdvanceSimulatorTime(simTimeStep);
  }
  if (cancelable) b.ShowCancelBox(false);
  if (!done) b.AbortAcquisition();
  if (autoTrigger == 0) b.SetRawRun(false);
  if (done) return true;
  if (cancelled) {
    if (simulated) g_pQuillonMgr->AdvanceSimulatorTime(simTimeStep);
    SetText(text, "Acq canceled");
  } else {
    SetText(text, "Timeout, acq too long");
  }
  return false;
}

// ---- read-out

int32_t cQuillonUtil::DataKindForType(int32_t type, int32_t alternate) {
  switch (type) {
    case 2: return alternate ? 1 : 8;
    case 3:
    case 4: return alternate ? 0 : 9;
    case 6:
    case 7: return 7;
    case 9: return alternate ? 3 : 5;
    case 10: return alternate ? 4 : 6;
    default: return alternate ? 2 : 10;
  }
}

// Samples take 2 bytes and are moved in 4-byte words, so an odd count is rounded up: 5 samples
// need (5 + 1) / 2 * 4 = 12 bytes. The limit on count keeps the size within int32_t, at most
// 0x20000000. Once out is known to be non-null it is cleared, so a later refusal leaves an empty
// descriptor.
bool cQuillonUtil::AllocReadoutBuffer(int32_t owner, int32_t slot, uint32_t count,
                                      sBufferDesc* out) {
  if (!out) return false;
  *out = sBufferDesc{};
  cQuillonChip* c = g_pQuillonMgr ? g_pQuillonMgr->Live(slot) : nullptr;
  cCommonBufferMgr* mgr = GetCommonBufferMgr();
  if (!c || !mgr || count > 0x0FFFFFFFu) return false;
  const int32_t bytes = static_cast<int32_t>((count + 1) / 2 * 4);
  return mgr->Acquire(owner, bytes, DataKindForType(c->reducer.EffectiveDataType(), 0), *out);
}

// Copies whole 4-byte words: a count of 3 moves 8 bytes, so both buffers need room for the
// rounded-up count.
void cQuillonUtil::CopySamples(const int16_t* src, void* dst, uint32_t count) {
  if (src && dst) std::memcpy(dst, src, static_cast<size_t>((count + 1) / 2) * 4);
}

// The done word is preset to kQuillonDmaMarker, and any other value means that the transfer has
// reached it. On hardware word must not be null; under simulation it is ignored, simWord is read
// from the simulator's memory and each miss advances simulator time.
bool cQuillonUtil::IsTransferDone(volatile uint32_t* word, uint32_t simWord, bool simulated) {
  if (!simulated) return *word != kQuillonDmaMarker;
  uint32_t v = kQuillonDmaMarker;
  g_pQuillonMgr->Client()->ReadMemory(simWord, &v, 2);
  if (v != kQuillonDmaMarker) return true;
  g_pQuillonMgr->AdvanceSimulatorTime(simTimeStep);
  return false;
}

bool cQuillonUtil::WaitTransfer(cQuillonChip& chip, volatile uint32_t* word, uint32_t simWord,
                                bool simulated, int32_t cancelable, char* text, int32_t raw) {
  cQuillonBoardNeighbours& b = Board();
  if (cancelable) {
    // A cancelable wait has no time limit; it ends on completion or on a cancel request.
    for (;;) {
      if (raw) chip.regs->WriteReg(kRow186, 0, 1);
      if (IsTransferDone(word, simWord, simulated)) return true;
      if (b.CancelRequested()) {
        SetText(text, "DMA canceled");
        return false;
      }
    }
  }
  // The timed wait tests for completion before it looks at the stopwatch, so a transfer that is
  // already finished succeeds at once. A raw wait routes the calibration signal to 0 while it
  // polls and to 4 afterwards, also on a timeout, and repeats its two register writes on each
  // miss.
  const double limit = raw ? kQuillonDmaRawLimit : kQuillonDmaLimit;
  if (raw) b.SetCalRouting(0);
  b.StartStopwatch();
  bool done = false;
  while (!(done = IsTransferDone(word, simWord, simulated))) {
    if (raw) {
      chip.regs->WriteReg(kRow166, 0, 1);
      chip.regs->WriteReg(kRow186, 0, 1);
    }
    if (b.StopwatchSeconds() > limit) break;
  }
  if (raw) b.SetCalRouting(4);
  // A transfer that did not complete leaves the buffer as it was: not data.
  if (!done) SetText(text, "Timeout, DMA did not complete");
  return done;
}

// Everything that can refuse the request is checked before the cancel box is shown or a register
// of the transfer is touched, so an early return has nothing to undo.
bool cQuillonUtil::Readout(int32_t slot, uint32_t start, uint32_t count, sBufferDesc* buf,
                           int32_t cancelable, char* text, int32_t raw) {
  cQuillonMgr* m = g_pQuillonMgr;
  const bool simulated = m && m->IsSimulated(slot);
  if (!m || !(simulated || m->IsHardwareUsable(slot)) || !m->Live(slot)) {
    SetText(text, "Can't readout from fake Quillon");
    return false;
  }
  if (!clocksRunning_) {
    SetText(text, "ADC Clocks are not running");
    return false;
  }
  cQuillonChip& c = *m->Live(slot);
  if (!c.ValidateConfig(text)) return false;
  // The transfer moves an even number of samples, so 7 becomes 8 and the buffer must then hold 16
  // bytes. On hardware it also needs a status word.
  const uint64_t even = uint64_t{count} + (count & 1u);
  if (!c.reducer.IsReadoutValid(start, static_cast<uint32_t>(even),
                                static_cast<uint32_t>(c.GetFilterDelay()))) {
    SetText(text, "Invalid StartAddr or XferCount");
    return false;
  }
  if (!buf || !buf->data || buf->size < 0 || static_cast<uint64_t>(buf->size) < even * 2 ||
      (!simulated && !buf->status)) {
    SetText(text, "Readout buffer too small");
    return false;
  }
  cQuillonBoardNeighbours& b = Board();
  // The mask includes the board's run bit 0x200. A board with alternate completion may be read out
  // while these bits are set.
  if ((b.ReadStatus() & 0x3200u) != 0 && !b.AlternateCompletion()) {
    SetText(text, "Can't readout while acq in progress");
    return false;
  }
  if (cancelable) b.ShowCancelBox(true);
  uint32_t dataAddress, doneAddress;
  volatile uint32_t* word = nullptr;
  // The marker must be in the done word before the transfer is set up. Written later it could
  // overwrite a completion, and left out it could let an old value pass for one.
  if (simulated) {
    m->Client()->StartTransfer();
    dataAddress = kSimDataAddress;
    doneAddress = kSimDoneAddress;
    m->Client()->WriteMemory(kSimDoneAddress, kQuillonDmaMarker);
  } else {
    dataAddress = static_cast<uint32_t>(buf->physical);
    doneAddress = static_cast<uint32_t>(buf->statusPhysical);
    word = buf->status;
    *word = kQuillonDmaMarker;
  }
  // Routing stays 0 while two requests are set up: the samples, then 2 more to the done address.
  // The second follows the data, so a changed done word is taken as the end of the whole transfer.
  // Only then does routing switch to the DMA mode.
  c.acqMem.SetPortRouting(0);
  c.reducer.SetReadout(start, dataAddress, static_cast<uint32_t>(even));
  c.reducer.SetReadoutAt(doneAddress, 2);
  c.acqMem.SetPortRouting(c.vars->DmaMode());
  const bool ok = WaitTransfer(c, word, kSimDoneAddress, simulated, cancelable, text, raw);
  // Runs after a failed wait too, so a timed-out or cancelled transfer is also ended on the chip.
  c.acqCtl.EndReadout();
  if (!ok) {
    if (cancelable) b.ShowCancelBox(false);
    return false;
  }
  // Simulated samples still lie in the simulator's memory and are fetched here without bit
  // mapping. On hardware the buffer is already filled, and only a digital chip's non-raw samples
  // are remapped in place.
  if (simulated)
    m->Client()->ReadMemory(kSimDataAddress, buf->data, static_cast<uint32_t>(even));
  else if (c.IsDigital() && !raw)
    MapDigitalSamples(reinterpret_cast<int16_t*>(buf->data), static_cast<int32_t>(even));
  if (cancelable) b.ShowCancelBox(false);
  SetText(text, "");
  return true;
}

bool cQuillonUtil::ReadoutCopy(int32_t slot, uint32_t start, uint32_t count, void* dst,
                               uint32_t dstBytes, int32_t cancelable, char* text) {
  sBufferDesc buf;
  if (!AllocReadoutBuffer(-1, slot, count, &buf)) {
    SetText(text, "Readout buffer too small");
    return false;
  }
  if (!Readout(slot, start, count, &buf, cancelable, text, 0)) return false;
  // dst must hold the rounded-up size, 8 bytes for 3 samples. With a null dst the read-out still
  // runs and nothing is copied.
  const uint64_t bytes = (uint64_t{count} + 1) / 2 * 4;
  if (dst && buf.data) {
    if (bytes > dstBytes) {
      SetText(text, "Readout buffer too small");
      return false;
    }
    std::memcpy(dst, buf.data, static_cast<size_t>(bytes));
  }
  return true;
}

// ---- timing

void cQuillonUtil::SetAcqTimeout(cQuillonChip* chip, uint32_t a, uint32_t b, uint32_t c,
                                 uint32_t d, uint32_t e) {
  // The timeout is computed for the given chip but set on the master's timer. The arithmetic is in
  // double, so large counts do not wrap, and an e of 0 counts as 1. With a, b and e at 1, c at 0
  // and d at 1000, one channel gives 0.5 microseconds and two channels give 1.
  cQuillonChip* master = MasterChip();
  if (!chip || !master) return;
  const double f = chip->IsTwoChannel() ? 2.0 : 1.0;
  const double seconds = f * 0.5e-9 * (static_cast<double>(c) + d) * a * b / (e ? e : 1);
  master->timerBlock.SetTimeout(seconds);
}

void cQuillonUtil::SetPostTriggerDelays(double seconds) {
  ForEachChip([&](cQuillonChip& c) {
    c.timerBlock.SetTime(0, seconds);
    c.timerBlock.SetTime(1, seconds);
  });
}

void cQuillonUtil::SetAllMaxSegmentSizes() {
  ForEachChip([](cQuillonChip& c) { c.acqMem.SetMaxSizes(); });
}

void cQuillonUtil::SetStimulus(int32_t port, int32_t on, int32_t value) {
  ForEachChip([&](cQuillonChip& c) { c.regCtl.SetPortOverride(port, on, value); });
}

void cQuillonUtil::ResetChipBlocks() {
  ForEachChip([](cQuillonChip& c) { c.ResetCompressorAndTimer(); });
}

void cQuillonUtil::ResetChips(int32_t flag) {
  ResetChipBlocks();
  ForEachChip([&](cQuillonChip& c) {
    c.reducer.LoadFromConfig();
    c.ClearAcqControls(flag);
  });
}

int32_t cQuillonUtil::SaveChipStates(int32_t selector) {
  ForEachChip([&](cQuillonChip& c) { g_pQuillonMgr->SaveChipState(c.slot, selector); });
  return 0;
}

int32_t cQuillonUtil::RestoreChipStates(int32_t selector) {
  ForEachChip([&](cQuillonChip& c) { g_pQuillonMgr->RestoreChipState(c.slot, selector); });
  return 0;
}

// Both ports are forced to the value before a raw run is started with the timeout sized for count
// samples. Resetting the blocks comes first, so the settings made here are the ones the run uses.
bool cQuillonUtil::CaptureConstant(int32_t value, uint32_t count, int32_t cancelable,
                                   char* text, bool keepOverride) {
  ResetChipBlocks();
  SetAllMaxSegmentSizes();
  SetStimulus(0, 1, value);
  SetStimulus(1, 1, value);
  SetAcqTimeout(MasterChip(), 1, 1, 0, count, 1);
  SetPostTriggerDelays(0);
  const bool ok = RunAcquisition(0, cancelable, text, 1);
  // The override outlives the call only after a successful run with keepOverride; the caller then
  // has to call ReleasePortOverrides. A failed run releases it in either case.
  if (!keepOverride || !ok) ReleasePortOverrides();
  return ok;
}

void cQuillonUtil::ReleasePortOverrides() {
  SetStimulus(0, 0, 0);
  SetStimulus(1, 0, 0);
}

// ---- ADC clocks

void cQuillonUtil::SyncPulse() {
  cQuillonChip* m = MasterChip();
  if (!m) return;
  m->slice.Latch(9)->WriteAt(1, kQuillonSecondBank);
  m->slice.Flush();
  Wait(m->slice.Timer(), kTenUs);
}

bool cQuillonUtil::StartAdcClocks(int32_t mode) {
  cQuillonBoardNeighbours& b = Board();
  // Modes 1 and 2 take the jog sequence, mode 0 only when the board has that option, and other
  // modes use board latch 4. With jog the sync pulse comes before the chips' latches are switched;
  // otherwise it comes after them, while latch 4 holds 8.
  const bool jog = (mode == 0 && b.DiJogOption()) || mode == 1 || mode == 2;
  for (int32_t n : {4, 5})
    if (b.HasBoardLatch(n)) b.WriteBoardLatch(n, 0);
  b.ReadStatus();
  if (jog) {
    if (mode == 1) PulseDmaErrorMarker();
    SyncPulse();
  }
  // Each step goes to all chips before the next one begins, so the chips pass through the sequence
  // together.
  ForEachChip([](cQuillonChip& c) { c.slice.Latch(11)->Write(1); });
  ForEachChip([](cQuillonChip& c) { c.slice.Latch(12)->Write(0); });
  ForEachChip([](cQuillonChip& c) {
    c.slice.Latch(15)->Write(1);
    c.slice.Latch(13)->Write(1);
  });
  cQuillonChip* master = MasterChip();
  if (master) master->slice.Flush();
  cQuillonTimer* timer = CurrentTimer();
  if (jog) {
    // The DMA error marker falls at a different point in each mode: before the sync pulse in mode
    // 1, after the chips are switched in mode 2, and inside the latch 4 window in mode 3.
    if (mode == 2) PulseDmaErrorMarker();
    if (master) {
      master->slice.reg[0]->WriteAt(1, kQuillonSecondBank);
      master->slice.Flush();
      timer = master->slice.Timer();
    }
  } else {
    if (b.HasBoardLatch(4)) b.WriteBoardLatch(4, 8);
    b.ReadStatus();
    if (mode == 3) PulseDmaErrorMarker();
    SyncPulse();
    if (b.HasBoardLatch(4)) b.WriteBoardLatch(4, 0);
    b.ReadStatus();
  }
  Wait(timer, kTenUs);
  // With no chip available the sequence has run, but the clocks are not recorded as running, so
  // acquisitions and read-outs stay refused.
  if (!AnyQuillonChipAvailable()) return false;
  clocksRunning_ = 1;
  return true;
}

void cQuillonUtil::PulseDmaErrorMarker() {
  cQuillonBoardNeighbours& b = Board();
  if (!b.HasBoardLatch(kDmaErrorLatch)) return;
  b.WriteBoardLatch(kDmaErrorLatch, kDmaErrorPulse);
  b.WriteBoardLatch(kDmaErrorLatch, 0);
  b.ReadStatus();
}

// Latch 11, the first one switched on by StartAdcClocks, is the last one switched off here, after
// the master's latch 9 has been cleared and given 10 microseconds.
void cQuillonUtil::StopAdcClocks() {
  ForEachChip([](cQuillonChip& c) { c.slice.Latch(12)->Write(1); });
  ForEachChip([](cQuillonChip& c) {
    c.slice.Latch(15)->Write(0);
    c.slice.Latch(13)->Write(0);
  });
  if (cQuillonChip* m = MasterChip()) {
    m->slice.Latch(9)->WriteAt(0, kQuillonSecondBank);
    m->slice.Flush();
    Wait(m->slice.Timer(), kTenUs);
  }
  ForEachChip([](cQuillonChip& c) { c.slice.Latch(11)->Write(0); });
  clocksRunning_ = 0;
}

void cQuillonUtil::PauseAdcClocks() {
  cQuillonBoardNeighbours& b = Board();
  // A pause that is already pending makes this a no-op, so pauses do not nest and a single resume
  // ends them. Chips are told to stop while their clocks still run.
  if ((b.SharedFlags() & kQuillonPausePending) || !clocksRunning_ || !initialised_) return;
  ForEachChip([](cQuillonChip& c) { c.acqCtl.control->WriteAt(kStop, kQuillonSecondBank); });
  StopAdcClocks();
  b.SetSharedFlags(b.SharedFlags() | kQuillonPausePending);
}

bool cQuillonUtil::ResumeAdcClocks(int32_t mode) {
  cQuillonBoardNeighbours& b = Board();
  if (!(b.SharedFlags() & kQuillonPausePending)) return false;
  if (clocksRunning_) return true;
  if (!initialised_) return false;
  const bool ok = StartAdcClocks(mode);
  // The pending flag is cleared even when the start failed, so calling resume again returns false
  // and does not retry.
  b.SetSharedFlags(b.SharedFlags() & ~kQuillonPausePending);
  return ok;
}

void cQuillonUtil::RestartAdcClocks() {
  PauseAdcClocks();
  cQuillonBoardNeighbours& b = Board();
  // True both for the pause just made and for one that was pending before the call, so a restart
  // also ends an earlier pause. If the clocks were stopped without a pause, nothing happens.
  if ((b.SharedFlags() & kQuillonPausePending) && !clocksRunning_ && initialised_) {
    StartAdcClocks(0);
    b.SetSharedFlags(b.SharedFlags() & ~kQuillonPausePending);
  }
}

// A second call returns at once. Clocks go first, then each shutdown step is applied to all chips
// before the next, and initialised_ falls last, which lets Init run again.
int32_t cQuillonUtil::UnInit() {
  if (!initialised_) return 0;
  StopAdcClocks();
  ForEachChip([](cQuillonChip& c) { c.acqCtl.control->WriteAt(kStop, kQuillonSecondBank); });
  ForEachChip([](cQuillonChip& c) {
    c.acqCtl.EndReadout();
    c.acqMem.SetEnable(0);
  });
  ForEachChip([](cQuillonChip& c) {
    c.slice.Latch(14)->Write(0);
    c.slice.Latch(12)->Write(0);
  });
  ForEachChip([](cQuillonChip& c) { c.activity.familyDefault->Write(0); });
  ForEachChip([](cQuillonChip& c) { c.slice.Clear(); });
  ForEachChip([](cQuillonChip& c) {
    c.acqCtl.mode[0]->Write(0);
    c.acqCtl.mode[1]->Write(0);
    c.acqCtl.limit[0]->Write(255);
    c.acqCtl.limit[1]->Write(255);
  });
  initialised_ = 0;
  return 0;
}

// ---- bring-up

void cQuillonUtil::Report(std::ostringstream& out) {
  // Emptying the stream lets the next check start with no old findings. Without hardware present
  // the text is dropped and no box appears.
  const std::string s = out.str();
  if (g_InstrumentInfo.IsHwPresent(0) && !s.empty()) Board().ShowCriticalError(s.c_str());
  out.str("");
}

bool cQuillonUtil::CheckRegisters(std::ostream& out) {
  struct sCheck {
    int32_t row;
    uint32_t expected;
    const char* prefix;
    const char* middle;
  };
  static const sCheck kChecks[] = {
      {kRowMstrSlv, 0, "MSTR_SLV Fail: ", ", MSTR_SLV = "},
      {kRowSysCtl, 0, "SYS_CTL Fail: ", ", SYS_CTL = "},
      {kRowDiRun, 0, "DIRUN Fail: ", ", DIRUN = "},
      {kRowAcqCtl, 4, "ACQ_CTL Fail: ", ", ACQ_CTL = "},
      {kRowQReset, 0, "QRESET Fail: ", ", QRESET = "},
  };
  bool ok = true;
  ForEachChip([&](cQuillonChip& c) {
    if (!g_pQuillonMgr->IsSimulated(c.slot) && !g_pQuillonMgr->IsHardwareUsable(c.slot)) return;
    for (const sCheck& k : kChecks) {
      uint32_t v = 0;
      // A row that cannot be read is passed over, so only a value that was read and differs from
      // the expected one counts as a failure.
      if (!c.regs->ReadReg(k.row, &v) || v == k.expected) continue;
      out << k.prefix << QuillonChipName(c.slot) << k.middle << v << "\n";
      ok = false;
    }
  });
  return ok;
}

bool cQuillonUtil::CheckIcal(std::ostream& out) {
  cQuillonChip* m = MasterChip();
  if (!m) return true;
  cQuillonBoardNeighbours& b = Board();
  // Pulses latch 8 for 5 microseconds and returns the low 15 bits of the initial interpolator. Bit
  // 15 is masked off; RunInterpolatorCal treats it as a sign that no value is ready.
  auto pulse = [&] {
    m->slice.Latch(8)->Write(1);
    m->slice.Flush();
    Wait(m->slice.Timer(), kFiveUs);
    m->slice.Latch(8)->Write(0);
    return static_cast<uint16_t>(m->timerBlock.initialInterp->Read() & 0x7FFF);
  };
  bool ok = true;
  b.SetIcalLatch(0);
  const uint16_t s = pulse();
  if (s < 36 || s > 82) {
    out << "Short ICAL Fail\n";
    ok = false;
  }
  Wait(CurrentTimer(), kTenUs);
  b.SetIcalLatch(1);
  // Latch 14 stays at 1 after the check; UnInit sets it back to 0.
  m->slice.Latch(14)->Write(1);
  const uint16_t l = pulse();
  if (l < 70 || l > 138) {
    out << "Long ICAL Fail\n";
    ok = false;
  }
  // The difference is checked on its own because both readings can be in range and still be too
  // far apart: 40 and 130 pass, but 90 fails. If the long reading is the smaller one, the unsigned
  // result wraps, as 70 - 80 gives 65526, and fails too.
  const uint16_t d = static_cast<uint16_t>(l - s);
  if (d < 32 || d > 60) {
    out << "Delta ICAL Fail\n";
    ok = false;
  }
  return ok;
}

bool cQuillonUtil::CheckAdcClockState(std::ostream& out) {
  static const char* const kStates[4] = {"ADC_CE=0, ADC_CO=0", "ADC_CE=0, ADC_CO=1",
                                         "ADC_CE=1, ADC_CO=0", "ADC_CE=1, ADC_CO=1"};
  bool ok = true;
  ForEachChip([&](cQuillonChip& c) {
    if (!g_pQuillonMgr->IsSimulated(c.slot) && !g_pQuillonMgr->IsHardwareUsable(c.slot)) return;
    // Both low bits must read 1. The inverted bits choose the message, so a read value of 1 gives
    // bad = 2 and prints the third text.
    const uint32_t bad = ~ReadRow(c, kRowClockState) & 3u;
    if (bad == 0) return;
    out << "Bad Initial ADC Clock State at " << QuillonChipName(c.slot) << ":  " << kStates[bad]
        << "\n";
    ok = false;
  });
  ForEachChip([](cQuillonChip& c) { ReadRow(c, kRow166); });
  Wait(CurrentTimer(), kFiveUs);
  return ok;
}

bool cQuillonUtil::CheckJogAck(std::ostream& out) {
  cQuillonChip* m = MasterChip();
  if (!m || m->slice.reg[0]->Read() == 0) return true;
  out << "DiJogAck Fail\n";
  return false;
}

// Returns true when a run bit is found set, the opposite sense of the other checks, where true
// means passed.
bool cQuillonUtil::CheckAqRun(bool checkChips, std::ostream& out) {
  bool found = false;
  if (Board().ReadStatus() & kAqRun) {
    out << "AQRUN Asserted at Poweron -- Quillon Checks Aborted\n";
    found = true;
  }
  if (checkChips)
    ForEachChip([&](cQuillonChip& c) {
      const uint32_t st = c.acqCtl.status->Read();
      if (!(st & kChipAqRun)) return;
      out << "AqRun Fail: " << QuillonChipName(c.slot) << ", Status = " << st << "\n";
      found = true;
    });
  return found;
}

void cQuillonUtil::PrintChainOrder(std::ostream& out) {
  out << "INFO: AQRDY Chain Order = FPGA  ";
  cQuillonHwVars& v = g_pQuillonMgr ? *g_pQuillonMgr->Vars() : QuillonHwVars();
  for (int32_t p = 5; p >= 0; --p) {
    const int32_t s = v.ChainOrder(p);
    if (s < 6 && s >= 0) out << QuillonChipName(s) << "  ";
  }
  out << "\n";
}

// Looks at the board's run bit, not the chip's, after flushing the chip's slice and giving the
// signal 5 microseconds to settle.
bool cQuillonUtil::Probe(cQuillonChip& c) {
  c.slice.Flush();
  Wait(CurrentTimer(), kFiveUs);
  return (Board().ReadStatus() & kAqRun) != 0;
}

bool cQuillonUtil::CheckReadyChain(std::ostream& out) {
  cQuillonMgr* mgr = g_pQuillonMgr;
  if (!mgr) return true;
  if (CheckAqRun(false, out)) {
    PrintChainOrder(out);
    return false;
  }
  cQuillonHwVars& v = *mgr->Vars();
  // The chain ends at the first position without a live chip; positions behind such a gap are not
  // tested.
  std::vector<cQuillonChip*> chain;
  for (int32_t p = 0; p < kQuillonSlots; ++p) {
    const int32_t s = v.ChainOrder(p);
    if (s < 0 || s >= 6 || !mgr->Live(s)) break;
    chain.push_back(mgr->Live(s));
  }
  const size_t n = chain.size();
  for (size_t j = 0; j < n; ++j) {
    cQuillonChip& c = *chain[j];
    // u keeps the first deviation: 0 none, 1 a chain failure, 2 a missing ADC clock. The later
    // tests change it only while it is 0. Latch 3 is set on the chip under test, and the board
    // must not report running before the chips are started.
    int32_t u = 0;
    c.slice.Latch(3)->Write(1);
    if (Probe(c)) u = 1;
    // Chips 0 to j are started in turn, and the run bit may appear only with the last one. For j =
    // 1, starting chip 0 must leave it clear and starting chip 1 must set it. If the last start
    // has no effect, the clock is taken as missing.
    for (size_t k = 0; k <= j; ++k) {
      chain[k]->acqCtl.control->Write(kRun);
      const bool run = Probe(*chain[k]);
      if (u == 0 && run != (k == j)) u = k == j ? 2 : 1;
    }
    // Stopping goes in the same order, and the run bit must stay set until chip j itself stops.
    // For j = 1, it is still set after chip 0 stops and clear after chip 1.
    for (size_t k = 0; k <= j; ++k) {
      chain[k]->acqCtl.control->Write(kStop);
      const bool run = Probe(*chain[k]);
      if (u == 0 && run != (k != j)) u = 1;
    }
    c.slice.Latch(3)->Write(0);
    const bool run = Probe(c);
    if ((run && u == 0) || u == 1) {
      out << "AQRDY Chain Failure at " << QuillonChipName(c.slot) << "\n";
      PrintChainOrder(out);
      return false;
    }
    if (u == 2) {
      out << "ADC Clock Missing at " << QuillonChipName(c.slot) << "\n";
      PrintChainOrder(out);
      return false;
    }
  }
  // The second pass tests the whole chain with the board included and collects its findings
  // instead of returning at the first. The board is not armed yet, so a run bit seen while the
  // chips are started is too early.
  std::ostringstream found;
  for (cQuillonChip* c : chain) {
    c->acqCtl.control->Write(kRun);
    if (Probe(*c))
      found << "Early AQRUN from " << QuillonChipName(c->slot) << "->run, full chain check\n";
    if (c->acqCtl.status->Read() & kChipAqRun)
      found << "Bad AQRUN status at " << QuillonChipName(c->slot) << "->run, full chain check\n";
  }
  cQuillonBoardNeighbours& b = Board();
  b.Arm(0);
  b.ReadStatus();
  Wait(CurrentTimer(), kFiveUs);
  if (!(b.ReadStatus() & kAqRun)) found << "Missing AQRUN at FPGA->run, full chain check\n";
  for (size_t i = 0; i < n; ++i) {
    cQuillonChip& c = *chain[i];
    if (!(c.acqCtl.status->Read() & kChipAqRun))
      found << "PCLK Missing at " << QuillonChipName(c.slot) << ", full chain check\n";
    c.acqCtl.control->Write(kStop);
    // With the board armed, the run bit must hold until the last chip stops: for three chips the
    // expected values are set, set and clear.
    if (Probe(c) != (i + 1 < n))
      found << "Wrong AQRUN with " << QuillonChipName(c.slot) << "->stop, full chain check\n";
  }
  if (found.str().empty()) {
    b.PulseReset();
    return true;
  }
  out << found.str();
  PrintChainOrder(out);
  return false;
}

// The order matters: controls 0 and 1 are held during the forced trigger and the abort, then
// control 2 is pulsed while 0 is held again. All three end at 0, with a reset pulse before,
// between and after.
void cQuillonUtil::ResetAcqLogic() {
  cQuillonBoardNeighbours& b = Board();
  b.PulseReset();
  b.SetControl(0, 1);
  b.SetControl(1, 1);
  b.SetForceTrigger();
  b.SetAbortControl();
  Wait(CurrentTimer(), kTenUs);
  b.SetControl(1, 0);
  b.PulseReset();
  b.SetControl(0, 0);
  b.SetControl(0, 1);
  b.SetControl(2, 1);
  Wait(CurrentTimer(), kTenUs);
  b.SetControl(2, 0);
  b.SetControl(0, 0);
  b.PulseReset();
}

void cQuillonUtil::Init() {
  // Does nothing while the clocks run or after a completed bring-up; UnInit has to come before
  // another one.
  if (clocksRunning_ || initialised_ || !g_pQuillonMgr) return;
  cQuillonMgr& mgr = *g_pQuillonMgr;
  cQuillonBoardNeighbours& b = Board();
  cQuillonHwVars& v = *mgr.Vars();
  // On hardware the RAM capture setting is written only while the shared init flag is pending. The
  // flag is cleared right after, so a later Init on the same flags leaves that register alone.
  ForEachChip([&](cQuillonChip& c) {
    if (mgr.IsSimulated(c.slot) || (b.SharedFlags() & kQuillonInitPending))
      c.acqMem.portTiming2->Write(v.RamCaptureSetting());
  });
  b.SetSharedFlags(b.SharedFlags() & ~kQuillonInitPending);
  std::ostringstream text;
  // The results of the checks are not used here: findings are reported and bring-up goes on.
  CheckRegisters(text);
  Report(text);
  ResetAcqLogic();
  // Defaults are loaded first because the latch writes below replace some of them; loading them
  // later would undo the role and clock settings.
  ForEachChip([](cQuillonChip& c) { c.slice.LoadDefaults(); });
  ForEachChip([](cQuillonChip& c) {
    c.slice.Latch(1)->Write(c.master ? 1 : 0);
    c.slice.Latch(3)->Write(c.familyValue ? 1 : 0);
  });
  ForEachChip([&](cQuillonChip& c) {
    for (int32_t n = 0; n < 3; ++n) c.slice.Latch(5 + n)->Write(static_cast<u8>(v.ClockSetting(n)));
  });
  if (cQuillonChip* m = MasterChip()) {
    m->slice.Latch(4)->Write(static_cast<u8>(v.MasterClockSetting()));
    m->slice.Latch(2)->Write(1);
    m->slice.Latch(10)->Write(v.ClockFeedback() ? 1 : 0);
  }
  CheckIcal(text);
  Report(text);
  CheckAdcClockState(text);
  Report(text);
  // The clocks must be started before the jog acknowledge and the ready chain are checked. The
  // chain check also needs all chips usable, since it starts and stops them one after another.
  StartAdcClocks(0);
  CheckJogAck(text);
  Report(text);
  if (mgr.AreAllChipsUsable()) {
    CheckReadyChain(text);
    Report(text);
  }
  ForEachChip([&](cQuillonChip& c) {
    c.acqMem.portTiming->Write(v.RamPortTiming());
    c.ResetBlocks();
  });
  if (g_InstrumentInfo.IsHwPresent(cInstrumentInfo::kAllHwPresent)) {
    char message[kQuillonMessageBytes] = {};
    RunRamCalibration(message);
    text << message;
    Report(text);
  }
  if (AnyQuillonChipAvailable()) initialised_ = 1;
}

bool cQuillonUtil::RunInterpolatorCal(int32_t select, int16_t* shortResult, int16_t* longResult,
                                      char* text) {
  int32_t simulated = 0;
  if (!IsRealOrSimulatorUp(&simulated)) {
    SetText(text, "Can't run time interp cal on fake Quillons");
    return false;
  }
  SetText(text, "");
  if (!clocksRunning_) {
    SetText(text, "ADC Clocks are not running");
    return false;
  }
  cQuillonChip* m = MasterChip();
  cQuillonBoardNeighbours& b = Board();
  if (!m) return false;
  b.SetIcalLatch(select);
  b.Arm(1);
  m->acqCtl.control->Write(2);
  bool idle = false;
  // The calibration is waited for in two stages, each with at most 0xFFFF polls: first until the
  // interpolator is idle, then until both results can be read.
  for (uint32_t i = 0; i < 0xFFFF && !idle; ++i) {
    idle = !b.InterpolatorBusy();
    if (!idle && simulated) g_pQuillonMgr->AdvanceSimulatorTime(simTimeStep);
  }
  if (idle) {
    for (uint32_t i = 0; i < 0xFFFF; ++i) {
      // A negative value has bit 15 set and means not ready. Both readings must be non-negative in
      // the same pass before either is stored, so on a timeout the caller's results are untouched.
      const int16_t s = static_cast<int16_t>(m->timerBlock.initialInterp->Read());
      if (s < 0) continue;
      const int16_t l = static_cast<int16_t>(m->timerBlock.residualInterp->Read());
      if (l < 0) continue;
      if (shortResult) *shortResult = s;
      if (longResult) *longResult = l;
      return true;
    }
  }
  b.AbortAcquisition();
  SetText(text, "Timeout - interpolator cal did not complete");
  return false;
}

// ---- digital samples and activity

int32_t cQuillonUtil::HighBytes(int16_t* samples, int32_t count) {
  // The cast to unsigned makes the shift bring in zeros: 0xFF12 becomes 0x00FF, where a signed
  // shift would give 0xFFFF.
  for (int32_t i = 0; samples && i < count; ++i)
    samples[i] = static_cast<int16_t>(static_cast<uint16_t>(samples[i]) >> 8);
  return count;
}

void cQuillonUtil::MergeHalves(int16_t* dst, const int16_t* src, int32_t count, int32_t order) {
  if (!dst || !src) return;
  // Runs backwards because dst is both a source and the target: entry i reads dst[i / 2], which
  // must not have been overwritten yet. With order 0 and a count of 4 the result is src[0],
  // dst[0], src[1], dst[1]; a non-zero order puts the dst samples first. dst needs room for count
  // samples.
  for (int32_t i = count - 1; i >= 0; --i) {
    const bool even = (i % 2) == 0;
    const int16_t* from = (even == (order != 0)) ? dst : src;
    dst[i] = from[i / 2];
  }
}

void cQuillonUtil::BuildBitTable(const int32_t* map) {
  if (!map) return;
  if (!bitTable_) bitTable_ = std::make_unique_for_overwrite<uint16_t[]>(kBitTableSize);
  // The table holds the mapped value of each possible sample, so mapping later costs one lookup.
  // With map[0] = 3, input 1 gives 8.
  for (uint32_t i = 0; i < kBitTableSize; ++i) {
    uint32_t v = 0;
    for (int32_t k = 0; k < 16; ++k)
      if ((i >> k) & 1u) v |= 1u << (map[k] & 15);
    bitTable_[i] = static_cast<uint16_t>(v);
  }
  // The table is built on first use and then shared by all digital chips. A changed map takes
  // effect only when BuildBitTable is called again.
  tableBuilt_ = 1;
}

void cQuillonUtil::MapDigitalSamples(int16_t* samples, int32_t count) {
  if (!tableBuilt_)
    BuildBitTable(g_pQuillonMgr ? g_pQuillonMgr->Vars()->BitMap() : QuillonHwVars().BitMap());
  for (int32_t i = 0; samples && i < count; ++i)
    samples[i] = static_cast<int16_t>(bitTable_[static_cast<uint16_t>(samples[i])]);
}

namespace {
// Maps the two 16-bit halves independently, so no bit crosses from one half to the other.
uint32_t MapWord(const uint16_t* table, uint32_t v) {
  return static_cast<uint32_t>(table[v >> 16]) << 16 | table[v & 0xFFFFu];
}
}  // namespace

uint32_t cQuillonUtil::ReadCaptureActivity(cQuillonChip& c) {
  // The two registers are joined and de-interleaved before mapping, because the bit table expects
  // each 16-bit half to hold one bit per channel. The read-out activity register is used without
  // this step.
  const uint32_t v = DeinterleaveBits(static_cast<uint32_t>(c.activity.activity[1]->Read()) << 16 |
                                      c.activity.activity[0]->Read());
  if (!c.IsDigital()) return v;
  if (!tableBuilt_) BuildBitTable(c.vars->BitMap());
  return MapWord(bitTable_.get(), v);
}

uint32_t cQuillonUtil::ReadReadoutActivity(cQuillonChip& c) {
  const uint32_t v = c.activity.readout->Read();
  if (!c.IsDigital()) return v;
  if (!tableBuilt_) BuildBitTable(c.vars->BitMap());
  return MapWord(bitTable_.get(), v);
}

// ---- single shot

int32_t cQuillonSingleShot::RunMemCtlAcquisition(int32_t autoTrigger, int32_t cancelable, void*,
                                                 int32_t triggered) {
  // The message stays in this local buffer, so the caller learns only whether the run succeeded,
  // not why it failed.
  char text[kQuillonTextSize];
  return g_pQuillonUtil->RunAcquisition(autoTrigger, cancelable, text, triggered) ? 1 : 0;
}

void InstallQuillonServices() {
  InstallSingleShotNeighbours(std::make_unique<cQuillonSingleShot>());
}
