/*
 * Keeps the settings of one Pellow channel and carries changes to the hardware by two routes.
 * Gains, peaking, termination trim and output enables go to serial registers through the control
 * register, and each write is checked against the echo in the status register and retried;
 * offsets, thresholds and switch levels go to channels of a DAC. A setter drops a value that has
 * not changed, stores a new one in image_ and then writes it, unless force_ makes it write
 * regardless. Loading a text file fills image_ directly, so it raises force_ and replays the image
 * through the setters.
 */
#include "hardware/chips/pellow/pellow_chip.h"

#include <cctype>
#include <cstring>

#include "acquisition/dac.h"
#include "acquisition/hw_reg.h"
#include "acquisition/meas_adc.h"
#include "acquisition/scope_timer.h"
#include "calibration/cal_step.h"
#include "core/options.h"

namespace {

constexpr double kStrobeSeconds = 1e-3, kBusyReadSeconds = 1e-6, kOvlResetSeconds = 1e-4;
constexpr double kOvlResetHighVolts = 5.0;
// The measurement ADC's input that reads the chip's kind, and the kinds' bands (volts).
constexpr int32_t kKindInput = 7;
constexpr double kKind0Limit = 0.025, kKind1Limit = 0.075, kKind2Low = 1.2, kKind2High = 1.4;
// The control register's bits: the two gain stages and the inverted output enables.
constexpr int32_t kGain2Shift = 0, kGain3Shift = 2, kEnable0Bit = 4, kEnable1Bit = 5;
constexpr int32_t kGainMask = 3;
// The link test: passes, data values, and what one failed write costs of the share.
constexpr int32_t kLinkPasses = 5, kLinkValues = 64;
constexpr uint32_t kPeakingDataMask = 0x1F;
constexpr double kLinkShare = 100.0 / (kLinkPasses * kLinkValues * cPellowChip::kSerialRegs);

// The two texts differ because file is padded to line up the output, while key is compared with a
// single word read back.
struct sImageName {
  cPellowChip::eImage field;
  const char* key;   // what a loaded name must begin (case ignored)
  const char* file;  // the text file's line
};
// The text file's lines in order (Offset1M sits between Offset10M and the thresholds and is
// written, not read).
constexpr sImageName kNames[] = {
    {cPellowChip::kGainStage2, "gainstage2", "GainStage2    "},
    {cPellowChip::kGainStage3, "GainStage3", "GainStage3    "},
    {cPellowChip::kSysPeaking, "SysPeaking", "SysPeaking    "},
    {cPellowChip::kOutputPeak0, "OutputPeak0", "OutputPeak0   "},
    {cPellowChip::kOutputPeak1, "OutputPeak1", "OutputPeak1   "},
    {cPellowChip::kInputTermTrim, "InputTermTrim", "InputTermTrim "},
    {cPellowChip::kGainVernier, "GainVernier", "GainVernier  "},
    {cPellowChip::kOutputEnable0, "OuputEnable0", "OuputEnable0  "},
    {cPellowChip::kOutputEnable1, "OuputEnable1", "OuputEnable1  "},
    {cPellowChip::kOffset10P, "Offset10P", "Offset10P     "},
    {cPellowChip::kOffset10M, "Offset10M", "Offset10M     "},
    {cPellowChip::kTrigAPosThr, "TrigA-PosThr", "TrigA-PosThr  "},
    {cPellowChip::kTrigANegThr, "TrigA-NegThr", "TrigA-NegThr  "},
    {cPellowChip::kTrigAHyst, "TrigA-Hyst", "TrigA-Hyst    "},
    {cPellowChip::kTrigAPolarity, "TrigA-Polarity", "TrigA-Polarity"},
    {cPellowChip::kTrigABypass, "TrigA-Bypass", "TrigA-Bypass  "},
    {cPellowChip::kTrigBPosThr, "TrigB-PosThr", "TrigB-PosThr  "},
    {cPellowChip::kTrigBNegThr, "TrigB-NegThr", "TrigB-NegThr  "},
    {cPellowChip::kTrigBHyst, "TrigB-Hyst", "TrigB-Hyst    "},
    {cPellowChip::kTrigBPolarity, "TrigB-Polarity", "TrigB-Polarity"},
    {cPellowChip::kTrigBBypass, "TrigB-Bypass", "TrigB-Bypass  "},
    {cPellowChip::kAtten20, "Atten20", "Atten20       "},
    {cPellowChip::kAtten10, "Atten10", "Atten10       "},
    {cPellowChip::kAtten5, "Atten5", "Atten5        "},
    {cPellowChip::kAttenRAdj, "AttenRAdj", "AttenRAdj    "},
    {cPellowChip::kQuibbitPeak, "QuibbitPeak", "QuibbitPeak  "},
    {cPellowChip::kOvlPosThresh, "OvlPosThresh", "OvlPosThresh"},
    {cPellowChip::kOvlNegThresh, "OvlNegThresh", "OvlNegThresh"}};
constexpr cPellowChip::eImage kOffset1MFollows = cPellowChip::kOffset10M;

// True when name is the beginning of key, so a shortened name is accepted and may fit several
// keys; an empty name fits none.
bool StartsWithNoCase(const char* key, const char* name) {
  const size_t n = std::strlen(name);
  if (n == 0 || n > std::strlen(key)) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(key[i])) !=
        std::tolower(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

int32_t Logic(int32_t on) { return on ? cPellowChip::kLogicHigh : 0; }

}  // namespace

// The threshold defaults go into image_ only: nothing is written to the registers or the DAC here,
// so a setter called later with the same value may find nothing to do.
cPellowChip::cPellowChip(cAD5532Dac* dac, cHwReg<unsigned int>* control,
                         cHwReg<unsigned int>* status, int32_t channel)
    : channel_(channel), dac_(dac), control_(control), status_(status) {
  image_[kTrigAPosThr] = image_[kTrigBPosThr] = kMidCode;
  image_[kTrigANegThr] = image_[kTrigBNegThr] = kMidCode;
  image_[kOvlPosThresh] = kDefaultOvlPos;
  image_[kOvlNegThresh] = kDefaultOvlNeg;
}

void cPellowChip::Wait(double seconds) const {
  if (g_CmdSwitches.hwPresent) g_ScopeTimerTable.Delay(seconds);
}

// Polls the busy bit up to kBusyReads times, about a microsecond apart, and returns false when it
// never clears. The callers here go on either way and let the echo decide whether the write
// succeeded.
bool cPellowChip::WaitNotBusy() {
  if (!g_CmdSwitches.hwPresent || !status_) return true;
  for (int32_t i = 0; i < kBusyReads; ++i) {
    if ((status_->Read() & kBusy) == 0) return true;
    Wait(kBusyReadSeconds);
  }
  return false;
}

// Asks the chip to echo its last write and compares register number and data in one word. Without
// hardware the write counts as good, unless forceVerify_ is set; without either register object it
// counts as good in any case. Only a match clears pending[reg].
void cPellowChip::VerifyWrite(int32_t reg, int32_t data, bool* pending) {
  if ((!g_CmdSwitches.hwPresent && !forceVerify_) || !control_ || !status_) {
    lastWriteOk_ = true;
    pending[reg] = false;
    return;
  }
  control_->Write(Select() | kReadBack);
  Wait(kStrobeSeconds);
  control_->Write(Select());
  WaitNotBusy();
  const uint32_t echo = status_->Read() & kEchoMask;
  if (echo == ((static_cast<uint32_t>(reg) << kRegShift) | (static_cast<uint32_t>(data) & kDataMask))) {
    lastWriteOk_ = true;
    pending[reg] = false;
    return;
  }
  lastWriteOk_ = false;
  // The register the chip took the write for is written again; an echo naming no register marks
  // nothing, and the pending ones are retried.
  const uint32_t other = echo >> kRegShift;
  if (other < static_cast<uint32_t>(kSerialRegs)) pending[other] = true;
}

// Sends one register write: the word goes out with the strobe bit, is held for a millisecond and
// goes out again without it. The register is marked pending before the check, so a wrong echo
// leaves it marked and the result is false.
bool cPellowChip::StrobeAndVerify(int32_t reg, int32_t data, bool* pending) {
  const uint32_t word = Select() | (static_cast<uint32_t>(reg) << kRegShift) |
                        (static_cast<uint32_t>(data) & kDataMask);
  if (control_) control_->Write(word | kStrobe);
  Wait(kStrobeSeconds);
  if (control_) control_->Write(word);
  WaitNotBusy();
  pending[reg] = true;
  VerifyWrite(reg, data, pending);
  return !pending[reg];
}

// Writes a register and repeats until no register is pending or kWritePasses passes are used up;
// the caller gets no result, and lastWriteOk_ holds that of the last check.
void cPellowChip::WriteSerialReg(int32_t reg, int32_t value) {
  if (writesDisabled_) {
    CalLogPrintf("Not writing to Pellow because Pellow writes disabld");
    return;
  }
  // Stored before the loop, because the writes take their data from shadow_. That also lets a
  // register hit by a garbled write be restored to its own value.
  shadow_[reg] = value;
  bool pending[kSerialRegs] = {};
  pending[reg] = true;
  for (int32_t pass = 0; pass < kWritePasses; ++pass) {
    // A wrong echo can mark another register: one above j is rewritten later in this pass, one
    // below j in the next.
    for (int32_t j = 0; j < kSerialRegs; ++j)
      if (pending[j]) StrobeAndVerify(j, shadow_[j], pending);
    bool done = true;
    for (bool p : pending) done = done && !p;
    if (done) return;
  }
}

int32_t cPellowChip::GetSerialShadow(int32_t reg) const {
  return reg >= 0 && reg < kSerialRegs ? shadow_[reg] : 0;
}

// Reads the register shadow, not image_, and turns the bit round: a clear bit means enabled. An
// index other than 0 reads the second output.
int32_t cPellowChip::GetOutputEnable(int32_t index) const {
  const int32_t bit = index == 0 ? kEnable0Bit : kEnable1Bit;
  return (shadow_[kRegControl] >> bit) & 1 ? 0 : 1;
}

void cPellowChip::SetSysPeaking(int32_t v) {
  if (!Changed(kSysPeaking, v)) return;
  image_[kSysPeaking] = v;
  WriteSerialReg(kRegSysPeaking, v);
}

void cPellowChip::SetOutputPeak(int32_t index, int32_t v) {
  const eImage field = index == 0 ? kOutputPeak0 : kOutputPeak1;
  if (!Changed(field, v)) return;
  image_[field] = v;
  WriteSerialReg(index == 0 ? kRegOutputPeak0 : kRegOutputPeak1, v);
}

void cPellowChip::SetInputTermTrim(int32_t v) {
  if (!Changed(kInputTermTrim, v)) return;
  image_[kInputTermTrim] = v;
  WriteSerialReg(kRegInputTermTrim, v);
}

// Replaces two bits of the shared control register and keeps the rest, taken from the shadow. With
// shadow 0x35 and v = 2, clearing bits 0-1 gives 0x34 and the result is 0x36. image_ keeps v
// unmasked.
void cPellowChip::SetGainStage2(int32_t v) {
  if (!Changed(kGainStage2, v)) return;
  image_[kGainStage2] = v;
  WriteSerialReg(kRegControl, (shadow_[kRegControl] & ~(kGainMask << kGain2Shift)) |
                                  ((v & kGainMask) << kGain2Shift));
}

// As for stage 2, two bits further up: shadow 0x31 and v = 2 give 0x39.
void cPellowChip::SetGainStage3(int32_t v) {
  if (!Changed(kGainStage3, v)) return;
  image_[kGainStage3] = v;
  WriteSerialReg(kRegControl, (shadow_[kRegControl] & ~(kGainMask << kGain3Shift)) |
                                  ((v & kGainMask) << kGain3Shift));
}

// The enable bits are inverted, so switching on clears one: with 0x30 in the shadow, enabling
// output 1 clears bit 5 and leaves 0x10. An index other than 0 or 1 changes no setting and just
// calls WriteControlReg.
void cPellowChip::SetOutputEnable(int32_t index, int32_t on) {
  if (index != 0 && index != 1) {
    WriteControlReg();
    return;
  }
  const eImage field = index == 0 ? kOutputEnable0 : kOutputEnable1;
  if (!Changed(field, on)) return;
  image_[field] = on;
  const int32_t bit = 1 << (index == 0 ? kEnable0Bit : kEnable1Bit);
  WriteSerialReg(kRegControl, on ? shadow_[kRegControl] & ~bit : shadow_[kRegControl] | bit);
}

// Without a DAC the write is dropped, yet the setters have already stored the value in image_.
void cPellowChip::WriteDac(int32_t channel, int32_t code) {
  if (dac_) dac_->WriteChannel(channel, code);
}

// Builds the setters that map one image field to one DAC channel with the code passed on as it is.
#define PELLOW_DAC_SETTER(Name, field, channel) \
  void cPellowChip::Name(int32_t code) {        \
    if (!Changed(field, code)) return;          \
    image_[field] = code;                       \
    WriteDac(channel, code);                    \
  }
PELLOW_DAC_SETTER(SetGainVernier, kGainVernier, kChanVernier)
PELLOW_DAC_SETTER(SetOffset10P, kOffset10P, kChanOffset10P)
PELLOW_DAC_SETTER(SetQuibbitPeak, kQuibbitPeak, kChanQuibbit)
PELLOW_DAC_SETTER(SetOvlPosThresh, kOvlPosThresh, kChanOvlPos)
PELLOW_DAC_SETTER(SetOvlNegThresh, kOvlNegThresh, kChanOvlNeg)
#undef PELLOW_DAC_SETTER

void cPellowChip::SetOffset1M(int32_t code) {
  // offset1M_ lives outside image_, so the test that Changed makes for the image fields is made
  // here by hand.
  if (!force_ && offset1M_ == code) return;
  offset1M_ = code;
  WriteDac(kChanOffset1M, code);
}

namespace {
// A comparator's field: A's or B's; only A and B reach a DAC channel.
cPellowChip::eImage ComparatorField(cPellowChip::eImage a, int32_t comparator) {
  // Relies on each B field standing directly after its A field in eImage; reordering the enum
  // would send values to the wrong field.
  return static_cast<cPellowChip::eImage>(a + (comparator == 0 ? 0 : 1));
}
}  // namespace

void cPellowChip::SetPosThreshold(int32_t comparator, int32_t code) {
  if (comparator < 0 || comparator > 1) return;
  const eImage f = ComparatorField(kTrigAPosThr, comparator);
  if (!Changed(f, code)) return;
  image_[f] = code;
  WriteDac(kChanPosThr[comparator], code);
}

void cPellowChip::SetNegThreshold(int32_t comparator, int32_t code) {
  if (comparator < 0 || comparator > 1) return;
  const eImage f = ComparatorField(kTrigANegThr, comparator);
  if (!Changed(f, code)) return;
  image_[f] = code;
  WriteDac(kChanNegThr[comparator], code);
}

void cPellowChip::SetHysteresis(int32_t comparator, int32_t on) {
  if (comparator < 0 || comparator > 1) return;
  const eImage f = ComparatorField(kTrigAHyst, comparator);
  if (!Changed(f, on)) return;
  image_[f] = on;
  // This level is inverted, unlike polarity and bypass below: hysteresis on writes 0, off writes
  // the high code.
  WriteDac(kChanHyst[comparator], on ? 0 : kLogicHigh);
}

void cPellowChip::SetPolarity(int32_t comparator, int32_t v) {
  if (comparator < 0 || comparator > 1) return;
  const eImage f = ComparatorField(kTrigAPolarity, comparator);
  if (!Changed(f, v)) return;
  image_[f] = v;
  WriteDac(kChanPolarity[comparator], Logic(v));
}

void cPellowChip::SetBypass(int32_t comparator, int32_t v) {
  if (comparator < 0 || comparator > 1) return;
  const eImage f = ComparatorField(kTrigABypass, comparator);
  if (!Changed(f, v)) return;
  image_[f] = v;
  WriteDac(kChanBypass[comparator], Logic(v));
}

// Each attenuator has two channels driven to opposite levels: v = 1 sets the on channel high and
// the off channel to 0, and v = 0 does the reverse.
#define PELLOW_ATTEN_SETTER(Name, field, on, off) \
  void cPellowChip::Name(int32_t v) {             \
    if (!Changed(field, v)) return;               \
    image_[field] = v;                            \
    WriteDac(on, Logic(v));                       \
    WriteDac(off, Logic(!v));                     \
  }
PELLOW_ATTEN_SETTER(SetAtten20, kAtten20, kChanAtten20On, kChanAtten20Off)
PELLOW_ATTEN_SETTER(SetAtten10, kAtten10, kChanAtten10On, kChanAtten10Off)
PELLOW_ATTEN_SETTER(SetAtten5, kAtten5, kChanAtten5On, kChanAtten5Off)
#undef PELLOW_ATTEN_SETTER

void cPellowChip::SetAttenRAdj(int32_t bits) {
  if (!Changed(kAttenRAdj, bits)) return;
  image_[kAttenRAdj] = bits;
  // One DAC channel for each of the low four bits: bits = 5 sets channels 0 and 2 of the table
  // high and 1 and 3 to 0. Higher bits stay in image_ only.
  for (int32_t b = 0; b < 4; ++b) WriteDac(kChanAttenRAdj[b], Logic((bits >> b) & 1));
}

// Finds the code for the same voltage with the opposite sign, by way of volts because the DAC's
// own conversion decides where zero lies. A result out of range is logged and replaced by 0;
// without a DAC it is the mid code.
int32_t cPellowChip::Mirror(int32_t code, const char* message) const {
  if (!dac_) return kMidCode;
  const uint32_t mirrored = static_cast<uint32_t>(dac_->VoltsToCode(-dac_->CodeToVolts(code)));
  // The unsigned form lets one comparison catch both ends, as a negative code turns into a very
  // large number.
  if (mirrored > static_cast<uint32_t>(kMaxCode)) {
    CalLogPrintf("%s", message);
    return 0;
  }
  return static_cast<int32_t>(mirrored);
}

// Sets a symmetric pair: the negative side is derived from the positive code, replacing any
// negative threshold set on its own before.
void cPellowChip::SetTrigThreshold(int32_t comparator, int32_t code) {
  SetPosThreshold(comparator, code);
  SetNegThreshold(comparator, Mirror(code, "Trying to set Trig Threshold DAC to bad value"));
}

void cPellowChip::SetOverloadThreshold(int32_t code) {
  SetOvlPosThresh(code);
  SetOvlNegThresh(Mirror(code, "Trying to set Overload DAC to bad value"));
}

void cPellowChip::SetOffset10M(int32_t code) {
  // The 1M offset follows the 10M one and is set before the Changed test, so it is brought back in
  // line even when the 10M code stays the same.
  SetOffset1M(dac_ ? dac_->VoltsToCode(dac_->CodeToVolts(code)) : code);
  if (!Changed(kOffset10M, code)) return;
  image_[kOffset10M] = code;
  WriteDac(kChanOffset10M, code);
}

// Bit 2 is the 20 stage, bit 1 the 10 and bit 0 the 5: bits = 5 switches 20 and 5 on and 10 off.
// GetAttenBits packs them the same way.
void cPellowChip::SetAttenBits(int32_t bits) {
  SetAtten20((bits >> 2) & 1);
  SetAtten10((bits >> 1) & 1);
  SetAtten5(bits & 1);
}

int32_t cPellowChip::GetAttenBits() const {
  return (image_[kAtten20] ? 4 : 0) | (image_[kAtten10] ? 2 : 0) | (image_[kAtten5] ? 1 : 0);
}

// Drives the reset channel to 5 V for 0.1 ms and back to 0 V. It is a pulse and no setting, so
// image_ has no part in it.
void cPellowChip::PulseOverloadReset() {
  if (!dac_) return;
  dac_->WriteChannel(kChanOvlReset, dac_->VoltsToCode(kOvlResetHighVolts));
  Wait(kOvlResetSeconds);
  dac_->WriteChannel(kChanOvlReset, dac_->VoltsToCode(0.0));
}

// Replays a whole image through the setters. The negative thresholds in s are not used, since they
// are mirrored from the positive ones, and the 1M offset comes from Offset10M.
void cPellowChip::ApplyImage(const Image& s) {
  SetSysPeaking(s[kSysPeaking]);
  SetInputTermTrim(s[kInputTermTrim]);
  SetGainStage2(s[kGainStage2]);
  SetGainStage3(s[kGainStage3]);
  SetGainVernier(s[kGainVernier]);
  SetOffset10P(s[kOffset10P]);
  SetOffset10M(s[kOffset10M]);
  SetAtten20(s[kAtten20]);
  SetAtten10(s[kAtten10]);
  SetAtten5(s[kAtten5]);
  SetAttenRAdj(s[kAttenRAdj]);
  SetQuibbitPeak(s[kQuibbitPeak]);
  SetOverloadThreshold(s[kOvlPosThresh]);
  // Adding i to the first field of a pair needs the second to follow it directly in eImage.
  for (int32_t i = 0; i < 2; ++i) {
    SetOutputPeak(i, s[kOutputPeak0 + i]);
    SetOutputEnable(i, s[kOutputEnable0 + i]);
    SetTrigThreshold(i, s[kTrigAPosThr + i]);
    SetHysteresis(i, s[kTrigAHyst + i]);
    SetPolarity(i, s[kTrigAPolarity + i]);
    SetBypass(i, s[kTrigABypass + i]);
  }
  // Forcing lasts for one replay; later setters skip unchanged values again.
  force_ = 0;
}

// Measures once and remembers the kind. Without a measurement ADC the newest revision is assumed
// and remembered too, so an ADC supplied later is not asked while kind_ stays set.
int32_t cPellowChip::DetectInputKind() {
  if (kind_ != kKindUnknown) return kind_;
  if (!measAdc_) return kind_ = kNewestRevision;
  return kind_ = KindOfVolts(measAdc_->MeasureAvg(kKindInput, static_cast<uint32_t>(channel_)));
}

// The bands exclude their limits, and a voltage in none of them counts as kind 0: 0.05 V gives 1,
// 1.3 V gives 2, while 0.5 V and exactly 0.075 V give 0.
int32_t cPellowChip::KindOfVolts(double x) {
  if (x > -kKind0Limit && x < kKind0Limit) return 0;
  if (x > kKind0Limit && x < kKind1Limit) return 1;
  if (x > kKind2Low && x < kKind2High) return 2;
  return 0;
}

// Writes 64 data values to every serial register in five passes and counts the writes whose echo
// is wrong. The data bypasses shadow_ and image_, which keep their values.
bool cPellowChip::SerialLinkTest(double* percent) {
  const bool before = forceVerify_;
  forceVerify_ = true;
  int32_t failures = 0;
  for (int32_t pass = 0; pass < kLinkPasses; ++pass)
    for (int32_t d = 0; d < kLinkValues; ++d)
      for (int32_t j = 0; j < kSerialRegs; ++j) {
        // A fresh array for each write, so a failure is counted once and not retried.
        bool pending[kSerialRegs] = {};
        // The registers up to kRegOutputPeak1 get five bits, so d = 40 is sent as 8 and the upper
        // half of the values repeats the lower.
        const int32_t data = j <= kRegOutputPeak1 ? d & static_cast<int32_t>(kPeakingDataMask)
                                                  : d & static_cast<int32_t>(kDataMask);
        if (!StrobeAndVerify(j, data, pending)) ++failures;
      }
  forceVerify_ = before;
  if (percent) *percent = 100.0 - failures * kLinkShare;
  return failures == 0;
}

// Fills five entries for each comparator in the order positive, negative, hysteresis, polarity,
// bypass. When swapped, entries 0-4 hold B's channels and 5-9 hold A's.
void cPellowChip::SetTriggerChannelMap(bool swapped) {
  for (int32_t c = 0; c < 2; ++c) {
    const int32_t from = swapped ? 1 - c : c;
    trigMap_[c * 5 + 0] = kChanPosThr[from];
    trigMap_[c * 5 + 1] = kChanNegThr[from];
    trigMap_[c * 5 + 2] = kChanHyst[from];
    trigMap_[c * 5 + 3] = kChanPolarity[from];
    trigMap_[c * 5 + 4] = kChanBypass[from];
  }
}

// Logs what was last set, from image_ and offset1M_, without reading the chip. The channel is
// shown counting from 1.
void cPellowChip::DumpToLog() const {
  const Image& i = image_;
  CalLogPrintf("****************************");
  CalLogPrintf("Channel       = %d", channel_ + 1);
  CalLogPrintf("GainStage2    = %d", i[kGainStage2]);
  CalLogPrintf("GainStage3    = %d", i[kGainStage3]);
  CalLogPrintf("SysPeaking    = 0x%x", i[kSysPeaking]);
  CalLogPrintf("OutputPeak0   = 0x%x", i[kOutputPeak0]);
  CalLogPrintf("OutputPeak1   = 0x%x", i[kOutputPeak1]);
  CalLogPrintf("InputTermTrim = 0x%x", i[kInputTermTrim]);
  CalLogPrintf("Gain Vernier  = 0x%x", i[kGainVernier]);
  CalLogPrintf("OuputEnable0  = %d", i[kOutputEnable0]);
  CalLogPrintf("OuputEnable1  = %d", i[kOutputEnable1]);
  CalLogPrintf("Offset10P     = 0x%x", i[kOffset10P]);
  CalLogPrintf("Offset10M     = 0x%x", i[kOffset10M]);
  CalLogPrintf("Offset1M      = 0x%x", offset1M_);
  CalLogPrintf("TrigA-PosThr  = 0x%x", i[kTrigAPosThr]);
  CalLogPrintf("TrigA-NegThr  = 0x%x", i[kTrigANegThr]);
  CalLogPrintf("TrigA-Hyst    = %d", i[kTrigAHyst]);
  CalLogPrintf("TrigA-Polarity= %d", i[kTrigAPolarity]);
  CalLogPrintf("TrigA-Bypass  = %d", i[kTrigABypass]);
  CalLogPrintf("TrigB-PosThr  = 0x%x", i[kTrigBPosThr]);
  CalLogPrintf("TrigB-NegThr  = 0x%x", i[kTrigBNegThr]);
  CalLogPrintf("TrigB-Hyst    = %d", i[kTrigBHyst]);
  CalLogPrintf("TrigB-Polarity= %d", i[kTrigBPolarity]);
  CalLogPrintf("TrigB-Bypass  = %d", i[kTrigBBypass]);
  CalLogPrintf("Atten20       = %d", i[kAtten20]);
  CalLogPrintf("Atten10       = %d", i[kAtten10]);
  CalLogPrintf("Atten5        = %d", i[kAtten5]);
  CalLogPrintf("Atten RAdj    = 0x%x", i[kAttenRAdj]);
  CalLogPrintf("Quibbit Peak  = 0x%x", i[kQuibbitPeak]);
  CalLogPrintf("Ovl Pos Thresh= 0x%x", i[kOvlPosThresh]);
  CalLogPrintf("Ovl Neg Thresh= 0x%x", i[kOvlNegThresh]);
  CalLogPrintf("****************************");
}

void cPellowChip::WriteTextFile(std::FILE* f) const {
  if (!f) return;
  for (const sImageName& n : kNames) {
    std::fprintf(f, "%d %s\n", image_[n.field], n.file);
    if (n.field == kOffset1MFollows) std::fprintf(f, "%d Offset1M      \n", offset1M_);
  }
}

void cPellowChip::LoadTextFile(std::FILE* f) {
  if (!f) return;
  // Room for kMaxLine characters, the newline and the final zero. A full buffer without a newline
  // therefore means the line is too long, while a shorter last line without one is still accepted.
  char line[kMaxLine + 2];
  bool tooLong = false;
  while (std::fgets(line, sizeof line, f)) {
    const size_t len = std::strlen(line);
    const bool ended = len > 0 && line[len - 1] == '\n';
    // The rest of a line too long is skipped with it.
    if (tooLong || (!ended && len > static_cast<size_t>(kMaxLine))) {
      tooLong = !ended;
      continue;
    }
    if (char* hash = std::strchr(line, '#')) *hash = '\0';
    int value = 0;
    char name[kMaxLine + 1] = {};
    // The value must be decimal: in "0x1f SysPeaking" the number read is 0 and the name x1f, which
    // fits no key, so the line has no effect.
    if (std::sscanf(line, "%d %254s", &value, name) != 2 || name[0] == '\0') continue;
    // The search does not stop at the first match: Offset10 would set both Offset10P and
    // Offset10M. An Offset1M line fits no key and is passed over.
    for (const sImageName& n : kNames)
      if (StartsWithNoCase(n.key, name)) image_[n.field] = value;
  }
  // What was loaded reaches the chip, whatever it held before.
  force_ = 1;
  // The setters write to image_ while ApplyImage reads its argument, so it is given a copy that
  // stays fixed. Fields the file does not name are sent again with their present values.
  const Image image = image_;
  ApplyImage(image);
}
