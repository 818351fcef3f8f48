// The logic trigger: the counter and pattern chip beside the primary trigger chip, with 50 write
// registers (0-49). It holds the delay, holdoff and time-qualifier counters, the pattern terms of
// the analog inputs and the frame holdoff qualifier, and it starts and re-arms the trigger
// sequence.
//
// cLogicTrigIF is the family's register access (with a cache of the last value written to each
// register); cLogicTrig the process-wide access object over it; sLogicImage the 50 values the
// trigger driver builds before Apply writes them all.
#pragma once
#include <cstdint>
#include <string>

constexpr int32_t kLogicRegCount = 50;
// The family's analog input map: 29 words.
constexpr int32_t kLogicInputMapWords = 29;

class cLogicTrigIF {
 public:
  static constexpr uint32_t kUnknown = 0x7FFFFFFF;
  virtual ~cLogicTrigIF() = default;
  // Writes register reg and caches the value; false (nothing written) outside 0-49.
  bool WriteReg(int32_t reg, uint32_t value);
  // Reads register reg from the chip (0 outside 0-49).
  uint32_t ReadReg(int32_t reg);
  uint32_t GetCached(int32_t reg) const;
  void InvalidateCache();

 protected:
  virtual void WriteRegister(int32_t /*reg*/, uint32_t /*value*/) {}
  virtual uint32_t ReadRegister(int32_t /*reg*/) { return 0; }

 private:
  uint32_t cache_[kLogicRegCount] = {};
  bool cacheInit_ = false;
};

class cLogicTrig {
 public:
  virtual ~cLogicTrig() = default;
  cLogicTrigIF* GetIF() { return chip_ ? chip_ : &none_; }
  // The family's interface (not owned; null puts the stand-in back, which writes nowhere).
  void SetIF(cLogicTrigIF* chip) { chip_ = chip; }
  // Writes registers 49 down to 0.
  void WriteAll(const int32_t regs[kLogicRegCount]);
  void InvalidateCache() { GetIF()->InvalidateCache(); }
  uint32_t GetCached(int32_t reg) { return GetIF()->GetCached(reg); }

 private:
  cLogicTrigIF none_;
  cLogicTrigIF* chip_ = nullptr;
};
// The process-wide logic trigger access object.
cLogicTrig& LogicTrigger();

// The Kandor family's input map.
const int32_t* KandorLogicInputMap();

struct sLogicImage {
  int32_t regs[kLogicRegCount] = {};
  // Pairs A, B and C of calibrated values for registers 2 and 3 (the family's; null reads 0).
  const int32_t* calibration[6] = {};
  cLogicTrig* trigger = nullptr;
  const int32_t* inputMap = nullptr;
  // The values of the previous dump (zero before the first).
  int32_t previousDump[kLogicRegCount] = {};

  void Init(cLogicTrig* logic, const int32_t* const calibrationWords[6], const int32_t* map);
  int32_t Calibration(int32_t i) const;

  void SetDelayCount(int32_t n);
  void SetDelayTime(double t);
  void SetHoldoffCount(int32_t n);
  void SetHoldoffTime(double t);
  void SetQualCounter(int32_t upper, int32_t single, double t);
  void SetInput(int32_t source, int32_t sel);
  void SetTerm1(int32_t source, int32_t value);
  void SetTerm2(int32_t source, int32_t value);
  void SetFrameQual(int32_t source, int32_t value);
  void SetLogicType(int32_t type);
  void SetEdgeRegs();
  void SetCountedRegs(int32_t a, int32_t b, int32_t compare);
  void SetDelayRegs(int32_t a, int32_t b, int32_t variant);
  void SetTvRegs(int32_t a, int32_t b);
  // Writes at once.
  void SetAuxControl(int32_t value);
  void StartCounting();
  void StartDirect();
  void ReStartCounting();
  bool ProbeComparator(int32_t source, int32_t expected);
  // The register dump; registers that changed since the previous dump are marked "**".
  std::string Dump();

 private:
  int32_t Map(int32_t i) const;
  void WriteNow(int32_t reg, int32_t value);
  void SetTermInputs(int32_t first, int32_t second, int32_t source, int32_t value);
};
