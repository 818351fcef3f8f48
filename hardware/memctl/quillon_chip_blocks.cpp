/*
 * Implements the blocks as thin layers over register objects looked up by offset and mask in the
 * chip's register map. Setters write registers, while the checks and copies work from shadows and
 * a few remembered values such as the compressor's type and rate. In the compressor the order is
 * type, then interval, then PRBS seeds, because each step uses the result of the one before. Kind
 * and port mode are read through pointers into the owning chip, so they must be current before a
 * block is reset or checked.
 */
#include "hardware/memctl/quillon_chip_blocks.h"

#include <cstdlib>

#include "hardware/memctl/quillon_acq_mem.h"
#include "hardware/memctl/quillon_frontend_blocks.h"
#include "hardware/memctl/quillon_hw_vars.h"
#include "hardware/memctl/quillon_reg_copy.h"
#include "hardware/memctl/quillon_types.h"
#include "hardware/memctl/reducer_rules.h"

namespace {
constexpr double kHalfNs = 0.5e-9;
// rand() never 0.
uint32_t RandomSeed() {
  // Zero is replaced by 1 because Validate reads a zero seed as no PRBS at all.
  const uint32_t r = static_cast<uint32_t>(std::rand());
  return r == 0 ? 1 : r;
}
bool IsDigital(const int32_t* kind) { return *kind == kQuillonDigital; }
}  // namespace

// ---- compressor

cQuillonChanCfg::cQuillonChanCfg(cQuillonHwVars* vars, const int32_t* kind,
                                 const int32_t* portMode, const cQuillonHwObjs& regs)
    : interval(regs.NoRd32(8)),
      delay{regs.NoRd32(12), regs.NoRd32(16)},
      prbs{std::make_unique<cPrbsReg>(regs.NoRd32(20)), std::make_unique<cPrbsReg>(regs.NoRd32(24))},
      hiResShift(regs.NoRd8(5)),
      fieldSkip{regs.NoRd8(28), regs.NoRd8(29)},
      typeCode(regs.Latch16(6, 0x1FE)),
      channelEnable(regs.Latch16(6, 0x001)),
      rateRange(regs.Latch8(263, 0x03)),
      secondSet(regs.Latch8(36, 0x01)),
      vars_(vars),
      kind_(kind),
      portMode_(portMode) {}

bool cQuillonChanCfg::TwoChannel() const { return IsTwoChannelSetup(*kind_, *portMode_); }

// In a one-channel setup logical channel 0 is served by set 1 and channel 1 by set 0; in a
// two-channel setup the numbers agree. Code working with logical channels must index the register
// pairs through this.
int32_t cQuillonChanCfg::SelectChannelSet(int32_t flag) const {
  const int32_t f = flag != 0 ? 1 : 0;
  return TwoChannel() ? f : 1 - f;
}

bool cQuillonChanCfg::ChannelUsed(int32_t channel) const { return TwoChannel() || channel == 0; }

uint32_t cQuillonChanCfg::GetDelay(int32_t c) const {
  return delay[SelectChannelSet(c)]->GetShadow();
}
uint32_t cQuillonChanCfg::GetSeed(int32_t c) const {
  return prbs[SelectChannelSet(c)]->Register()->GetShadow();
}
uint8_t cQuillonChanCfg::GetFieldSkip(int32_t c) const {
  return fieldSkip[SelectChannelSet(c)]->GetShadow();
}

// Analog types need a chip that is not digital and the remaining types need a digital one; a type
// outside the table is refused.
bool cQuillonChanCfg::IsTypeAllowed(int32_t type) const {
  const sCompressorType* t = CompressorType(type);
  return t && (t->analog != 0) == !IsDigital(kind_);
}

// Each output pointer may be null. An unknown type yields 1 for all three, so RoundInterval then
// answers 1 for every input.
void cQuillonChanCfg::GetIntervalLimits(uint32_t* minimum, uint32_t* step,
                                        uint32_t* maximum) const {
  const sCompressorType* t = CompressorType(type_);
  if (minimum) *minimum = t ? t->minimum : 1;
  if (step) *step = t ? t->step : 1;
  if (maximum) *maximum = t ? t->maximum : 1;
}

// Rounds up to a multiple of the step and clamps to the limits: with step 4, 5 becomes (5 + 3) / 4
// * 4 = 8 if the limits allow it. The sum is formed in 64 bits so that a large n cannot wrap.
uint32_t cQuillonChanCfg::RoundInterval(uint32_t n) const {
  uint32_t lo, st, hi;
  GetIntervalLimits(&lo, &st, &hi);
  if (n < lo) return lo;
  if (n >= hi) return hi;
  const uint64_t up = (uint64_t{n} + st - 1) / st * st;
  return up >= hi ? hi : static_cast<uint32_t>(up);
}

// The largest delay is n times the whole quotient 8 / div, less one: n = 5 with div = 2 gives 5 *
// 4 - 1 = 19. A product of zero, as from div 0, wraps to 0xFFFFFFFF, which amounts to no limit;
// products too large for 32 bits saturate there too.
uint32_t cQuillonChanCfg::MaxDelay(uint32_t n, uint32_t div) {
  const uint64_t per = div == 0 ? 0 : 8 / div;
  const uint64_t product = uint64_t{n} * per;
  if (product > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(product) - 1u;
}

// Checks the shadows in a fixed order, and the text describes the first failure or is emptied on
// success. The row may be dereferenced after the type check, because IsTypeAllowed refuses a type
// without one.
bool cQuillonChanCfg::Validate(char* text) const {
  const sCompressorType* row = CompressorType(type_);
  if (!IsTypeAllowed(type_)) {
    SetQuillonText(text, "Invalid Comp Dec Type");
    return false;
  }
  const uint32_t n = Interval();
  // An interval is valid exactly when rounding leaves it unchanged, which covers minimum, maximum
  // and step in one test.
  if (n != RoundInterval(n)) {
    SetQuillonText(text, "Invalid Comp Intvl Size");
    return false;
  }
  const uint32_t most = MaxDelay(n, row->divisor);
  if (GetDelay(0) > most) {
    SetQuillonText(text, "Invalid Comp Ch0 Delay");
    return false;
  }
  if (GetDelay(1) > most) {
    SetQuillonText(text, "Invalid Comp Ch1 Delay");
    return false;
  }
  // Only type 5 takes a shift, by the amount the rounded-up logarithm exceeds 5: a k of 7 needs
  // shift 2, a k of 5 or less needs 0. SetInterval writes this register from ComputeHiResShift, so
  // the two have to agree.
  int32_t k = CeilLog2(n);
  const uint32_t wantShift = (type_ == 5 && n > 1 && k > 5) ? static_cast<uint32_t>(k - 5) : 0;
  if (hiResShift->GetShadow() != wantShift) {
    SetQuillonText(text, "Invalid Comp HiRes Shift");
    return false;
  }
  for (int32_t c = 0; c < 2; ++c) {
    // The test works both ways: a missing seed fails where one is needed, and a leftover seed
    // fails where the type or the setup has no use for it.
    const bool required = row->prbs == 1 && (c == 0 || TwoChannel());
    if (required != (GetSeed(c) != 0)) {
      SetQuillonText(text, c == 0 ? "Invalid Comp Ch0 PRBS Seed" : "Invalid Comp Ch1 PRBS Seed");
      return false;
    }
  }
  const uint8_t s0 = GetFieldSkip(0), s1 = GetFieldSkip(1);
  bool skipsOk;
  // Skips of up to 3 are possible only for intervals 2 to 6; at any other interval both must be
  // zero.
  if (n > 1 && n < 7)
    skipsOk = s0 <= 3 && s1 <= 3 && (TwoChannel() || s0 == 0);
  else
    skipsOk = s0 == 0 && s1 == 0;
  if (!skipsOk) {
    SetQuillonText(text, "One or both Field Skip values are invalid");
    return false;
  }
  SetQuillonText(text, "");
  return true;
}

// The interval is copied ahead of the seeds because loading a PRBS register uses this object's
// Interval().
cQuillonChanCfg& cQuillonChanCfg::CopyFrom(const cQuillonChanCfg& o) {
  if (&o == this) return *this;
  type_ = o.type_;
  rate_ = o.rate_;
  CopyRegister(interval, o.interval);
  CopyRegister(delay[0], o.delay[0]);
  CopyRegister(delay[1], o.delay[1]);
  CopyRegister(typeCode, o.typeCode);
  CopyRegister(channelEnable, o.channelEnable);
  CopyRegister(hiResShift, o.hiResShift);
  CopyRegister(rateRange, o.rateRange);
  CopyRegister(secondSet, o.secondSet);
  CopyRegister(fieldSkip[0], o.fieldSkip[0]);
  CopyRegister(fieldSkip[1], o.fieldSkip[1]);
  // Seeds travel by logical channel, each side choosing the set by its own setup, so channel 0 may
  // come from set 1 and land in set 0. Loading also writes the set's delay from the lane position,
  // which is why it follows the plain register copies.
  LoadPrbsSeed(0, o.prbs[o.SelectChannelSet(0)]->Model().Seed(), 0);
  const int32_t set = SelectChannelSet(1);
  prbs[set]->Load(Interval(), o.prbs[o.SelectChannelSet(1)]->Model().Seed(), 0);
  delay[set]->Write(static_cast<u32>(prbs[set]->Model().LanePosition()));
  return *this;
}

// Also rewrites the second-set latch, so an earlier SetInputSelect choice is lost. The flag is
// returned unchanged.
int32_t cQuillonChanCfg::SetChannelEnable(int32_t flag) {
  if (flag) {
    channelEnable->Write(1);
    secondSet->Write(vars_->SecondSet(*kind_));
  } else {
    channelEnable->Write(0);
    secondSet->Write(1);
  }
  return flag;
}

void cQuillonChanCfg::ResetForMode() {
  SetChannelEnable(TwoChannel() ? 1 : 0);
  Reset();
}

// Range 2 is strictly above the high limit, range 1 at or below the low limit, and range 0 between
// them, including a rate equal to the high limit. Both limits depend on the channel setup and the
// number of memory devices.
void cQuillonChanCfg::SetRateRange(double rate) {
  const int32_t devices = QuillonMemGeometry().devices;
  const bool two = TwoChannel();
  if (rate > RateRangeHigh(two, devices))
    rateRange->Write(2);
  else if (rate <= RateRangeLow(two, devices))
    rateRange->Write(1);
  else
    rateRange->Write(0);
}

// The rate is the type's divisor over n half-nanoseconds, halved in a two-channel setup: divisor 2
// and n = 4 give 2 / 2 ns = 1e9 per second, or 5e8 with two channels. The type must be set
// beforehand, as rate and shift derive from it. The interval is written as given; its limits are
// tested in Validate.
bool cQuillonChanCfg::SetInterval(uint32_t n) {
  if (n == 0) return false;
  interval->Write(n);
  const double g = TwoChannel() ? 2.0 : 1.0;
  rate_ = static_cast<double>(TypeDivisor(type_)) / (g * n * kHalfNs);
  hiResShift->Write(static_cast<u8>(ComputeHiResShift(type_, n, nullptr)));
  SetRateRange(rate_);
  return true;
}

// For types other than 0, 8 and 11 the interval, rate and shift still belong to the previous type
// until SetInterval is called. Whether the type suits the chip's kind is not tested here but in
// Validate.
bool cQuillonChanCfg::SetType(int32_t type) {
  const sCompressorType* row = CompressorType(type);
  if (!row) return false;
  typeCode->Write(static_cast<u16>(row->code));
  type_ = type;
  if (type == 0 || type == 8 || type == 11) SetInterval(row->minimum);
  return true;
}

// Call this after SetInterval, since the PRBS model is loaded for the current interval and the
// delay follows from it.
bool cQuillonChanCfg::LoadPrbsSeed(int32_t channel, uint32_t seed, int32_t step) {
  if (channel != 0 && channel != 1) return false;
  const int32_t set = SelectChannelSet(channel);
  prbs[set]->Load(Interval(), seed, step);
  delay[set]->Write(static_cast<u32>(prbs[set]->Model().LanePosition()));
  return true;
}

// Draws a new seed on each call and loads nothing; GetSeed reads the one in the register.
uint32_t cQuillonChanCfg::GetPrbsSeed(int32_t channel) const {
  const sCompressorType* row = CompressorType(type_);
  return row && row->prbs && ChannelUsed(channel) ? RandomSeed() : 0;
}

void cQuillonChanCfg::Reset() {
  typeCode->Write(0);
  type_ = IsDigital(kind_) ? 8 : 0;
  SetInterval(1);
  const sCompressorType* row = CompressorType(type_);
  for (int32_t c = 0; c < 2; ++c) LoadPrbsSeed(c, row->prbs ? RandomSeed() : 0, 0);
  // The delays are zeroed last because the seed loads above have just written lane positions into
  // them.
  delay[SelectChannelSet(0)]->Write(0);
  delay[SelectChannelSet(1)]->Write(0);
}

// ---- baseline filter and waveform reconstruction

namespace {
// A bypassed block passes for every kind and data type. An active one is refused on a digital chip
// first, then for data types other than 1 and 5.
bool CheckPassThru(const cLatchBits<u8>* passThru, const int32_t* kind, int32_t dataType,
                   char* text, const char* digital, const char* equalSpace) {
  if (passThru->GetValue()) {
    SetQuillonText(text, "");
    return true;
  }
  if (IsDigital(kind)) {
    SetQuillonText(text, digital);
    return false;
  }
  if (dataType != 1 && dataType != 5) {
    SetQuillonText(text, equalSpace);
    return false;
  }
  SetQuillonText(text, "");
  return true;
}
}  // namespace

cQuillonSmoothFilter::cQuillonSmoothFilter(const int32_t* kind, const cQuillonHwObjs& regs)
    : threshold(regs.Latch8(283, 0x0F)), passThru(regs.Latch8(283, 0x10)), kind_(kind) {}

bool cQuillonSmoothFilter::Check(int32_t dataType, char* text) const {
  return CheckPassThru(passThru, kind_, dataType, text,
                       "Invalid Smoothing Filter Pass-Thru setting for Digital Quillon",
                       "Invalid data type for smoothing filter, must be equal space");
}

// Leaves the filter bypassed, the state that Check accepts for any data type.
void cQuillonSmoothFilter::Reset() {
  threshold->Write(0);
  passThru->Write(1);
}

cQuillonSmoothFilter& cQuillonSmoothFilter::CopyFrom(const cQuillonSmoothFilter& o) {
  if (&o == this) return *this;
  CopyRegister(threshold, o.threshold);
  CopyRegister(passThru, o.passThru);
  return *this;
}

cQuillonWfmRecon::cQuillonWfmRecon(const int32_t* kind, const cQuillonHwObjs& regs)
    : ratio(regs.Latch8(49, 0x0F)),
      passThru(regs.Latch8(49, 0x40)),
      phase(regs.Latch8(49, 0x20)),
      coefId(regs.Latch8(49, 0x10)),
      control(regs.Latch8(49, 0x80)),
      kind_(kind) {
  // The eight windows start 32 apart, from 768 to 992. The word count of the first is used for all
  // of them.
  for (int32_t i = 0; i < kRams; ++i) ram[i] = regs.Ram(768 + 32 * static_cast<uint32_t>(i));
  ramWords = ram[0]->Count();
}

bool cQuillonWfmRecon::Check(int32_t dataType, char* text) const {
  return CheckPassThru(passThru, kind_, dataType, text,
                       "Invalid Wfm Recon Pass-Thru setting for Digital Quillon",
                       "Invalid data type for Wfm Recon, must be equal space");
}

void cQuillonWfmRecon::Reset() {
  state[0] = 0;
  state[1] = 1;
  ratio->Write(15);
  passThru->Write(1);
  phase->Write(0);
  coefId->Write(0);
  control->Write(0);
}

cQuillonWfmRecon& cQuillonWfmRecon::CopyFrom(const cQuillonWfmRecon& o) {
  if (&o == this) return *this;
  state[0] = o.state[0];
  state[1] = o.state[1];
  // Coefficients go ahead of the pass-thru latch, so a copy that switches reconstruction on finds
  // them already in place.
  for (int32_t i = 0; i < kRams; ++i) CopyRamWindow(*ram[i], *o.ram[i]);
  CopyRegister(ratio, o.ratio);
  CopyRegister(passThru, o.passThru);
  CopyRegister(phase, o.phase);
  CopyRegister(coefId, o.coefId);
  CopyRegister(control, o.control);
  return *this;
}

// The index runs across the RAMs as one array: with 16 words in each, index 35 is word 3 of RAM 2.
// The zero test protects the division.
bool cQuillonWfmRecon::WriteCoef(uint32_t index, uint16_t value) {
  if (ramWords == 0 || index / ramWords >= static_cast<uint32_t>(kRams)) return false;
  ram[index / ramWords]->Fill(index % ramWords, value, 1);
  return true;
}

// ---- min/max correction

cQuillonMinMaxCorrect::cQuillonMinMaxCorrect(const cQuillonHwObjs& regs)
    : select(regs.NoRd8(172)), strobe(regs.NoRd8(175)) {
  for (uint32_t i = 0; i < 16; ++i) {
    value[i] = regs.NoRd8(176 + i);
    word[i] = regs.Reg32(192 + 4 * i);
  }
}

void cQuillonMinMaxCorrect::Reset() {
  select->Write(11);
  for (auto* v : value) v->Write(0);
  strobe->Write(1);
}

cQuillonMinMaxCorrect& cQuillonMinMaxCorrect::CopyFrom(const cQuillonMinMaxCorrect& o) {
  if (&o == this) return *this;
  CopyRegister(select, o.select);
  for (int32_t i = 0; i < 16; ++i) CopyRegister(value[i], o.value[i]);
  // The strobe is written anew after the select and value registers rather than copied, as in
  // Reset.
  strobe->Write(1);
  return *this;
}

// ---- ADC-slice block

cQuillonSliceBlock::cQuillonSliceBlock(cQuillonHwVars* vars, const int32_t* kind,
                                       const int32_t* master, int32_t familyValue,
                                       cQuillonTimer* timer, const cQuillonHwObjs& regs)
    : latch{regs.Latch8(516, 0x01), regs.Latch8(516, 0x02), regs.Latch8(516, 0x04),
            regs.Latch8(512, 0x0F), regs.Latch8(512, 0xF0), regs.Latch8(513, 0x0F),
            regs.Latch8(513, 0xF0), regs.Latch8(514, 0x01), regs.Latch8(515, 0x01),
            regs.Latch8(517, 0x01), regs.Latch8(519, 0x01), regs.Latch8(519, 0x02),
            regs.Latch8(519, 0x04), regs.Latch8(519, 0x08), regs.Latch8(519, 0x10)},
      reg{regs.Reg8(518), regs.Reg8(519), regs.Reg8(523)},
      vars_(vars),
      kind_(kind),
      master_(master),
      familyValue_(familyValue),
      timer_(timer) {
  // Delay 0 lies apart at 123; the others take every second offset from 127 for index 1 to 167 for
  // index 21.
  delay[0] = regs.NoRd8(123);
  for (uint32_t i = 1; i < 22; ++i) delay[i] = regs.NoRd8(125 + 2 * i);
}

cLatchBits<u8>* cQuillonSliceBlock::Latch(int32_t n) const {
  return n >= 1 && n <= kLatches ? latch[n - 1] : nullptr;
}

// Where the kind calls for it, odd phases move on by 2 modulo 8, so 5 becomes 7 and 7 becomes 1.
// Even phases stay, and parity is never changed.
uint8_t cQuillonSliceBlock::Adjusted(int32_t p) const {
  if ((p & 1) && vars_->PhaseAdjust(*kind_)) p = (p + 2) % kSlicePhases;
  return static_cast<uint8_t>(p);
}

// Setting one delay also sets its partner, if it has one, from the unadjusted phase and the port
// selection. A later call for the partner's own index would therefore replace the derived value.
bool cQuillonSliceBlock::SetDelay(int32_t index, int32_t phase) {
  if (index < 0 || index >= kSliceDelays || phase < 0 || phase >= kSlicePhases) return false;
  delay[index]->Write(Adjusted(phase));
  const int32_t partner = SlicePartner(index);
  if (partner >= 0)
    delay[partner]->Write(
        Adjusted(SlicePartnerPhase(index, vars_->GetPortSelect(*kind_), phase)));
  return true;
}

// Variant 2 sets indexes 0 to 12 through SetDelay, which fills in partners as well; other variants
// write all 22 directly, without partner derivation. The mask with 7 keeps each phase in range.
void cQuillonSliceBlock::LoadDefaults() {
  if (vars_->SliceVariantNumber() == 2) {
    for (int32_t i = 0; i <= 12; ++i) SetDelay(i, vars_->DefaultSliceDelay(i) & 7);
    return;
  }
  for (int32_t i = 0; i < kSliceDelays; ++i) delay[i]->Write(Adjusted(vars_->BaseSliceDelay(i) & 7));
}

// Walks through the 16 combinations of even offsets for odd and even phases, always from the
// phases saved on the first call, so steps do not accumulate. The offsets run (2,0), (4,0), (6,0),
// (0,2) and so on, and the 16th call, (0,0), writes the saved phases again. A saved 7 with offset
// 2 becomes 9 % 8 = 1.
void cQuillonSliceBlock::StepPhases() {
  if (!saved_) {
    for (int32_t i = 0; i < kSliceDelays; ++i) savedDelay_[i] = delay[i]->GetShadow();
    saved_ = 1;
    oddStep_ = 2;
    evenStep_ = 0;
  }
  for (int32_t i = 0; i < kSliceDelays; ++i) {
    const int32_t s = savedDelay_[i];
    delay[i]->Write(static_cast<u8>((s + ((s & 1) ? oddStep_ : evenStep_)) % kSlicePhases));
  }
  oddStep_ += 2;
  if (oddStep_ > 6) {
    oddStep_ = 0;
    evenStep_ += 2;
    if (evenStep_ > 6) evenStep_ = 0;
  }
}

// Does nothing before the first step. The saved phases are kept and the offsets rewound, so the
// next StepPhases starts the same walk again.
void cQuillonSliceBlock::RestorePhases() {
  if (!saved_) return;
  for (int32_t i = 0; i < kSliceDelays; ++i) delay[i]->Write(savedDelay_[i]);
  oddStep_ = 2;
  evenStep_ = 0;
}

void cQuillonSliceBlock::Clear() {
  for (int32_t n : {8, 1, 2, 3}) Latch(n)->Write(0);
  reg[0]->WriteAt(0, kQuillonSecondBank);
}

// ---- activity monitor

cQuillonActivity::cQuillonActivity(cQuillonHwVars* vars, const int32_t* kind,
                                   const cQuillonHwObjs& regs)
    : capture{regs.Reg16(508), regs.Reg16(510)},
      activity{regs.Reg16(504), regs.Reg16(506)},
      readout(regs.Reg32(32)),
      familyDefault(regs.Latch8(79, 0x01)),
      analogEnable(regs.Latch8(324, 0x04)),
      vars_(vars),
      kind_(kind) {}

void cQuillonActivity::Reset() {
  familyDefault->Write(vars_->ActivityDefault() ? 1 : 0);
  analogEnable->Write(IsDigital(kind_) ? 0 : 1);
}

// Only the family default is copied; the analog enable keeps what Reset chose from this chip's own
// kind.
cQuillonActivity& cQuillonActivity::CopyFrom(const cQuillonActivity& o) {
  if (&o == this) return *this;
  CopyRegister(familyDefault, o.familyDefault);
  return *this;
}
