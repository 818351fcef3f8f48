/*
 * Sets up, adjusts and copies four register blocks of a chip: register control,
 * gain/offset/saturation, linear corrector and acquisition control. The constructors bind fields
 * to register addresses and bit masks, Reset writes the starting state, and CopyFrom carries
 * settings over from another chip's block. Defaults that depend on the instrument come from the
 * shared hardware variables. Chip kind and port mode are held as pointers and read at each call,
 * so they must be valid before a Reset and must outlive the blocks.
 */
#include "hardware/memctl/quillon_frontend_blocks.h"

#include <cstdio>

#include "hardware/memctl/quillon_hw_vars.h"
#include "hardware/memctl/quillon_reg_copy.h"
#include "hardware/memctl/quillon_types.h"

// A null text is allowed and ignored. Otherwise the buffer must hold kQuillonTextBytes; longer
// messages are cut and still terminated.
void SetQuillonText(char* text, const char* s) {
  if (text) std::snprintf(text, kQuillonTextBytes, "%s", s);
}

namespace {
// Reduces any nonzero value to 1, so that a setting of 2, for example, still fits a one-bit field.
u8 Bit(int32_t on) { return on ? 1 : 0; }
}  // namespace

// ---- register control

cQuillonRegCtl::cQuillonRegCtl(cQuillonHwVars* vars, const int32_t* kind, const int32_t* portMode,
                               const cQuillonHwObjs& regs)
    : xorByte{regs.NoRd8(1), regs.NoRd8(2)},
      reverseBits{regs.Latch8(0, 0x01), regs.Latch8(0, 0x02)},
      zeroLsb{regs.Latch8(0, 0x04), regs.Latch8(0, 0x08)},
      zeroBits{regs.Latch8(0, 0x10), regs.Latch8(0, 0x20)},
      swapOrder(regs.Latch8(3, 0x01)),
      grayPassThru(regs.Latch8(4, 0x01)),
      grayMode(regs.Latch8(4, 0x02)),
      zeroWord{regs.Latch8(4, 0x04), regs.Latch8(4, 0x08)},
      vars_(vars),
      kind_(kind),
      portMode_(portMode) {}

// Also undoes a port override, since both the zero-bits fields and the XOR bytes return to their
// defaults.
void cQuillonRegCtl::Reset() {
  for (int32_t p = 0; p < 2; ++p) xorByte[p]->Write(vars_->XorByteDefault(p, *kind_));
  for (int32_t p = 0; p < 2; ++p) reverseBits[p]->Write(Bit(vars_->ReverseBitsDefault(p)));
  for (int32_t p = 0; p < 2; ++p) zeroLsb[p]->Write(0);
  for (int32_t p = 0; p < 2; ++p) zeroBits[p]->Write(0);
  UpdatePortSelect();
  for (int32_t p = 0; p < 2; ++p) zeroWord[p]->Write(0);
  // Selection 2 sets only the pass-through and leaves grayMode as it was; a selection outside 0 to
  // 2 leaves both fields untouched.
  switch (vars_->GraySelection()) {
    case 0:
      grayPassThru->Write(0);
      grayMode->Write(0);
      break;
    case 1:
      grayPassThru->Write(0);
      grayMode->Write(1);
      break;
    case 2:
      grayPassThru->Write(1);
      break;
    default:
      break;
  }
}

// A two-channel setup does not swap; other setups swap when the selected port is above 0. The
// field does not follow by itself: after a change of port mode or port selection this has to be
// called again.
void cQuillonRegCtl::UpdatePortSelect() {
  if (IsTwoChannelSetup(*kind_, *portMode_))
    swapOrder->Write(0);
  else
    swapOrder->Write(vars_->GetPortSelect(*kind_) > 0 ? 1 : 0);
}

// Only register contents are carried over; the pointers to the hardware variables, kind and port
// mode stay this chip's own.
cQuillonRegCtl& cQuillonRegCtl::CopyFrom(const cQuillonRegCtl& o) {
  if (&o == this) return *this;
  for (int32_t p = 0; p < 2; ++p) CopyRegister(xorByte[p], o.xorByte[p]);
  for (int32_t p = 0; p < 2; ++p) CopyRegister(reverseBits[p], o.reverseBits[p]);
  for (int32_t p = 0; p < 2; ++p) CopyRegister(zeroLsb[p], o.zeroLsb[p]);
  for (int32_t p = 0; p < 2; ++p) CopyRegister(zeroBits[p], o.zeroBits[p]);
  CopyRegister(swapOrder, o.swapOrder);
  CopyRegister(grayPassThru, o.grayPassThru);
  CopyRegister(grayMode, o.grayMode);
  for (int32_t p = 0; p < 2; ++p) CopyRegister(zeroWord[p], o.zeroWord[p]);
  return *this;
}

// Only an on of exactly 1 sets the override; any other value, 2 included, removes it and restores
// the default XOR byte for the chip kind. The override value is cut to its low 8 bits, so 0x1FF is
// written as 0xFF. Any nonzero port means port 1.
void cQuillonRegCtl::SetPortOverride(int32_t port, int32_t on, int32_t value) {
  const int32_t p = port == 0 ? 0 : 1;
  if (on == 1) {
    zeroBits[p]->Write(1);
    xorByte[p]->Write(static_cast<u8>(value));
  } else {
    zeroBits[p]->Write(0);
    xorByte[p]->Write(vars_->XorByteDefault(p, *kind_));
  }
}

// Leaves the XOR byte alone, unlike the override, and takes any nonzero value as on.
void cQuillonRegCtl::SetZeroPortBits(int32_t port, int32_t on) {
  zeroBits[port == 0 ? 0 : 1]->Write(Bit(on));
}

// ---- gain / offset / saturation

cQuillonGosBlock::cQuillonGosBlock(const cQuillonHwObjs& regs)
    : first(regs.Latch8(51, 0x01)),
      scaling{regs.Latch8(51, 0x0E), regs.Latch8(51, 0x70)},
      passThru(regs.Latch8(51, 0x80)) {
  // Each 16-bit register takes two bytes, with channel 1 right after channel 0: the high levels
  // are at 52 and 54, the low levels at 56 and 58, and so on up to the offsets at 72 and 74.
  for (uint32_t c = 0; c < 2; ++c) {
    hiLevel[c] = regs.NoRd16(52 + 2 * c);
    loLevel[c] = regs.NoRd16(56 + 2 * c);
    hiOut[c] = regs.NoRd16(60 + 2 * c);
    loOut[c] = regs.NoRd16(64 + 2 * c);
    gain[c] = regs.NoRd16(68 + 2 * c);
    offset[c] = regs.NoRd16(72 + 2 * c);
  }
}

// Read as signed 16-bit words, the high level and output are 32767 and the low ones -32768. That
// is the whole range, so no sample lies beyond a level.
void cQuillonGosBlock::ResetChannel(int32_t channel) {
  const int32_t c = channel != 0 ? 1 : 0;
  scaling[c]->Write(0);
  hiLevel[c]->Write(0x7FFF);
  loLevel[c]->Write(0x8000);
  hiOut[c]->Write(0x7FFF);
  loOut[c]->Write(0x8000);
  gain[c]->Write(0x4000);
  offset[c]->Write(0);
}

namespace {
int32_t GosChannel(int32_t channel) { return channel != 0 ? 1 : 0; }
// Keeps the low 16 bits, so negative settings become two's complement: -1 is written as 0xFFFF and
// -32768 as 0x8000. Values beyond 16 bits wrap rather than clamp: 65536 becomes 0.
u16 GosWord(int32_t value) { return static_cast<u16>(value & 0xFFFF); }
// The post-shift scaling codes step by a factor of 4 up to /256.
constexpr double kScalingRanges[] = {4.0, 16.0, 64.0, 256.0};
// Equals the number of ranges above, which also keeps the search from reading past the table.
constexpr int32_t kLargestScaling = 4;
}  // namespace

// The field is three bits wide and the code is not range-checked here.
void cQuillonGosBlock::SetScaling(int32_t channel, int32_t code) {
  scaling[GosChannel(channel)]->Write(static_cast<u8>(code));
}

// Picks the first code whose range lies strictly above x. An x of 3 gives code 0, 4 gives code 1,
// and 100 passes 4, 16 and 64 and gives code 3. From 256 up the result stays at 4; a NaN also ends
// there, because its comparisons fail.
void cQuillonGosBlock::SetScalingForRange(int32_t channel, double x) {
  int32_t code = 0;
  while (code < kLargestScaling && !(x < kScalingRanges[code])) ++code;
  SetScaling(channel, code);
}

void cQuillonGosBlock::SetHighLevel(int32_t channel, int32_t value) {
  hiLevel[GosChannel(channel)]->Write(GosWord(value));
}
void cQuillonGosBlock::SetLowLevel(int32_t channel, int32_t value) {
  loLevel[GosChannel(channel)]->Write(GosWord(value));
}
void cQuillonGosBlock::SetHighOut(int32_t channel, int32_t value) {
  hiOut[GosChannel(channel)]->Write(GosWord(value));
}
void cQuillonGosBlock::SetLowOut(int32_t channel, int32_t value) {
  loOut[GosChannel(channel)]->Write(GosWord(value));
}
void cQuillonGosBlock::SetGain(int32_t channel, int32_t value) {
  gain[GosChannel(channel)]->Write(GosWord(value));
}
void cQuillonGosBlock::SetOffset(int32_t channel, int32_t value) {
  offset[GosChannel(channel)]->Write(GosWord(value));
}

void cQuillonGosBlock::Reset() {
  first->Write(0);
  ResetChannel(0);
  ResetChannel(1);
  // Leaves the block bypassed after a reset; whoever needs its gain, offset or limits has to clear
  // this field.
  passThru->Write(1);
}

cQuillonGosBlock& cQuillonGosBlock::CopyFrom(const cQuillonGosBlock& o) {
  if (&o == this) return *this;
  CopyRegister(first, o.first);
  for (int32_t c = 0; c < 2; ++c) CopyRegister(scaling[c], o.scaling[c]);
  CopyRegister(passThru, o.passThru);
  for (int32_t c = 0; c < 2; ++c) {
    CopyRegister(hiLevel[c], o.hiLevel[c]);
    CopyRegister(loLevel[c], o.loLevel[c]);
    CopyRegister(hiOut[c], o.hiOut[c]);
    CopyRegister(loOut[c], o.loOut[c]);
    CopyRegister(gain[c], o.gain[c]);
    CopyRegister(offset[c], o.offset[c]);
  }
  return *this;
}

// ---- linear corrector

cQuillonLinCor::cQuillonLinCor(cQuillonHwVars* vars, const int32_t* kind,
                               const cQuillonHwObjs& regs)
    : ram{regs.Ram(1024), regs.Ram(1536)},
      seed(std::make_unique<cLfsrReg>(regs.NoRd32(268))),
      bias(regs.NoRd8(281)),
      scaling(regs.Latch8(282, 0x0F)),
      incrBy2(regs.Latch8(282, 0x10)),
      optionA(regs.Latch8(282, 0x20)),
      optionB(regs.Latch8(282, 0x40)),
      passThru(regs.Latch8(282, 0x80)),
      minMaxPassThru(regs.Latch8(48, 0x01)),
      ramWords(ram[0]->Count()),
      vars_(vars),
      kind_(kind) {}

// The corrector comes out of bypass only at the end, after both tables are filled. A digital chip
// leaves early: it stays in bypass and its tables are not written.
void cQuillonLinCor::Reset() {
  minMaxPassThru->Write(1);
  bias->Write(0);
  scaling->Write(0);
  seed->Load(0, 0);
  optionA->Write(Bit(vars_->LinCorOptionA()));
  optionB->Write(Bit(vars_->LinCorOptionB()));
  const uint32_t d = vars_->LinCorFullScale();
  // A full-scale count of 128 or less sets the double increment, which Validate accepts only in
  // bypass.
  incrBy2->Write(d <= 128 ? 1 : 0);
  if (*kind_ == kQuillonDigital) {
    passThru->Write(1);
    return;
  }
  // The straight line from -32736 over the full-scale count; a count of 0 is taken as 1.
  const uint32_t divisor = d == 0 ? 1 : d;
  for (uint32_t i = 0; i < ramWords; ++i) {
    // Unsigned wrap-around stands in for negative values, and the cast keeps the right 16 bits.
    // With a divisor of 256, entry 0 is 0x8020 (-32736), entry 128 is 31728 - 32736 = -1008, and
    // entry 256 would be 30720. The product fits 32 bits for i up to 67684.
    const uint32_t w = i * 63456u / divisor - 32736u;
    ram[0]->Fill(i, static_cast<u16>(w), 1);
    ram[1]->Fill(i, static_cast<u16>(w), 1);
  }
  passThru->Write(0);
  optionB->Write(Bit(vars_->LinCorOptionB()));
}

// The text is emptied first, so it is blank on success. Bypass is accepted for every chip kind;
// out of bypass, a digital chip is refused before the increment is looked at.
bool cQuillonLinCor::Validate(char* text) const {
  SetQuillonText(text, "");
  if (passThru->GetValue()) return true;
  if (*kind_ == kQuillonDigital) {
    SetQuillonText(text, "Invalid LinCor Pass-Thru setting for Digital Quillon");
    return false;
  }
  if (incrBy2->GetValue() == 0) return true;
  SetQuillonText(text, "Invalid LinCor increment setting");
  return false;
}

cQuillonLinCor& cQuillonLinCor::CopyFrom(const cQuillonLinCor& o) {
  if (&o == this) return *this;
  CopyRamWindow(*ram[0], *o.ram[0]);
  CopyRamWindow(*ram[1], *o.ram[1]);
  CopyRegister(bias, o.bias);
  CopyRegister(scaling, o.scaling);
  CopyRegister(incrBy2, o.incrBy2);
  CopyRegister(optionA, o.optionA);
  CopyRegister(optionB, o.optionB);
  CopyRegister(passThru, o.passThru);
  CopyRegister(minMaxPassThru, o.minMaxPassThru);
  // The generator is loaded with the seed last given to the source, not with a copy of its
  // register.
  seed->Load(o.seed->LastSeed(), 0);
  return *this;
}

// Scaling and bias belong together: each scaling step lowers the bias by 2, so a scaling of 3 puts
// it 6 below the base. Writing the scaling field alone would leave the bias of the previous
// setting.
void cQuillonLinCor::SetPrbsScaling(int32_t s) {
  scaling->Write(static_cast<u8>(s));
  bias->Write(static_cast<u8>(vars_->DitherBiasBase() - 2 * s));
}

// On a digital chip only the bypass bit changes and value is unused. On other chips value sets
// option B while bypassed, and leaving bypass restores the option's default.
void cQuillonLinCor::SetPassThru(int32_t on, int32_t value) {
  passThru->Write(Bit(on));
  if (*kind_ == kQuillonDigital) return;
  optionB->Write(on ? Bit(value) : Bit(vars_->LinCorOptionB()));
}

// ---- acquisition control

cQuillonAcqCtl::cQuillonAcqCtl(cQuillonHwVars* vars, const cQuillonHwObjs& regs)
    : portWait(regs.NoRd8(467)),
      control(regs.NoRd8(327)),
      value1(regs.NoRd8(328)),
      value2(regs.NoRd8(329)),
      status(regs.Reg8(368)),
      run(regs.NoRd8(527)),
      field450(regs.Latch8(450, 0x01)),
      limit{regs.Reg8(376), regs.Reg8(377)},
      mode{regs.NoRd8(378), regs.NoRd8(379)},
      vars_(vars) {}

// Shares EndReadout, so a chip just reset and one that finished a read-out hold the same run,
// port-wait and field450 values.
void cQuillonAcqCtl::Reset() {
  control->WriteAt(4, kQuillonSecondBank);
  EndReadout();
  value1->Write(vars_->AcqCtlValue1());
  value2->Write(vars_->AcqCtlValue2());
  mode[0]->Write(0);
  mode[1]->Write(0);
  limit[0]->Write(255);
  limit[1]->Write(255);
}

// Leaves modes, limits and the two values alone, so a read-out can end without a new set-up.
void cQuillonAcqCtl::EndReadout() {
  run->Write(1);
  portWait->Write(9);
  field450->Write(0);
}

// Only the two modes come from the source. The limits return to their reset value of 255, and the
// other registers keep what this chip holds, so they need their own Reset.
cQuillonAcqCtl& cQuillonAcqCtl::CopyFrom(const cQuillonAcqCtl& o) {
  if (&o == this) return *this;
  CopyRegister(mode[0], o.mode[0]);
  CopyRegister(mode[1], o.mode[1]);
  limit[0]->Write(255);
  limit[1]->Write(255);
  return *this;
}
