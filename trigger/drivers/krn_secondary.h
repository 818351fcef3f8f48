// The secondary trigger chip's register model: an image of the chip's 91 write registers that the
// secondary-chip trigger driver, the chip's calibration steps and the register debug screens
// change field by field. Setters change the image only (unless a write is named);
// WriteAllRegisters sends the whole image through the register port.
//
// The chip holds four pattern units of six word pairs (the high word carries chip inputs 32-37,
// the low word inputs 0-31), two time qualifiers (control 28 with counters 29-31, control 32 with
// 33-35), a delay element per input and for the clock and data paths, a holdoff counter, two
// event counters and the calibration routing field. Numbers outside their tables (registers,
// units, pairs, qualifier parts, elements, sources, codes) change nothing and read as 0.
#pragma once
#include <cstdint>
#include <string>

#include "trigger/drivers/krn_reg_port.h"

// The family's calibration record of the chip: the constant block and the four-word delay
// element sets (bypass, coarse, fine, ultrafine) of the analog and of the digital sources.
struct sKrnCalRecord {
  sKrnCalConstants* constants = nullptr;
  const uint32_t* analogDelay = nullptr;   // 4 words, null: bypassed
  const uint32_t* digitalDelay = nullptr;  // 4 words, null: bypassed
};

// The counts of a time: the coarse counter value, whether no counter is needed, the fine count.
struct sKrnCounts {
  double coarse = 0;
  int32_t noCounter = 1;
  int32_t fine = 0;
};

// Register numbers and fields the driver, calibration and debug screens share.
namespace krn {
constexpr int32_t kSources = 38;  // trigger sources 0-37
constexpr int32_t kRegInit = 0, kRegControl = 1, kRegHoldoff = 2, kRegCoarseFirst = 3,
                  kRegFieldFirst = 14, kRegQual1 = 28, kRegQual2 = 32, kRegPatternMode = 36,
                  kRegUnitFirst = 37, kRegTestHigh = 85, kRegTestLow = 86, kRegCalRouting = 87,
                  kRegEventStart1 = 88, kRegEventStart2 = 89, kRegEventControl = 90;
constexpr int32_t kRegEventRead0 = 125, kRegEventRead1 = 126, kRegEventRead2 = 127;
constexpr int32_t kUnits = 4, kPairs = 7, kTestPair = 6, kUnitRegisters = 12;
// Unit codes beyond 0-3: units 2 and 0 together, units 3 and 1 together.
constexpr int32_t kUnitsTwoAndZero = 5, kUnitsThreeAndOne = 6;
constexpr int32_t kElements = 22;  // 0 clock path, 1 data path, 2-21 sources 0-19
// Counter mode codes of a qualifier.
constexpr int32_t kCounterLonger = 2, kCounterShorter = 3, kCounterInRange = 4,
                  kCounterOutOfRange = 5;
// Clock mux codes.
constexpr int32_t kMuxPattern = 0, kMuxInternal = 1, kMuxExternal = 2;

// One bit field of a word: `width` bits from `shift`.
inline uint32_t Field(uint32_t word, int32_t shift, int32_t width) {
  return (word >> shift) & ((1u << width) - 1u);
}
inline uint32_t WithField(uint32_t word, int32_t shift, int32_t width, uint32_t value) {
  const uint32_t mask = ((1u << width) - 1u) << shift;
  return (word & ~mask) | ((value << shift) & mask);
}
// The qualifier's control register (0: qualifier 1, any other: qualifier 2).
inline int32_t QualifierRegister(int32_t qualifier) { return qualifier == 0 ? kRegQual1 : kRegQual2; }
}  // namespace krn

class cKrnSecondaryTrigger {
 public:
  cKrnSecondaryTrigger(cKrnRegPort* port, const sKrnCalRecord& cal, const int32_t* sourceSense,
                       const int32_t* inputMap);
  // Not virtual: the model is embedded and never deleted through a base.
  ~cKrnSecondaryTrigger() = default;

  uint32_t GetShadowRegister(int32_t reg) const;
  void SetShadowRegister(int32_t reg, uint32_t value);
  // Port write of register 0 with 1, then the whole image (registers 90 down to 0).
  void WriteAllRegisters();
  // Register 0 written 1, then 0; the image stays.
  void ReStart();
  uint32_t GetPatternWord(int32_t unit, int32_t pair, int32_t high) const;
  void SetPatternWord(int32_t unit, int32_t pair, int32_t high, uint32_t value);
  int32_t GetSourceInput(int32_t source) const;
  int32_t GetSourceSense(int32_t source) const;
  sKrnCalConstants* GetCalConstants() const { return cal_.constants; }
  cKrnRegPort* Port() const { return port_; }

  void ClearUnitEnables(int32_t unit);
  void ClearUnitPolarity(int32_t unit);
  void SetUnitEnable(int32_t unit, int32_t source, int32_t bit);
  void SetUnitPolarity(int32_t unit, int32_t source, int32_t bit);
  void ClearAllUnits();
  void SetUnitSource(int32_t unit, int32_t source, int32_t value);
  void SetCurrentUnitSource(int32_t source, int32_t value);
  void SetSourcePatternValue(int32_t source, int32_t value);
  void SetPatternMode(int32_t unit, int32_t value);
  void SetCounterMode(int32_t qualifier, int32_t code);
  // Counter value and fraction, then the load bit pulsed with two full writes.
  void SetQualifierCount(int32_t qualifier, int32_t part, double count);
  void SetQualifierLoad(int32_t qualifier, int32_t part, uint32_t count, uint32_t nibble);
  // which 1: the less-than counter's mux, 0: the greater-than counter's, 2: both.
  void SetQualifierClockMux(int32_t qualifier, int32_t which, int32_t value);
  void SetLoadSelect(int32_t qualifier, int32_t part, int32_t value);
  void SetQualifierOutput(int32_t qualifier, int32_t value);
  virtual void SetSingleEdgeDelay(int32_t qualifier, int32_t value);
  void SetDataSourceSelect(int32_t value);
  void SetClockSourceSelect(int32_t value);
  void SetHoldoffTime(double seconds);
  static sKrnCounts TimeToCounts(double seconds, int32_t krnClock);

  // The logic words of the trigger kinds.
  void SetPatternLogicWords(int32_t logicType, int32_t timeQualified);
  void SetStateLogic(int32_t logic);
  void SetDelayLogic(int32_t variant);
  void SetTvLogic();
  void SetEdgeLogic();

  void SetDelayElement(int32_t element, int32_t bypass, uint32_t coarse, uint32_t fine,
                       uint32_t ultrafine);
  void SetDelayBypass(int32_t element, int32_t bypass);
  void StartEventCounters();
  void ReadEventCounters(double* first, double* second);
  void SetCalRouting(int32_t mode);
  // The port's cached values of registers 0-90 and 124-127, each marked against the previous
  // dump of the program, and the qualifiers' counter set-up.
  void DumpRegs(std::string& out) const;
  // Forgets the previous dump's values (a new program run).
  static void ForgetPreviousDump();

  int32_t CurrentUnit() const { return currentUnit_; }
  void SetCurrentUnit(int32_t unit) { currentUnit_ = unit; }
  int32_t ActiveQualifier() const { return activeQualifier_; }

 private:
  // The pattern units a unit code covers (-1: none): 0-3 one, 5 and 6 two, others unit 0.
  static void UnitsOf(int32_t code, int32_t (&units)[2]);
  // The register and bit of a source's input in a pattern pair's word; false outside the map.
  bool SourceBit(int32_t source, bool* high, int32_t* bit) const;
  void SetSourceBit(int32_t unit, int32_t pair, int32_t source, int32_t bit);
  void ClearPair(int32_t unit, int32_t pair);
  void SetField(int32_t reg, int32_t shift, int32_t width, uint32_t value);
  void PulseLoad(int32_t qualifierReg, int32_t part);
  void SetLogicCommon(int32_t unit, int32_t qualifier);
  void Write(int32_t reg, uint32_t value);

  int32_t sense_[krn::kSources] = {};
  int32_t inputMap_[krn::kSources] = {};
  cKrnRegPort* port_;
  int32_t currentUnit_ = 0;
  int32_t activeQualifier_ = 0;
  uint32_t regs_[kKrnWriteRegisterCount] = {};
  sKrnCalRecord cal_;
};

// The secondary chip model of the instrument's trigger driver, for the family's calibration and
// debug code; null without the chip.
extern cKrnSecondaryTrigger* g_pKrnSecondary;
