/*
 * Finds calibration words for the secondary chip by changing a delay in the chip's register image,
 * writing the image out and checking whether one acquisition triggers. The duration and alignment
 * steps look up the driver and its calibration block, set the instrument up through the neighbours
 * object, search for the setting where triggering starts or stops, and store the derived words.
 * The oscillator step instead hands its search to a tuning routine and stores the code it gets
 * back. The steps share the block, the register image and the neighbours object, and a step that
 * forces the secondary path must release it on every way out.
 */
#include "calibration/krn_trig_cal.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "calibration/trig_cal_if.h"
#include "settings/control_kinds.h"
#include "settings/single_shot.h"
#include "trigger/drivers/krn_reg_port.h"
#include "trigger/drivers/krn_secondary.h"
#include "trigger/drivers/vex_krn_trigger.h"
#include "trigger/trig_driver.h"

namespace krn_trig_cal {

// The trigger settings the set-ups change (group 3).
constexpr int32_t kTriggerGroup = 3, kMode = 2, kSubMode = 115, kSetPatternToX = 13,
                  kFirstPattern = 14, kPatternQualifier = 59, kGreaterTime = 60, kLessTime = 61,
                  kPatternExit = 118;
constexpr int32_t kAdvanced = 2, kPatternSubMode = 0, kStateSubMode = 1;
constexpr int32_t kRisingEdge = 3;
// Delays run from 0 to 63, so 64 itself doubles as the "none triggered" result of the search.
constexpr int32_t kSedSteps = 64;
constexpr int32_t kCoarseSettings = 12, kFineSettings = 9;
// The clock path stays at this coarse setting while the data path is swept against it, so the
// stored data words are only valid together with it.
constexpr int32_t kAlignmentCoarseClock = 6;
constexpr double kFiveNanoseconds = 5e-9;
// The first oscillator is tuned to this frequency over this many periods.
constexpr float kOsc1Frequency = 200e6f;
constexpr int32_t kOsc1Cycles = 250;
// Calibrator output modes.
constexpr int32_t kCalibratorDuration = 6, kCalibratorKrnDuration = 7, kCalibratorAlignment = 11;

// Null means that the built-in defaults are in use.
std::unique_ptr<cKrnCalNeighbours> g_neighbours;

// One row of the duration steps.
struct sDurationRow {
  int32_t patternValue;  // -1: the secondary-clock set-up
  // In seconds. The "< 5ns" row measures at 10 ns, and Run takes the remaining 5 ns off the count
  // afterwards.
  double lessTime;
  int32_t calibratorMode;
  int32_t clockMux;
  uint32_t loadNibble;
  const char* label;
  const char* constantName;
};

// The kind is used directly as the index, so the rows must stay in the order of eKind.
const sDurationRow& RowOf(cKrnOscDurCal::eKind kind) {
  static const sDurationRow kRows[] = {
      {0, 20e-9, kCalibratorDuration, 1, 0, "< 20ns", "IntOsc_VexClk_<20ns"},
      {-1, 10e-9, kCalibratorKrnDuration, 1, 0, "< 5ns", "IntOsc_KrnClk_<5ns"},
      {1, 40e-9, kCalibratorDuration, 2, 3, "< 40ns", "ExtOsc_VexClk_<40ns"},
      {-1, 10e-9, kCalibratorKrnDuration, 2, 0, "< 10ns", "ExtOsc_KrnClk_<10ns"},
  };
  return kRows[kind];
}

// Returns a reference so that the same lookup serves storing, restoring defaults and recording.
// The default branch stands for kExtOscKrnClk, so a new kind needs its own case.
uint32_t& WordOf(sKrnCalConstants& c, cKrnOscDurCal::eKind kind) {
  switch (kind) {
    case cKrnOscDurCal::kIntOscVexClk: return c.durIntOscVexClk;
    case cKrnOscDurCal::kIntOscKrnClk: return c.durIntOscKrnClk;
    case cKrnOscDurCal::kExtOscVexClk: return c.durExtOscVexClk;
    default: return c.durExtOscKrnClk;
  }
}

// The six alignment words, in the block's order.
uint32_t* AlignmentWord(sKrnCalConstants& c, int32_t k) {
  // This order must match kAlignmentNames and the words array in the alignment Run, since all
  // three are indexed by the same k, 0 to 5.
  uint32_t* words[6] = {&c.clockCoarse, &c.clockFine, &c.clockUltrafine,
                        &c.dataCoarse,  &c.dataFine,  &c.dataUltrafine};
  return words[k];
}
const char* const kAlignmentNames[6] = {"CoarseClkDeskew", "FineClkDeskew",
                                        "UltraFineClkDeskew", "CoarseDataDeskew",
                                        "FineDataDeskew", "UltraFineDataDeskew"};

// The delay setters change only the image, so the registers have to be written before the
// acquisition or the test would judge the previous setting.
bool Triggers(cKrnSecondaryTrigger& chip) {
  chip.WriteAllRegisters();
  return KrnCalNeighbours().AcquireTriggered();
}

// Fails an alignment step: the line logged, the chip released.
int32_t AlignmentFails(cVexKrnTrigger& driver, const char* line) {
  KrnCalNeighbours().Log(line);
  driver.ClearForceSecondary();
  return kCalFailed;
}

}  // namespace krn_trig_cal

// ---- neighbours

void cKrnCalNeighbours::Log(const std::string& line) { CalLogPrintf("%s", line.c_str()); }

void cKrnCalNeighbours::PrepareOscDuration(int32_t) {
  using namespace krn_trig_cal;
  SetControlValueById(kTriggerGroup, kMode, kAdvanced);
  SetControlValueById(kTriggerGroup, kSubMode, kPatternSubMode);
  PressControlById(kTriggerGroup, kSetPatternToX);
}

// Repeats the mode and sub-mode selection, so it does not depend on PrepareOscDuration having run
// before it.
void cKrnCalNeighbours::SetupPatternTrigger(int32_t channel, int32_t value, int32_t qualifier,
                                            double seconds, int32_t exit) {
  using namespace krn_trig_cal;
  SetControlValueById(kTriggerGroup, kMode, kAdvanced);
  SetControlValueById(kTriggerGroup, kSubMode, kPatternSubMode);
  SetControlValueById(kTriggerGroup, kPatternQualifier, qualifier);
  // Both time limits get the same value, whichever qualifier is passed.
  SetControlDoubleById(kTriggerGroup, kLessTime, seconds);
  SetControlDoubleById(kTriggerGroup, kGreaterTime, seconds);
  if (exit >= 0) SetControlValueById(kTriggerGroup, kPatternExit, exit);
  // The reset to "don't care" must come before the channel's own value, or it would wipe that
  // value out again.
  PressControlById(kTriggerGroup, kSetPatternToX);
  SetControlValueById(kTriggerGroup, kFirstPattern + channel, value);
}

void cKrnCalNeighbours::PrepareClockAlignment(int32_t channel) {
  using namespace krn_trig_cal;
  SetControlValueById(kTriggerGroup, kMode, kAdvanced);
  SetControlValueById(kTriggerGroup, kSubMode, kStateSubMode);
  PressControlById(kTriggerGroup, kSetPatternToX);
  // Set after the reset for the same reason as in the pattern set-up: the channel's edge has to be
  // the one source left defined.
  SetControlValueById(kTriggerGroup, kFirstPattern + channel, kRisingEdge);
}

bool cKrnCalNeighbours::AcquireTriggered() { return WaitAcquisitionIdle() != 0; }

int32_t cKrnCalNeighbours::TuneOscillator(int32_t channel, float frequency, float sampleRate,
                                          int32_t cycles, float scale, float offset, int32_t low,
                                          int32_t high, int32_t step, uint16_t* code) {
  // The leading :: picks the global routine; without it this method would call itself without end.
  return ::TuneOscillator(channel, frequency, sampleRate, cycles, scale, offset, low, high, step,
                          code);
}

// The reference stays good only until the next install, and a Run holds it for the whole step, so
// neighbours must not be swapped while a step is running.
cKrnCalNeighbours& KrnCalNeighbours() {
  static cKrnCalNeighbours defaults;
  return krn_trig_cal::g_neighbours ? *krn_trig_cal::g_neighbours : defaults;
}

// Takes ownership and destroys the object installed before.
void InstallKrnCalNeighbours(std::unique_ptr<cKrnCalNeighbours> impl) {
  krn_trig_cal::g_neighbours = std::move(impl);
}

sKrnCalConstants* KrnCalBlock() {
  cVexKrnTrigger* d = KrnCalDriver();
  return d ? d->GetSecondaryChip().GetCalConstants() : nullptr;
}

// Lines longer than 255 characters are cut to fit the buffer.
void KrnCalLogf(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  KrnCalNeighbours().Log(line);
}

cVexKrnTrigger* KrnCalDriver() {
  if (!g_pKrnRegPort) return nullptr;
  // The cast yields null both when there is no driver and when the driver is of another type, so
  // callers need only one test.
  return dynamic_cast<cVexKrnTrigger*>(g_pTrigDriver);
}

// ---- searches

int32_t FindFirstTriggeringSed(cKrnSecondaryTrigger& chip) {
  // Both bounds lie outside the real range: lo is taken as not triggering and hi as triggering,
  // and neither is ever probed. If 20 is the first to trigger, the probes are 31, 15, 23, 19, 21
  // and 20, ending with lo 19 and hi 20.
  int32_t lo = -1, hi = krn_trig_cal::kSedSteps;
  while (hi - lo > 1) {
    const int32_t mid = (lo + hi) / 2;
    chip.SetSingleEdgeDelay(0, mid);
    if (krn_trig_cal::Triggers(chip)) hi = mid;
    else lo = mid;
  }
  return hi;
}

int32_t CheckSedCount(const char* label, int32_t n) {
  if (n > krn_trig_cal::kSedSteps - 1) {
    KrnCalLogf("Failed %s - no trigger found", label);
    return 1;
  }
  // At 0 even the shortest delay triggers, so the point where triggering starts was not seen and
  // the count means nothing.
  if (n <= 0) {
    KrnCalLogf("Failed %s - triggers on all single edge delays", label);
    return 1;
  }
  return 0;
}

// Scans upwards and stops at the first miss, so later settings are not tried. If 0 to 7 trigger
// and 8 does not, the result is 7.
int32_t FindLastTriggeringCoarse(cKrnSecondaryTrigger& chip) {
  for (int32_t i = 0; i < krn_trig_cal::kCoarseSettings; ++i) {
    chip.SetDelayElement(1, 0, static_cast<uint32_t>(i), 0, 0);
    if (!krn_trig_cal::Triggers(chip)) return i - 1;
  }
  // One more than the last setting, so "no miss found" cannot be mistaken for a position; the fine
  // search reports that case as its last setting, 8, and callers test the two differently.
  return krn_trig_cal::kCoarseSettings;
}

int32_t FindLastTriggeringFine(cKrnSecondaryTrigger& chip, int32_t coarse) {
  for (int32_t j = 0; j < krn_trig_cal::kFineSettings; ++j) {
    // The coarse value is written again with each fine one because the coarse scan leaves the
    // element at the setting that missed.
    chip.SetDelayElement(1, 0, static_cast<uint32_t>(coarse), static_cast<uint32_t>(j), 0);
    if (!krn_trig_cal::Triggers(chip)) return j - 1;
  }
  return krn_trig_cal::kFineSettings - 1;
}

// Element 0 is the clock path and element 1 the data path. The values reach the chip at the next
// WriteAllRegisters.
void ApplyClockAlignment() {
  cVexKrnTrigger* d = KrnCalDriver();
  if (!d) return;
  cKrnSecondaryTrigger& k = d->GetSecondaryChip();
  const sKrnCalConstants* c = k.GetCalConstants();
  if (!c) return;
  k.SetDelayElement(0, 0, c->clockCoarse, c->clockFine, c->clockUltrafine);
  k.SetDelayElement(1, 0, c->dataCoarse, c->dataFine, c->dataUltrafine);
}

// ---- duration steps

cKrnOscDurCal::cKrnOscDurCal(eKind kind, const char* name) : cCal(1, name), kind_(kind) {}

// Measures one duration count. Failures are kept in result rather than returned at once, so that
// the forced secondary path is released at the single exit below.
int32_t cKrnOscDurCal::Run(int32_t channel) {
  using namespace krn_trig_cal;
  cVexKrnTrigger* driver = KrnCalDriver();
  sKrnCalConstants* block = KrnCalBlock();
  // Without the chip there is nothing to calibrate, which counts as a pass.
  if (!driver || !block) return kCalPassed;
  cKrnCalNeighbours& n = KrnCalNeighbours();
  const sDurationRow& row = RowOf(kind_);
  // A negative pattern value marks the rows that run on the secondary clock; they use pattern
  // value 0 and an explicit exit setting instead.
  const bool secondaryClock = row.patternValue < 0;
  n.Log("KRN Osc Duration Cal");
  n.PrepareOscDuration(channel);
  if (secondaryClock) {
    n.SetupPatternTrigger(channel, 0, 3, row.lessTime, 1);
    driver->SetForceSecondary();
  } else {
    n.SetupPatternTrigger(channel, row.patternValue, 3, row.lessTime, -1);
  }
  n.SetCalibratorMode(row.calibratorMode);
  cKrnSecondaryTrigger& chip = driver->GetSecondaryChip();
  chip.SetQualifierClockMux(0, 1, row.clockMux);
  chip.SetQualifierLoad(0, 0, 0, row.loadNibble);
  int32_t count = FindFirstTriggeringSed(chip);
  int32_t result = kCalPassed;
  if (CheckSedCount(row.label, count)) {
    result = kCalFailed;
  } else if (kind_ == kIntOscKrnClk) {
    // Converts 5 ns into delay steps, so sedResolution must already hold a nonzero step in
    // seconds. With 250 ps steps m is 20: a count of 33 is stored as 13, while a count of 20
    // leaves 0 and fails.
    const int32_t m = static_cast<int32_t>(std::lround(kFiveNanoseconds / block->sedResolution));
    if (count - m <= 0) {
      n.Log("Failed < 5ns - not enough low range on single edge delay");
      result = kCalFailed;
    } else {
      count -= m;
    }
  }
  if (result == kCalPassed) {
    KrnCalLogf("Single Edge Delay %s = %d", row.label, count);
    WordOf(*block, kind_) = static_cast<uint32_t>(count);
  }
  if (secondaryClock) driver->ClearForceSecondary();
  return result;
}

void cKrnOscDurCal::SetDefaults(int32_t) {
  if (sKrnCalConstants* block = KrnCalBlock()) {
    // WordOf needs a modifiable object, hence the local copy of the defaults.
    sKrnCalConstants defaults = KrnCalDefaults();
    krn_trig_cal::WordOf(*block, kind_) = krn_trig_cal::WordOf(defaults, kind_);
  }
}

void cKrnOscDurCal::NameValues(int32_t first) {
  SetValueName(first, krn_trig_cal::RowOf(kind_).constantName);
}

void cKrnOscDurCal::RecordValues(int32_t first) {
  if (sKrnCalConstants* block = KrnCalBlock())
    RecordValue(first, static_cast<double>(krn_trig_cal::WordOf(*block, kind_)));
}

// ---- oscillator tuning

int32_t cKrnOsc1TuneCal::Run(int32_t channel) {
  using namespace krn_trig_cal;
  sKrnCalConstants* block = KrnCalBlock();
  if (!g_pKrnRegPort || !block) return kCalPassed;
  cTrigCalIF& tune = TrigCalIF();
  const float sampleRate = tune.TuneSampleRate();
  const int32_t low = tune.Osc1DacLow(), high = tune.Osc1DacHigh();
  // Half the number of codes in the range: 0 to 4095 gives 2048.
  const int32_t step = (high - low + 1) / 2;
  // The order matters here: the offset is derived from the DAC range and the scale from that
  // offset.
  const float offset = tune.TuneOffset(low, high, step, nullptr);
  const float scale = tune.TuneScale(offset);
  cKrnCalNeighbours& n = KrnCalNeighbours();
  n.Log("KRN Osc1 Tune Cal");
  uint16_t code = 0;
  if (n.TuneOscillator(channel, kOsc1Frequency, sampleRate, kOsc1Cycles, scale, offset, low, high,
                       step, &code) != 0)
    return kCalFailed;
  // Reached only when tuning succeeded, so a failed run keeps the former code.
  block->osc1Tune = code;
  return kCalPassed;
}

void cKrnOsc1TuneCal::SetDefaults(int32_t) {
  if (sKrnCalConstants* block = KrnCalBlock()) block->osc1Tune = KrnCalDefaults().osc1Tune;
}

void cKrnOsc1TuneCal::NameValues(int32_t first) { SetValueName(first, "KRNOsc1TuneCal"); }

void cKrnOsc1TuneCal::RecordValues(int32_t first) {
  if (sKrnCalConstants* block = KrnCalBlock())
    RecordValue(first, static_cast<double>(block->osc1Tune));
}

// ---- clock alignment

int32_t cKrnClockAlignmentCal::Run(int32_t channel) {
  using namespace krn_trig_cal;
  cVexKrnTrigger* driver = KrnCalDriver();
  sKrnCalConstants* block = KrnCalBlock();
  if (!driver || !block) return kCalPassed;
  cKrnCalNeighbours& n = KrnCalNeighbours();
  n.Log("KRN Clock Align Cal");
  n.SetCalibratorMode(kCalibratorAlignment);
  n.PrepareClockAlignment(channel);
  driver->SetForceSecondary();
  cKrnSecondaryTrigger& chip = driver->GetSecondaryChip();
  const int32_t input = chip.GetSourceInput(channel);
  // An input outside 0 to 31 gives an empty mask, which also avoids an undefined shift.
  const uint32_t bit = input >= 0 && input < 32 ? 1u << input : 0u;
  chip.SetShadowRegister(38, bit);
  chip.SetShadowRegister(40, chip.GetSourceSense(channel) ? bit : 0u);
  chip.SetDelayElement(0, 0, kAlignmentCoarseClock, 0, 0);
  chip.WriteAllRegisters();
  n.ResetChips();
  int32_t coarse = FindLastTriggeringCoarse(chip);
  if (coarse >= kCoarseSettings)
    return AlignmentFails(*driver, "Failed - always triggered on all coarse skew settings");
  // The stored value is coarse - 1, so a result of 0 would leave no room below it.
  if (coarse < 1) return AlignmentFails(*driver, "Failed - no trigger on coarse skew setting < 1");
  int32_t fine = FindLastTriggeringFine(chip, coarse);
  // Fine 0 at this coarse setting did trigger during the coarse scan, so a miss now means the edge
  // is too close to repeat. The search moves one coarse setting down and tries once more.
  if (fine < 0) {
    --coarse;
    if (coarse < 1) return AlignmentFails(*driver, "Failed - no trigger on coarse skew setting < 2");
    fine = FindLastTriggeringFine(chip, coarse);
  }
  // Here 8 means that no fine setting missed, so the edge was not located.
  if (fine >= kFineSettings - 1)
    return AlignmentFails(*driver, "Failed - always triggered on all fine skew settings");
  if (fine < 0) return AlignmentFails(*driver, "Failed - no trigger on any fine skew settings");
  // If coarse 7 and fine 3 are the last to trigger, the words become 6, 0, 0, 6, 3, 0.
  const uint32_t words[6] = {kAlignmentCoarseClock, 0, 0, static_cast<uint32_t>(coarse - 1),
                             static_cast<uint32_t>(fine), 0};
  for (int32_t k = 0; k < 6; ++k) *AlignmentWord(*block, k) = words[k];
  driver->ClearForceSecondary();
  // Must follow the store, because it reads the words back from the block; it replaces the delays
  // left in the image by the search.
  ApplyClockAlignment();
  KrnCalLogf("Passed - Coarse = %d, Fine = %d", coarse - 1, fine);
  return kCalPassed;
}

// Restores the block only; the image keeps its delays until ApplyClockAlignment runs.
void cKrnClockAlignmentCal::SetDefaults(int32_t) {
  if (sKrnCalConstants* block = KrnCalBlock()) {
    sKrnCalConstants defaults = KrnCalDefaults();
    for (int32_t k = 0; k < 6; ++k)
      *krn_trig_cal::AlignmentWord(*block, k) = *krn_trig_cal::AlignmentWord(defaults, k);
  }
}

void cKrnClockAlignmentCal::NameValues(int32_t first) {
  // Takes six consecutive slots, which RecordValues fills in the same order.
  for (int32_t k = 0; k < 6; ++k) SetValueName(first + k, krn_trig_cal::kAlignmentNames[k]);
}

void cKrnClockAlignmentCal::RecordValues(int32_t first) {
  if (sKrnCalConstants* block = KrnCalBlock())
    for (int32_t k = 0; k < 6; ++k)
      RecordValue(first + k, static_cast<double>(*krn_trig_cal::AlignmentWord(*block, k)));
}
