// The Ostrel chip's computed chains: sample (decimation) modes with their sub-mode and
// two-channel flag, decimator phases, readout order, post-trigger delay and readout window, power
// modes, the timing vernier and the complete programming of the control chains.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "acquisition/shift_reg.h"
#include "core/instrument_info.h"
#include "hardware/chips/ostrel/ostrel_chip.h"

namespace {

constexpr double kBasePeriod = 5e-11;        // 50 ps
constexpr double kTwoChannelPeriod = 1e-10;  // 100 ps
constexpr double kCounterUnit = 4e-9;        // the delay counters' 4 ns
constexpr int32_t kSamplesPerWord = 80;
constexpr double kWordsPerSample = 0.0125;
constexpr double kWordSeconds = kSamplesPerWord * kCounterUnit;  // 320 ns
constexpr double kStartRounding = 0.0125;
// 127 steps cover 100 ps, so the mid setting stands for 100 ps and the largest for 200 ps.
constexpr double kVernierStepsPerSecond = 1.27e12;
constexpr int32_t kVernierMid = 127;
constexpr int32_t kVernierMax = 254;

constexpr int32_t kOstrelModesNdec[cOstrelChip::kSampleModes] = {1, 2, 4, 5, 8, 10, 16, 20, 40, 80};
constexpr uint32_t kNdecCode[cOstrelChip::kSampleModes] = {0,   192, 208, 168, 213,
                                                           181, 140, 136, 161, 149};
constexpr uint32_t kSinglePhaseCode[10] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12};
constexpr uint32_t kTwoPhaseCode[10] = {0, 1, 2, 3, 4, 8, 9, 10, 11, 12};

struct sPowerMasks {
  uint32_t vi, shck, adc;
};
constexpr sPowerMasks kPowerMasks[] = {
    {0, 0, 0},
    {0xFFC00, 0xFFC00, 0xFFC00},
    {0xFFFE0, 0xFFC00, 0xFFFE0},
    {0xFFFDE, 0xFFC00, 0xFFFDE},
    {0xFFFFE, 0xFFC00, 0xFFFFE},
    {0xFFFFE, 0xFFC00, 0xFFFFE},
};

// ProgramAll's front-end, readout and clock defaults.
constexpr int32_t kDefaultTail = 384;
constexpr int32_t kDefaultTermAdj = 64;
constexpr int32_t kDefaultPeak = 384;
constexpr uint32_t kDefaultNXsync = 16;
constexpr uint32_t kDefaultNXdelay = 8;
constexpr uint32_t kTolviRterm = 0;
constexpr uint32_t kOstrelModesRterm = 7;
constexpr uint32_t kDefaultDllInterp = 16;

// A count from a computed double, taken as the chip takes it: a negative count becomes a huge
// unsigned one, so it stands above every cap. Values that fit no 32-bit word give the cap.
uint32_t CappedCount(double v, uint32_t cap) {
  // Written as negated comparisons so that NaN also gives the cap. With cap 10, 9.9 gives 9, -0.5
  // gives 0, and both -1 and 10 give 10.
  if (!(v > -1.0) || !(v < static_cast<double>(cap))) return cap;
  return static_cast<uint32_t>(std::trunc(v) < 0 ? 0 : std::trunc(v));
}

uint32_t Bcd(int32_t h) { return static_cast<uint32_t>(((h / 10) << 4) | (h % 10)); }

}  // namespace

int32_t cOstrelChip::NdecOfMode(int32_t mode) {
  return mode >= 0 && mode < kSampleModes ? kOstrelModesNdec[mode] : 1;
}

uint32_t cOstrelChip::NdecCodeOfMode(int32_t mode) {
  return mode >= 0 && mode < kSampleModes ? kNdecCode[mode] : 0;
}

int32_t cOstrelChip::ModeForFactor(int32_t factor) {
  for (int32_t m = 1; m < kSampleModes; ++m)
    if (kOstrelModesNdec[m] == factor) return m;
  return 0;
}

double cOstrelChip::GetSamplePeriod() const {
  return twoChannel_ ? kTwoChannelPeriod : kBasePeriod;
}

uint32_t cOstrelChip::PhaseCode(int32_t phase, bool twoChannel) {
  if (phase < 0 || phase > 9) return 0;
  return twoChannel ? kTwoPhaseCode[phase] : kSinglePhaseCode[phase];
}

// Refuses bad arguments before any member changes. The sub-mode must lie below the factor, so mode
// 3 (factor 5) takes 0 to 4.
bool cOstrelChip::SetSampleMode(int32_t mode, int32_t subMode, int32_t twoChannel) {
  if (mode < 0 || mode >= kSampleModes || subMode < 0 || subMode >= kOstrelModesNdec[mode])
    return Refuse("sample mode");
  const bool modeChanged = mode != mode_;
  const bool subChanged = subMode != subMode_;
  const bool flagChanged = twoChannel != twoChannel_;
  mode_ = mode;
  subMode_ = subMode;
  twoChannel_ = twoChannel;
  if (modeChanged) {
    SetNdecCodes();
    SetNdecFromMode();
  }
  if (flagChanged) {
    SetTwoChannelsField();
    WriteDecimationPhases();
  }
  // Repeating the current setting ends here, without the chain writes and the clock restart.
  if (!modeChanged && !subChanged && !flagChanged) return true;
  ComputeReadoutOrder();
  WriteControlChain();
  return true;
}

void cOstrelChip::WriteControlChain() {
  WriteDecCtl();
  WriteMemCtl();  // and the clock restart
  WriteReadout();
}

void cOstrelChip::WriteControlChainChanges() {
  for (int32_t address : {kOstrelDecCtl, kOstrelMemCtl, kOstrelReadout}) {
    const cOstrelShiftReg* c = GetChain(address);
    if (c && !c->ImageSent()) {
      WriteControlChain();
      return;
    }
  }
}

bool cOstrelChip::SetDecimation(int32_t factor, int32_t subMode, int32_t twoChannel) {
  return SetSampleMode(ModeForFactor(factor), subMode, twoChannel);
}

// Rounds to the nearest factor: 400 ps is factor 8 (mode 4) at 50 ps per sample, but factor 4
// (mode 2) with two channels. An interval without a matching factor falls to mode 0, which accepts
// only sub-mode 0.
bool cOstrelChip::SetSampleInterval(double seconds, int32_t subMode) {
  const double ratio = seconds / GetSamplePeriod() + 0.5;
  // Ratios beyond any factor select mode 0, as every factor without a mode does.
  const int32_t factor = ratio >= 0 && ratio < 1e6 ? static_cast<int32_t>(ratio) : 0;
  return SetDecimation(factor, subMode, twoChannel_);
}

void cOstrelChip::SetDecimationPhase(int32_t even, int32_t odd) {
  if (twoChannel_) {
    if (even == evenPhase_ && odd == oddPhase_) return;
    evenPhase_ = even;
    oddPhase_ = odd;
  } else {
    if (even == evenPhase_) return;
    evenPhase_ = even;
  }
  WriteDecimationPhases();
}

void cOstrelChip::WriteDecimationPhases() {
  if (twoChannel_) {
    SetEvenDec(PhaseCode(evenPhase_, true));
    SetOddDec(PhaseCode(oddPhase_, true));
  } else {
    // One channel uses the even phase for both fields: phase 3 writes 9 twice, where two channels
    // would write 3 for it.
    SetEvenDec(PhaseCode(evenPhase_, false));
    SetOddDec(PhaseCode(evenPhase_, false));
  }
  WriteDecCtl();
}

void cOstrelChip::ComputeReadoutOrder() {
  const int32_t n = NdecOfMode(mode_);
  const int32_t s = subMode_;
  const bool two = twoChannel_ != 0;
  const int32_t step = two ? 2 : 1;

  // Kept-slice mask: a clear bit keeps the slice's samples, one in every N (pairs when two).
  uint8_t mask[kSlices / 8] = {};
  // Walks down from slice 79 and keeps a slice whenever c has reached n. With one channel, n = 4
  // and s = 1, the clear bits are 78, 74, 70 and so on down to 2.
  int32_t c = n - s;
  for (int32_t d = kSlices - 1; d >= 0; d -= step) {
    if (c == n) {
      c = 1;
    } else {
      mask[d / 8] = static_cast<uint8_t>(mask[d / 8] | (1u << (d % 8)));
      ++c;
    }
  }
  // The loop set only odd bits here; the shift copies each to the even bit below it. Pairs such as
  // 7 and 6 share a byte, so no bit has to cross into another one.
  if (two)
    for (uint8_t& b : mask) b = static_cast<uint8_t>(b | (b >> 1));
  named_[static_cast<size_t>(eOstrelField::kShiftUp)]->WriteFrom(mask);

  // Order codes: h as two decimal digits.
  const int32_t m = two ? kSlices / 2 : kSlices;
  uint32_t a[kSlices] = {};
  int32_t count = 0;
  for (int32_t k = 0; k < m; ++k) {
    const int32_t f = k * n;
    // Steps n slices at a time and moves on by one after each lap. With one channel, n = 4 and s =
    // 1, k = 0 gives -2, wrapped to 78, then come 2, 6 and 10; k = 20 starts the next lap at 79.
    int32_t h = (f % m) + (f / m) - (n - s - 1);
    if (h < 0) h += m;
    if (two) h *= 2;
    a[count++] = Bcd(h);
    if (two) a[count++] = Bcd(h) + 1;
  }

  // Into readoutOrder [79] and down.
  int32_t out = kSlices - 1;
  if (two) {
    for (int32_t i = 0; i < kSlices; i += 2) readoutOrder_[out--]->Write(a[i]);
    for (int32_t i = 1; i < kSlices; i += 2) readoutOrder_[out--]->Write(a[i]);
  } else {
    constexpr int32_t kBlock = 8;
    // One channel takes blocks of eight, every other block first: a[0] to a[7] go to entries 79 to
    // 72, a[16] to a[23] to 71 to 64, and a[8] to a[15] only to 39 to 32.
    constexpr int32_t kBlockStarts[] = {0, 16, 32, 48, 64, 8, 24, 40, 56, 72};
    for (int32_t start : kBlockStarts)
      for (int32_t i = start; i < start + kBlock; ++i) readoutOrder_[out--]->Write(a[i]);
  }
}

// Rounds up to whole steps so that GetTriggerTime, which takes the same correction off again,
// gives no less than the requested time unless the count is capped. For 100 ns with one channel,
// factor 4 and sub-mode 0, x is 116.2 ns, d is 32 ns, q is 4 and the count 4 x 8 = 32, a trigger
// time of 111.8 ns.
void cOstrelChip::SetPostTriggerDelay(double seconds) {
  const double p = GetSamplePeriod();
  const int32_t n = GetNdec();
  double x = seconds + n * (p + kCounterUnit) - subMode_ * p;
  if (!(x > 0)) x = 0;
  const double d = mode_ == 0 ? kCounterUnit : n * kCounterUnit * 2;
  // 40 bits hold the count; a longer delay takes the longest.
  constexpr double kMaxCount = 1099511627775.0;  // 2^40 - 1
  constexpr uint64_t kMaxCountBits = 0xFFFFFFFFFFull;
  const double q = std::ceil(x / d);
  uint64_t count = q < kMaxCount ? static_cast<uint64_t>(q) : kMaxCountBits;
  // The count stays in 4 ns units in every mode. The product fits 64 bits, as the factor is at
  // most 80, but may pass 40 bits, so it is capped again.
  if (mode_ != 0) count = std::min(count * static_cast<uint64_t>(n) * 2, kMaxCountBits);
  postTrigLow_ = static_cast<uint32_t>(count);
  postTrigHigh_ = static_cast<uint8_t>(count >> 32);
  WritePostTriggerDelay();
}

// The fields take shift-register codes, not the count itself, so the plain count stays in the two
// members and the getters read those.
void cOstrelChip::WritePostTriggerDelay() {
  SetField(eOstrelField::kPostTrigDelay, LfsrCode32(postTrigLow_));
  SetField(eOstrelField::kPostTrigDelayMsb, LfsrCode32(postTrigHigh_) & 0xFFu);
}

uint64_t cOstrelChip::GetPostTriggerDelayCount() const {
  return (static_cast<uint64_t>(postTrigHigh_) << 32) | postTrigLow_;
}

double cOstrelChip::GetPostTriggerDelaySeconds() const {
  return static_cast<double>(GetPostTriggerDelayCount()) * kCounterUnit;
}

double cOstrelChip::GetPostTriggerDelayStep() const {
  return mode_ == 0 ? kCounterUnit : GetNdec() * 2 * kCounterUnit;
}

double cOstrelChip::GetTriggerTime() const {
  const int32_t n = GetNdec();
  return (static_cast<double>(GetPostTriggerDelayCount()) - n) * kCounterUnit -
         GetSamplePeriod() * (n - subMode_);
}

void cOstrelChip::SetReadoutNum(uint32_t words) { SetField(eOstrelField::kReadoutNum, words); }
uint32_t cOstrelChip::GetReadoutNum() const { return GetField(eOstrelField::kReadoutNum); }

void cOstrelChip::SetReadoutSamples(uint32_t samples) {
  SetReadoutNum(static_cast<uint32_t>(std::ceil(samples * kWordsPerSample)));
}

uint32_t cOstrelChip::GetReadoutSamples() const { return GetReadoutNum() * kSamplesPerWord; }
double cOstrelChip::GetReadoutDuration() const { return GetReadoutNum() * kWordSeconds; }

void cOstrelChip::SetReadoutStart(uint32_t words) { SetField(eOstrelField::kReadoutStart, words); }
uint32_t cOstrelChip::GetReadoutStart() const { return GetField(eOstrelField::kReadoutStart); }

// Needs the readout length set first, as it is part of the sum. 800 samples with 5 words give 10 +
// 5 - 1 = 14, and GetReadoutStartSamples turns that back into 800.
void cOstrelChip::SetReadoutStartFromSamples(uint32_t samples) {
  SetReadoutStart(samples / kSamplesPerWord + GetReadoutNum() - 1);
}

int64_t cOstrelChip::GetReadoutStartSamples() const {
  return (static_cast<int64_t>(GetReadoutStart()) - GetReadoutNum() + 1) * kSamplesPerWord;
}

void cOstrelChip::SetReadoutStartTime(double seconds) {
  // A word of 80 samples at 50 ps spans 4 ns times the factor. With the trigger time at 111.8 ns
  // and factor 4, a start at 10 ns gives 101.8 / 16 + 0.0125 = 6.375, so word 6.
  const double v = (GetTriggerTime() - seconds) / (GetNdec() * kCounterUnit) + kStartRounding;
  const uint32_t cap =
      GetFieldBool(eOstrelField::kNoPingPong) ? kReadoutStartCapNoPingPong : kReadoutStartCap;
  SetReadoutStart(CappedCount(v, cap));
}

// Needs the start set first. With start 6, factor 4, one channel and a trigger time of 111.8 ns,
// the first sample lies at 111.8 - 559 x 0.2 = 0 ns; an end at 40 ns gives 40 / 16 + 1 = 3.5, so 3
// words. The cap is start + 1, here 7.
void cOstrelChip::SetReadoutEndTime(double seconds) {
  const uint32_t start = GetReadoutStart();
  const double first = GetTriggerTime() - (static_cast<double>(start) * kSamplesPerWord + 79) *
                                              GetSamplePeriod() * GetNdec();
  const double v = (seconds - first) / (GetNdec() * kCounterUnit) + 1;
  SetReadoutNum(CappedCount(v, start + 1));
}

void cOstrelChip::SetTriggerPosition(double seconds) {
  readoutFrom_ = seconds;
  SetReadoutStartTime(seconds);
}

void cOstrelChip::SetEndTime(double seconds) {
  // The delay goes first because the start is worked out from GetTriggerTime, which moves with it.
  SetPostTriggerDelay(seconds);
  SetReadoutStartTime(readoutFrom_);
}

void cOstrelChip::SetPowerMode(int32_t mode) {
  powerMode_ = mode;
  // A mode outside the table leaves the masks as they are, yet it is stored and the chain is still
  // sent.
  if (mode >= 0 && mode < static_cast<int32_t>(std::size(kPowerMasks))) {
    SetField(eOstrelField::kDepowVi, kPowerMasks[mode].vi);
    SetField(eOstrelField::kDepowShck, kPowerMasks[mode].shck);
    SetField(eOstrelField::kDepowAdc, kPowerMasks[mode].adc);
  }
  Send(kOstrelPwrCtl);
}

// The three fields add up to 127 and early or late is 0, which lets GetAbsTime undo the split: 100
// gives 27, 100, 0 and 200 gives 0, 54, 73. Only the fields are set here; the caller has to write
// the chain.
void cOstrelChip::SetAbsTime(int32_t t) {
  if (t < 0 || t > kVernierMax) return;
  if (t <= kVernierMid) {
    SetField(eOstrelField::kAbsTimeEarly, static_cast<uint32_t>(kVernierMid - t));
    SetField(eOstrelField::kAbsTimeMid, static_cast<uint32_t>(t));
    SetField(eOstrelField::kAbsTimeLate, 0);
  } else {
    SetField(eOstrelField::kAbsTimeEarly, 0);
    SetField(eOstrelField::kAbsTimeMid, static_cast<uint32_t>(kVernierMax - t));
    SetField(eOstrelField::kAbsTimeLate, static_cast<uint32_t>(t - kVernierMid));
  }
}

int32_t cOstrelChip::GetAbsTime() const {
  const int32_t early = static_cast<int32_t>(GetField(eOstrelField::kAbsTimeEarly));
  const int32_t late = static_cast<int32_t>(GetField(eOstrelField::kAbsTimeLate));
  if (early > 0) return kVernierMid - early;
  if (late > 0) return late + kVernierMid;
  return kVernierMid;
}

void cOstrelChip::SetAbsTimeSeconds(double seconds) {
  const double t = seconds * kVernierStepsPerSecond + 0.5;
  // Settings outside the vernier change nothing, as SetAbsTime does with them.
  SetAbsTime(t >= 0 && t < kVernierMax + 1 ? static_cast<int32_t>(t) : -1);
  WriteClkTest();  // and the clock restart
}

void cOstrelChip::ProgramAll() {
  const bool tolvi = g_InstrumentInfo.IsTolviModel();
  if (!tolvi) {
    SetRostelMode(1);
    for (int32_t which = 0; which < 2; ++which) {
      SetThermalTail(which, kDefaultTail);
      SetTermAdj(which, kDefaultTermAdj);
      SetPeak(which, kDefaultPeak);
    }
    WriteRostelCtl();
  }
  // The sample mode is not reset: the stored mode, sub-mode and two-channel flag are programmed
  // again, and the order is computed before the chains are written.
  SetNdecCodes();
  SetNdecFromMode();
  ComputeReadoutOrder();
  SetNXsync(kDefaultNXsync);
  SetNXdelay(kDefaultNXdelay);
  WriteControlChain();

  SetReadoutNum(1);
  // A delay of 0 still gives a count above 0: in mode 0 with one channel, 4.05 ns rounds up to 2
  // units.
  SetPostTriggerDelay(0);
  WriteAcqCtl();

  SetPowerMode(0);

  SetField(eOstrelField::kRterm, tolvi ? kTolviRterm : kOstrelModesRterm);
  WriteTestMode();

  SetField(eOstrelField::kDllInterp, kDefaultDllInterp);
  SetAbsTime(kVernierMid);
  WriteClkTest();  // and the clock restart

  SetVoltageTest(0);
  SetDacTest(0);
}

// ---- control fields by number

namespace {
// A field's number is its position plus 33, so 33 is kNoAcq and 39 kReadoutStart; reordering the
// table renumbers the fields for callers of ReadField and WriteField.
constexpr eOstrelField kControlFields[] = {
    eOstrelField::kNoAcq,        eOstrelField::kNoDump,     eOstrelField::kNoPingPong,
    eOstrelField::kNoDummy,      eOstrelField::kStreamOnly, eOstrelField::kReadoutNum,
    eOstrelField::kReadoutStart,
};
constexpr int32_t kFirstControlField = 33;
bool ControlField(int32_t n, eOstrelField* f) {
  const int32_t i = n - kFirstControlField;
  if (i < 0 || i >= static_cast<int32_t>(std::size(kControlFields))) return false;
  *f = kControlFields[i];
  return true;
}
}  // namespace

// An unknown number reads as 0, the same as a field that holds 0, whereas WriteField refuses it.
uint32_t cOstrelChip::ReadField(int32_t n) const {
  eOstrelField f;
  return ControlField(n, &f) ? GetField(f) : 0;
}

bool cOstrelChip::WriteField(int32_t n, uint32_t value) {
  eOstrelField f;
  if (!ControlField(n, &f)) return Refuse("control field number");
  return SetField(f, value);
}
