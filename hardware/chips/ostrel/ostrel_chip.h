// The Ostrel ADC: the acquisition ADC of the Velmar and Tolvi boards, four to a board. The chip is
// configured only through fourteen serial chains; cOstrelChip is the software image of one chip.
// It owns one shift register per chain (found by its 5-bit chain address through the chain
// table), one bit-field object per named field, and the scalar settings (sample mode, sub-mode,
// decimation phases, two-channel flag, power mode, post-trigger count) from which several chains
// are computed. Setters change the image only; nothing reaches the chip until the chain that holds
// the field is sent, and only an explicit read-back overwrites the image.
//
// A field write never lands outside its chain: a field that does not fit the chain it belongs to
// (a chip whose control chain answered at no known length keeps 54 bits but the long layout's
// fields) refuses the write, which is counted and reported on stderr.
//
// ostrel_chip.cpp holds the chains, fields, sends and probes; ostrel_modes.cpp the sample modes,
// readout timing, power modes, timing vernier and the complete programming; ostrel_bist.cpp the
// evaluation of the memory self test.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class cHWSerialOut;
class cOstrelRegFile;
class cOstrelShiftReg;
class cParamTextFile;
class cShiftRegField;

// Chain addresses.
enum eOstrelChain : int32_t {
  kOstrelRostelCtl = 1,
  kOstrelSamplCal = 2,
  kOstrelRadixCoefs = 4,
  kOstrelDecCtl = 5,
  kOstrelMemCtl = 6,
  kOstrelAcqCtl = 7,
  kOstrelReadout = 8,
  kOstrelPwrCtl = 12,
  kOstrelTestMode = 17,
  kOstrelVoltTest = 18,
  kOstrelDacTest = 19,
  kOstrelClkTest = 20,
  kOstrelMemBist = 21,
  kOstrelRsScan = 29,
};

// The single named fields (the per-slice and per-group fields have their own accessors).
enum class eOstrelField : int32_t {
  // ROSTEL_CTL
  kThermOfs1,
  kThermOfs0,
  kTermAdj1,
  kTermAdj0,
  kThermalTail1,
  kThermalTail0,
  kRostelMode,
  kPeak1,
  kPeak0,
  // SAMPL_CAL
  kGainDacRep,
  // DEC_CTL
  kEvenDec,
  kOddDec,
  kTwoChannels,
  kShiftUp,
  // MEM_CTL
  kNXdelay,
  kNXsync,
  kNdec,
  // ACQ_CTL
  kPostTrigDelay,
  kPostTrigDelayMsb,
  kReadoutStart,
  kReadoutNum,
  kStreamOnly,
  kNoDummy,
  kNoPingPong,
  kNoDump,
  kNoAcq,
  // PWR_CTL
  kDepowAdc,
  kDepowShck,
  kDepowVi,
  // TEST_MODE
  kRterm,
  kATestOut1,
  kATestOut0,
  kATestIn,
  kClampDetect,
  kExtGain,
  kMonGain,
  kOddTestPdSel,
  kEvenTestPdSel,
  kNoStream,
  // VOLT_TEST
  kVoltageTest,
  // CLK_TEST
  kTckSel1,
  kTckSel2,
  kTckLoad,
  kTckInvert,
  kTckEn1,
  kTckEn0,
  kDisDcc,
  kMonDll,
  kAbsTimeLate,
  kAbsTimeMid,
  kAbsTimeEarly,
  kDllInterp,
  kNdac,
  kNvdac,
  kNtdac,
  kPdac,
  kPvdac,
  kPtdac,
  kCount
};

class cOstrelChip {
 public:
  static constexpr int32_t kChainSlots = 32;
  static constexpr int32_t kAddressBits = 5;
  static constexpr int32_t kSlices = 80;
  static constexpr int32_t kMajorTimes = 20;
  static constexpr int32_t kGlobalGainDacs = 4;
  static constexpr int32_t kCoefficients = 4;
  static constexpr int32_t kWeights = 8;
  static constexpr int32_t kNdecCodes = 8;
  static constexpr int32_t kMemGroups = 8;
  static constexpr int32_t kTestPatternRows = 2;
  static constexpr int32_t kTestPatternGroups = 8;
  static constexpr int32_t kRsScanBytes = 32;
  static constexpr int32_t kSampleModes = 10;
  // The loop-back test handles chains up to this length.
  static constexpr int32_t kMaxLoopBackBits = 160000;
  // ROSTEL_CTL layouts.
  static constexpr int32_t kLayoutShort = 0;    // 54 bits
  static constexpr int32_t kLayoutThermal = 1;  // 66 bits, thermal offsets first
  static constexpr int32_t kLayoutUnknown = 2;  // no length answered, or a Tolvi board
  // Readout window caps (words), with and without NoPingPong.
  static constexpr uint32_t kReadoutStartCap = 6557;
  static constexpr uint32_t kReadoutStartCapNoPingPong = 13117;

  struct sChainEntry {
    cOstrelShiftReg* chain = nullptr;
    const char* name = nullptr;
  };

  // The outputs are borrowed; any may be null (nothing goes out through it). Probes the chain
  // lengths unless the identity object reports the chip absent.
  cOstrelChip(int32_t chipIndex, cHWSerialOut* dataOut, cHWSerialOut* addrOut,
              cHWSerialOut* secondOut);
  ~cOstrelChip();
  cOstrelChip(const cOstrelChip&) = delete;
  cOstrelChip& operator=(const cOstrelChip&) = delete;

  // ---- identity and chains
  int32_t GetChipIndex() const { return chipIndex_; }
  bool HasLongVoltTest() const { return longVoltTest_; }
  int32_t GetRostelLayout() const { return rostelLayout_; }
  // The chain table entry of an address (an empty entry outside 0-31 or where no chain is).
  sChainEntry GetChainEntry(int32_t address) const;
  cOstrelShiftReg* GetChain(int32_t address) const { return GetChainEntry(address).chain; }
  // Chain position i (0-79) of the per-slice chains holds this slice.
  static int32_t SliceAtChainPosition(int32_t i);
  // The chain position that holds a slice.
  static int32_t ChainPositionOfSlice(int32_t slice);
  // Coefficient position k (0-7) of a run of eight holds this weight index.
  static int32_t CoefIndexAtPosition(int32_t k);
  // A 32-bit count coded for the chip's shift-register counters, byte by byte.
  static uint32_t LfsrCode32(uint32_t count);

  // ---- sends and read-backs of whole chains
  void WriteRostelCtl();
  void ReadRostelCtl();
  void WriteSamplCal();
  void WriteRadixCoefs();
  void WriteDecCtl();
  void ReadDecCtl();
  // Sends MEM_CTL; the manager then restarts the ADC clocks.
  void WriteMemCtl();
  void ReadMemCtl();
  void WriteReadout();
  void WriteAcqCtl();
  void ReadAcqCtl();
  void WriteTestMode();
  void ReadTestMode();
  // VoltageTest = the value's low bits, then VOLT_TEST is sent.
  void SetVoltageTest(int32_t value);
  // VOLT_TEST read back; VoltageTest sign-extended.
  int32_t ReadVoltageTest();
  // The whole DAC_TEST chain is the value; it is sent.
  void SetDacTest(int32_t value);
  int32_t GetDacTest() const;
  // Sends CLK_TEST; the manager then restarts the ADC clocks.
  void WriteClkTest();
  void ReadMemBist();

  // ---- single fields (image only). A setter answers false when it refused the write.
  bool SetField(eOstrelField f, uint32_t value);
  uint32_t GetField(eOstrelField f) const;
  int32_t GetFieldSigned(eOstrelField f) const;
  bool GetFieldBool(eOstrelField f) const { return GetField(f) == 1; }
  // Null where the field does not exist (ROSTEL_CTL fields on a Tolvi board, thermal offsets
  // outside the long layout).
  const cShiftRegField* Field(eOstrelField f) const;

  // ROSTEL_CTL; `which` is 0 or 1.
  bool SetPeak(int32_t which, int32_t value);
  int32_t GetPeak(int32_t which) const;
  bool SetThermalTail(int32_t which, int32_t value);
  int32_t GetThermalTail(int32_t which) const;
  // Sign-magnitude: bit 5 set for a negative value, bits 0-4 the low 5 bits of the magnitude.
  // Answers 0 and does nothing where the layout has no thermal offsets.
  int32_t SetThermalOffset(int32_t which, int32_t value);
  uint32_t GetThermalOffset(int32_t which) const;
  bool SetTermAdj(int32_t which, int32_t value);
  int32_t GetTermAdj(int32_t which) const;
  // Only where the field exists.
  bool SetRostelMode(int32_t value);
  int32_t GetRostelMode() const;

  // SAMPL_CAL (all read signed).
  bool SetGlobalGainDac(int32_t index, int32_t value);
  int32_t GetGlobalGainDac(int32_t index) const;
  bool SetGainDacRep(int32_t value);
  int32_t GetGainDacRep() const;
  bool SetSliceGainDac(int32_t slice, int32_t value);
  int32_t GetSliceGainDac(int32_t slice) const;
  bool SetSliceOffsetDac(int32_t slice, int32_t value);
  int32_t GetSliceOffsetDac(int32_t slice) const;
  bool SetMinorTime(int32_t slice, int32_t value);
  int32_t GetMinorTime(int32_t slice) const;
  bool SetMajorTime(int32_t index, int32_t value);
  int32_t GetMajorTime(int32_t index) const;

  // RADIX_COEFS.
  bool SetRadixCoef(int32_t slice, int32_t coefficient, int32_t weight, uint32_t value);
  uint32_t GetRadixCoef(int32_t slice, int32_t coefficient, int32_t weight) const;
  bool Set12BitMode(int32_t slice, int32_t value);
  int32_t Get12BitMode(int32_t slice) const;

  // DEC_CTL, MEM_CTL.
  bool SetEvenDec(uint32_t value) { return SetField(eOstrelField::kEvenDec, value); }
  bool SetOddDec(uint32_t value) { return SetField(eOstrelField::kOddDec, value); }
  // 3 when the chip's two-channel flag is set, else 0.
  bool SetTwoChannelsField();
  // All eight to the code of the current mode.
  bool SetNdecCodes();
  uint32_t GetNdecCode(int32_t k) const;
  // Ndec = the decimation factor of the current mode.
  bool SetNdecFromMode();
  bool SetNXsync(uint32_t value) { return SetField(eOstrelField::kNXsync, value); }
  bool SetNXdelay(uint32_t value) { return SetField(eOstrelField::kNXdelay, value); }
  // shiftUp bit d (slice d).
  int32_t GetShiftUpBit(int32_t slice) const;
  // READOUT.
  uint32_t GetReadoutOrder(int32_t k) const;

  // TEST_MODE output test pattern.
  bool SetTestPattern(int32_t row, int32_t group, uint32_t value);
  bool SetTestPatternRow(int32_t row, uint32_t value);
  uint32_t GetTestPattern(int32_t row, int32_t group) const;

  // MEM_BIST, by chain group i (memory group 7 - i).
  int32_t GetBadBits(int32_t chainGroup, int32_t bank) const;
  // kind 0 bistDone, 1 ptestDone, 2 both: true when every tested bit is set.
  bool IsBistDone(int32_t chainGroup, int32_t kind) const;
  // A group lacks a done bit, or a bank has more than one bad bit.
  bool HasBistFailed() const;

  // ---- tests of the chip in place and their report (ostrel_bist.cpp)
  static constexpr int32_t kVoltagePoints = 32;
  static constexpr int32_t kMaxChainErrors = 32;
  // Selectors of the interface's test-voltage read: the reference and most points, the points of
  // the second line, the two ATest lines.
  static constexpr int32_t kTestVoltsMain = 0, kTestVoltsSecond = 1, kATestLine0 = 2,
                           kATestLine1 = 3;
  // The report's file.
  static constexpr const char* kTestReportPath = "c:\\scope\\data\\Test.txt";
  // Loop-back of every chain but RS_SCAN (ROSTEL_CTL on a Velmar model only); the labels of the
  // failing chains are kept (ChainErrors). True when every chain passed.
  bool CheckAllChains();
  const std::vector<std::string>& ChainErrors() const { return chainErrors_; }
  // Both memory tests of this chip through the manager; the bad bits of the sixteen banks into
  // *badBits; the banks with more than one bad bit (the failed groups) returned.
  int32_t CountBadBits(int32_t* badBits);
  // The eight memory groups of the MEM_BIST image.
  void WriteBistGroups(std::string* out) const;
  // The self test's groups, then the pattern test's, then the normal power-up.
  void WriteBistResults(std::string* out);
  static void WriteBistSummary(std::string* out, int32_t failedGroups, int32_t badBits);
  // Point 0-31 selected in VOLT_TEST, settled, read through the chip's interface (volts).
  double MeasureTestPoint(int32_t point);
  // The point measured, derived from its reference and checked against its range: 1 passed, 0
  // failed; *text "TP<n>: <label> Raw: <raw> Computed: <value>".
  int32_t RunVoltageTest(int32_t point, double* value, std::string* text);
  // Every test above and the ATest lines into the report file: 1 passed, 0 failed (two failing
  // chains or a failed memory group; a voltage point out of range fails only the report's
  // verdict), 0 without a report when the file cannot be made.
  int32_t WriteTestReport();

  // ---- tests of the chains
  // The pattern byte repeated over the first `length` bits, sent and read back; the image and the
  // chip are restored afterwards. True when every bit came back.
  bool LoopBackTest(cOstrelShiftReg& chain, int32_t length, uint8_t pattern);
  // Loop-back with 0x00, 0xFF, 0x55, 0xAA, 0x66, 0x77; stops at the first failure.
  bool TestChain(cOstrelShiftReg& chain);

  // ---- sample modes (ostrel_modes.cpp)
  // Answers false (nothing changes) for a mode outside 0-9 or a sub-mode outside 0..Ndec-1.
  bool SetSampleMode(int32_t mode, int32_t subMode, int32_t twoChannel);
  bool SetSampleMode(int32_t mode, int32_t subMode) {
    return SetSampleMode(mode, subMode, twoChannel_);
  }
  bool SetTwoChannel(int32_t flag) { return SetSampleMode(mode_, subMode_, flag); }
  // Factors 2, 4, 5, 8, 10, 16, 20, 40, 80 select modes 1-9, any other mode 0.
  bool SetDecimation(int32_t factor, int32_t subMode, int32_t twoChannel);
  // The factor nearest the interval over the sample period, with the current two-channel flag.
  bool SetSampleInterval(double seconds, int32_t subMode);
  bool SetDecimation(double seconds, int32_t subMode) {
    return SetSampleInterval(seconds, subMode);
  }
  static int32_t ModeForFactor(int32_t factor);
  static int32_t NdecOfMode(int32_t mode);
  static uint32_t NdecCodeOfMode(int32_t mode);
  double GetSamplePeriod() const;
  double GetTimeStep() const { return GetSamplePeriod(); }
  int32_t GetSampleMode() const { return mode_; }
  int32_t GetSubMode() const { return subMode_; }
  int32_t GetTwoChannel() const { return twoChannel_; }
  int32_t GetNdec() const { return NdecOfMode(mode_); }

  // Decimator phases 0-9.
  void SetDecimationPhase(int32_t even, int32_t odd);
  void WriteDecimationPhases();
  int32_t GetEvenPhase() const { return evenPhase_; }
  int32_t GetOddPhase() const { return oddPhase_; }
  static uint32_t PhaseCode(int32_t phase, bool twoChannel);

  // shiftUp and the 80 readoutOrder fields (images only).
  void ComputeReadoutOrder();

  // Post-trigger delay and readout window (images only; send ACQ_CTL afterwards).
  void SetPostTriggerDelay(double seconds);
  void WritePostTriggerDelay();
  uint64_t GetPostTriggerDelayCount() const;
  uint64_t GetTriggerCount() const { return GetPostTriggerDelayCount(); }
  double GetPostTriggerDelaySeconds() const;
  double GetPostTriggerDelayStep() const;
  double GetTriggerTime() const;
  void SetReadoutNum(uint32_t words);
  uint32_t GetReadoutNum() const;
  void SetReadoutSamples(uint32_t samples);
  uint32_t GetReadoutSamples() const;
  double GetReadoutDuration() const;
  void SetReadoutStart(uint32_t words);
  uint32_t GetReadoutStart() const;
  void SetReadoutStartFromSamples(uint32_t samples);
  int64_t GetReadoutStartSamples() const;
  void SetReadoutStartTime(double seconds);
  void SetReadoutEndTime(double seconds);

  // Power modes 0-5 (a mode above 5 is stored and PWR_CTL resent unchanged).
  void SetPowerMode(int32_t mode);
  int32_t GetPowerMode() const { return powerMode_; }

  // Timing vernier 0-254 over absTime_Early/Mid/Late (127 steps = 100 ps).
  void SetAbsTime(int32_t t);
  int32_t GetAbsTime() const;
  void SetAbsTimeSeconds(double seconds);

  // Every control chain into a defined state (calibration chains untouched).
  void ProgramAll();

  // ---- what the hardware layer shared by the two families reads and writes (ostrel_modes.cpp)
  // Control fields by number: 33 NoAcq, 34 NoDump, 35 NoPingPong, 36 NoDummy, 37 streamOnly,
  // 38 readoutNum, 39 readoutStart. Other numbers read 0 and refuse writes.
  uint32_t ReadField(int32_t n) const;
  bool WriteField(int32_t n, uint32_t value);
  // The decimator, memory-control and readout-order chains (with the clock restart).
  void WriteControlChain();
  // WriteControlChain when one of those chains' images differs from what the chip was last sent
  // (or was read back since); else nothing goes out and the clocks run on.
  void WriteControlChainChanges();
  // ACQ_CTL.
  void WriteReadoutChain() { WriteAcqCtl(); }
  // The read-out position: the window's start, a time from the trigger; readoutStart follows it
  // against the present post-trigger delay (SetReadoutStartTime).
  void SetTriggerPosition(double seconds);
  // The window's end: the post-trigger delay stops the chip there, and readoutStart is taken again
  // from the read-out position against the new trigger time, so that a read-out of one word more
  // (readoutNum) reaches from before the window's start to the stop.
  void SetEndTime(double seconds);

  // ---- register dump (ostrel_reg_dump.cpp), on a chip with the control fields of the Velmar boards
  // Reads every chain back and writes the whole image to the open file; false (nothing written)
  // without those fields or an open file.
  bool DumpRegisters(cParamTextFile& file);
  // Reads a dump back, line by line, sending each chain as its block is read; the sample mode,
  // sub-mode, phases, two-channel flag and post-trigger count follow the file's values. False
  // when the dump was not consistent (it is loaded all the same), or without the fields or file.
  bool LoadRegisters(cParamTextFile& file);

  // Writes refused because the field lay outside its chain or the index outside its range.
  uint64_t RefusedWrites() const { return refused_; }

 private:
  void ProbeChainLengths();
  std::unique_ptr<cOstrelShiftReg> MakeChain(int32_t address, int32_t length) const;
  void CreateChains();
  void CreateFields();
  cShiftRegField* AddField(int32_t address, int32_t start, int32_t width);
  std::vector<cShiftRegField*> AddFieldRun(int32_t address, int32_t start, int32_t width,
                                           int32_t count);
  bool Write(cShiftRegField* field, uint32_t value, const char* what);
  bool Refuse(const char* what);
  static cShiftRegField* At(const std::vector<cShiftRegField*>& run, int32_t i);
  void Send(int32_t address);
  void Receive(int32_t address);
  void RestartAdcClocks();
  void WalkRegisterFile(cOstrelRegFile& f);
  void WalkDecimatorBlock(cOstrelRegFile& f);
  void WalkTestBlocks(cOstrelRegFile& f);

  int32_t chipIndex_;
  std::vector<std::string> chainErrors_;
  cHWSerialOut* dataOut_;
  cHWSerialOut* addrOut_;
  cHWSerialOut* secondOut_;
  bool longVoltTest_ = false;
  int32_t rostelLayout_ = kLayoutShort;
  int32_t mode_ = 0;
  int32_t subMode_ = 0;
  int32_t evenPhase_ = 0;
  int32_t oddPhase_ = 0;
  int32_t twoChannel_ = 0;
  int32_t powerMode_ = 0;
  uint32_t postTrigLow_ = 0;
  uint8_t postTrigHigh_ = 0;
  double readoutFrom_ = 0;  // the read-out position (SetTriggerPosition)
  uint64_t refused_ = 0;
  std::array<int32_t, kChainSlots> lengths_{};

  std::vector<std::unique_ptr<cOstrelShiftReg>> chains_;
  std::array<sChainEntry, kChainSlots> table_{};
  // Owns every field below, side by side in blocks (over a thousand small fields a chip).
  struct sFieldStore;
  std::unique_ptr<sFieldStore> fields_;
  std::vector<const cShiftRegField*> unfit_;             // fields that overrun their chain
  std::array<cShiftRegField*, static_cast<size_t>(eOstrelField::kCount)> named_{};
  std::vector<cShiftRegField*> majorTime_;     // by entry 0-19
  std::vector<cShiftRegField*> minorTime_;     // by slice
  std::vector<cShiftRegField*> offsetDac_;     // by slice
  std::vector<cShiftRegField*> gainDac_;       // by slice
  std::vector<cShiftRegField*> globalGain_;    // by index 0-3
  std::vector<cShiftRegField*> ecc_;           // by (slice x 4 + coefficient) x 8 + weight
  std::vector<cShiftRegField*> mode12_;        // by slice
  std::vector<cShiftRegField*> ndecCode_;      // 0-7
  std::vector<cShiftRegField*> readoutOrder_;  // 0-79
  std::vector<cShiftRegField*> testPattern_;   // row x 8 + group
  std::vector<cShiftRegField*> badSram_;       // chain group x 2 + bank
  std::vector<cShiftRegField*> ptestDone_;     // by chain group
  std::vector<cShiftRegField*> bistDone_;      // by chain group
  std::vector<cShiftRegField*> rsScan_;        // 32 bytes
};
