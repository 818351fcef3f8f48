// The routines of the "Acq Memory Test Group": the memory controllers' registers, their
// acquisition memories loaded with constant test data (data, min/max and persistence tests) and
// the memories' address lines read through the RAM port after a test acquisition. The data and
// address tests return 1 (passed), 0 (failed) or 3 (cancelled), the others 1 or 0; each writes
// its findings into the self-test log. Every routine puts the memory controllers back into their
// saved states on every way out, so that acquisition works afterwards.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Velmar {

// What the routines drive of the memory controllers. The family's hardware body serves the
// instrument; tests use their own.
class cVelmarAcqSelfTestBoard {
 public:
  virtual ~cVelmarAcqSelfTestBoard() = default;
  // The active memory-controller chips (slots 0-5, kinds other than 3), ascending.
  virtual std::vector<int32_t> Chips() = 0;
  // The chips that serve the source of a chip (one or two); 0 when none.
  virtual int32_t ChipsForSource(int32_t chip, int32_t out[2]) = 0;
  // Memory banks per chip (1, 2 or 4) and memory words.
  virtual int32_t Banks() = 0;
  virtual uint32_t MemoryWords() = 0;
  // True when the chip's interleave setting keeps the first test byte first.
  virtual bool KeepsOrder(int32_t chip) = 0;
  virtual void SaveChipStates() = 0;
  virtual void RestoreChipStates() = 0;
  virtual bool TestRegisters(int32_t chip) = 0;
  // Every active chip set up for a test acquisition that reduces `size` words of the constant
  // test data a (port 0) and b (port 1) to their minimum and maximum.
  virtual void PrepareTestAcq(uint32_t size, uint8_t a, uint8_t b) = 0;
  // One acquisition on all chips; false when it did not complete.
  virtual bool RunAcquisition() = 0;
  // `count` read-out samples from `start`; false when the read-out failed.
  virtual bool Readout(int32_t chip, uint32_t start, uint32_t count, int16_t* out) = 0;
  // The chip's read-out set to one sample pair per sixteenth of the memory.
  virtual void SetSixteenthReadout(int32_t chip) = 0;
  virtual uint32_t ReadDataCapture(int32_t chip) = 0;
  // The memory controllers' test acquisition (their generator's pattern into the memories).
  virtual void RunMemCtlTestAcq() = 0;
  // `count` 32-bit words of acquisition RAM at a byte address through the RAM port.
  virtual bool ReadRam(int32_t chip, uint32_t byteAddress, uint32_t count, uint32_t* out) = 0;
  virtual void Wait(double seconds) = 0;
  virtual bool Stopped() = 0;
  virtual void StepProgress() = 0;
};

cVelmarAcqSelfTestBoard& VelmarAcqSelfTestBoard();
void SetVelmarAcqSelfTestBoard(cVelmarAcqSelfTestBoard* board);  // null: the hardware's

class cVelmarAcqSelfTestUtils {
 public:
  static constexpr int32_t kChips = 6;
  static constexpr int32_t kAnalogChips = 4;
  static constexpr int32_t kWaits = 3;
  static constexpr int32_t kSixteenths = 16;
  static constexpr int32_t kMaxAddresses = 22;
  static constexpr int32_t kAddressBytes = 88;
  static constexpr int32_t kAddressWords = kAddressBytes / 4;
  static constexpr uint32_t kNotSingleValued = 0x10000;
  // The wait of each wait index, in seconds.
  static constexpr double kWaitSeconds[kWaits] = {0.0, 10.0, 100.0};

  cVelmarAcqSelfTestUtils();
  virtual ~cVelmarAcqSelfTestUtils() = default;

  // Leaf routines (on the instance created with the self-test objects).
  static int32_t QuillonRegisterTest();
  static int32_t DataTest();
  static int32_t MinMaxTest();
  static int32_t PersistenceTest();
  static int32_t AddressTest();

  int32_t RunRegisterTest();
  int32_t RunDataTest();
  int32_t RunMinMaxTest();
  int32_t RunPersistenceTest();
  int32_t RunAddressTest();

  void ResetState();
  const std::string& ChipName(int32_t chip) const { return names_[Index(chip)]; }
  // The test byte addresses of a chip: the first n of the walk over the bank bases, at most
  // kMaxAddresses.
  static std::vector<uint32_t> AddressList(int32_t banks, int32_t n);
  // Address bits tested for a memory of `words` words in `banks` banks.
  static int32_t AddressBits(uint32_t words, int32_t banks);
  // The bytes the test acquisition leaves at a byte address and the 87 after it.
  static std::array<uint8_t, kAddressBytes> ExpectedAddressData(uint32_t address);

 private:
  struct sAddressTable {
    int32_t count = 0;
    uint32_t address[kMaxAddresses] = {};
    uint8_t expected[kMaxAddresses][kAddressBytes] = {};
    uint8_t read[kMaxAddresses][kAddressBytes] = {};
    bool mismatch[kMaxAddresses] = {};
    uint32_t matches[kMaxAddresses] = {};
  };
  enum class eOutcome { kPassed, kFailed };
  static constexpr int32_t kCancelled = 3;

  static int32_t Index(int32_t chip) { return chip < 0 || chip >= kChips ? 0 : chip; }
  cVelmarAcqSelfTestBoard& Board() const { return VelmarAcqSelfTestBoard(); }
  void BuildNames();
  bool RunTestAcq();
  // False on a mismatch; `newError` set when it added bits to the chip's error byte.
  bool CheckChipData(int32_t chip, uint8_t a, uint8_t b, int32_t wait, bool* newError);
  int32_t DataPass(uint8_t a, uint8_t b, int32_t wait);
  void AnalyseBits(int32_t chip, uint8_t a, uint8_t b);
  void MergeScratch(int32_t chip);
  void ReportDataErrors(int32_t chip);
  void EvaluatePersistence(int32_t wait);
  void ReportPersistence(int32_t chip, eOutcome outcome, int32_t wait);
  void DataBitLine(uint8_t bits);
  void BuildAddressList(int32_t chip);
  void FillExpectedData(int32_t chip);
  bool ReadAddressData(int32_t chip);
  bool CompareAddressData(int32_t chip);
  void ReportAddressError(int32_t chip, int32_t index);
  void FailureLine(const char* test, int32_t chip, const std::string& tail = "");

  uint8_t errorBytes_[kChips][kWaits] = {};
  uint32_t bitWords_[kChips][kSixteenths] = {};
  uint32_t scratch_[kSixteenths] = {};
  bool unreported_[kAnalogChips] = {};
  int32_t passedWaits_[kChips][kWaits] = {};
  int32_t passedCount_[kChips] = {};
  sAddressTable tables_[kChips];
  std::string names_[kChips];
};

// The instance of the self-test objects (null outside them).
cVelmarAcqSelfTestUtils* VelmarAcqSelfTest();
void SetVelmarAcqSelfTest(cVelmarAcqSelfTestUtils* utils);

}  // namespace Velmar
