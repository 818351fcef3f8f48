/*
 * Keeps two pictures of the trigger hardware: the register image in logic_ and the bank model in
 * primary_. Setters mostly change these pictures, and Apply turns them into register writes, bank
 * writes and a start. The choice between timing by counter and by analog delay is made in
 * SetQualifierTime and kept in counted_, which both SetMode (for the registers) and
 * ComputeMainMode (for the banks) read. SetMode has to run before Apply with the same mode,
 * because Apply sends the image as it stands and computes just the banks.
 */
#include "trigger/drivers/vex_lt_trigger.h"

#include <string>

#include "acquisition/acq_if.h"
#include "trigger/trigger_latch.h"

namespace {

// Qualifier times from this one on go to a counter (the constant is a float).
constexpr float kCountedFrom = 1.95e-8f;
// Register numbers. Apply writes kVexLtTriggerRegRun straight to the chip, while the others used
// here index logic_.regs and reach the chip through WriteAll.
constexpr int32_t kVexLtTriggerRegRun = 0, kVexLtTriggerRegMode = 1, kVexLtTriggerRegPairFirst = 2,
                  kVexLtTriggerRegPairSecond = 3, kVexLtTriggerRegModeField = 9,
                  kVexLtTriggerRegDelayControl = 10, kVexLtTriggerRegLogicType = 22,
                  kVexLtTriggerRegCounterA = 23, kVexLtTriggerRegCounterB = 28,
                  kVexLtTriggerRegTerm2Second = 36, kVexLtTriggerRegModeFlag = 49;
constexpr int32_t kModeRegValue = 10;
constexpr int32_t kVexLtTriggerTermEnabled = 64;
constexpr int32_t kVexLtTriggerSingleBound = 0x80;

using namespace vex_trig;

}  // namespace

cVexLTTrigger::cVexLTTrigger(std::unique_ptr<cVexIIPrimaryTrigger> primary,
                             const int32_t* const calibrationWords[6], const int32_t* inputMap)
    : cVexDriverBase(std::move(primary)) {
  logic_.Init(&LogicTrigger(), calibrationWords, inputMap);
}

cVexLTTrigger::~cVexLTTrigger() = default;

void cVexLTTrigger::ClearTriggerPathLatch() {
  if (g_pAcqIF) g_pAcqIF->SetTriggerPathLatch(0);
}

// ---- setters

void cVexLTTrigger::ClearSources() { primary_->ClearSources(); }
void cVexLTTrigger::SetEdgeSource(int32_t source, int32_t slope) {
  primary_->SetEdgeSource(source, slope);
}
void cVexLTTrigger::SetDelayEvents(int32_t count) { logic_.SetDelayCount(count); }

// The enable bit is ORed in after term 2 is set, so it is on whatever SetTerm2 leaves in that
// register. The primary chip gets the same source and value, which SetQualInput alone does not do.
void cVexLTTrigger::SetQualSource(int32_t source, int32_t value) {
  SetQualInput(source, value);
  logic_.regs[kVexLtTriggerRegTerm2Second] |= kVexLtTriggerTermEnabled;
  primary_->SetSourceValue(source, value);
}

void cVexLTTrigger::SetDelayTime(double seconds) { logic_.SetDelayTime(seconds); }

void cVexLTTrigger::SetPatternSource(int32_t source, int32_t value) {
  primary_->SetSourceValue(source, value);
  logic_.SetTerm1(source, value);
}

void cVexLTTrigger::SetFrameHoldoffQual(int32_t source, int32_t value) {
  logic_.SetFrameQual(source, value);
}
void cVexLTTrigger::SetQualInput(int32_t source, int32_t value) { logic_.SetTerm2(source, value); }
void cVexLTTrigger::SetLogicInput(int32_t source, int32_t code) { logic_.SetInput(source, code); }

// Splits at about 19.5 ns: 30 ns sets counted_ and loads the counter, 10 ns clears it and goes to
// the data delay. counted_ must change before SetMode is replayed, since SetMode picks the
// registers by it. upper and single matter just for the counter.
void cVexLTTrigger::SetQualifierTime(int32_t upper, int32_t single, double seconds) {
  if (seconds >= static_cast<double>(kCountedFrom)) {
    counted_ = 1;
    SetMode(mode_, subMode_, modeArg_);
    logic_.SetQualCounter(upper, single, seconds);
  } else {
    counted_ = 0;
    SetMode(mode_, subMode_, modeArg_);
    SetDataDelay(seconds, 0);
  }
}

// The type is remembered because SetMode replays it for a counted pattern and ComputeMainMode
// picks the bank words by it.
void cVexLTTrigger::SetPatternLogic(int32_t type) {
  logicType_ = type;
  logic_.SetLogicType(type);
}

void cVexLTTrigger::SetStateLogicType(int32_t logic) { primary_->SetStateLogic(logic); }

// Fills the image from the settings stored so far (counted_, logicType_, patternTimed_,
// violationType_, widthCompare_), so a later change to one of them needs another call unless its
// setter updates the registers itself. An unknown mode changes just the mode register and is still
// stored.
void cVexLTTrigger::SetMode(int32_t mode, int32_t subMode, int32_t extra) {
  sLogicImage& li = logic_;
  li.regs[kVexLtTriggerRegMode] = kModeRegValue;
  // The six calibration words form three pairs for registers 2 and 3: A for counted timing, B for
  // the timed counted pattern, C for delay and TV.
  const int32_t pairA[2] = {li.Calibration(0), li.Calibration(1)};
  const int32_t pairB[2] = {li.Calibration(2), li.Calibration(3)};
  const int32_t pairC[2] = {li.Calibration(4), li.Calibration(5)};
  auto setPair = [&li](const int32_t pair[2]) {
    li.regs[kVexLtTriggerRegPairFirst] = pair[0];
    li.regs[kVexLtTriggerRegPairSecond] = pair[1];
  };
  if (mode == kEdge) {
    li.SetEdgeRegs();
  } else if (mode == kGlitch) {
    if (!counted_) {
      li.SetEdgeRegs();
    } else {
      li.regs[kVexLtTriggerRegDelayControl] = 4;
      li.regs[kVexLtTriggerRegModeField] = 17;
      li.regs[kVexLtTriggerRegModeFlag] = 1;
      li.regs[kVexLtTriggerRegLogicType] = 4;
      li.regs[kVexLtTriggerRegCounterB] = 4;
      // ORed in so that the other bits of this register survive a mode change.
      li.regs[kVexLtTriggerRegCounterA] |= kVexLtTriggerSingleBound;
      setPair(pairA);
    }
  } else if (mode == kAdvanced) {
    switch (subMode) {
      case kPattern:
        if (counted_) {
          // The stored type is replayed before the pair is set, so the calibration pair has the
          // last word on registers 2 and 3.
          SetPatternLogic(logicType_);
          setPair(patternTimed_ ? pairB : pairA);
        } else {
          li.SetEdgeRegs();
        }
        break;
      case kState: li.SetEdgeRegs(); break;
      case kDelay: li.SetDelayRegs(pairC[0], pairC[1], extra); break;
      case kViolation:
        if (violationType_ == kPulseWidth && counted_) li.SetCountedRegs(pairA[0], pairA[1], widthCompare_);
        else li.SetEdgeRegs();
        break;
      case kTv: li.SetTvRegs(pairC[0], pairC[1]); break;
      case kSerial: li.SetEdgeRegs(); break;
      default: break;
    }
  }
  // Needed later: SetQualifierTime replays all three, and ReArm and GetTrigDelayOffset test the
  // first two.
  mode_ = mode;
  subMode_ = subMode;
  modeArg_ = extra;
}

// Swaps the calibration pair in place instead of replaying SetMode. With on set, first is 2 and
// words 2 and 3 (pair B) are used, otherwise words 0 and 1 (pair A). When the condition fails the
// flag is just kept for the next SetMode or ComputeMainMode.
void cVexLTTrigger::SetPatternTimeQual(int32_t on) {
  patternTimed_ = on;
  if (mode_ == kAdvanced && subMode_ == kPattern && counted_ && logicType_ == 2) {
    const int32_t first = on ? 2 : 0;
    logic_.regs[kVexLtTriggerRegPairFirst] = logic_.Calibration(first);
    logic_.regs[kVexLtTriggerRegPairSecond] = logic_.Calibration(first + 1);
  }
}

// The chosen logic input gets code 0 and the others code 2. A source outside 0-3 matches no pass,
// so all four get 2 and no slope is set. Slopes other than 0 and 1 become 2, either.
void cVexLTTrigger::SetSingleEdgeSource(int32_t source, int32_t slope) {
  for (int32_t m = 0; m < 4; ++m) {
    if (m == source) {
      SetSourceSlope(source, slope == 1 || slope == 0 ? slope : 2);
      SetLogicInput(m, 0);
    } else {
      SetLogicInput(m, 2);
    }
  }
}

void cVexLTTrigger::SetSourcePattern(int32_t source, int32_t value) {
  primary_->SetSourcePattern(source, value);
}
void cVexLTTrigger::SetSourceSlope(int32_t source, int32_t slope) {
  primary_->SetSourceSlope(source, slope);
}
void cVexLTTrigger::SelectSingleSource(int32_t source) { primary_->SelectSingleSource(source); }
void cVexLTTrigger::SetHoldoffEvents(int32_t count) { logic_.SetHoldoffCount(count); }
void cVexLTTrigger::SetHoldoffTime(double seconds) { logic_.SetHoldoffTime(seconds); }
void cVexLTTrigger::SetLogicAuxControl(int32_t value) { logic_.SetAuxControl(value); }

// ---- delays

float cVexLTTrigger::GetTrigDelayOffset() {
  if (mode_ != kAdvanced || subMode_ != kViolation) return 0;
  return SetupHoldDelayOffset();
}

// ---- hardware

bool cVexLTTrigger::ProbeComparator(int32_t source, int32_t expected) {
  if (source > 4) return false;
  ClearTriggerPathLatch();
  return logic_.ProbeComparator(source, expected);
}

// The banks are cleared first because the word methods OR their source bits in, and the select
// table is chosen before they run because Select reads it. The counted, delay and TV paths also
// clear the trigger path latch.
void cVexLTTrigger::ComputeMainMode(int32_t mode, int32_t subMode) {
  cVexIIPrimaryTrigger& p = *primary_;
  p.ClearBanks();
  if (mode == kGlitch) {
    p.SetAlternateSelect(0);
    if (counted_) {
      ClearTriggerPathLatch();
      p.CountedWord();
    } else {
      p.GlitchWord();
    }
    return;
  }
  // Edge mode and unknown modes both land here, the one branch that uses the alternate select
  // table.
  if (mode != kAdvanced) {
    p.SetAlternateSelect(1);
    p.EdgeWord();
    return;
  }
  p.SetAlternateSelect(0);
  switch (subMode) {
    case kPattern:
      // Just types 2 to 4 have a counted form; types 0 and 1 take the path below whatever counted_
      // says.
      if (counted_ && logicType_ >= 2 && logicType_ <= 4) {
        ClearTriggerPathLatch();
        p.PatternLogicWord(logicType_, patternTimed_, 1);
        break;
      }
      p.SourceBits();
      p.EdgeBits(false);
      switch (logicType_) {
        case 0: p.PatternWord0(); break;
        case 1: p.PatternWord1(); break;
        case 2:
          p.PatternWord2(patternTimed_);
          // dataDelayTime_ must hold the wanted time before Apply runs, since the clock delay of
          // the timed form is taken from it here.
          if (patternTimed_) SetClockDelay(dataDelayTime_, 0);
          break;
        case 3: p.PatternWord3(); break;
        default: break;
      }
      break;
    case kState: p.StateWord(); break;
    case kDelay:
      ClearTriggerPathLatch();
      p.DelayWord(1);
      break;
    case kViolation:
      switch (violationType_) {
        case kRunt: p.RuntWord(); break;
        case kSetupHold: p.SetupHoldWord(); break;
        case kTransition: p.TransitionWord(); break;
        case kPulseWidth:
          // When counting, the compare direction does not affect the banks; SetMode passes
          // widthCompare_ to the registers instead.
          if (counted_) {
            ClearTriggerPathLatch();
            p.CountedWord();
          } else if (widthCompare_ == 0) {
            p.PulseWidthWord0();
          } else {
            p.PulseWidthWord1();
          }
          break;
        default: break;
      }
      break;
    case kTv:
      ClearTriggerPathLatch();
      p.TvWord(1);
      break;
    case kSerial: p.SingleSourceWord(); break;
    default: break;
  }
}

// The order matters: the run register goes to 0, then the image and the banks are written, and the
// start comes last, so it never acts on half-written settings.
void cVexLTTrigger::Apply(int32_t mode, int32_t subMode) {
  if (logic_.trigger) logic_.trigger->GetIF()->WriteReg(kVexLtTriggerRegRun, 0);
  if (logic_.trigger) logic_.trigger->WriteAll(logic_.regs);
  ComputeMainMode(mode, subMode);
  primary_->WriteBanks();
  // The dump reads the banks back through the chip access, so it has to follow WriteBanks.
  if (g_TrigDebugFlag.load()) DumpState();
  // Modes the board does not know start nothing.
  if (mode != kEdge && mode != kGlitch && mode != kAdvanced) return;
  // The range test relies on kPattern and kSerial being the lowest and highest sub-mode codes.
  if (mode == kAdvanced && (subMode < kPattern || subMode > kSerial)) return;
  const bool counting = CountersRun(mode, subMode);
  if (counting) logic_.StartCounting();
  else logic_.StartDirect();
}

// Restarts the counters for the delay and TV sub-modes alone, and does nothing while a calibration
// runs or re-arming is off.
void cVexLTTrigger::ReArm() {
  if (TrigDriverNeighbours().IsCalibrationRunning() || !IsReArmEnabled()) return;
  if (mode_ == kAdvanced && (subMode_ == kDelay || subMode_ == kTv)) logic_.ReStartCounting();
}

void cVexLTTrigger::DumpState() {
  cTrigDriverNeighbours& n = TrigDriverNeighbours();
  std::string text = n.DescribeTriggerMode().substr(0, 256);
  text += '\n';
  text += logic_.Dump();
  text += n.DescribeTriggerControls(violationType_);
  text += '\n';
  text += primary_->DumpBanks();
  text += DelayDumpLine();
  WriteDumpFile(text);
  n.ShowDumpText(text);
}

// ---- creation

void CreateTriggerDriver(int32_t family, cDac* clockDac, cDac* dataDac) {
  // An existing driver is kept, and the chip objects are then not invalidated either.
  if (g_pTrigDriver) return;
  // Zero calibration. The values are static because the model's calibration record keeps pointers
  // to them for as long as the driver lives.
  static const sVexDelayCoefficients kNoDelay[4] = {};
  static const float kNoOffset = 0;
  static const int32_t kNoPair = 0;
  static const int32_t* const kPairs[6] = {&kNoPair, &kNoPair, &kNoPair,
                                           &kNoPair, &kNoPair, &kNoPair};
  const sVexCalRecord cal{kNoDelay, kNoDelay, &kNoOffset, &kNoOffset};
  // Family numbers other than 1 and 2 fall back to Kandor.
  const eVexFamily f = family == 1 ? eVexFamily::kVelmar : family == 2 ? eVexFamily::kTolvi
                                                                       : eVexFamily::kKandor;
  PrimaryTriggerChip().InvalidateBanks();
  LogicTrigger().InvalidateCache();
  auto primary = std::make_unique<cVexIIPrimaryTrigger>(&PrimaryTriggerChip(), clockDac, dataDac,
                                                        cal, VexBitTable(f));
  g_pTrigDriver = new cVexLTTrigger(std::move(primary), kPairs, KandorLogicInputMap());
}
