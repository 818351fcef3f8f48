/*
 * Turns delay times into DAC codes for the primary chip model and keeps the settings that the
 * trigger drivers have in common. Most setters only forward to that model. The clock and data
 * delays go through a chain instead: the time is offset, a calibration record is picked for the
 * shifted time, DelayCode makes a code from it, and the code is written before the time and code
 * are kept in members. The dump line prints those members, and the dump number is shared by all
 * driver instances in the process.
 */
#include "trigger/drivers/vex_driver_base.h"

#include <cstdio>

#include "platform/os/file.h"

namespace vex_driver_base {
// Delays at or below this one take the DAC's end code.
constexpr double kShortestDelay = 1e-9;
constexpr int32_t kDacCodeCeiling = 4096;
constexpr int32_t kDacCodeFallback = 4095;
// Setup-and-hold modes whose offset adds the hold time.
constexpr int32_t kHoldModeFirst = 1, kHoldModeLast = 2;
constexpr size_t kDumpLineBytes = 160;

int32_t g_dumpNumber = 0;
}  // namespace vex_driver_base

// The driver owns the model from here on. The forwarding setters dereference it without a check,
// so it must not be null.
cVexDriverBase::cVexDriverBase(std::unique_ptr<cVexIIPrimaryTrigger> primary)
    : primary_(std::move(primary)) {}

cVexDriverBase::~cVexDriverBase() = default;

void cVexDriverBase::ClearChipBanks() { primary_->WriteZeroBanks(); }
void cVexDriverBase::SetViolationSource(int32_t source) { primary_->SetViolationSource(source); }
void cVexDriverBase::SetRuntPolarity(int32_t polarity) { primary_->SetRuntPolarity(polarity); }
void cVexDriverBase::SetRuntTimeQual(int32_t on) { primary_->SetRuntTimeQual(on); }
void cVexDriverBase::SetSetupHoldMode(int32_t mode) { primary_->SetSetupHoldMode(mode); }
void cVexDriverBase::SetTransitionCompare(int32_t greater) {
  primary_->SetTransitionCompare(greater);
}
void cVexDriverBase::SetTransitionDirection(int32_t direction) {
  primary_->SetTransitionDirection(direction);
}
void cVexDriverBase::SetSetupHoldClock(int32_t source) { primary_->SetSetupHoldClock(source); }
// mode_ is read at the moment of the call, so the mode has to be set before the alternate slope.
void cVexDriverBase::SetAlternateSlope(int32_t phase) {
  primary_->AlternateSlope(phase, mode_ == vex_trig::kAdvanced);
}
int32_t cVexDriverBase::GetSourceSlope(int32_t source) { return primary_->GetSourceValue(source); }

// ---- delays

int32_t cVexDriverBase::DelayCode(const sVexDelayCoefficients& r, double t) {
  using namespace vex_driver_base;
  // With c1 = 1000, t - t0 = 2 and c0 = 10.9, x is 510.9 and the code is 510. At t = t0 the
  // division gives an infinity or NaN; the range test is written negated so that NaN takes the
  // fallback too.
  const double x = r.c1 / (t - r.t0) + r.c0;
  // A time at the record's pole, or a code outside the DAC, takes the fallback code.
  if (!(x > -2147483648.0 && x < 2147483648.0)) return kDacCodeFallback;
  // The range test has to come first, because converting a double that does not fit int32_t is
  // undefined. The cast truncates toward zero, so 0.9 becomes 0 and ends as 4095, while 1 and 4096
  // are returned unchanged.
  const int32_t code = static_cast<int32_t>(x);
  return code > kDacCodeCeiling || code < 1 ? kDacCodeFallback : code;
}

double OffsetVexDelay(const cVexIIPrimaryTrigger& primary, double t, int32_t offsetMode) {
  switch (offsetMode) {
    case 1: return t + primary.GetDelayOffsetA();
    case 2: return t - primary.GetDelayOffsetA();
    case 3: return t + primary.GetDelayOffsetB();
    default: return t;
  }
}

sVexDelaySetting ProgramClockDelay(cVexIIPrimaryTrigger& primary, double seconds,
                                   int32_t offsetMode) {
  using namespace vex_driver_base;
  int32_t code;
  // Zero and negative times land here too, and neither the offset nor the curve is applied to
  // them.
  if (seconds <= kShortestDelay) {
    code = primary.ClockDacMax();
  } else {
    const double t = OffsetVexDelay(primary, seconds, offsetMode);
    // The record is looked up with the shifted time, the same one the curve is evaluated at.
    code = cVexDriverBase::DelayCode(primary.GetClockCoefficients(t), t);
  }
  primary.WriteClockDac(code);
  // The time handed back is the requested one, without the offset; ProgramDataDelay differs here.
  return {static_cast<float>(seconds), code};
}

sVexDelaySetting ProgramDataDelay(cVexIIPrimaryTrigger& primary, double seconds,
                                  int32_t offsetMode) {
  using namespace vex_driver_base;
  sVexDelaySetting s{static_cast<float>(seconds), 0};
  if (seconds <= kShortestDelay) {
    s.code = primary.DataDacMin();
  } else {
    const double t = OffsetVexDelay(primary, seconds, offsetMode);
    // The kept time includes the offset, so code that programs it again must pass offset mode 0 or
    // the shift is applied twice.
    s.time = static_cast<float>(t);
    s.code = cVexDriverBase::DelayCode(primary.GetDataCoefficients(t), t);
  }
  primary.WriteDataDac(s.code);
  return s;
}

void cVexDriverBase::SetClockDelay(double seconds, int32_t offsetMode) {
  const sVexDelaySetting s = ProgramClockDelay(*primary_, seconds, offsetMode);
  clockDelayTime_ = s.time;
  clockDelayCode_ = s.code;
}

void cVexDriverBase::SetDataDelay(double seconds, int32_t offsetMode) {
  const sVexDelaySetting s = ProgramDataDelay(*primary_, seconds, offsetMode);
  dataDelayTime_ = s.time;
  dataDelayCode_ = s.code;
}

float cVexDriverBase::SetupHoldDelayOffset() const {
  using namespace vex_driver_base;
  // Only the violation type is tested here; the caller has to check that the mode is a violation
  // trigger at all.
  if (violationType_ != vex_trig::kSetupHold) return 0;
  const float offsetB = primary_->GetDelayOffsetB();
  const int32_t setupHoldMode = primary_->GetSetupHoldMode();
  if (setupHoldMode >= kHoldModeFirst && setupHoldMode <= kHoldModeLast)
    return static_cast<float>(offsetB + TrigDriverNeighbours().HoldTime());
  return offsetB;
}

// ---- modes

bool cVexDriverBase::CountersRun(int32_t mode, int32_t subMode) const {
  using namespace vex_trig;
  if (mode == kGlitch) return counted_ != 0;
  if (mode != kAdvanced) return false;
  switch (subMode) {
    // Logic types 0 and 1 do not start the counters, even when counted_ is set.
    case kPattern: return counted_ && logicType_ != 0 && logicType_ != 1;
    case kDelay:
    case kTv: return true;
    case kViolation: return violationType_ == kPulseWidth && counted_;
    default: return false;
  }
}

// ---- dumps

int32_t cVexDriverBase::NextDumpNumber() { return vex_driver_base::g_dumpNumber; }

std::string cVexDriverBase::DelayDumpLine() const {
  char line[vex_driver_base::kDumpLineBytes];
  std::snprintf(line, sizeof line, "Clock %e, %d : Data %e, %d\n", clockDelayTime_,
                clockDelayCode_, dataDelayTime_, dataDelayCode_);
  return line;
}

void cVexDriverBase::WriteDumpFile(const std::string& text) {
  using namespace vex_driver_base;
  const std::string stem = TrigDriverNeighbours().DumpFileStem();
  if (!stem.empty()) {
    plat::crt::File file;
    if (file.Open(stem + std::to_string(g_dumpNumber), "w")) {
      file.Puts(text.c_str());
      file.Puts("\n");
      file.Close();
    }
  }
  // The number advances on each call, even when the stem is empty or the file did not open, so it
  // counts dumps and not files.
  ++g_dumpNumber;
}
