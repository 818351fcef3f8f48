/*
 * Turns sizes, times and port commands into register writes for a chip's acquisition memory and
 * its timers. Both blocks take their registers from a cQuillonHwObjs in their constructors and
 * then work through the stored pointers. The memory size sits in one geometry record shared by all
 * chips, which the first Reset must fill before segment sizes, counts or checks mean anything.
 * Block transfers run in the order command, wait, address, data, status, and their position in the
 * ring of data registers carries over between calls.
 */
#include "hardware/memctl/quillon_acq_mem.h"

#include <cmath>

#include "hardware/memctl/quillon_chip_blocks.h"
#include "hardware/memctl/quillon_frontend_blocks.h"
#include "hardware/memctl/quillon_hw_vars.h"
#include "hardware/memctl/quillon_reg_copy.h"
#include "hardware/memctl/quillon_types.h"

namespace {
sQuillonMemGeometry g_geometry;
constexpr uint32_t kIdleCommand = 7;
// Equals what SetPortWait(kPortWait) writes: 400 / 16 is 25 units, stored as 24. The two must
// change together.
constexpr uint8_t kPageReselect = 24;
constexpr double kPow2Tick = 16e-9;
constexpr double kTimeoutTick = 128e-9;
constexpr uint32_t kTimeoutExtra = 5;
constexpr uint32_t kPow2Max = 0xFFFFFFFFu;
// Shared by all timer blocks, so it counts clamped requests across chips.
uint32_t g_pow2Overflows = 0;

}  // namespace

sQuillonMemGeometry& QuillonMemGeometry() { return g_geometry; }

// The table holds log2 sizes: option 3 gives 2^22 = 4194304 words. An option outside the table
// gives 0, which makes the total memory size 0 as well.
uint64_t QuillonMemOptionWords(int32_t option) {
  if (option < 0 || option >= kQuillonMemOptions) return 0;
  static const int8_t kLog2[kQuillonMemOptions] = {20, 21, 21, 22, 23, 23, 23, 23,
                                                   23, 24, 24, 25, 25, 26};
  return uint64_t{1} << kLog2[option];
}

// ---- acquisition memory

cQuillonAcqMem::cQuillonAcqMem(cQuillonHwVars* vars, const int32_t* kind, const int32_t* portMode,
                               const int32_t* master, const cQuillonHwObjs& regs)
    : valueA(regs.Latch8(292, 0x03)),
      option(regs.Latch8(292, 0x3C)),
      readCode(regs.Latch8(293, 0x1F)),
      readFlag(regs.Latch8(293, 0x20)),
      writeCode(regs.Latch8(294, 0x1F)),
      writeFlag(regs.Latch8(294, 0x20)),
      writeOption(regs.Latch8(294, 0x80)),
      devices(regs.Latch8(295, 0x07)),
      enable(regs.Latch8(331, 0x01)),
      portCommand(regs.Latch32(384, 0x007)),
      port8(regs.Latch32(384, 0x008)),
      port10(regs.Latch32(384, 0x010)),
      port20(regs.Latch32(384, 0x020)),
      portC0(regs.Latch32(384, 0x0C0)),
      portErrorClear(regs.Latch32(384, 0x100)),
      port200(regs.Latch32(384, 0x200)),
      port400(regs.Latch32(384, 0x400)),
      f451_01(regs.Latch8(451, 0x01)),
      f451_08(regs.Latch8(451, 0x08)),
      f451_10(regs.Latch8(451, 0x10)),
      f304_01(regs.Latch8(304, 0x01)),
      f304_02(regs.Latch8(304, 0x02)),
      writeCount(regs.NoRd32(256)),
      readCount(regs.NoRd32(284)),
      portTiming(regs.NoRd8(296)),
      portTiming2(regs.NoRd8(297)),
      lfsrCount(std::make_unique<cLfsrCounterReg>(regs.NoRd16(298))),
      captureArm(regs.NoRd8(323)),
      portWait(regs.NoRd8(467)),
      routeA(regs.NoRd8(535)),
      routeB(regs.NoRd8(539)),
      portStatus(regs.Reg8(369)),
      portControl(regs.Reg32(384)),
      portAddress(regs.NoRd32(388)),
      chipControl(regs.NoRd8(543)),
      vars_(vars),
      kind_(kind),
      portMode_(portMode),
      master_(master) {
  for (uint32_t i = 0; i < kDataRegisters; ++i) data[i] = regs.Reg32(392 + 4 * i);
}

// Changes only the software copy: the low three bits become 7 and the register's other bits stay.
// The command just sent is not replaced in the hardware, but a later write built from this shadow
// carries 7 instead of repeating it.
void cQuillonAcqMem::SetCommandShadowIdle() {
  u32* s = portCommand->Shadow();
  *s = (*s & ~u32{0x7}) | kIdleCommand;
}

void cQuillonAcqMem::Reset() {
  enable->Write(1);
  option->Write(static_cast<u8>(vars_->MemoryOption()));
  valueA->Write(vars_->AcqMemValueA());
  devices->Write(static_cast<u8>(vars_->DeviceCount()));
  portTiming->Write(vars_->RamPortTiming());
  const double p = vars_->PeriodP(*master_);
  const double ratio = p > 0.0 ? std::floor(vars_->TimeT() / p) : 0.0;
  // A ratio of 2^31 - 1 or more loads 0, which keeps the conversion to int32_t in range. A period
  // that is not positive also ends up as 0.
  lfsrCount->Load(ratio > 0.0 && ratio < 2147483647.0 ? static_cast<int32_t>(ratio) : 0);
  port400->Write(1);
  for (int32_t i = 0; i < 8; ++i) {
    portCommand->Write(1);
    SetCommandShadowIdle();
    portWait->Write(kPageReselect);
  }
  portCommand->Write(0);
  // The start is kept in words while the port takes bytes, so word 256 becomes address 1024.
  portAddress->Write(vars_->PortStartWord() * 4);
  SetCommandShadowIdle();
  portWait->Write(kPageReselect);
  port200->Write(1);
  SetPortRouting(vars_->PortRoutingMode());
  f451_01->Write(vars_->AcqMemFlag() ? 1 : 0);
  f451_08->Write(0);
  f451_10->Write(0);
  f304_01->Write(0);
  f304_02->Write(0);
  portC0->Write(vars_->AcqMemValueC());
  // The values of these reads are discarded; only the accesses and their place between the writes
  // count.
  portControl->Read();
  port20->Write(1);
  portControl->Read();
  port10->Write(1);
  portControl->Read();
  port8->Write(1);
  writeOption->Write(0);
  writeFlag->Write(1);
  readFlag->Write(1);
  sQuillonMemGeometry& g = QuillonMemGeometry();
  // Later resets, of this or another chip, leave the geometry as the first one set it.
  if (!g.initialised) {
    g.option = vars_->MemoryOption();
    g.devices = vars_->DeviceCount();
    // A negative device count would become a huge unsigned factor, so it counts as 0. Option 4
    // with 2 devices gives 2^23 x 2 = 2^24 words.
    g.words = QuillonMemOptionWords(g.option) * static_cast<uint64_t>(g.devices > 0 ? g.devices : 0);
    g.initialised = 1;
    option->Write(static_cast<u8>(g.option));
    devices->Write(static_cast<u8>(g.devices));
  }
  // Has to follow the geometry set-up, since the largest size is derived from its word count.
  SetMaxSizes();
}

// Kind and port mode are read through pointers at each call, so a change shows at once in
// PortWords: 2^24 words become 2^23 with divisor 2. Segment codes already written do not follow by
// themselves.
uint32_t cQuillonAcqMem::PortDivisor() const {
  return (*kind_ == kQuillonTwoChannel && *portMode_ == 0) || *kind_ == kQuillonDigital ? 2 : 1;
}

uint64_t cQuillonAcqMem::PortWords() const { return QuillonMemGeometry().words / PortDivisor(); }

int32_t cQuillonAcqMem::GetMaxSizeLog2() const { return CeilLog2(PortWords()); }

// Takes the log2 of the size and stores it less 10, so 20 is written as code 10. Requests below 15
// are raised first and the memory limit is applied second, so the limit wins if the two conflict.
void cQuillonAcqMem::SetSizeLog2(int32_t read, int32_t log2) {
  int32_t s = log2 > 15 ? log2 : 15;
  const int32_t most = GetMaxSizeLog2();
  if (s > most) s = most;
  if (read) {
    readCode->Write(static_cast<u8>(s - 10));
  } else {
    // This kind stores its write size one step lower: 20 becomes code 9. GetSegmentLog2 adds the
    // step back, so callers see 20 again.
    if (*kind_ == kQuillonPairedChannel) --s;
    writeCode->Write(static_cast<u8>(s - 10));
  }
}

// Makes one segment span the port's memory and sets both segment indexes to 0, since an index
// chosen for smaller segments could now lie outside.
void cQuillonAcqMem::SetMaxSizes() {
  const int32_t most = GetMaxSizeLog2();
  writeCode->Write(static_cast<u8>(most - (*kind_ == kQuillonPairedChannel ? 1 : 0) - 10));
  writeCount->Write(0);
  readCode->Write(static_cast<u8>(most - 10));
  readCount->Write(0);
}

int32_t cQuillonAcqMem::GetSegmentLog2(int32_t read) const {
  if (read) return readCode->GetValue() + 10;
  return writeCode->GetValue() + 10 + (*kind_ == kQuillonPairedChannel ? 1 : 0);
}

// With 2^24 port words and segments of 2^20 the count is 16, so indexes 0 to 15 are valid. A
// segment larger than the memory shifts down to 0, which leaves no valid index.
uint64_t cQuillonAcqMem::GetSegmentCount(int32_t read) const {
  return PortWords() >> GetSegmentLog2(read);
}

// Despite its name the argument is the log2 itself, not the register code that is 10 less. The
// limit of 62 keeps the 64-bit shift defined.
bool cQuillonAcqMem::IsSegmentLog2Valid(int32_t code) const {
  if (code < 15 || code > 62) return false;
  return (uint64_t{1} << code) <= PortWords();
}

// Tests the size before the index, because the index limit is computed from the size. On success
// the text is emptied, so an earlier message does not linger.
bool cQuillonAcqMem::CheckWriteSegment(char* text) const {
  if (!IsSegmentLog2Valid(GetSegmentLog2(0))) {
    SetQuillonText(text, "Invalid write segment size");
    return false;
  }
  // writeCount holds a segment index, not a count, and its shadow is used because the register has
  // no read access.
  if (writeCount->GetShadow() >= GetSegmentCount(0)) {
    SetQuillonText(text, "Invalid write segment");
    return false;
  }
  SetQuillonText(text, "");
  return true;
}

bool cQuillonAcqMem::CheckReadSegment(char* text) const {
  if (!IsSegmentLog2Valid(GetSegmentLog2(1))) {
    SetQuillonText(text, "Invalid read segment size");
    return false;
  }
  if (readCount->GetShadow() >= (PortWords() >> (readCode->GetValue() + 10))) {
    SetQuillonText(text, "Invalid read segment");
    return false;
  }
  SetQuillonText(text, "");
  return true;
}

// Copies only the segment indexes and size codes; option, devices and port settings stay those of
// this chip.
cQuillonAcqMem& cQuillonAcqMem::CopySegmentsFrom(const cQuillonAcqMem& o) {
  if (&o == this) return *this;
  CopyRegister(writeCount, o.writeCount);
  CopyRegister(readCount, o.readCount);
  CopyRegister(writeCode, o.writeCode);
  CopyRegister(readCode, o.readCode);
  return *this;
}

// Rounds up to units of 16 and stores one less: 401 gives 26 units and writes 25. Zero writes
// nothing and keeps the previous wait. The byte holds the result up to t = 4096.
void cQuillonAcqMem::SetPortWait(uint32_t t) {
  const uint32_t units = t / 16 + (t % 16 ? 1 : 0);
  if (units != 0) portWait->Write(static_cast<u8>(units - 1));
}

// Mode 0 leaves routeA as it was; an unknown mode changes neither register.
void cQuillonAcqMem::SetPortRouting(int32_t mode) {
  switch (mode) {
    case 0:
      routeB->Write(1);
      break;
    case 1:
      routeB->Write(0);
      routeA->Write(0);
      break;
    case 2:
      routeB->Write(0);
      routeA->Write(1);
      break;
    default:
      break;
  }
}

// The address is in words for command 0 but is passed on unscaled for 2 and 3, and the other
// commands ignore it. An unknown command does nothing.
void cQuillonAcqMem::SelectPortMode(int32_t command, uint32_t address) {
  switch (command) {
    case 0:
      portCommand->Write(0);
      portAddress->Write(address * 4);
      SetCommandShadowIdle();
      SetPortWait(kPortWait);
      break;
    case 1:
    case 6:
      portCommand->Write(static_cast<u32>(command));
      SetCommandShadowIdle();
      portWait->Write(kPageReselect);
      break;
    case 2:
    case 3:
      portAddress->Write(address);
      portCommand->Write(static_cast<u32>(command));
      SetCommandShadowIdle();
      SetPortWait(kPortWait);
      break;
    case 4:
    case 5:
      // The shadow keeps 4 or 5 here instead of going idle, as it does in ReadBlock and
      // WriteBlock.
      portCommand->Write(static_cast<u32>(command));
      SetPortWait(kPortWait);
      break;
    case 7:
      portCommand->Write(7);
      break;
    default:
      break;
  }
}

// Clears the error it reports, so the next transfer does not inherit it. The words already moved
// are not undone.
bool cQuillonAcqMem::EndTransfer() {
  if (portStatus->Read() & 0x02) {
    portErrorClear->Write(1);
    return false;
  }
  return true;
}

// A null buffer with a nonzero count is refused before any register is touched. A count of 0 still
// sends the command and address and checks the status.
bool cQuillonAcqMem::ReadBlock(uint32_t* dst, uint32_t byteAddress, uint32_t count) {
  if (!dst && count) return false;
  portCommand->Write(5);
  SetPortWait(kPortWait);
  portAddress->Write(byteAddress);
  uint32_t& last = QuillonMemGeometry().lastPortAddress;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t a = byteAddress + 4 * i;
    // Addresses in the same 16-byte page differ only in their low four bits. Going from 0x1C to
    // 0x20 leaves 0x30 after the mask and rewrites the wait; 0x20 to 0x24 leaves 0 and does not.
    // The comparison must come before last is updated.
    if ((a ^ last) & ~uint32_t{0xF}) portWait->Write(kPageReselect);
    last = a;
    dst[i] = data[ringIndex]->Read();
    // The ring position is kept between calls and shared with WriteBlock, so a transfer may start
    // at any of the data registers.
    ringIndex = (ringIndex + 1) % kDataRegisters;
  }
  return EndTransfer();
}

bool cQuillonAcqMem::WriteBlock(const uint32_t* src, uint32_t byteAddress, uint32_t count) {
  if (!src && count) return false;
  portCommand->Write(4);
  SetPortWait(kPortWait);
  portAddress->Write(byteAddress);
  for (uint32_t i = 0; i < count; ++i) {
    // Keeps the page check of the next ReadBlock right, on any chip: three words from 0x100 leave
    // 0x108 here.
    QuillonMemGeometry().lastPortAddress = byteAddress + 4 * i;
    data[ringIndex]->Write(src[i]);
    ringIndex = (ringIndex + 1) % kDataRegisters;
  }
  return EndTransfer();
}

// True means an error was found and cleared, the opposite sense to the result of EndTransfer.
bool cQuillonAcqMem::ClearPortError() {
  if (!(portStatus->Read() & 0x02)) return false;
  portErrorClear->Write(1);
  return true;
}

// ---- timer block

cQuillonTimerBlock::cQuillonTimerBlock(cQuillonHwVars* vars, const int32_t* kind,
                                       const cQuillonChanCfg* compressor,
                                       const cQuillonHwObjs& regs)
    : latch(regs.Latch8(324, 0x03)),
      intervalInterp(regs.Reg32(80)),
      crossInterp(regs.Reg8(87)),
      initialInterp(regs.Reg16(88)),
      residualInterp(regs.Reg16(90)),
      markAddress(regs.Reg32(92)),
      endAddress{regs.Reg32(96), regs.Reg32(100)},
      r110(regs.Reg16(110)),
      r104(regs.Reg32(104)),
      r112(regs.Reg32(112)),
      r116(regs.Reg8(116)),
      timeoutReg(regs.NoRd32(332)),
      counter{std::make_unique<cQuillonCounterReg>(regs.NoRd8(343), regs.NoRd32(336)),
              std::make_unique<cQuillonCounterReg>(regs.NoRd8(351), regs.NoRd32(344)),
              std::make_unique<cQuillonCounterReg>(regs.NoRd8(367), regs.NoRd32(360))},
      enable(regs.NoRd8(325)),
      pow2(regs.NoRd8(326)),
      vars_(vars),
      kind_(kind),
      compressor_(compressor) {}

// At an output rate of 1e9 a count lasts 16 ns, or 8 ns on the digital chip. A rate that is not
// positive gives 0, which avoids the division and makes GetMaxTime 0 too.
double cQuillonTimerBlock::CounterPeriod() const {
  const double unit = *kind_ == kQuillonDigital ? 8.0 : 16.0;
  const double rate = compressor_->OutputRate();
  return rate > 0.0 ? unit / rate : 0.0;
}

// The count is fixed with the period of this moment, so a later change of the compressor's rate
// needs the time set again.
void cQuillonTimerBlock::SetTime(int32_t channel1, double seconds) {
  const sCounterCount c = CounterCountFor(seconds, CounterPeriod());
  WriteCounter(channel1, c.low, c.high);
}

double cQuillonTimerBlock::GetMaxTime() const {
  return CounterPeriod() * static_cast<double>(kCounterMax);
}

void cQuillonTimerBlock::WriteCounter(int32_t channel1, uint32_t low, int32_t high) {
  counter[channel1 ? 1 : 0]->Write(low, high);
}

// The time-out register gets its fixed 5 ticks while the stored time is 0, just as SetTimeout(0)
// would leave them.
void cQuillonTimerBlock::ClearCounters() {
  timeoutReg->Write(kTimeoutExtra);
  timeout_ = 0.0;
  for (auto& c : counter) c->Write(0, 0);
  pow2->Write(0);
}

// Enables the block only after the counters are cleared, so it does not start on old delays.
void cQuillonTimerBlock::Reset() {
  latch->Write(vars_->TimerLatchDefault());
  ClearCounters();
  enable->Write(1);
}

// Copies the time-out, the power-of-two time and the two channel counters; latch, enable and third
// counter keep their own values.
cQuillonTimerBlock& cQuillonTimerBlock::CopyFrom(const cQuillonTimerBlock& o) {
  if (&o == this) return *this;
  timeout_ = o.timeout_;
  CopyRegister(timeoutReg, o.timeoutReg);
  CopyRegister(pow2, o.pow2);
  for (int32_t i = 0; i < 2; ++i) counter[i]->Write(o.counter[i]->LastLow(), o.counter[i]->LastHigh());
  return *this;
}

// Rounds up to a power of two of 16 ns ticks: 100 ns is 6.25 ticks, so 7, so exponent 3, which
// gives 128 ns.
void cQuillonTimerBlock::SetPow2Time(double seconds) {
  const double n = std::ceil(seconds / kPow2Tick);
  uint64_t count;
  // Written as a negation so that NaN is caught together with zero and negative times.
  if (!(n >= 1.0)) {
    count = 1;
  } else if (n > static_cast<double>(kPow2Max)) {
    count = kPow2Max;
    ++g_pow2Overflows;
  } else {
    count = static_cast<uint64_t>(n);
  }
  int32_t k = CeilLog2(count);
  // A count above 2^31 has a ceiling log2 of 32, which is cut to 31 without adding to the overflow
  // count.
  if (k > 31) k = 31;
  pow2->Write(static_cast<u8>(k));
}

// Uses the shadow because the register has no read access.
int32_t cQuillonTimerBlock::Pow2Exponent() const {
  constexpr int32_t kExponentBits = 0x1F;
  return pow2 ? static_cast<int32_t>(pow2->GetShadow()) & kExponentBits : 0;
}

uint32_t cQuillonTimerBlock::Pow2Overflows() { return g_pow2Overflows; }

void cQuillonTimerBlock::SetTimeout(double seconds) {
  // Leaves room for the extra ticks, so the sum below cannot wrap.
  constexpr uint32_t kMaxTicks = 0xFFFFFFFFu - kTimeoutExtra;
  const double t = seconds > 0.0 ? seconds : 0.0;
  const double ticks = std::ceil(t / kTimeoutTick);
  const uint32_t n = ticks >= static_cast<double>(kMaxTicks) || ticks != ticks
                         ? kMaxTicks
                         : static_cast<uint32_t>(ticks);
  timeoutReg->Write(n + kTimeoutExtra);
  // Stores the rounded time without the extra ticks: 1 us is 7.8125 ticks, so 8, which writes 13
  // and keeps 1.024 us.
  timeout_ = n * kTimeoutTick;
}
