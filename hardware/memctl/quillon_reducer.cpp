/*
 * Programs the read-out stage of one chip. LoadFromConfig caches the compressor's type, interval
 * and shift; SetDecimationMode then turns type and mode into table words for the registers, and
 * SetInterval derives the interval, shift, scale and row-skip registers from them. Validate and
 * IsReadoutValid judge the result without writing a register. Kind and port mode are read through
 * pointers at each use, so a later change of the chip's configuration counts at once.
 */
#include "hardware/memctl/quillon_reducer.h"

#include <cstdlib>

#include "hardware/memctl/quillon_acq_mem.h"
#include "hardware/memctl/quillon_chip_blocks.h"
#include "hardware/memctl/quillon_frontend_blocks.h"
#include "hardware/memctl/quillon_hw_vars.h"
#include "hardware/memctl/quillon_reg_copy.h"
#include "hardware/memctl/quillon_types.h"
#include "hardware/memctl/reducer_rules.h"
#include "signals/hw_data_strategy.h"

namespace {
// The row's word, or the word of a row that is not allowed.
int32_t Word(int32_t type, int32_t mode, int32_t word) {
  // A pair without a row yields fixed substitute words, so callers need no null check; Validate is
  // what reports such a pair.
  const sDecimationRow* r = ReducerRow(type, mode);
  if (r) return r->words[word];
  static const int32_t kInvalid[9] = {0, 2, 0, 16, 0, 1, 1, 1, 1};
  return kInvalid[word];
}
}  // namespace

// The three latches on byte 264 are fields over one shared shadow, so writing one keeps the bits
// of the others.
cQuillonReducer::cQuillonReducer(cQuillonHwVars* vars, const int32_t* kind,
                                 const int32_t* portMode, const cQuillonAcqMem* acqMem,
                                 const cQuillonChanCfg* compressor, const cQuillonWfmRecon* recon,
                                 const cQuillonHwObjs& regs)
    : modeCode(regs.Latch8(264, 0xFC)),
      twoChannel(regs.Latch8(264, 0x02)),
      rowSkip(regs.Latch8(264, 0x01)),
      readoutCode(regs.Latch8(280, 0x1F)),
      channelSelect(regs.Latch8(280, 0x20)),
      f293_40(regs.Latch8(293, 0x40)),
      readoutAt(regs.Latch8(451, 0x04)),
      f36_02(regs.Latch8(36, 0x02)),
      portWait(regs.NoRd8(467)),
      hiResShift(regs.NoRd8(265)),
      scale(regs.NoRd16(266)),
      pattern(std::make_unique<cPatternReg>(regs.NoRd32(272))),
      intervalReg(regs.NoRd32(276)),
      readoutStart(regs.NoRd32(288)),
      readoutAddress(regs.NoRd32(452)),
      w456(regs.NoRd32(456)),
      transferCount(regs.Reg32(460)),
      vars_(vars),
      kind_(kind),
      portMode_(portMode),
      acqMem_(acqMem),
      compressor_(compressor),
      recon_(recon) {}

// Changes cached fields only; the registers follow when the mode and interval are set again.
void cQuillonReducer::LoadFromConfig() {
  type_ = compressor_->Type();
  interval_ = compressor_->Interval();
  shift_ = ComputeHiResShift(type_, interval_, &shiftBase_);
  divisor_ = TypeDivisor(type_);
}

uint32_t cQuillonReducer::RowSize() const {
  const uint32_t devices = static_cast<uint32_t>(QuillonMemGeometry().devices);
  return devices * (*kind_ == kQuillonDigital ? 4 : 8);
}

// Mode 2 depends on the interval register, so the answer can change through SetInterval alone.
bool cQuillonReducer::IsRowSkipMode() const {
  return mode_ == 1 || mode_ == 9 || (mode_ == 2 && intervalReg->GetShadow() >= 16);
}

// With four devices an analog row has 32 words: interval 32 cannot skip rows, 33 can.
bool cQuillonReducer::CanSkipRows() const {
  return IsRowSkipMode() && RowSize() < intervalReg->GetShadow();
}

void cQuillonReducer::UpdateRowSkip() { rowSkip->Write(CanSkipRows() ? 1 : 0); }

bool cQuillonReducer::SetDecimationMode(int32_t m) {
  if (m < 0 || m >= kReducerModes) return false;
  // Stored first, because SetInterval below scales by the new mode.
  mode_ = m;
  modeCode->Write(static_cast<u8>(Word(type_, m, kDecModeCode)));
  readoutCode->Write(static_cast<u8>(
      Word(type_, m, twoChannel->GetValue() ? kDecTwoChannel : kDecOneChannel)));
  // In the other modes the interval register keeps its old value until SetInterval is called.
  if (ModeCountsStoredSamples(m)) SetInterval(static_cast<uint32_t>(Word(type_, m, kDecMinimum)));
  f36_02->Write(m == 10 || (m == 8 && type_ == 10) ? 1 : 0);
  return true;
}

void cQuillonReducer::SetInterval(uint32_t n) {
  // The product is taken in 64 bits and clamped: with divisor 2, 100 becomes 200, and 0x90000000
  // becomes 0xFFFFFFFF instead of wrapping.
  const uint64_t v = ModeCountsStoredSamples(mode_) ? n : uint64_t{n} * divisor_;
  intervalReg->Write(static_cast<u32>(v > 0xFFFFFFFFu ? 0xFFFFFFFFu : v));
  // Must precede SetReadoutScale, which reads this shadow back as the extra shift.
  hiResShift->Write(mode_ == 5 ? static_cast<u8>(ExtraShift(n, static_cast<uint32_t>(shiftBase_)))
                               : 0);
  SetReadoutScale(n);
  UpdateRowSkip();
}

void cQuillonReducer::SetReadoutScale(uint32_t n) {
  const bool averaging = mode_ == 5;
  const uint32_t extra = hiResShift->GetShadow();
  // For type 5 the code combines the compressor's interval and shift with those of this stage; a
  // mode other than 5 contributes 1 and 0.
  if (type_ == 5)
    scale->Write(static_cast<u16>(ScaleCode(interval_, static_cast<uint32_t>(shift_),
                                            averaging ? n : 1, averaging ? extra : 0)));
  else
    scale->Write(averaging ? static_cast<u16>(ScaleCode(1, 0, n, extra)) : 0x7800);
}

void cQuillonReducer::SetOutputMode(int32_t two) {
  // Only the digital chip sets the two-channel bit. Another kind asked for two keeps the
  // one-channel code and takes f293_40 from ReducerFlag.
  if (two && *kind_ == kQuillonDigital) {
    readoutCode->Write(static_cast<u8>(Word(type_, mode_, kDecTwoChannel)));
    twoChannel->Write(1);
    f293_40->Write(1);
  } else {
    readoutCode->Write(static_cast<u8>(Word(type_, mode_, kDecOneChannel)));
    twoChannel->Write(0);
    f293_40->Write(two ? (vars_->ReducerFlag() ? 1 : 0) : 1);
  }
  UpdateRowSkip();
}

void cQuillonReducer::Reset() {
  // The mode goes first, since the seed drawn next depends on it.
  SetDecimationMode(*kind_ == kQuillonDigital ? 8 : 0);
  LoadPattern(GetPatternSeed(), 0, 0);
}

int32_t cQuillonReducer::GetPatternSeed() const {
  if (!Word(type_, mode_, kDecPattern)) return 0;
  // Unsigned factors let the product wrap without undefined behaviour. A product of 0 becomes 1,
  // because seed 0 is kept for rows without a pattern.
  const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(std::rand()) *
                                         static_cast<uint32_t>(std::rand()));
  return s == 0 ? 1 : s;
}

bool cQuillonReducer::IsSeedValid(int32_t seed) const {
  return Word(type_, mode_, kDecPattern) ? seed != 0 : seed == 0;
}

bool cQuillonReducer::IsChannelEnabled(int32_t channel) const {
  return channel == 0 || (*kind_ == kQuillonTwoChannel && *portMode_ == 0);
}

uint32_t cQuillonReducer::GetSampleInterval() const {
  // Undoes SetInterval: a register of 200 with divisor 2 gives 100. A clamped value does not
  // return the number first asked for.
  const uint32_t v = GetInterval();
  return ModeCountsStoredSamples(mode_) || divisor_ == 0 ? v : v / divisor_;
}

bool cQuillonReducer::Validate(char* text) const {
  // The first check that fails supplies the text and ends the validation; success empties the
  // text.
  if (!IsReducerRowValid(type_, mode_)) {
    SetQuillonText(text, "Invalid Reducer Dec Type");
    return false;
  }
  const uint32_t v = GetSampleInterval();
  // An interval is valid when the nearest valid one is itself.
  if (NearestValidInterval(type_, mode_, v) != v) {
    SetQuillonText(text, "Invalid Reducer Interval");
    return false;
  }
  if (!IsSeedValid(pattern->Model().Seed())) {
    SetQuillonText(text, "Invalid Reducer Ch0 PRBS Seed");
    return false;
  }
  if (channelSelect->GetValue() == 1 && !(*kind_ == kQuillonTwoChannel && *portMode_ == 0)) {
    SetQuillonText(text, "Invalid Readout Channel");
    return false;
  }
  if (rowSkip->GetValue() && !IsRowSkipMode()) {
    SetQuillonText(text, "Invalid Row Skip Setting");
    return false;
  }
  SetQuillonText(text, "");
  return true;
}

void cQuillonReducer::SetReadout(uint32_t start, uint32_t address, uint32_t count) {
  readoutAt->Write(0);
  readoutStart->Write(start);
  readoutAddress->Write(address);
  // An odd count is rounded up: 7 becomes 8, 8 stays. SetReadoutAt writes its count unrounded.
  transferCount->Write(count + (count & 1u));
}

void cQuillonReducer::SetReadoutAt(uint32_t address, uint32_t count) {
  readoutAt->Write(1);
  readoutAddress->Write(address);
  transferCount->Write(count);
}

uint32_t cQuillonReducer::GetMinStart(int32_t channelSelect) const {
  return *kind_ == kQuillonTwoChannel && *portMode_ == 0 && channelSelect == 0 ? 32 : 0;
}

bool cQuillonReducer::IsReadoutValid(uint32_t start, uint32_t count, uint32_t extra) const {
  if (count == 0 || count > 0x0FFFFFFF) return false;
  const int32_t code = acqMem_->readCode->GetValue() + 10;
  const uint64_t segment = uint64_t{1} << code;
  const bool bypass = recon_->passThru->GetValue() != 0;
  uint32_t e = bypass ? 1 : recon_->ratio->GetValue();
  if (e == 0) e = 1;
  // With ratio 4, phase off, count 10 and extra 2, q is 2 and the remainder adds 1, so g is 5.
  // With factor 1 and interval 16, h is 80, which fits the segment of 1024 that read code 0 gives.
  uint64_t q = count / e;
  const uint32_t r = count % e;
  if (recon_->phase->GetValue() && !bypass) q /= 2;
  const uint64_t g = q + extra + (r ? 1 : 0);
  const uint64_t factor = static_cast<uint64_t>(Word(type_, mode_, kDecModeFactor));
  if (factor == 0 || g % factor) return false;
  const uint64_t h = uint64_t{GetInterval()} * g / factor;
  if (start < GetMinStart(channelSelect->GetValue()) || h > segment) return false;
  if (!ModeCountsStoredSamples(mode_) && divisor_ && h % divisor_) return false;
  return divisor_ == 0 || start % divisor_ == 0;
}

void cQuillonReducer::LoadPattern(int32_t seed, uint32_t start, uint32_t step) {
  // Uses the interval, mode and two-channel bit as they stand, so the pattern must be loaded again
  // after they change.
  pattern->Load(GetInterval(), type_, mode_, start, twoChannel->GetValue(), seed, step);
}

cQuillonReducer& cQuillonReducer::CopyFrom(const cQuillonReducer& o) {
  if (&o == this) return *this;
  mode_ = o.mode_;
  type_ = o.type_;
  interval_ = o.interval_;
  shift_ = o.shift_;
  divisor_ = o.divisor_;
  shiftBase_ = o.shiftBase_;
  CopyRegister(modeCode, o.modeCode);
  CopyRegister(twoChannel, o.twoChannel);
  CopyRegister(rowSkip, o.rowSkip);
  CopyRegister(readoutCode, o.readoutCode);
  CopyRegister(channelSelect, o.channelSelect);
  CopyRegister(f293_40, o.f293_40);
  CopyRegister(hiResShift, o.hiResShift);
  CopyRegister(scale, o.scale);
  CopyRegister(intervalReg, o.intervalReg);
  // Follows the interval copy, which it reads. Only the seed is taken over; start and step go back
  // to 0.
  LoadPattern(o.pattern->Model().Seed(), 0, 0);
  return *this;
}

int32_t cQuillonReducer::EffectiveDataType() const {
  if (type_ == 0) return 1;
  if (type_ == 8) return 9;
  return type_;
}
