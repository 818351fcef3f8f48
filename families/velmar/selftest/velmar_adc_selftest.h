// The routines of the "ADC Test Group": the Ostrel converters' registers and their memory self
// tests. Each runs on the selected input's converter, or on all four with a progress step after
// each, and returns 1 (passed) or 0 (failed); the log names every failing register, bank and group.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

class cOstrelChip;
class cShiftReg;

namespace Velmar {

struct sVelmarVertChanCal;

// What the routines drive of the board: the converters (channel n uses chip n), their memory
// tests, their programming and calibration, and the memory controllers' converter clocks.
class cVelmarAdcSelfTestBoard {
 public:
  virtual ~cVelmarAdcSelfTestBoard() = default;
  virtual cOstrelChip* Chip(int32_t n) = 0;
  // The memory tests of one chip (0-3) or all (4): kind 0 the self test, 1 the pattern test, 2
  // both (the normal power-up).
  virtual void RunMemoryTests(int32_t selector, int32_t kind) = 0;
  // The chip's whole image shifted out again, and its calibration applied.
  virtual void ProgramChip(int32_t n) = 0;
  virtual void ApplyCal(int32_t n) = 0;
  virtual void PauseAdcClocks() = 0;
  virtual void ResumeAdcClocks() = 0;
  // A raw record of `points` samples of the converter of `channel`, each reduced to its low
  // byte; false when the record could not be set up or taken.
  virtual bool AcquireRaw(int32_t channel, int32_t points, std::vector<uint8_t>* codes) = 0;
  // The channel's front-end "User Offset" DAC.
  virtual void SetUserOffset(int32_t channel, int32_t code) = 0;
  // The channel's calibration record (null without a calibration manager).
  virtual sVelmarVertChanCal* ChannelCal(int32_t channel) = 0;
};

// The instrument's board; tests install their own (null: the instrument's again).
cVelmarAdcSelfTestBoard& VelmarAdcSelfTestBoard();
void SetVelmarAdcSelfTestBoard(cVelmarAdcSelfTestBoard* board);

class cVelmarADCSelfTestUtils {
 public:
  static constexpr int32_t kRegisterEntries = 22;
  static constexpr int32_t kMemGroups = 8;
  static constexpr int32_t kBlocks = 17;
  static constexpr int32_t kBist = 0, kPtest = 1, kBistAndPtest = 2, kAllChips = 4;

  virtual ~cVelmarADCSelfTestUtils() = default;

  // Leaf routines.
  static int32_t RegisterTest();
  static int32_t InterfaceTest();
  static int32_t AnalogTest();
  static int32_t OutputMuxTest();
  static int32_t BistTest();

  // Per channel and per part.
  static int32_t TestChipRegisters(int32_t channel);
  // Entry `entry` (0-21) of the chip's register list; true for an entry without a register.
  static bool TestRegister(cOstrelChip& chip, int32_t entry);
  // Both output ports forced to all zeros, then to all ones.
  static int32_t TestChipPorts(int32_t channel);
  // The converter with ideal slice weights, its input driven to the top and to the bottom.
  static int32_t TestChipAnalog(int32_t channel);
  static int32_t TestAnalogLevel(int32_t channel, bool minimum);
  // Every slice's coefficients set so that it outputs its own number.
  static int32_t TestChipMux(int32_t channel);
  static int32_t TestChipBist(int32_t channel);
  static int32_t CheckChipMemory(int32_t channel, int32_t kind);
  // Blocks 0-16 of a bank's failing-block mask: one is tolerated (a warning), two fail.
  static int32_t CheckBankMemory(uint32_t mask, int32_t group, int32_t bank, int32_t kind);
};

// The pattern of the register test: random bytes, compared bit by bit.
class cVelmarTestPattern {
 public:
  static void FillRandom(int32_t bits, uint8_t* buffer);
  static bool BitsEqual(const uint8_t* a, const uint8_t* b, int32_t bits);
};

}  // namespace Velmar
