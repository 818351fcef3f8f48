/*
 * Makes and owns the board's register, latch-field, DAC and serial-output objects over one memory
 * window and hands them out by lookup. BuildRegisters comes first, because it stores the window
 * and fills the list that Reg searches. BuildFields must precede BuildSerialOuts, which passes
 * fields to the outputs it makes, while BuildDacs needs only the registers. Fields on the same
 * 32-bit register share one shadow word. Clear releases the users before the objects they point
 * at, and pointers obtained earlier are invalid after it.
 */
#include "families/tolvi/tolvi_reg_map.h"

#include <iterator>
#include <new>

#include "acquisition/acq_if.h"
#include "acquisition/dac.h"
#include "acquisition/serial_out.h"
#include "core/signal_set.h"

namespace Tolvi {

namespace tolvi_reg_map {

// The plain 32-bit registers of the window after the keyed one, in the order they are made (the
// 16-bit probe registers come first, the 8-bit ones and the board-space ones after the list).
constexpr int32_t kPlainRegisters[] = {
    kRegTimerA,      kRegTimerB,       kRegTimerC,      kRegTimerD,       kRegDacData,
    kRegNvramAccess, kRegNvramData,    kRegAcqControl,  kRegAcqStatus,    kRegOstrelLines,
    kRegOstrelLines2, kRegOstrelData,  kRegOstrelCapture, kRegOstrelStatus, kRegControl,
    kRegSecond,      kRegStatus,       kRegSerialSelect, kRegSerialOut,   kRegSerialIn,
    kRegCalLevel,    kRegInterpHesitation, kRegInterpAdc, kRegInterpCount, kRegCalSignal,
    kRegKeyed,       kRegMeasAdc,      kRegFans,        kRegRefSelect,    kRegClockStatus,
    kRegCalibrator,  kRegBoardStatus,  kRegTrigPath,    kRegDacStatus,    kRegPellowA,
    kRegPellowB};
// The timer at bring-up: the third register cleared, the first loaded with the longest count.
constexpr uint32_t kLongestTimerCount = 0xFFFFFFFFu;

constexpr unsigned int kProbeMasks[] = {0x1, 0x2, 0x4};
constexpr unsigned int kRefSelectMasks[] = {kFieldRefSelect};
constexpr unsigned int kSwitchMasks[] = {kFieldTrigPath,    kFieldVexA,         kFieldVexB,
                                         kFieldTrigDriver,  kFieldDebugTrigger, kFieldDebugArm,
                                         kFieldDebugDialog};
constexpr unsigned int kKrnMasks[] = {kFieldKrnA, kFieldKrnB, kFieldKrnTest, kFieldKrnC};
constexpr unsigned int kCalSignalMasks[] = {kFieldCalEnable, kFieldCalPathA, kFieldCalPathB,
                                            kFieldCalPathC,  0x100,          0x200,
                                            kFieldCalDebug};

// The DAC chips: select codes (chip n selected by clearing bit n), busy bit of the status register,
// settling per channel, the code of a channel before any write, and the volts-to-code line until
// the front-end DAC calibration measures it.
constexpr uint32_t kDacSelect[cTolviRegMap::kDacChips] = {0xE, 0xD, 0xB, 0x7};
constexpr uint32_t kDacBusy = 0x10;
constexpr double kDacSettleSeconds = 3e-05;
// The middle of the AD5532's 14-bit code range, 0 to 16383.
constexpr int32_t kDacDefaultCode = 8192;
constexpr double kDacDefaultOffset = -10.0, kDacDefaultSlope = 0.0012816;
// The signal sets of the inputs the chips serve.
constexpr int32_t kChannelSetSize = 40;
// The named channels, in the order they are made.
constexpr sTolviDacRole kNamedDacs[] = {kDacCalibratorCal, kDacRefTune,   kDacOsc2Tune,
                                        kDacTrigA,         kDacOsc1Tune,  kDacTrigB,
                                        kDacExtTrig,       kDacCalLevel2, kDacCalLevel1};
// By revision: channel 28 the test DAC (before the clock path) or the range DAC, channel 29 the
// test DAC from then on, except on the chip whose channel 29 tunes an oscillator.
constexpr int32_t kDacChannel28 = 28, kDacChannel29 = 29;

template <class T, class... Args>
std::unique_ptr<T> Make(Args&&... args) {
  // With nothrow a failed allocation gives an empty pointer instead of an exception, so an entry
  // can exist in a list with no object behind it; Field and ProbeField test for that.
  return std::unique_ptr<T>(new (std::nothrow) T(std::forward<Args>(args)...));
}

bool SameRole(sTolviDacRole a, sTolviDacRole b) { return a.chip == b.chip && a.channel == b.channel; }

}  // namespace tolvi_reg_map


cTolviRegMap::cTolviRegMap() = default;
// Clearing explicitly fixes the order of release, whatever order the members are declared in.
cTolviRegMap::~cTolviRegMap() { Clear(); }

// Call Clear before building a second time: regs_ is appended to, and Reg would go on returning
// the first entry for an offset, made over the earlier window.
void cTolviRegMap::BuildRegisters(volatile uint8_t* window, volatile uint8_t* boardSpace,
                                  cHwObj& list) {
  window_ = window;
  // The keyed register is entered in the caller's list even when there is no window.
  list.AddReg(kRegKeyed);
  // Without a window no register object is made; Reg then finds nothing, and BuildFields and
  // AddField return at once.
  if (!window) return;
  probeFieldsReg_ = tolvi_reg_map::Make<cHwReg<unsigned short>>(window + kRegProbeFields, 0);
  probeDataReg_ = tolvi_reg_map::Make<cHwReg<unsigned short>>(window + kRegProbeData, 0);
  for (int32_t offset : tolvi_reg_map::kPlainRegisters)
    regs_.push_back({offset, tolvi_reg_map::Make<cHwReg<unsigned int>>(window + offset, 0)});
  hsShared8_ = tolvi_reg_map::Make<cHwRegNoRd<unsigned char>>(window + kRegHsShared8, 0);
  hsShared8B_ = tolvi_reg_map::Make<cHwReg<unsigned char>>(window + kRegHsShared8B, 0);
  if (boardSpace) {
    intEnable_ = tolvi_reg_map::Make<cHwReg<unsigned char>>(boardSpace + kBoardIntEnable, 0);
    intShared_ = tolvi_reg_map::Make<cHwReg<unsigned char>>(boardSpace + kBoardIntShared, 0);
    // Shared register A is used at two widths, so this object and the next stand on the same
    // address.
    sharedA16_ = tolvi_reg_map::Make<cHwReg<unsigned short>>(boardSpace + kBoardSharedA, 0);
    sharedA32_ = tolvi_reg_map::Make<cHwReg<unsigned int>>(boardSpace + kBoardSharedA, 0);
    sharedB16_ = tolvi_reg_map::Make<cHwReg<unsigned short>>(boardSpace + kBoardSharedB, 0);
    sharedC32_ = tolvi_reg_map::Make<cHwReg<unsigned int>>(boardSpace + kBoardSharedC, 0);
  }
  if (auto* r = Reg(kRegTimerC)) r->Write(0);
  if (auto* r = Reg(kRegTimerA)) r->Write(tolvi_reg_map::kLongestTimerCount);
}

// Returns the one shadow word of a register, made as 0 at the first request. Two masks on
// kRegSwitches therefore get the same pointer, and a second word would let their fields disagree
// about the register's contents.
unsigned int* cTolviRegMap::ShadowOf(int32_t reg) {
  for (auto& s : shadows_)
    if (s->reg == reg) return &s->word;
  // Each shadow is allocated on its own so that its address survives growth of the vector; fields
  // keep a pointer to the word.
  shadows_.push_back(std::make_unique<sShadow>(sShadow{reg, 0}));
  return &shadows_.back()->word;
}

cLatchBits<unsigned int>* cTolviRegMap::AddField(int32_t reg, unsigned int mask) {
  if (!window_) return nullptr;
  // The offset counts bytes, as window_ is a byte pointer. The returned pointer stays good while
  // more fields are added, because the vector moves the unique_ptrs and not the fields.
  fields_.push_back({reg, tolvi_reg_map::Make<cLatchBits<unsigned int>>(window_ + reg, ShadowOf(reg), mask, 0)});
  return fields_.back().field.get();
}

void cTolviRegMap::AddFields(int32_t reg, const unsigned int* masks, size_t n) {
  for (size_t i = 0; i < n; ++i) AddField(reg, masks[i]);
}

void cTolviRegMap::BuildFields(int32_t revision) {
  if (!window_) return;
  // The probe register is 16 bits wide, so its fields share probeShadow_ instead of a 32-bit word
  // from ShadowOf.
  for (unsigned int mask : tolvi_reg_map::kProbeMasks)
    probeFields_.push_back(tolvi_reg_map::Make<cLatchBits<unsigned short>>(window_ + kRegProbeFields,
                                                            &probeShadow_,
                                                            static_cast<unsigned short>(mask), 0));
  AddFields(kRegRefSelect, tolvi_reg_map::kRefSelectMasks, std::size(tolvi_reg_map::kRefSelectMasks));
  AddFields(kRegSerialSelect, Velmar::kSerialSelectMasks, std::size(Velmar::kSerialSelectMasks));
  AddFields(kRegOstrelLines, Velmar::kOstrelLineMasks, std::size(Velmar::kOstrelLineMasks));
  AddFields(kRegOstrelBus, Velmar::kOstrelBusMasks, std::size(Velmar::kOstrelBusMasks));
  AddFields(kRegSwitches, tolvi_reg_map::kSwitchMasks, std::size(tolvi_reg_map::kSwitchMasks));
  // Early boards have no clock-path field and an inverted calibrator route.
  if (revision < kRevisionWithClockPath) {
    if (auto* f = AddField(kRegSwitches, kFieldCalToAux)) f->SetInvert(1);
  } else {
    // Boards below kRevisionWithClockPath get no such field, and Field returns null there, so
    // callers must test the result.
    AddField(kRegSwitches, kFieldClockPath);
    AddField(kRegSwitches, kFieldCalToAux);
  }
  AddFields(kRegKrnLines, tolvi_reg_map::kKrnMasks, std::size(tolvi_reg_map::kKrnMasks));
  AddFields(kRegMeasAdc, Velmar::kMeasAdcMasks, std::size(Velmar::kMeasAdcMasks));
  AddFields(kRegCalSignal, tolvi_reg_map::kCalSignalMasks, std::size(tolvi_reg_map::kCalSignalMasks));
  AddFields(kRegTrigPath, Velmar::kTrigPathMasks, std::size(Velmar::kTrigPathMasks));
}

// The role is recorded even when its chip or channel object could not be made; DacChannel then
// returns null while DacRoute still finds the route, which starts as the chip number.
cAD5532DacChan* cTolviRegMap::AddDacChannel(sTolviDacRole role) {
  cAD5532Dac* chip = Dac(role.chip);
  dacChans_.push_back({role, role.chip,
                       chip ? tolvi_reg_map::Make<cAD5532DacChan>(chip, role.channel, tolvi_reg_map::kDacSettleSeconds) : nullptr});
  return dacChans_.back().chan.get();
}

void cTolviRegMap::BuildDacs(int32_t revision) {
  cHwReg<unsigned int>* data = Reg(kRegDacData);
  cHwReg<unsigned int>* status = Reg(kRegDacStatus);
  // The chips come before any channel, since AddDacChannel looks its chip up. All four share the
  // data and status registers and differ in signal set and select code: chip 2 gets 0xB, which is
  // 0xF with bit 2 clear.
  for (int32_t n = 0; n < kDacChips; ++n)
    dacs_[n] = tolvi_reg_map::Make<cAD5532Dac>(sSignalSet(tolvi_reg_map::kChannelSetSize, n), tolvi_reg_map::kDacSettleSeconds, data,
                                tolvi_reg_map::kDacSelect[n], tolvi_reg_map::kDacDefaultCode, status, tolvi_reg_map::kDacBusy,
                                tolvi_reg_map::kDacDefaultOffset, tolvi_reg_map::kDacDefaultSlope);
  for (sTolviDacRole role : tolvi_reg_map::kNamedDacs) {
    AddDacChannel(role);
    // The last entry is the one AddDacChannel has just appended. Its route is replaced here, while
    // the other entries keep their chip number.
    if (tolvi_reg_map::SameRole(role, kDacExtTrig)) dacChans_.back().route = kExtTrigRoute;
  }
  for (int32_t n = 0; n < kDacChips; ++n) {
    // Below this revision channel 28 is the test DAC and no range DAC is made. From it on, channel
    // 28 is the range DAC and channel 29 the test DAC.
    if (revision < kRevisionWithClockPath) {
      testDacs_[n] = AddDacChannel({n, tolvi_reg_map::kDacChannel28});
    } else {
      rangeDacs_[n] = AddDacChannel({n, tolvi_reg_map::kDacChannel28});
      // Channel 29 of the oscillator's chip was already made from kNamedDacs; a second entry would
      // put two objects on one output, and code using it as a test DAC would detune the
      // oscillator.
      if (!tolvi_reg_map::SameRole({n, tolvi_reg_map::kDacChannel29}, kDacOsc2Tune))
        testDacs_[n] = AddDacChannel({n, tolvi_reg_map::kDacChannel29});
    }
  }
  calLevel_ = tolvi_reg_map::Make<cStrobedDacReg>(Reg(kRegCalLevel));
}

void cTolviRegMap::BuildSerialOuts() {
  using namespace Velmar;
  // The register and its shadow are zeroed together so that the select fields start from what the
  // hardware holds.
  if (auto* r = Reg(kRegSerialSelect)) r->Write(0);
  // The window test keeps ShadowOf from adding a shadow for a register that does not exist.
  if (unsigned int* shadow = window_ ? ShadowOf(kRegSerialSelect) : nullptr) *shadow = 0;
  cHwReg<unsigned int>* out = Reg(kRegSerialOut);
  cHwReg<unsigned int>* in = Reg(kRegSerialIn);
  // The order the board makes them: measurement ADC, shift register, Krn, primary trigger, the
  // five monitors.
  constexpr int32_t kOrder[] = {kSerialMeasAdc, kSerialSynthesizer, kSerialLogicTrigger,
                                kSerialPrimaryTrigger};
  auto make = [&](int32_t which) {
    const sSerialOutDef def = SerialOutDef(which);
    // Stored under its own number, not in order of making, so SerialOut can index directly. The
    // select field is looked up now and passed as a pointer; if BuildFields has not run it is
    // null, and running it later does not repair this output.
    serialOuts_[which] = tolvi_reg_map::Make<cHSSerialOut>(out, in, Field(kRegSerialSelect, def.select),
                                            def.lateSample, def.readMask);
  };
  for (int32_t which : kOrder) make(which);
  // The monitors take consecutive numbers, so sensor n is found at kSerialFirstTempSensor + n.
  for (int32_t n = 0; n < kBoardTempSensors; ++n) make(kSerialFirstTempSensor + n);
  cHwReg<unsigned int>* data = Reg(kRegOstrelData);
  cHwReg<unsigned int>* capture = Reg(kRegOstrelCapture);
  cHwReg<unsigned int>* status = Reg(kRegOstrelStatus);
  auto bus = [&](unsigned int mask) { return Field(kRegOstrelBus, mask); };
  // The chips share the registers and the count and start fields; only the select bit differs,
  // chip 2 using the first mask shifted left by 2. Each shifted mask must be in kOstrelBusMasks,
  // or Field gives null.
  for (int32_t n = 0; n < kOstrelChips; ++n)
    ostrelOuts_[n] = tolvi_reg_map::Make<cOstrelSerialOut>(data, capture, status, bus(kOstrelBitCount),
                                            bus(kOstrelStart), bus(kOstrelFirstSelect << n));
  // The address outputs use the same select bits as the data outputs and add the address-line
  // field.
  for (int32_t n = 0; n < kOstrelChips; ++n)
    ostrelAddrOuts_[n] = tolvi_reg_map::Make<cOstrelAddrSerialOut>(
        data, capture, status, bus(kOstrelBitCount), bus(kOstrelStart),
        bus(kOstrelFirstSelect << n), bus(kOstrelAddressLine));
}

// Releases in reverse order of dependence: the serial outputs point at fields and registers, the
// DAC channels at their chips, and the chips at the data and status registers.
void cTolviRegMap::Clear() {
  for (auto& s : serialOuts_) s.reset();
  for (auto& s : ostrelOuts_) s.reset();
  for (auto& s : ostrelAddrOuts_) s.reset();
  calLevel_.reset();
  dacChans_.clear();
  // These are plain pointers into the channels just destroyed, so they are nulled, not deleted.
  for (auto& d : testDacs_) d = nullptr;
  for (auto& d : rangeDacs_) d = nullptr;
  for (auto& d : dacs_) d.reset();
  // Fields go before the shadow words they point at.
  fields_.clear();
  probeFields_.clear();
  shadows_.clear();
  probeShadow_ = 0;
  regs_.clear();
  probeFieldsReg_.reset();
  probeDataReg_.reset();
  hsShared8_.reset();
  hsShared8B_.reset();
  intEnable_.reset();
  intShared_.reset();
  sharedA16_.reset();
  sharedA32_.reset();
  sharedB16_.reset();
  sharedC32_.reset();
  // With the window null, BuildFields and AddField do nothing until BuildRegisters supplies a new
  // one.
  window_ = nullptr;
}

// Finds only registers made from kPlainRegisters; the 16-bit probe registers come from Reg16.
cHwReg<unsigned int>* cTolviRegMap::Reg(int32_t offset) const {
  for (const sReg& r : regs_)
    if (r.offset == offset) return r.reg.get();
  return nullptr;
}

cHwReg<unsigned short>* cTolviRegMap::Reg16(int32_t offset) const {
  if (offset == kRegProbeFields) return probeFieldsReg_.get();
  if (offset == kRegProbeData) return probeDataReg_.get();
  return nullptr;
}

// The mask must match exactly: a field made with mask 0x3 is not found by asking for 0x1.
cLatchBits<unsigned int>* cTolviRegMap::Field(int32_t reg, unsigned int mask) const {
  for (const sField& f : fields_)
    if (f.reg == reg && f.field && f.field->Mask() == mask) return f.field.get();
  return nullptr;
}

cLatchBits<unsigned short>* cTolviRegMap::ProbeField(unsigned int mask) const {
  for (const auto& f : probeFields_)
    if (f && f->Mask() == mask) return f.get();
  return nullptr;
}

cAD5532Dac* cTolviRegMap::Dac(int32_t chip) const {
  return chip >= 0 && chip < kDacChips ? dacs_[chip].get() : nullptr;
}

// Null means either that the role was not made for this revision or that its object could not be
// created.
cAD5532DacChan* cTolviRegMap::DacChannel(sTolviDacRole role) const {
  for (const sDacChan& c : dacChans_)
    if (tolvi_reg_map::SameRole(c.role, role)) return c.chan.get();
  return nullptr;
}

int32_t cTolviRegMap::DacRoute(sTolviDacRole role) const {
  for (const sDacChan& c : dacChans_)
    if (tolvi_reg_map::SameRole(c.role, role)) return c.route;
  // A role that was not made gets its chip number, the same answer as a made channel without a
  // special route.
  return role.chip;
}

// Gives the number alone, not a promise that the channel exists: BuildDacs makes no test DAC on
// the chip whose channel 29 is kDacOsc2Tune.
int32_t cTolviRegMap::TestDacChannel(int32_t revision) {
  return revision < kRevisionWithClockPath ? tolvi_reg_map::kDacChannel28
                                           : tolvi_reg_map::kDacChannel29;
}

// The argument picks the DAC chip, not an output on it: TestDac(2) is channel 28 or 29 of chip 2,
// depending on the revision built.
cAD5532DacChan* cTolviRegMap::TestDac(int32_t channel) const {
  return channel >= 0 && channel < kDacChips ? testDacs_[channel] : nullptr;
}

// Filled only from kRevisionWithClockPath on, so callers must expect null on earlier boards.
cAD5532DacChan* cTolviRegMap::RangeDac(int32_t channel) const {
  return channel >= 0 && channel < kDacChips ? rangeDacs_[channel] : nullptr;
}

// A valid number still gives null until BuildSerialOuts has run, and again after Clear.
cHSSerialOut* cTolviRegMap::SerialOut(int32_t which) const {
  return which >= 0 && which < Velmar::kSerialOutCount ? serialOuts_[which].get() : nullptr;
}

cOstrelSerialOut* cTolviRegMap::OstrelOut(int32_t chip) const {
  return chip >= 0 && chip < kOstrelChips ? ostrelOuts_[chip].get() : nullptr;
}

// Indexed by the same chip number as OstrelOut, so both outputs of a chip are found with one
// value.
cOstrelAddrSerialOut* cTolviRegMap::OstrelAddrOut(int32_t chip) const {
  return chip >= 0 && chip < kOstrelChips ? ostrelAddrOuts_[chip].get() : nullptr;
}

}  // namespace Tolvi
