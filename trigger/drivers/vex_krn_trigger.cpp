/*
 * Splits each trigger set-up between the primary and the secondary chip and writes both. Setters
 * record the selected sources, logic type and qualifier time and pass much of it straight to the
 * chip models. PrimaryAlone, derived from the selected digital sources and the force flag, then
 * steers most decisions on who detects, who counts and which clock is used. Apply turns the
 * recorded state into mode words, writes the secondary chip, then the primary, and starts the
 * counters last. Sources, qualifiers and mode therefore have to be set before Apply, and Apply
 * should get the same mode that SetMode recorded.
 */
#include "trigger/drivers/vex_krn_trigger.h"

#include <cmath>
#include <string>

#include "acquisition/acq_if.h"

namespace krn_drv {

using namespace vex_trig;

// Qualifier times below this one, on one bound and with the primary chip alone, go to the
// primary chip's data delay.
constexpr double kCountedFrom = 2e-8;
constexpr double kCountStep = 5e-10;
// The secondary chip's data source select: 2 the primary chip's data, 1 the end of the word.
constexpr int32_t kDataFromPrimary = 2, kDataEnd = 1;
// The acquisition interface's calibration value of the secondary chip's path.
constexpr int32_t kSecondaryPathCal = 4;
// The delay counts the qualifier counters add to the single edge delay.
constexpr int32_t kWordIntOscVex = 6, kWordIntOscKrn = 7, kWordExtOscVex = 8, kWordExtOscKrn = 9;
constexpr const char* kFrameHoldoffNotice = "KRN SetFrameHoldoffQual not yet implemented";

bool g_frameHoldoffNoticeShown = false;

bool IsDigital(int32_t source) {
  return source >= kTrigSourceFirstDigital && source <= kTrigSourceLastDigital;
}

uint32_t DurationWord(const sKrnCalConstants& c, int32_t word) {
  switch (word) {
    case kWordIntOscVex: return c.durIntOscVexClk;
    case kWordIntOscKrn: return c.durIntOscKrnClk;
    case kWordExtOscVex: return c.durExtOscVexClk;
    default: return c.durExtOscKrnClk;
  }
}

// The single edge delay steps of a fine count.
int32_t SedSteps(const sKrnCalConstants& c, int32_t fine) {
  // A resolution of zero or less would break the division, so the default one is used. With fine =
  // 3 and a resolution of 2e-10, 1.5e-9 / 2e-10 is 7.5 and the result is 7 steps.
  const double r = c.sedResolution > 0 ? c.sedResolution : KrnCalDefaults().sedResolution;
  return static_cast<int32_t>(std::trunc(fine * kCountStep / r));
}

}  // namespace krn_drv


cVexKrnTrigger::cVexKrnTrigger(std::unique_ptr<cVexIIPrimaryTrigger> primary,
                               const sKrnCalRecord& secondaryCal, cKrnRegPort* port,
                               const int32_t* sourceSense, const int32_t* inputMap)
    : cVexDriverBase(std::move(primary)), secondary_(port, secondaryCal, sourceSense, inputMap) {}

cVexKrnTrigger::~cVexKrnTrigger() = default;

const sKrnCalConstants& cVexKrnTrigger::Constants() const {
  const sKrnCalConstants* c = secondary_.GetCalConstants();
  return c ? *c : KrnCalDefaults();
}

bool cVexKrnTrigger::IsSelected(int32_t source) const {
  // The range is checked first because bitset::test throws on an index past the end.
  return source >= 0 && source < krn::kSources && selected_.test(static_cast<size_t>(source));
}

bool cVexKrnTrigger::PrimaryAlone() const {
  if (forceSecondary_) return false;
  // Only digital sources count here; selected analog ones leave the primary chip alone.
  for (int32_t s = kTrigSourceFirstDigital; s <= kTrigSourceLastDigital; ++s)
    if (IsSelected(s)) return false;
  return true;
}

bool cVexKrnTrigger::SecondaryCounts(int32_t mode, int32_t subMode) const {
  // With a digital source or the force flag the answer is true in every mode, plain edge included.
  // Apply takes the clock select from this result, and the qualifier counters take their clock
  // from it.
  if (!PrimaryAlone()) return true;
  if (mode != krn_drv::kAdvanced) return false;
  if (subMode == krn_drv::kDelay || subMode == krn_drv::kTv) return true;
  // With the primary alone, type 4 always counts here, but type 2 needs both the time qualifier
  // and a counted time; type 3 stays on the primary chip's clock.
  return subMode == krn_drv::kPattern &&
         (logicType_ == 4 || (logicType_ == 2 && patternTimed_ && counted_));
}

// Apply inverts this result into the bypass bits, and GetTrigDelayOffset uses it to pick the
// matching calibration value, so both follow one rule.
bool cVexKrnTrigger::DelayElementsNeeded(int32_t mode, int32_t subMode) const {
  const bool alone = PrimaryAlone();
  if (mode == krn_drv::kGlitch) return !alone;
  if (mode != krn_drv::kAdvanced) return false;
  switch (subMode) {
    case krn_drv::kPattern: return logicType_ != 0 && logicType_ != 1 && !alone;
    // This depends on the variant SetMode last stored, not on which sources are selected.
    case krn_drv::kDelay: return delayVariant_ == 0;
    case krn_drv::kViolation: return violationType_ == krn_drv::kPulseWidth && !alone;
    default: return false;
  }
}

void cVexKrnTrigger::SetTriggerPathLatch() {
  if (g_pAcqIF) g_pAcqIF->SetTriggerPathLatch(1);
}

void cVexKrnTrigger::SelectSource(int32_t source, int32_t code) {
  if (source < 0 || source >= krn::kSources) return;
  // Code 2 takes the source out of the selection; any other code puts it in. This can change
  // PrimaryAlone, so the mode words are only final once Apply has recomputed them.
  selected_.set(static_cast<size_t>(source), code != 2);
}

// ---- setters

void cVexKrnTrigger::ClearSources() {
  primary_->ClearSources();
  secondary_.ClearAllUnits();
  selected_.reset();
}

void cVexKrnTrigger::SetEdgeSource(int32_t source, int32_t slope) {
  const int32_t value = slope != 1 ? 1 : 0;
  // In TV mode the primary chip takes the edge itself. Otherwise its source value is set to 0 and
  // unit 2 of the secondary chip gets the edge. The mode must be set first, or the edge goes to
  // the other chip.
  if (mode_ == krn_drv::kAdvanced && subMode_ == krn_drv::kTv) {
    primary_->SetEdgeSource(source, value);
    return;
  }
  primary_->SetSourceValue(source, 0);
  secondary_.SetUnitSource(2, source, value);
}

void cVexKrnTrigger::SetDelayEvents(int32_t count) {
  if (count != 0) {
    // The counter holds one less than the number of events: 5 events load 4. One event also loads
    // 0, so only the output select, 0 against 3, tells it from no events at all.
    secondary_.SetQualifierCount(0, 1, static_cast<double>(count) - 1);
    secondary_.SetQualifierOutput(0, 0);
  } else {
    secondary_.SetQualifierCount(0, 1, 0);
    secondary_.SetQualifierOutput(0, 3);
  }
  secondary_.SetQualifierClockMux(0, 0, krn::kMuxPattern);
  // SetDelayTime uses the same counter, mux and load select, so whichever of the two is called
  // last decides whether the delay counts events or time.
  secondary_.SetLoadSelect(0, 1, 2);
}

void cVexKrnTrigger::SetQualSource(int32_t source, int32_t value) {
  secondary_.SetUnitSource(1, source, value);
  primary_->SetSourceValue(source, 0);
}

void cVexKrnTrigger::SetDelayTime(double seconds) {
  // The time is split in two: the coarse part goes to the qualifier counter, and the fine part
  // becomes single edge delay steps.
  const sKrnCounts c = cKrnSecondaryTrigger::TimeToCounts(seconds, 1);
  secondary_.SetQualifierCount(0, 1, c.coarse);
  secondary_.SetQualifierClockMux(0, 0, c.noCounter ? krn::kMuxInternal : krn::kMuxExternal);
  secondary_.SetLoadSelect(0, 1, 0);
  const sKrnCalConstants& k = Constants();
  // The calibrated word is added to the fine steps: 7 steps and a word of 20 give 27. The word
  // must match the clock mux chosen above, internal when no counter is needed.
  const int32_t v = krn_drv::SedSteps(k, c.fine) +
                    static_cast<int32_t>(krn_drv::DurationWord(k, c.noCounter ? krn_drv::kWordIntOscKrn : krn_drv::kWordExtOscKrn));
  secondary_.SetSingleEdgeDelay(0, v);
  secondary_.SetSingleEdgeDelay(1, v);
}

void cVexKrnTrigger::SetPatternSource(int32_t source, int32_t value) {
  primary_->SetSourceValue(source, 0);
  secondary_.SetUnitSource(0, source, value);
}

void cVexKrnTrigger::SetFrameHoldoffQual(int32_t, int32_t) {
  if (krn_drv::g_frameHoldoffNoticeShown) return;
  krn_drv::g_frameHoldoffNoticeShown = true;
  TrigDriverNeighbours().ShowNotice(krn_drv::kFrameHoldoffNotice);
}

void cVexKrnTrigger::SetQualInput(int32_t source, int32_t value) {
  // Unlike SetQualSource, this leaves the primary chip's source value as it is.
  secondary_.SetUnitSource(1, source, value);
}

void cVexKrnTrigger::SetLogicInput(int32_t source, int32_t code) {
  SelectSource(source, code);
  // In TV mode the input has to land in unit 2, so that unit is made current before the source is
  // written.
  if (mode_ == krn_drv::kAdvanced && subMode_ == krn_drv::kTv) secondary_.SetCurrentUnit(2);
  secondary_.SetCurrentUnitSource(source, code);
}

void cVexKrnTrigger::ProgramQualifierCounters(int32_t upper, int32_t single, double seconds,
                                              bool krnClock) {
  cKrnSecondaryTrigger& k = secondary_;
  const int32_t q = k.ActiveQualifier();
  const sKrnCounts c = cKrnSecondaryTrigger::TimeToCounts(seconds, krnClock ? 1 : 0);
  // The upper bound uses count part 0 but clock mux 1, and the lower bound part 1 but mux 0.
  const int32_t part = upper ? 0 : 1;
  k.SetQualifierCount(q, part, c.coarse);
  const int32_t mux = c.noCounter ? krn::kMuxInternal : krn::kMuxExternal;
  // Without the single flag both muxes are set on each call; with it only the mux of the given
  // bound changes, and the other keeps its setting.
  if (!single || upper) k.SetQualifierClockMux(q, 1, mux);
  if (!single || !upper) k.SetQualifierClockMux(q, 0, mux);
  k.SetLoadSelect(q, part, 0);
  const sKrnCalConstants& cal = Constants();
  // A single lower bound takes two steps off: 7 fine steps become 5, and a word of 20 then gives
  // 25.
  const int32_t steps = krn_drv::SedSteps(cal, c.fine) - (single && !upper ? 2 : 0);
  // On the primary chip's clock only delay 0 is programmed; on the secondary's clock both delays
  // get the same value.
  if (!krnClock) {
    k.SetSingleEdgeDelay(
        0, steps + static_cast<int32_t>(krn_drv::DurationWord(cal, c.noCounter ? krn_drv::kWordIntOscVex : krn_drv::kWordExtOscVex)));
    return;
  }
  const int32_t v =
      steps + static_cast<int32_t>(krn_drv::DurationWord(cal, c.noCounter ? krn_drv::kWordIntOscKrn : krn_drv::kWordExtOscKrn));
  k.SetSingleEdgeDelay(0, v);
  k.SetSingleEdgeDelay(1, v);
}

void cVexKrnTrigger::SetQualifierTime(int32_t upper, int32_t single, double seconds) {
  // The arguments are kept because ComputeMainMode programs the counters again for pattern
  // triggers, when the selected sources may have changed.
  qualifierTime_ = seconds;
  qualifierSingle_ = single;
  qualifierUpper_ = upper;
  // A single bound of 15 ns with no digital source goes to the data delay. The same 15 ns with a
  // digital source selected, or exactly 20 ns, goes to the counters.
  if (seconds < krn_drv::kCountedFrom && single && PrimaryAlone()) {
    // counted_ has to change before SetMode runs, because SetMode reads it to choose the data
    // source.
    counted_ = 0;
    SetMode(mode_, subMode_, modeArg_);
    SetDataDelay(seconds, 0);
    return;
  }
  counted_ = 1;
  SetMode(mode_, subMode_, modeArg_);
  ProgramQualifierCounters(upper, single, seconds, SecondaryCounts(mode_, subMode_));
}

void cVexKrnTrigger::SetPatternLogic(int32_t type) {
  // The type is stored and combined with the current time qualifier; SetPatternTimeQual does the
  // reverse, so the two can be called in either order.
  logicType_ = type;
  secondary_.SetPatternLogicWords(type, patternTimed_);
}

void cVexKrnTrigger::SetStateLogicType(int32_t logic) {
  stateLogic_ = logic;
  // Both chips get the logic because either may end up detecting the state, depending on the
  // sources selected by the time of Apply.
  primary_->SetStateLogic(logic);
  secondary_.SetStateLogic(logic);
}

// Programs the secondary chip's logic and records the mode; the primary chip's words wait for
// ComputeMainMode. The source selection, counted_, logicType_, violationType_ and widthCompare_
// are read here, so changing one of them afterwards does not by itself update the data source.
void cVexKrnTrigger::SetMode(int32_t mode, int32_t subMode, int32_t extra) {
  const bool alone = PrimaryAlone();
  const bool counted = counted_ != 0;
  bool dataFromPrimary = false;
  if (mode == krn_drv::kEdge) {
    secondary_.SetEdgeLogic();
    dataFromPrimary = alone;
  } else if (mode == krn_drv::kGlitch) {
    secondary_.SetPatternLogicWords(3, 0);
    dataFromPrimary = alone && !counted;
  } else if (mode == krn_drv::kAdvanced) {
    switch (subMode) {
      case krn_drv::kPattern:
        SetPatternLogic(logicType_);
        dataFromPrimary = alone && !counted;
        break;
      case krn_drv::kState:
        secondary_.SetStateLogic(stateLogic_);
        dataFromPrimary = alone;
        break;
      case krn_drv::kDelay:
        delayVariant_ = extra;
        secondary_.SetDelayLogic(extra);
        break;
      case krn_drv::kViolation:
        // Pulse width borrows the pattern logic: type 3 when widthCompare_ is 0, type 2 otherwise.
        secondary_.SetPatternLogicWords(widthCompare_ == 0 ? 3 : 2, 0);
        dataFromPrimary = violationType_ != krn_drv::kPulseWidth || (alone && !counted);
        break;
      case krn_drv::kTv: secondary_.SetTvLogic(); break;
      case krn_drv::kSerial: dataFromPrimary = true; break;
      default: break;
    }
  }
  // When the flag is false the select is not touched here, so it is not reset to another value.
  if (dataFromPrimary) secondary_.SetDataSourceSelect(krn_drv::kDataFromPrimary);
  mode_ = mode;
  subMode_ = subMode;
  modeArg_ = extra;
}

void cVexKrnTrigger::SetPatternTimeQual(int32_t on) {
  patternTimed_ = on;
  secondary_.SetPatternLogicWords(logicType_, on);
}

void cVexKrnTrigger::SetSingleEdgeSource(int32_t source, int32_t slope) {
  // Every other source up to the last digital one gets code 2 and is deselected. Slope 1 maps to
  // code 0 and any other slope to code 1.
  for (int32_t m = 0; m <= kTrigSourceLastDigital; ++m) {
    if (m != source) {
      SetLogicInput(m, 2);
    } else if (slope == 1) {
      SetSourceSlope(source, 1);
      SetLogicInput(m, 0);
    } else {
      SetSourceSlope(source, 0);
      SetLogicInput(m, 1);
    }
  }
}

void cVexKrnTrigger::SetSourcePattern(int32_t source, int32_t value) {
  // The selection is updated along with both chips' patterns, since a digital source in the
  // pattern rules out the primary chip alone.
  SelectSource(source, value);
  primary_->SetSourcePattern(source, value);
  secondary_.SetSourcePatternValue(source, value);
}

void cVexKrnTrigger::SetSourceSlope(int32_t source, int32_t slope) {
  if (krn_drv::IsDigital(source)) {
    const int32_t unit = secondary_.CurrentUnit();
    // The unit's polarity is cleared first, so a slope set earlier for another digital source does
    // not linger in it.
    secondary_.ClearUnitPolarity(unit);
    secondary_.SetUnitPolarity(unit, source, slope == 1 ? 1 : 0);
    return;
  }
  primary_->SetSourceSlope(source, slope);
}

void cVexKrnTrigger::SelectSingleSource(int32_t source) {
  selected_.reset();
  if (source >= 0 && source < krn::kSources) selected_.set(static_cast<size_t>(source));
  // Digital sources are kept from the primary chip; the secondary unit below gets both kinds.
  if (!krn_drv::IsDigital(source)) primary_->SelectSingleSource(source);
  const int32_t unit = secondary_.CurrentUnit();
  secondary_.ClearUnitEnables(unit);
  if (source != kTrigSourceNone) secondary_.SetUnitEnable(unit, source, 1);
}

void cVexKrnTrigger::SetHoldoffTime(double seconds) { secondary_.SetHoldoffTime(seconds); }

bool cVexKrnTrigger::ProbeComparator(int32_t source, int32_t) {
  if (source <= 4) SetTriggerPathLatch();
  return false;
}

// ---- mode words

void cVexKrnTrigger::ComputeMainMode(int32_t mode, int32_t subMode) {
  cVexIIPrimaryTrigger& p = *primary_;
  cKrnSecondaryTrigger& k = secondary_;
  const bool alone = PrimaryAlone();
  // Hands the data select to the end of the word, replacing what SetMode chose. It is used on
  // paths where the primary chip does the detecting.
  const auto end = [&k] { k.SetDataSourceSelect(krn_drv::kDataEnd); };
  // Clearing first keeps bits of the previous mode out of the words built below.
  p.ClearBanks();
  if (mode == krn_drv::kGlitch) {
    p.SetAlternateSelect(0);
    // Either a counted time or a digital source needs the path latch. The word then differs:
    // counted with the primary alone, routed from the secondary otherwise.
    if (counted_ || !alone) {
      SetTriggerPathLatch();
      if (alone) p.CountedWord();
      else p.SecondaryRouteWord();
    } else {
      p.GlitchWord();
      end();
    }
    return;
  }
  // Any mode other than glitch and advanced is treated as an edge trigger.
  if (mode != krn_drv::kAdvanced) {
    p.SetAlternateSelect(1);
    if (alone) {
      p.EdgeWord();
    } else {
      k.SetEdgeLogic();
      p.SecondaryRouteWord();
    }
    return;
  }
  p.SetAlternateSelect(0);
  switch (subMode) {
    case krn_drv::kPattern:
      // Types 0 and 1 stay on the primary chip even when counted_ is set, types 2 and 3 only while
      // it is not, and type 4 always takes the path below.
      if (alone && (logicType_ == 0 || logicType_ == 1 || (logicType_ != 4 && !counted_))) {
        p.SourceBits();
        p.EdgeBits(false);
        switch (logicType_) {
          case 0: p.PatternWord0(); break;
          case 1: p.PatternWord1(); break;
          case 2:
            p.PatternWord2(patternTimed_);
            // The kept data delay time already contains its offset, so it is programmed into the
            // clock delay with offset mode 0.
            if (patternTimed_) SetClockDelay(dataDelayTime_, 0);
            end();
            break;
          case 3:
            p.PatternWord3();
            end();
            break;
          default: break;
        }
        break;
      }
      SetTriggerPathLatch();
      SetPatternLogic(logicType_);
      // Types 0 and 1 have no time to count, so the saved qualifier is not loaded for them.
      if (logicType_ != 0 && logicType_ != 1)
        ProgramQualifierCounters(qualifierUpper_, qualifierSingle_, qualifierTime_,
                                 SecondaryCounts(krn_drv::kAdvanced, krn_drv::kPattern));
      p.PatternLogicWord(logicType_, patternTimed_, 0);
      // A counted type 3 with the primary alone stops at the pattern word, because the secondary
      // chip is not the one counting.
      if (SecondaryCounts(krn_drv::kAdvanced, krn_drv::kPattern)) p.SecondaryRouteWord();
      break;
    case krn_drv::kState:
      if (alone) {
        p.StateWord();
        break;
      }
      p.EdgeValueBits();
      p.SourceBits();
      SetTriggerPathLatch();
      k.SetStateLogic(stateLogic_);
      p.SecondaryRouteWord();
      break;
    case krn_drv::kDelay:
      SetTriggerPathLatch();
      p.DelayWord(0);
      p.SecondaryRouteWord();
      break;
    case krn_drv::kViolation:
      // Runt, setup-and-hold and transition are built on the primary chip whatever sources are
      // selected; only pulse width can move to the counters.
      switch (violationType_) {
        case krn_drv::kRunt:
          p.RuntWord();
          end();
          break;
        case krn_drv::kSetupHold:
          p.SetupHoldWord();
          end();
          break;
        case krn_drv::kTransition:
          p.TransitionWord();
          end();
          break;
        case krn_drv::kPulseWidth:
          if (!counted_ && alone) {
            end();
            if (widthCompare_) p.PulseWidthWord1();
            else p.PulseWidthWord0();
          } else {
            SetTriggerPathLatch();
            if (alone) p.CountedWord();
            else p.SecondaryRouteWord();
          }
          break;
        default: break;
      }
      break;
    case krn_drv::kTv:
      SetTriggerPathLatch();
      p.TvWord(0);
      break;
    case krn_drv::kSerial: p.SingleSourceWord(); break;
    default: break;
  }
}

void cVexKrnTrigger::Apply(int32_t mode, int32_t subMode) {
  // The words have to be computed before any register is written, since this step only prepares
  // the models' registers for the writes below, though it may program a delay DAC on the way.
  ComputeMainMode(mode, subMode);
  secondary_.SetClockSourceSelect(SecondaryCounts(mode, subMode) ? 0 : 1);
  const int32_t bypass = DelayElementsNeeded(mode, subMode) ? 0 : 1;
  secondary_.SetDelayBypass(0, bypass);
  secondary_.SetDelayBypass(1, bypass);
  secondary_.WriteAllRegisters();
  // The primary chip is written after the secondary, whose output it may be routed to.
  primary_->WriteBanks();
  if (g_TrigDebugFlag.load()) DumpState();
  const bool start = CountersRun(mode, subMode);
  // The counters are started only after both chips hold the new set-up. Without a port there is
  // nothing to start.
  if (start && secondary_.Port()) secondary_.Port()->Write(krn::kRegInit, 0);
}

float cVexKrnTrigger::GetTrigDelayOffset() {
  if (mode_ == krn_drv::kAdvanced && subMode_ == krn_drv::kViolation) {
    if (violationType_ == krn_drv::kRunt) return 0;
    if (violationType_ == krn_drv::kSetupHold) return SetupHoldDelayOffset();
  }
  // Transition and pulse width violations reach this point too and are treated like the other
  // modes: no offset unless the secondary chip counts.
  if (!SecondaryCounts(mode_, subMode_) || !g_pAcqIF) return 0;
  const int32_t bypassed = DelayElementsNeeded(mode_, subMode_) ? 0 : 1;
  // The path delay is returned negated, so a calibration value of 3e-9 gives an offset of -3e-9.
  // The bypass flag must match the one Apply wrote, or the wrong path is compensated.
  return static_cast<float>(-g_pAcqIF->GetTrigPathCalValue(krn_drv::kSecondaryPathCal, bypassed));
}

void cVexKrnTrigger::ReArm() {
  if (TrigDriverNeighbours().IsCalibrationRunning() || !IsReArmEnabled()) return;
  // Only delay and TV triggers are restarted; the other modes are left as they are.
  if (mode_ == krn_drv::kAdvanced && (subMode_ == krn_drv::kDelay || subMode_ == krn_drv::kTv)) secondary_.ReStart();
}

void cVexKrnTrigger::DumpState() {
  std::string text = primary_->DumpBanks();
  text += DelayDumpLine();
  // The delay line already ends in a newline, so this one leaves a blank line before the secondary
  // chip's registers.
  text += '\n';
  secondary_.DumpRegs(text);
  TrigDriverNeighbours().ShowDumpText(text);
  WriteDumpFile(text);
}
