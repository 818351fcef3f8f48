/*
 * Connects the field cells of the shared debug panel with the registers of the selected chip, in
 * both directions. A changed field goes through ApplyQuillonDebugField, which pauses the
 * acquisition, writes the matching block register and then reads the shadows back, so the panel
 * shows what the chip took rather than what was typed. RefreshQuillonDebugPanel does the wider
 * read, including simulation patterns and, under HW Access, live registers. Both then recompute
 * the limits and allowed entries before the fields are announced, because the limits depend on the
 * state just read. Without a manager or a live chip the register work is skipped.
 */
#include "hardware/memctl/quillon_debug_pages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/instrument_info.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_debug_fields.h"
#include "hardware/memctl/quillon_debug_ops.h"
#include "hardware/memctl/quillon_debug_panel.h"
#include "hardware/memctl/quillon_debug_sim.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_types.h"
#include "hardware/memctl/reducer_rules.h"
#include "settings/settings_bracket.h"

namespace qd_pages {

QuillonHwTypeSink g_hwTypeSink = nullptr;

sQuillonDebugPanel& PagesPanel() { return g_QuillonDebugPanel; }
// Returns a reference into the panel's array, so the same call reads a field or stores into it.
// The id isn't range checked here.
int32_t& Field(int32_t id) { return PagesPanel().field[id]; }
// The same cell with its bits taken as unsigned: a stored -1 reads as 0xFFFFFFFF, which is how
// full 32-bit seeds and counts survive in int32_t cells.
uint32_t FieldU(int32_t id) { return static_cast<uint32_t>(PagesPanel().field[id]); }

// Null without a manager or when Live gives no chip for the selected slot; the public routines
// test for this before they touch a register.
cQuillonChip* PagesChip() { return g_pQuillonMgr ? g_pQuillonMgr->Live(PagesPanel().chip) : nullptr; }

// Positions in the panel's block list, counted from 0: "Timebase" is entry 4 and "Status" entry
// 11. Reordering that list means changing these too.
constexpr int32_t kBlockTimebase = 4, kBlockStatus = 11;
constexpr int32_t kLargestInterpRatio = 16;
constexpr uint32_t kMostTransfer = 100000;
constexpr uint32_t kStartAfterHeader = 32;

// The three selectors fold any nonzero field to 1, because the result indexes register arrays with
// one element per channel or port.
int32_t ReadoutChannel() { return Field(kQdChannelSelect) ? 1 : 0; }
int32_t FrontEndPort() { return Field(kQdPort) ? 1 : 0; }
int32_t SegmentPort() { return Field(kQdSegmentPort) ? 1 : 0; }

bool IsTwoChannelAnalog(const cQuillonChip& c) {
  return c.kind == kQuillonTwoChannel && c.portMode == 0;
}

// A fresh random seed, 0 taken as 1.
uint32_t NewSeed() {
  // The product is taken in uint32_t, where overflow wraps by definition; a signed product of two
  // large rand() values could overflow, which is undefined.
  const uint32_t s = static_cast<uint32_t>(std::rand()) * static_cast<uint32_t>(std::rand());
  return s == 0 ? 1 : s;
}

// The reducer follows the compressor: its table row is reloaded, its mode kept while the new
// compressor type allows it, and its interval rounded into the row's limits.
void ReloadReducer(cQuillonChip& c) {
  // The mode is read before LoadFromConfig so that the earlier choice can be tested against the
  // row just loaded. The interval comes last because its rounding needs the final type and mode.
  cQuillonReducer& r = c.reducer;
  const int32_t mode = r.Mode();
  r.LoadFromConfig();
  if (IsReducerRowValid(r.Type(), mode)) r.SetDecimationMode(mode);
  r.SetInterval(NearestValidInterval(r.Type(), r.Mode(), r.GetInterval()));
}

void ReloadPattern(cQuillonChip& c, int32_t seed) { c.reducer.LoadPattern(seed, 0, 0); }

uint32_t GosShadow(cHwRegNoRd<u16>* const* regs, int32_t ch) {
  // The cast through int16_t extends the sign: a shadow of 0xFFFF becomes 0xFFFFFFFF, which the
  // callers store in the field as -1.
  return static_cast<uint32_t>(static_cast<int16_t>(regs[ch]->GetShadow()));
}

// Splits a running coefficient id into a RAM and a word in it: with 8 words per RAM, id 10 is word
// 2 of RAM 1. An id past the last RAM gives 0, and so does a RAM size of 0, which would otherwise
// divide by zero.
uint16_t CoefWord(const cQuillonWfmRecon& w, uint32_t id) {
  if (w.ramWords == 0 || id / w.ramWords >= static_cast<uint32_t>(cQuillonWfmRecon::kRams))
    return 0;
  return w.ram[id / w.ramWords]->Word(id % w.ramWords);
}

// The chip's register shadows into the fields. `full` also takes the memory depth as the
// transfer count (a refresh; a field change keeps the typed count).
void ReadChipFields(cQuillonChip& c, bool full) {
  // The selectors decide which of the paired registers are shown: front-end fields follow the
  // port, gain and RAM fields the read-out channel, segment fields the segment port.
  const int32_t port = FrontEndPort(), ch = ReadoutChannel(), seg = SegmentPort();
  const cQuillonRegCtl& fe = c.regCtl;
  Field(kQdXorPortByte) = fe.xorByte[port]->GetShadow();
  Field(kQdReversePortBits) = fe.reverseBits[port]->GetValue();
  Field(kQdZeroPortLsb) = fe.zeroLsb[port]->GetValue();
  Field(kQdZeroPortBits) = fe.zeroBits[port]->GetValue();
  Field(kQdZeroPortWord) = fe.zeroWord[port]->GetValue();
  Field(kQdSwapOrder) = fe.swapOrder->GetValue();
  Field(kQdGrayPassThru) = fe.grayPassThru->GetValue();
  Field(kQdGrayMode) = fe.grayMode->GetValue();
  const cQuillonChanCfg& cmp = c.compressor;
  Field(kQdCmprType) = cmp.Type();
  Field(kQdCmprInterval) = static_cast<int32_t>(cmp.Interval());
  Field(kQdChan0Delay) = static_cast<int32_t>(cmp.GetDelay(0));
  Field(kQdChan1Delay) = static_cast<int32_t>(cmp.GetDelay(1));
  Field(kQdChan0Seed) = static_cast<int32_t>(cmp.GetSeed(0));
  Field(kQdChan1Seed) = static_cast<int32_t>(cmp.GetSeed(1));
  Field(kQdCmprHiResShift) = cmp.hiResShift->GetShadow();
  const cQuillonReducer& r = c.reducer;
  Field(kQdRdcrType) = r.Mode();
  Field(kQdRdcrInterval) = static_cast<int32_t>(r.GetInterval());
  Field(kQdChannelSelect) = r.channelSelect->GetValue();
  Field(kQdRowSkip) = r.rowSkip->GetValue();
  Field(kQdRdcrSeed) = static_cast<int32_t>(r.pattern->Register()->GetShadow());
  Field(kQdRdcrHiResShift) = r.hiResShift->GetShadow();
  Field(kQdRpScale) = r.scale->GetShadow();
  if (full) {
    // The depth a read-out can take: the memory, no more than the read segment holds beside the
    // filter's delay, in whole pairs (a read-out transfers an even count).
    const uint64_t segment = uint64_t{1} << c.acqMem.GetSegmentLog2(1);
    // A negative filter delay counts as 0, since the cast to unsigned would turn it into a huge
    // number and leave no depth at all.
    const uint64_t delay = static_cast<uint64_t>(std::max(c.GetFilterDelay(), 0));
    // With a segment of 1024 words, a delay of 25 and a larger memory, 999 words remain and
    // clearing the lowest bit gives 998. A delay as long as the segment or longer gives 0 instead
    // of wrapping below zero.
    uint64_t depth = std::min(c.acqMem.PortWords(), segment > delay ? segment - delay : 0) & ~uint64_t{1};
    // Types 0 and 8 keep the full depth; for the others it is divided by the type's divisor, with
    // at least 1 so that a divisor of 0 can't fault.
    if (r.Type() != 0 && r.Type() != 8) depth /= std::max<uint32_t>(TypeDivisor(r.Type()), 1);
    // The cap of 100000 is applied last, to the depth after division, and also keeps the value
    // well inside int32_t.
    Field(kQdXferCount) = static_cast<int32_t>(std::min<uint64_t>(depth, kMostTransfer));
  }
  const cQuillonAcqMem& m = c.acqMem;
  Field(kQdSegmentSize) = m.GetSegmentLog2(seg);
  // Capped at 32 bits first, so a larger count shows as the highest value and not as its low bits.
  Field(kQdNumberSegments) = static_cast<int32_t>(std::min<uint64_t>(m.GetSegmentCount(seg), 0xFFFFFFFFu));
  Field(kQdSegment) = static_cast<int32_t>((seg ? m.readCount : m.writeCount)->GetShadow());
  const cQuillonTimerBlock& t = c.timerBlock;
  PagesPanel().preTrigDelay = t.StoredTimeout();
  for (int32_t k = 0; k < 2; ++k) {
    // The counter is 40 bits wide: the low word plus eight high bits. The high part is cut to
    // uint8_t and widened before the shift, so no sign bits spread upwards. A low word of 0 with a
    // high part of 1 is 4294967296 periods.
    const uint64_t count = uint64_t{t.counter[k]->LastLow()} |
                           static_cast<uint64_t>(static_cast<uint8_t>(t.counter[k]->LastHigh())) << 32;
    PagesPanel().postTrigDelay[k] = static_cast<double>(count) * t.CounterPeriod();
  }
  const cQuillonLinCor& lin = c.linCor;
  Field(kQdLinPassThru) = lin.passThru->GetValue();
  Field(kQdMinMaxPassThru) = lin.minMaxPassThru->GetValue();
  Field(kQdIncrBy2) = lin.incrBy2->GetValue();
  Field(kQdDitherSeed) = static_cast<int32_t>(lin.seed->LastSeed());
  Field(kQdPrbsBias) = lin.bias->GetShadow();
  Field(kQdPrbsScaling) = lin.scaling->GetValue();
  // Shown as a signed 16-bit value, so a RAM word of 0xFFFF reads -1. The word is the one at the
  // RAM offset selector.
  Field(kQdRamValue) = static_cast<int16_t>(lin.ram[ch]->Word(FieldU(kQdRamOffset)));
  Field(kQdFilterPassThru) = c.filter.passThru->GetValue();
  Field(kQdFilterThreshold) = c.filter.threshold->GetValue();
  const cQuillonWfmRecon& w = c.recon;
  Field(kQdReconPassThru) = w.passThru->GetValue();
  // Codes 15, 7, 3, 1, 0 are the ratios 1, 2, 4, 8, 16; another code leaves the list alone.
  const int32_t divisor = w.ratio->GetValue() + 1;
  const int32_t ratio = kLargestInterpRatio / divisor;
  if (kLargestInterpRatio % divisor == 0) PagesPanel().interpRatio = ratio;
  Field(kQdInterleavePhase) = w.phase->GetValue();
  Field(kQdCoefData) = static_cast<int16_t>(CoefWord(w, FieldU(kQdCoefId)));
  const cQuillonGosBlock& g = c.gos;
  Field(kQdGosPassThru) = g.passThru->GetValue();
  Field(kQdHiSatLevel) = static_cast<int32_t>(GosShadow(g.hiLevel, ch));
  Field(kQdLoSatLevel) = static_cast<int32_t>(GosShadow(g.loLevel, ch));
  Field(kQdHiSatOut) = static_cast<int32_t>(GosShadow(g.hiOut, ch));
  Field(kQdLoSatOut) = static_cast<int32_t>(GosShadow(g.loOut, ch));
  Field(kQdGain) = static_cast<int32_t>(GosShadow(g.gain, ch));
  Field(kQdOffset) = static_cast<int32_t>(GosShadow(g.offset, ch));
  Field(kQdShiftScaling) = g.scaling[ch]->GetValue();
  Field(kQdMuxing) = c.portMode ? 1 : 0;
}

// The live registers a page shows under HW Access.
void ReadLiveRegisters(cQuillonChip& c) {
  // Here the chip itself is read, not its shadows, so it is done just for HW Access and for the
  // block on show; otherwise the fields keep their last values.
  if (PagesPanel().operation != kQdOpHwAccess) return;
  if (PagesPanel().block == kBlockTimebase) {
    cQuillonTimerBlock& t = c.timerBlock;
    Field(kQdInitialInterp) = t.initialInterp->Read();
    Field(kQdResidualInterp) = t.residualInterp->Read();
    Field(kQdIntervalInterp) = static_cast<int32_t>(t.intervalInterp->Read());
    Field(kQdCrossInterp) = t.crossInterp->Read();
    Field(kQdMarkAddress) = static_cast<int32_t>(t.markAddress->Read());
    Field(kQdCh0EndAddress) = static_cast<int32_t>(t.endAddress[0]->Read());
    Field(kQdCh1EndAddress) = static_cast<int32_t>(t.endAddress[1]->Read());
  } else if (PagesPanel().block == kBlockStatus) {
    // The two status fields take the low byte of each register; higher bits are dropped.
    constexpr uint32_t kLowByte = 0xFF;
    Field(kQdStatusRegister) = c.acqCtl.status->Read() & kLowByte;
    Field(kQdErrorRegister) = c.acqMem.portStatus->Read() & kLowByte;
  }
}

// The fields announced after a refresh or a read-back. The port, segment port, RAM offset and
// coefficient id selectors are left out, since reading the chip doesn't change them. A field added
// to ReadChipFields belongs here as well, or its control isn't told of the new value.
constexpr int32_t kShownFields[] = {
    kQdMuxing,         kQdCh0Stimulus,     kQdCh1Stimulus,      kQdXorPortByte,
    kQdReversePortBits, kQdZeroPortLsb,    kQdZeroPortBits,     kQdZeroPortWord,
    kQdSwapOrder,      kQdGrayPassThru,    kQdGrayMode,         kQdCmprType,
    kQdCmprInterval,   kQdChan0Delay,      kQdChan1Delay,       kQdChan0Seed,
    kQdChan1Seed,      kQdCmprHiResShift,  kQdRdcrType,         kQdRdcrInterval,
    kQdChannelSelect,  kQdRowSkip,         kQdRdcrSeed,         kQdRdcrHiResShift,
    kQdRpScale,        kQdXferCount,       kQdSegmentSize,      kQdNumberSegments,
    kQdSegment,        kQdPreTrigDelay,    kQdCh0PostTrigDelay, kQdCh1PostTrigDelay,
    kQdInitialInterp,  kQdResidualInterp,  kQdIntervalInterp,   kQdCrossInterp,
    kQdMarkAddress,    kQdCh0EndAddress,   kQdCh1EndAddress,    kQdLinPassThru,
    kQdMinMaxPassThru, kQdIncrBy2,         kQdDitherSeed,       kQdPrbsBias,
    kQdPrbsScaling,    kQdRamValue,        kQdFilterPassThru,   kQdFilterThreshold,
    kQdReconPassThru,  kQdInterpRatio,     kQdInterleavePhase,  kQdCoefData,
    kQdGosPassThru,    kQdHiSatLevel,      kQdLoSatLevel,       kQdHiSatOut,
    kQdLoSatOut,       kQdGain,            kQdOffset,           kQdShiftScaling,
    kQdStatusRegister, kQdErrorRegister};

void ShowFields() {
  for (int32_t id : kShownFields) QuillonDebugFieldChanged(id);
}

// The fields after a change of one: the chip's shadows again, limits and all.
void ReadBack(cQuillonChip& c) {
  // The order matters: the limits are computed from the state just read, and the fields are
  // announced last, when their values and limits agree.
  ReadChipFields(c, false);
  UpdateQuillonDebugLimits();
  ShowFields();
}

// Writes one field, whose cell already holds the new value, to the register or block routine
// behind it. A refused or rounded value needs no handling here, because the caller's read-back
// puts the chip's state into the field again.
void WriteRegisterField(cQuillonChip& c, int32_t id) {
  const int32_t port = FrontEndPort(), ch = ReadoutChannel();
  const int32_t v = Field(id);
  const uint32_t u = FieldU(id);
  // One-bit registers get 0 or 1 whatever nonzero number the field holds.
  const u8 bit = v ? 1 : 0;
  cQuillonRegCtl& fe = c.regCtl;
  cQuillonChanCfg& cmp = c.compressor;
  cQuillonReducer& r = c.reducer;
  cQuillonGosBlock& g = c.gos;
  switch (id) {
    case kQdXorPortByte: fe.xorByte[port]->Write(static_cast<u8>(u)); break;
    case kQdReversePortBits: fe.reverseBits[port]->Write(bit); break;
    case kQdZeroPortLsb: fe.zeroLsb[port]->Write(bit); break;
    case kQdZeroPortBits: fe.zeroBits[port]->Write(bit); break;
    case kQdZeroPortWord: fe.zeroWord[port]->Write(bit); break;
    case kQdSwapOrder: fe.swapOrder->Write(bit); break;
    case kQdGrayPassThru: fe.grayPassThru->Write(bit); break;
    case kQdGrayMode: fe.grayMode->Write(bit); break;
    // A refused type changes nothing. An accepted one starts at its row's minimum interval, since
    // the old interval may not fit it. Pseudo-random types get fresh nonzero seeds, the second
    // channel just in a two-channel setup; other types get seed 0. The reducer is reloaded last,
    // from the finished compressor settings.
    case kQdCmprType: {
      if (!cmp.SetType(v)) break;
      const sCompressorType* row = CompressorType(v);
      cmp.SetInterval(row->minimum);
      const bool prbs = row->prbs != 0;
      cmp.LoadPrbsSeed(0, prbs ? NewSeed() : 0, 0);
      cmp.LoadPrbsSeed(1, prbs && IsTwoChannelSetup(c.kind, c.portMode) ? NewSeed() : 0, 0);
      ReloadReducer(c);
      break;
    }
    // The typed interval is rounded to one the compressor type takes before it is written, and the
    // reducer then follows.
    case kQdCmprInterval:
      cmp.SetInterval(cmp.RoundInterval(u));
      ReloadReducer(c);
      break;
    case kQdChan0Delay:
    case kQdChan1Delay:
      // The register index comes from SelectChannelSet, not straight from the channel number.
      cmp.delay[cmp.SelectChannelSet(id == kQdChan1Delay)]->Write(u);
      break;
    case kQdChan0Seed:
    case kQdChan1Seed: cmp.LoadPrbsSeed(id == kQdChan1Seed ? 1 : 0, u, 0); break;
    // A mode the reducer refuses leaves it alone. Otherwise the interval restarts at the new
    // mode's lowest divisor, and the pattern is loaded again with the seed it already had.
    case kQdRdcrType:
      if (!r.SetDecimationMode(v)) break;
      {
        // All three start at 1, so the interval is 1 if the call leaves them unset.
        uint32_t first = 1, most = 1, step = 1;
        GetReducerDivisors(r.Type(), v, &first, &most, &step);
        r.SetInterval(first);
      }
      ReloadPattern(c, r.GetPatternSeed());
      break;
    case kQdRdcrInterval: r.SetInterval(NearestValidInterval(r.Type(), r.Mode(), u)); break;
    case kQdRdcrSeed: ReloadPattern(c, v); break;
    // The reducer and the gain block hold the channel in separate registers. Both are written
    // before the min/max block is strobed, so that they agree on the channel at that point.
    case kQdChannelSelect:
      r.channelSelect->Write(bit);
      g.first->Write(bit);
      c.minMax.Strobe();
      break;
    case kQdRowSkip: r.rowSkip->Write(bit); break;
    case kQdSegmentSize: c.acqMem.SetSizeLog2(SegmentPort(), v); break;
    case kQdSegment: (SegmentPort() ? c.acqMem.readCount : c.acqMem.writeCount)->Write(u); break;
    // The delays are doubles in panel members of their own, so v and u, taken from the integer
    // cell, play no part in these cases.
    case kQdPreTrigDelay: c.timerBlock.SetTimeout(PagesPanel().preTrigDelay); break;
    case kQdCh0PostTrigDelay:
    case kQdCh1PostTrigDelay: {
      const int32_t k = id == kQdCh1PostTrigDelay ? 1 : 0;
      c.timerBlock.SetTime(k, PagesPanel().postTrigDelay[k]);
      break;
    }
    case kQdLinPassThru: c.linCor.passThru->Write(bit); break;
    case kQdMinMaxPassThru: c.linCor.minMaxPassThru->Write(bit); break;
    case kQdIncrBy2: c.linCor.incrBy2->Write(bit); break;
    case kQdDitherSeed: c.linCor.seed->Load(u, 0); break;
    case kQdPrbsBias: c.linCor.bias->Write(static_cast<u8>(u)); break;
    case kQdPrbsScaling: c.linCor.SetPrbsScaling(v); break;
    // A fill of length 1: one word at the RAM offset, in the correction RAM of the read-out
    // channel.
    case kQdRamValue: c.linCor.ram[ch]->Fill(FieldU(kQdRamOffset), static_cast<u16>(v), 1); break;
    case kQdFilterPassThru: c.filter.passThru->Write(bit); break;
    case kQdFilterThreshold: c.filter.threshold->Write(static_cast<u8>(u)); break;
    case kQdReconPassThru: c.recon.passThru->Write(bit); break;
    case kQdInterleavePhase: c.recon.phase->Write(bit); break;
    case kQdCoefData: c.recon.WriteCoef(FieldU(kQdCoefId), static_cast<u16>(v)); break;
    case kQdGosPassThru: g.passThru->Write(bit); break;
    case kQdHiSatLevel: g.SetHighLevel(ch, v); break;
    case kQdLoSatLevel: g.SetLowLevel(ch, v); break;
    case kQdHiSatOut: g.SetHighOut(ch, v); break;
    case kQdLoSatOut: g.SetLowOut(ch, v); break;
    case kQdGain: g.SetGain(ch, v); break;
    case kQdOffset: g.SetOffset(ch, v); break;
    case kQdShiftScaling: g.SetScaling(ch, v); break;
    default: break;  // selectors (port, segment port, RAM offset, coefficient id, addresses)
  }
}

}  // namespace qd_pages

// Entry point for a changed field. Without a chip the typed value simply stays in the panel. The
// acquisition is paused before the first register write, so settings don't change under a running
// one.
void ApplyQuillonDebugField(int32_t id) {
  using namespace qd_pages;
  cQuillonChip* c = PagesChip();
  if (!c) return;
  PauseAcquisition();
  if (id == kQdMuxing) {
    // A change of port mode affects memory depth, channels and limits together, so success calls
    // for the full refresh, which also renews the transfer count. A refusal is reported and the
    // field set back to the mode the chip still has.
    if (c->SetPortMode(Field(kQdMuxing)))
      RefreshQuillonDebugPanel();
    else {
      ShowQuillonDebugStatus("Muxing Not Allowed");
      Field(kQdMuxing) = c->portMode ? 1 : 0;
      QuillonDebugFieldChanged(kQdMuxing);
    }
    return;
  }
  WriteRegisterField(*c, id);
  // A new read-out channel changes what every channel field shows, so the panel is refreshed in
  // full rather than by ReadBack.
  if (id == kQdChannelSelect) {
    RefreshQuillonDebugPanel();
    return;
  }
  ReadBack(*c);
}

// Reads everything from the chip, then updates limits, fields and the type text. The last three
// also run without a chip, so the selectors and the Hardware Type text still follow the slot.
void RefreshQuillonDebugPanel() {
  using namespace qd_pages;
  cQuillonChip* c = PagesChip();
  if (c) {
    ReadChipFields(*c, true);
    Field(kQdCh0Stimulus) = g_pQuillonMgr->GetSimPattern(PagesPanel().chip, 0);
    Field(kQdCh1Stimulus) = g_pQuillonMgr->GetSimPattern(PagesPanel().chip, 1);
    ReadLiveRegisters(*c);
    // While Peek is chosen, a refresh also carries out the peek, so a change of block or operation
    // shows a new reading without a press of Execute.
    if (PagesPanel().operation == kQdOpPeek) ExecuteQuillonDebugOp();
  }
  UpdateQuillonDebugLimits();
  ShowFields();
  ShowQuillonHwType();
}

// Builds two bit masks for the selectors: bit s of the first allows slot s, with six slots all
// being 0x3F.
void UpdateQuillonDebugChipSets() {
  using namespace qd_pages;
  cQuillonMgr* m = g_pQuillonMgr;
  constexpr uint32_t kEverySlot = (1u << kQuillonSlots) - 1;
  uint32_t slots = 0;
  for (int32_t s = 0; m && s < kQuillonSlots; ++s)
    if (m->Installed().Test(s)) slots |= 1u << s;
  if (slots == 0) slots = kEverySlot;  // no chip set yet: the selector keeps every slot
  // A slot past the manager's most simulated slots stays choosable: its change is refused with
  // the panel's message. While all hardware is present no slot may be simulated.
  constexpr uint32_t kHardwareEntry = 2, kSimulationEntry = 1;
  // Bit 0 of the second mask is Simulation and bit 1 Hardware. Hardware is offered in both cases,
  // so the mask is 3 or 2.
  const bool simulatable = CanSimulateQuillonSlot(PagesPanel().chip) ||
                           !g_InstrumentInfo.GetHwPresentFlag(cInstrumentInfo::kAllHwPresent);
  SetQuillonDebugChipSets(slots, kHardwareEntry | (simulatable ? kSimulationEntry : 0));
}

// Collects the ranges and allowed entries that follow from the chip's present setup. The slot
// masks are updated first, since they are needed even when there is no chip.
void UpdateQuillonDebugLimits() {
  using namespace qd_pages;
  UpdateQuillonDebugChipSets();
  cQuillonChip* c = PagesChip();
  if (!c) return;
  sQuillonDebugLimits l{};
  // This call takes minimum, step, maximum, while GetReducerDivisors below takes minimum, maximum,
  // step; all are plain numbers, so a swap would compile.
  c->compressor.GetIntervalLimits(&l.cmprIntervalMin, &l.cmprIntervalStep, &l.cmprIntervalMax);
  const sCompressorType* row = CompressorType(c->compressor.Type());
  // A type without a table row counts as divisor 1.
  l.delayMax = cQuillonChanCfg::MaxDelay(c->compressor.Interval(), row ? row->divisor : 1);
  cQuillonReducer& r = c->reducer;
  GetReducerDivisors(r.Type(), r.Mode(), &l.rdcrIntervalMin, &l.rdcrIntervalMax,
                     &l.rdcrIntervalStep);
  const double period = c->timerBlock.CounterPeriod();
  // The shortest delay is one counter period, the longest the counter's full range in periods.
  l.postDelayMin = period;
  l.postDelayMax = period * static_cast<double>(kCounterMax);
  l.segmentSizeMax = c->acqMem.GetMaxSizeLog2();
  const uint64_t segments = c->acqMem.GetSegmentCount(SegmentPort());
  // Segments are numbered from 0, so 4 segments allow 0 to 3. A count of 0 gives 0 and doesn't
  // wrap to the highest number.
  l.segmentMax = segments ? static_cast<uint32_t>(std::min<uint64_t>(segments - 1, 0xFFFFFFFFu)) : 0;
  // Channel 0 of a two-channel analog chip starts at 32 at the earliest; other setups may start at
  // 0.
  l.startAddressMin = ReadoutChannel() == 0 && IsTwoChannelAnalog(*c) ? kStartAfterHeader : 0;
  // Bit 0, channel 0, is set in every case. Bit 1 needs a two-channel analog chip whose reducer
  // has channel 1 enabled.
  l.channels = 1u | (IsTwoChannelAnalog(*c) && r.IsChannelEnabled(1) ? 2u : 0u);
  // Bit t allows compressor type t in one mask and reducer mode t, under the current reducer type,
  // in the other.
  for (int32_t t = 0; t < kCompressorTypes; ++t) {
    if (c->compressor.IsTypeAllowed(t)) l.cmprTypes |= 1u << t;
    if (IsReducerRowValid(r.Type(), t)) l.rdcrTypes |= 1u << t;
  }
  // Bit 0 allows "off" in any setup, bit 1 allows "on" when the reducer can skip rows.
  l.rowSkip = 1u | (r.CanSkipRows() ? 2u : 0u);
  SetQuillonDebugLimits(l);
}

void ReadQuillonActivityStopped() {
  using namespace qd_pages;
  // The reading that follows can switch an analog slot's compressor to another type and interval,
  // which must not happen in the middle of an acquisition.
  StopAcqForQuillonDebug();
  ReadQuillonActivity();
}

// Installing a sink doesn't call it: the first text arrives with the next ShowQuillonHwType or
// panel refresh.
void SetQuillonHwTypeSink(QuillonHwTypeSink sink) { qd_pages::g_hwTypeSink = sink; }

void QuillonHwTypeText(char* text, uint32_t size) {
  using namespace qd_pages;
  if (!text || size == 0) return;
  // The text is ended before the chip is looked up, so every later return leaves a valid string. A
  // buffer that is too small gets a shortened one from snprintf.
  text[0] = '\0';
  cQuillonChip* c = PagesChip();
  if (!c) return;
  const bool master = g_pQuillonMgr->Master() == PagesPanel().chip;
  std::snprintf(text, size, "%s%s", QuillonKindName(c->kind), master ? " Mstr" : " Slv");
}

void ShowQuillonHwType() {
  using namespace qd_pages;
  if (!g_hwTypeSink) return;
  constexpr uint32_t kTextBytes = 32;
  char text[kTextBytes];
  QuillonHwTypeText(text, kTextBytes);
  // The text lies on this function's stack, so a sink that wants it after returning has to copy
  // it.
  g_hwTypeSink(text);
}
