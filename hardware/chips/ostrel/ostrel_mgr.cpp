/*
 * Keeps up to four converter chips with the objects around them, and runs the work that spans
 * several chips. MakeChip and AddChip fill the per-chip arrays and the channel table, which the
 * lookups then read, answering null for a bad number or an empty slot. PowerUpChips drives the
 * self-test lines, waits on one shared software timer and collects the results as a bit mask.
 * Calibration managers and views refer to the chips, so DeleteChips removes them first; interfaces
 * and control-line pointers outlive the chips.
 */
#include "hardware/chips/ostrel/ostrel_mgr.h"

#include <cmath>

#include "acquisition/board_clock.h"
#include "acquisition/hw_faults.h"
#include "acquisition/scope_timer.h"
#include "core/instrument_info.h"
#include "hardware/chips/ostrel/ostrel_access_view.h"
#include "hardware/chips/ostrel/ostrel_cal_mgr.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/ostrel_if.h"
#include "platform/os/clock.h"

cOstrelMgr* g_pOstrelMgr = nullptr;

cOstrelMgr::cOstrelMgr() : view_(std::make_unique<cOstrelMgrView>(*this)) {}

// The global pointer is cleared before the chips go, so a chip's teardown finds null there rather
// than a half-destroyed manager. The DeleteChips call runs this class's own version, because the
// derived part is already gone.
cOstrelMgr::~cOstrelMgr() {
  if (g_pOstrelMgr == this) g_pOstrelMgr = nullptr;
  DeleteChips();
}

cOstrelChip* cOstrelMgr::CreateChip(int32_t, int32_t, cHWSerialOut*, cHWSerialOut*, cHWSerialOut*,
                                    cLatchBits<unsigned int>*, cLatchBits<unsigned int>*,
                                    cLatchBits<unsigned int>*, sOstrelCalTable*, sOstrelCalTable*) {
  return nullptr;
}

cOstrelChip* cOstrelMgr::AddChip(int32_t n, std::unique_ptr<cOstrelChip> chip,
                                 cLatchBits<unsigned int>* toggle, cLatchBits<unsigned int>* bist,
                                 cLatchBits<unsigned int>* ptest,
                                 std::unique_ptr<cOstrelIF> ostrelIf,
                                 std::unique_ptr<cOstrelCalMgr> calMgr) {
  if (!ValidChip(n) || !chip) return nullptr;
  chips_[n] = std::move(chip);
  chipViews_[n] = std::make_unique<cOstrelChipView>(*chips_[n]);
  ptestStart_[n] = ptest;
  toggle_[n] = toggle;
  bistStart_[n] = bist;
  const int32_t channel = MapChannel(n);
  // Entries start at 0, so a channel that no chip claims leads to chip 0. With ChannelOfChip as
  // the mapping, channels 4 and 5 both end up there.
  if (channel >= 0 && channel < kChannels) channelToChip_[channel] = n;
  created_ |= 1u << n;
  interfaces_[n] = std::move(ostrelIf);
  calMgrs_[n] = std::move(calMgr);
  return chips_[n].get();
}

cOstrelChip* cOstrelMgr::MakeChip(int32_t n, cHWSerialOut* dataOut, cHWSerialOut* addrOut,
                                  cHWSerialOut* secondOut, cLatchBits<unsigned int>* toggle,
                                  cLatchBits<unsigned int>* bist, cLatchBits<unsigned int>* ptest,
                                  std::unique_ptr<cOstrelIF> ostrelIf) {
  if (!ValidChip(n)) return nullptr;
  auto chip = std::make_unique<cOstrelChip>(n, dataOut, addrOut, secondOut);
  // The calibration manager gets plain pointers, so both are taken before the moves below. Moving
  // a unique_ptr leaves the object at its address, so they stay valid once the arrays own chip and
  // interface.
  auto cal = std::make_unique<cOstrelCalMgr>(ostrelIf.get(), chip.get());
  return AddChip(n, std::move(chip), toggle, bist, ptest, std::move(ostrelIf), std::move(cal));
}

void cOstrelMgr::DeleteChips() {
  for (int32_t n = 0; n < kChips; ++n) {
    calMgrs_[n].reset();
    chipViews_[n].reset();
    chips_[n].reset();
  }
  created_ = 0;
}

cOstrelChip* cOstrelMgr::GetChip(int32_t n) const {
  return ValidChip(n) ? chips_[n].get() : nullptr;
}

cOstrelChip* cOstrelMgr::GetChipForChannel(int32_t c) const {
  return c >= 0 && c < kChannels ? GetChip(channelToChip_[c]) : nullptr;
}

int32_t cOstrelMgr::GetSpareFlag() const { return g_InstrumentInfo.GetSpareFlagB(); }

cOstrelCalMgr* cOstrelMgr::GetCalMgr(int32_t n) const {
  return ValidChip(n) ? calMgrs_[n].get() : nullptr;
}

cOstrelCalMgr* cOstrelMgr::GetCalMgrForChannel(int32_t c) const {
  return c >= 0 && c < kChannels ? GetCalMgr(channelToChip_[c]) : nullptr;
}

cOstrelIF* cOstrelMgr::GetInterface(int32_t n) const {
  return ValidChip(n) ? interfaces_[n].get() : nullptr;
}

cOstrelMgrAccess* cOstrelMgr::Access() { return view_.get(); }

void cOstrelMgr::SetMuxingMode(int32_t mode) {
  if (mode == muxingMode_) return;
  // Stored before the hook runs, so that MuxingChanged already reads the new mode; setting the
  // same mode again does not call it.
  muxingMode_ = mode;
  MuxingChanged();
}

void cOstrelMgr::SetMuxingOn(int32_t flag) {
  // Reduced to 0 or 1 first, so going from 1 to 5 is no change and does not reach MuxingChanged.
  const int32_t on = flag != 0 ? 1 : 0;
  if (on == muxingOn_) return;
  muxingOn_ = on;
  MuxingChanged();
}

cOstrelChipAccess* cOstrelMgr::GetChipAccessForChannel(int32_t c) const {
  if (c < 0 || c >= kChannels) return nullptr;
  return ValidChip(channelToChip_[c]) ? chipViews_[channelToChip_[c]].get() : nullptr;
}

bool cOstrelMgr::IsChipCreated(int32_t n) const { return ValidChip(n) && (created_ >> n) & 1u; }

bool cOstrelMgr::Selects(int32_t selector, int32_t n) {
  return selector >= kAllChips || (selector >= 0 && selector == n);
}

void cOstrelMgr::SetLine(cLatchBits<unsigned int>* line, int32_t value) {
  if (line) line->Write(value != 0 ? 1u : 0u);
}

void cOstrelMgr::SetBistStartLine(int32_t n, int32_t flag) {
  if (ValidChip(n)) SetLine(bistStart_[n], flag);
}

void cOstrelMgr::SetPtestStartLine(int32_t n, int32_t flag) {
  if (ValidChip(n)) SetLine(ptestStart_[n], flag);
}

void cOstrelMgr::ToggleChipLatch(int32_t selector) {
  for (int32_t n = 0; n < kChips; ++n) {
    if (!Selects(selector, n) || !toggle_[n]) continue;
    SetLine(toggle_[n], toggle_[n]->GetValue() == 0 ? 1 : 0);
  }
}

void cOstrelMgr::ProgramAllChips() {
  for (int32_t n = 0; n < kChips; ++n) {
    SetLine(toggle_[n], 0);
    SetLine(bistStart_[n], 0);
    SetLine(ptestStart_[n], 0);
    if (chips_[n]) chips_[n]->ProgramAll();
  }
}

bool cOstrelMgr::WaitOnBistTimer(double seconds) {
  // Counted in milliseconds: the 0.86 s wait may last about 1860 ms before it is given up.
  const uint64_t deadline =
      plat::clock::Now() +
      static_cast<uint64_t>(std::ceil((seconds + kBistTimerGraceSeconds) * 1e3));
  g_ScopeTimerTable.Start(kBistTimer, seconds, nullptr);
  while (!g_ScopeTimerTable.IsExpired(kBistTimer)) {
    if (plat::clock::Now() >= deadline) {
      g_ScopeTimerTable.Stop(kBistTimer);
      ReportHwTimeout(eHwTimeout::kOstrelBist,
                      "the Ostrel memory self test's timer never expired; the results were read "
                      "after the longest wait");
      return false;
    }
    // Nothing but the chips' self test watches this time go by.
    BoardClockNeighbours().RunCounterOut();
    plat::Sleep(1);
  }
  return true;
}

// Each stage raises the start lines of all selected chips, waits once for all of them, then lowers
// the lines chip by chip. A kind outside 0-2 skips both stages and only restarts the clocks and
// reads the results.
int32_t cOstrelMgr::PowerUpChips(int32_t selector, int32_t kind) {
  if (selector < 0) return 0;
  RestartAdcClocks();
  if (kind == kBist || kind == kBistAndPtest) {
    for (int32_t n = 0; n < kChips; ++n)
      if (Selects(selector, n)) SetBistStartLine(n, 1);
    WaitOnBistTimer(kBistSeconds);
    for (int32_t n = 0; n < kChips; ++n) {
      if (!Selects(selector, n)) continue;
      // Read while the start line is still high. With both stages asked for, the read is left to
      // the second one.
      if (kind == kBist && chips_[n]) chips_[n]->ReadMemBist();
      SetBistStartLine(n, 0);
    }
  }
  if (kind == kPtest || kind == kBistAndPtest) {
    for (int32_t n = 0; n < kChips; ++n)
      if (Selects(selector, n)) SetPtestStartLine(n, 1);
    WaitOnBistTimer(kPtestSeconds);
    for (int32_t n = 0; n < kChips; ++n) {
      if (!Selects(selector, n)) continue;
      if (chips_[n]) chips_[n]->ReadMemBist();
      SetPtestStartLine(n, 0);
    }
  }
  int32_t answered = 0;
  for (int32_t n = 0; n < kChips; ++n) {
    if (!Selects(selector, n) || !chips_[n]) continue;
    // The mask rests on a fresh read, made after the start lines are low again. Selector 4 with
    // only chips 0 and 2 passing answers 1 + 4 = 5.
    chips_[n]->ReadMemBist();
    if (!chips_[n]->HasBistFailed()) answered |= 1 << n;
  }
  return answered;
}
