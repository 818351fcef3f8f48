// The Tolvi board's acquisition-memory self-test routines: the memory-controller register test,
// the test acquisition, the check of a chip's read-out in sixteen blocks against an expected byte
// pattern, the min/max and persistence reports, the data test's failure report, and the address
// test's data and alias comparison with the address lines of a finding. The family's test bodies
// fill the state below and call these; everything goes to the current self-test log.
//
// What the routines reach of the memory controllers goes through a few virtual operations, which
// serve the live chips of the manager; tests give their own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace Tolvi {

class cTolviAcqSelfTestUtils {
 public:
  static constexpr int32_t kSlots = 6;
  static constexpr int32_t kWaits = 3;
  static constexpr int32_t kBlocks = 16;
  static constexpr int32_t kMaxAddresses = 22;
  static constexpr int32_t kAddressBytes = 88;
  // The wait of each wait index of the persistence test, in seconds.
  static constexpr double kWaitSeconds[kWaits] = {0.0, 10.0, 100.0};
  // Verdicts of ReportMinMaxResult.
  static constexpr int32_t kVerdictFailed = 2;
  static constexpr int32_t kVerdictPassed = 3;

  struct sAddressRecord {
    uint32_t address[kMaxAddresses] = {};
    uint8_t written[kMaxAddresses][kAddressBytes] = {};
    uint8_t read[kMaxAddresses][kAddressBytes] = {};
    // Bit j: the data read here equal those read at address j.
    uint32_t alias[kMaxAddresses] = {};
    uint32_t dataError[kMaxAddresses] = {};
    uint32_t count = 0;
  };

  cTolviAcqSelfTestUtils();
  virtual ~cTolviAcqSelfTestUtils() = default;

  // Names every installed chip that is not digital after the channels that feed it.
  void SetChipNames();
  // The family's state reset: no failure reported yet for slots 0-3, no deferred passes.
  void ResetState();
  bool RunQuillonRegisterTest();
  bool TestChipRegisters();
  bool RunTestAcquisition();
  // The chip's reducer gives one minimum/maximum per block of `count` words; false when a
  // read-out failed (later block words keep their values).
  bool CheckReadoutBlocks(int32_t slot, uint32_t count, uint8_t first, uint8_t second);
  bool CheckMinMaxResults(int32_t waitIndex);
  void ReportMinMaxResult(int32_t slot, int32_t verdict, int32_t waitIndex);
  void ReportDataTestFailure(int32_t slot);
  bool CompareAddressData(int32_t slot);
  void ReportAddressFailure(int32_t slot, int32_t address);
  // "A0," ... for the set bits of `word` (bits 0-8 A0-A8, 9-17 A10-A18, 18-26 A20-A28); true
  // when any was set.
  static bool ListAddressLines(std::string* text, uint32_t word);
  const std::string& ChipName(int32_t slot) const;

  uint8_t minMaxMask[kSlots][kWaits] = {};
  uint32_t blockError[kBlocks] = {};
  uint32_t accumulatedError[kSlots][kBlocks] = {};
  sAddressRecord addresses[kSlots];
  uint32_t firstFailure[kSlots] = {};
  int32_t deferred[kSlots][kWaits] = {};
  int32_t deferredCount[kSlots] = {};

 protected:
  // The installed slots, ascending, and a slot's chip kind.
  virtual std::vector<int32_t> InstalledSlots();
  virtual int32_t ChipKind(int32_t slot);
  // The channels feeding a slot's chip (one or two); the count.
  virtual int32_t ChipChannels(int32_t slot, int32_t pair[2]);
  virtual bool TestRegisters(int32_t slot);
  virtual void SaveChipStates();
  virtual void RestoreChipStates();
  virtual bool RunAcquisition();
  // One read-out of `count` words from block `start`; false when it failed.
  virtual bool ReadoutBlock(int32_t slot, uint32_t start, uint32_t count);
  virtual uint32_t ReadActivityReadout(int32_t slot);
  // The family's port select of the slot's chip kind (positive keeps the byte order).
  virtual int32_t PortSelect(int32_t slot);
  virtual void StepProgress();
  virtual void WriteLine(const std::string& line);

 private:
  static int32_t Index(int32_t slot) { return slot < 0 || slot >= kSlots ? 0 : slot; }
  std::string names_[kSlots];
};

}  // namespace Tolvi
