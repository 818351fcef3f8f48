// The Pellow front-end chip of one Tolvi input with the front-end controls around it: the chip's
// five serial registers (peaking, termination trim, gain stages, output enables), written through
// a 15-bit control word and verified by read-back, and the input's AD5532 channels (attenuators,
// gain vernier, offsets, the two trigger comparators, the overload comparators, the Quibbit
// peaking). The whole setting is a register image of 28 ints, saved to and loaded from a small
// text file.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>

class cAD5532Dac;
class cHSMeasAdc;
template <class T>
class cHwReg;

class cPellowChip {
 public:
  // The register image.
  enum eImage : int32_t {
    kGainStage2, kGainStage3, kSysPeaking, kOutputPeak0, kOutputPeak1, kInputTermTrim,
    kGainVernier, kOutputEnable0, kOutputEnable1, kOffset10P, kOffset10M, kTrigAPosThr,
    kTrigBPosThr, kTrigANegThr, kTrigBNegThr, kTrigAHyst, kTrigBHyst, kTrigAPolarity,
    kTrigBPolarity, kTrigABypass, kTrigBBypass, kAtten20, kAtten10, kAtten5, kAttenRAdj,
    kQuibbitPeak, kOvlPosThresh, kOvlNegThresh, kImageSize
  };
  using Image = std::array<int32_t, kImageSize>;

  // The serial registers.
  static constexpr int32_t kRegSysPeaking = 0, kRegOutputPeak0 = 1, kRegOutputPeak1 = 2,
                           kRegInputTermTrim = 3, kRegControl = 4, kSerialRegs = 5;
  // The control word: data, register number, write strobe, read-back request, chip selects.
  static constexpr uint32_t kDataMask = 0x3F, kRegShift = 6, kStrobe = 0x200, kReadBack = 0x400;
  static constexpr int32_t kSelectShift = 11;
  // The status word: busy, and the echo of the last write (register and data).
  static constexpr uint32_t kBusy = 0x200, kEchoMask = 0x1FF;
  static constexpr int32_t kWritePasses = 10;
  static constexpr int32_t kBusyReads = 1000;
  // The DAC channels.
  static constexpr int32_t kChanAtten20On = 1, kChanAtten20Off = 0, kChanAtten10On = 3,
                           kChanAtten10Off = 2, kChanAtten5On = 5, kChanAtten5Off = 4;
  static constexpr int32_t kChanAttenRAdj[4] = {9, 8, 7, 6};  // bits 0-3
  static constexpr int32_t kChanVernier = 10, kChanOffset10M = 11, kChanOffset10P = 12,
                           kChanOffset1M = 13, kChanOvlNeg = 24, kChanOvlPos = 25,
                           kChanOvlReset = 26, kChanQuibbit = 27;
  // Per comparator A, B: negative and positive threshold, hysteresis, polarity, bypass.
  static constexpr int32_t kChanNegThr[2] = {14, 19}, kChanPosThr[2] = {15, 20},
                           kChanHyst[2] = {16, 21}, kChanPolarity[2] = {17, 22},
                           kChanBypass[2] = {18, 23};
  static constexpr int32_t kLogicHigh = 0x3FFF, kMaxCode = 0x3FFF, kMidCode = 8192;
  static constexpr int32_t kDefaultOvlPos = 0x3000, kDefaultOvlNeg = 4096;
  // The input kind not measured yet, and the newest revision (2.1 and later).
  static constexpr int32_t kKindUnknown = 3, kNewestRevision = 2;
  // A text file's lines are at most this long.
  static constexpr int32_t kMaxLine = 254;

  // The registers and the DAC belong to the board's register map; any may be null.
  cPellowChip(cAD5532Dac* dac, cHwReg<unsigned int>* control, cHwReg<unsigned int>* status,
              int32_t channel);

  // Serial registers.
  void SetSysPeaking(int32_t v);
  void SetOutputPeak(int32_t index, int32_t v);
  void SetInputTermTrim(int32_t v);
  void SetGainStage2(int32_t v);
  void SetGainStage3(int32_t v);
  void SetOutputEnable(int32_t index, int32_t on);
  // DAC channels.
  void SetGainVernier(int32_t code);
  void SetOffset10P(int32_t code);
  void SetOffset1M(int32_t code);
  void SetQuibbitPeak(int32_t code);
  void SetOvlPosThresh(int32_t code);
  void SetOvlNegThresh(int32_t code);
  void SetPosThreshold(int32_t comparator, int32_t code);
  void SetNegThreshold(int32_t comparator, int32_t code);
  void SetHysteresis(int32_t comparator, int32_t on);
  void SetPolarity(int32_t comparator, int32_t v);
  void SetBypass(int32_t comparator, int32_t v);
  void SetAtten20(int32_t on);
  void SetAtten10(int32_t on);
  void SetAtten5(int32_t on);
  void SetAttenRAdj(int32_t bits);
  // Composites: the positive threshold and its mirror, both overload thresholds, the main offset
  // with the 1M offset at the same volts, the three attenuators (20 dB bit 2, 10 dB bit 1, 5 dB
  // bit 0).
  void SetTrigThreshold(int32_t comparator, int32_t code);
  void SetOverloadThreshold(int32_t code);
  void SetOffset10M(int32_t code);
  void SetAttenBits(int32_t bits);
  int32_t GetAttenBits() const;
  // The overload reset (the load strobe): channel 26 at 5 V, 0.1 ms, then 0 V.
  void PulseOverloadReset();

  int32_t Get(eImage field) const { return image_[field]; }
  int32_t GetSerialShadow(int32_t reg) const;
  int32_t GetGainStage2() const { return static_cast<int32_t>(shadow_[kRegControl] & 3); }
  int32_t GetGainStage3() const { return static_cast<int32_t>((shadow_[kRegControl] >> 2) & 3); }
  int32_t GetOutputEnable(int32_t index) const;
  int32_t GetOffset1M() const { return offset1M_; }
  int32_t GetChannel() const { return channel_; }
  bool LastWriteVerified() const { return lastWriteOk_; }

  void SetWritesDisabled(int32_t flag) { writesDisabled_ = flag; }
  void CopyImage(Image* out) const { *out = image_; }
  // Every field that differs from the image held (all while forced), then the force clears.
  void ApplyImage(const Image& source);
  void Force() { force_ = 1; }

  // The input kind from the measurement ADC's input 7 of the channel, measured once: 0, 1 or 2
  // (2: revision 2.1 and later). Without the ADC the newest revision.
  void SetMeasAdc(cHSMeasAdc* adc) { measAdc_ = adc; }
  int32_t DetectInputKind();
  // The kind a version pin's volts tell (every band's ends open; outside them kind 0).
  static int32_t KindOfVolts(double volts);
  int32_t GetRevision() { return DetectInputKind(); }
  // Writes every data value to every register, verifying each: the passed share in percent;
  // true when none failed.
  bool SerialLinkTest(double* percent);
  // The trigger code's ten channels (A then B: positive, negative, hysteresis, polarity,
  // bypass), A and B exchanged when swapped.
  void SetTriggerChannelMap(bool swapped);
  const std::array<int32_t, 10>& TriggerChannelMap() const { return trigMap_; }

  void DumpToLog() const;
  void WriteTextFile(std::FILE* f) const;
  // Lines "value name"; text from '#' on is a comment; a name sets every field whose name starts
  // with it (case ignored); lines too long, without a name or with a name no field has are
  // skipped. Then ApplyImage of the image.
  void LoadTextFile(std::FILE* f);

 private:
  void WriteSerialReg(int32_t reg, int32_t value);
  void WriteControlReg() { WriteSerialReg(kRegControl, shadow_[kRegControl]); }
  bool WaitNotBusy();
  // Reads back the last write; marks `pending` as the echo says.
  void VerifyWrite(int32_t reg, int32_t data, bool* pending);
  // One strobed write and its verification; false when it did not verify.
  bool StrobeAndVerify(int32_t reg, int32_t data, bool* pending);
  void WriteDac(int32_t channel, int32_t code);
  bool Changed(eImage field, int32_t v) const { return force_ || image_[field] != v; }
  int32_t Mirror(int32_t code, const char* message) const;
  uint32_t Select() const { return 1u << (kSelectShift + channel_); }
  void Wait(double seconds) const;

  Image image_{};
  std::array<int32_t, kSerialRegs> shadow_{};
  int32_t offset1M_ = kMidCode;
  int32_t channel_;
  cAD5532Dac* dac_;
  cHwReg<unsigned int>* control_;
  cHwReg<unsigned int>* status_;
  cHSMeasAdc* measAdc_ = nullptr;
  bool lastWriteOk_ = false;
  bool forceVerify_ = false;
  int32_t kind_ = kKindUnknown;
  int32_t force_ = 1;
  int32_t writesDisabled_ = 0;
  std::array<int32_t, 10> trigMap_{};
};
