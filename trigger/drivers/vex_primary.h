// The primary trigger chip model: the trigger source selection, the per-source pattern or slope
// values and the mode parameters, from which it computes the chip's four bank words for a
// trigger mode through the board family's bit table, and the delay DAC codes of the chip's two
// analog delays. The family makes it with its subclass (which overrides the source hook) and
// hands it to the trigger driver, which owns it.
#pragma once
#include <cstdint>
#include <string>

class cDac;
class cVexIITrig;

// Calibration of a delay DAC over one 5 ns range: code = c1 / (t - t0) + c0.
struct sVexDelayCoefficients {
  double c0 = 0;
  double c1 = 0;
  float t0 = 0;
};
// The family's calibration record of the chip: four clock-path and four data-path records, and
// the two delay offsets (seconds). The pointers stay the family's, so a new calibration takes
// effect without a new model; null pointers read as zeros.
struct sVexCalRecord {
  const sVexDelayCoefficients* clock = nullptr;  // 4 records
  const sVexDelayCoefficients* data = nullptr;   // 4 records
  const float* offsetA = nullptr;
  const float* offsetB = nullptr;
};

// The family bit table: 112 words (source select A and B, the pattern fields).
constexpr int32_t kVexBitTableWords = 112;
enum class eVexFamily { kKandor, kVelmar, kTolvi };
// The bit table of a family.
const uint32_t* VexBitTable(eVexFamily family);

// Source value codes: slopes in the sense of the pattern values.
constexpr int32_t kVexRising = 0, kVexFalling = 1, kVexDontCare = 2, kVexEither = 5;
// Raw slope (1 rising, 0 falling, 2 either) to the slope code (0, 1, 5).
int32_t VexSlopeCode(int32_t slope);

class cVexIIPrimaryTrigger {
 public:
  static constexpr int32_t kSources = 38;  // 0-37
  static constexpr int32_t kCodes = 6;

  cVexIIPrimaryTrigger(cVexIITrig* banks, cDac* clockDac, cDac* dataDac, const sVexCalRecord& cal,
                       const uint32_t* bitTable);
  virtual ~cVexIIPrimaryTrigger() = default;

  virtual void GlitchWord();
  virtual void PatternWord0();
  virtual void PatternWord1();
  virtual void PatternWord2(int32_t timed);
  virtual void PatternWord3();
  virtual void StateWord();
  virtual void TransitionWord();
  virtual void SetupHoldWord();
  virtual void PulseWidthWord0();
  virtual void PulseWidthWord1();
  virtual void CountedWord();
  virtual void PatternLogicWord(int32_t logicType, int32_t timed, int32_t counted);
  virtual void SingleSourceWord();
  virtual int32_t ClockDacMax();
  virtual int32_t DataDacMin();
  virtual void WriteClockDac(int32_t code);
  virtual void WriteDataDac(int32_t code);
  // Called once per enabled source while source bits are composed (flag 1 for source 37).
  virtual void SourceHook(int32_t /*flag*/) {}

  void ClearBanks();
  void WriteBanks();
  void WriteZeroBanks();
  void ClearSources();
  void SetEdgeSource(int32_t source, int32_t slope);
  void SetSourceSlope(int32_t source, int32_t slope);
  void SetSourceValue(int32_t source, int32_t value);
  void SetSourcePattern(int32_t source, int32_t value);
  void SelectSingleSource(int32_t source);
  int32_t GetSourceValue(int32_t source) const;
  bool IsSourceEnabled(int32_t source) const;
  void SetAlternateSelect(int32_t on) { alternate_ = on; }
  void SetStateLogic(int32_t v) { stateLogic_ = v; }
  void SetViolationSource(int32_t v) { violationSource_ = v; }
  void SetRuntPolarity(int32_t v) { runtPolarity_ = v; }
  void SetRuntTimeQual(int32_t v) { runtTimed_ = v; }
  void SetSetupHoldMode(int32_t v) { setupHoldMode_ = v; }
  void SetTransitionCompare(int32_t v) { transitionCompare_ = v; }
  void SetTransitionDirection(int32_t v) { transitionDirection_ = v; }
  void SetSetupHoldClock(int32_t v) { setupHoldClock_ = v; }
  int32_t GetSetupHoldMode() const { return setupHoldMode_; }
  void EdgeWord();
  void SecondaryRouteWord();
  void RuntWord();
  void DelayWord(int32_t counted);
  void TvWord(int32_t counted);
  // Rewrites the source bits for a phase of the alternating slope (advanced: the advanced trigger
  // mode is on) and writes the banks.
  void AlternateSlope(int32_t phase, bool advanced);
  // The calibration record for a delay time (records by 5 ns range, the fourth from 15 ns on).
  sVexDelayCoefficients GetClockCoefficients(double t) const;
  sVexDelayCoefficients GetDataCoefficients(double t) const;
  float GetDelayOffsetA() const;
  float GetDelayOffsetB() const;
  // One line per bank: the value and the names of its set bits.
  std::string DumpBanks() const;

  uint32_t Bank(int32_t n) const { return banks_[n & 3]; }
  // The select bits of an analog source (0-3) or 36/37 for a code (0 outside 0-5).
  uint32_t Select(int32_t source, int32_t code) const;

  // Building blocks of the words (also used by the secondary-chip driver).
  void SourceBits();
  void EdgeBits(bool zeroValueOnly);
  void PatternSourceBits();
  void EdgeQualifierBits();
  void EdgeSelectBits();
  void EdgeValueBits();
  void Pattern(int32_t aSource, int32_t aCode, int32_t bSource, int32_t bCode);

 protected:
  cVexIITrig* bankAccess_;
  cDac* clockDac_;
  cDac* dataDac_;
  uint32_t banks_[4] = {};
  int32_t enabled_[kSources] = {};
  int32_t value_[kSources] = {};
  int32_t edgeSource_ = 0;
  int32_t edgeSlope_ = 1;
  int32_t stateLogic_ = 1;
  int32_t violationSource_ = 0;
  int32_t runtPolarity_ = 3;
  int32_t runtTimed_ = 0;
  int32_t setupHoldMode_ = 3;
  int32_t transitionCompare_ = 2;
  int32_t transitionDirection_ = 2;
  int32_t setupHoldClock_ = 0;
  int32_t alternate_ = 0;
  uint32_t selectA_[4][kCodes] = {};
  uint32_t selectB_[4][kCodes] = {};
  uint32_t patternA_[4][16] = {};
  uint32_t patternB_[4][16] = {};
  sVexCalRecord cal_;

 private:
  static int32_t BankOf(int32_t source);
  void OrInto(int32_t source, uint32_t bits);
};
