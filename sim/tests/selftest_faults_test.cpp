// Faults planted for the self test: the fan register and the temperature sensors take them,
// "clear" takes them back, and bad requests get an error without changing anything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/acquisition_board.h"
#include "sim/hs_serial_bus.h"
#include "sim/memctl_chip.h"
#include "sim/ostrel_bus.h"
#include "sim/scope_device.h"
#include "sim/selftest_faults.h"
#include "sim/signal_sample_source.h"
#include "sim/tolvi_board_regs.h"
#include "sim/velmar_board_regs.h"
#include "testing/temp_root.h"

namespace selftest_faults_test {

class SelfTestFaults : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    device = sim::ScopeDevice::Create(sim::sSimConfig{"velmar", 21, 6, "SIM0000001"},
                                      root.Host("sim/velmar-21"));
    ASSERT_TRUE(device);
  }
  std::string Fault(const std::string& line) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
      const size_t end = line.find(' ', at);
      words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return sim::HandleFaultRequest(*device, words);
  }
  uint32_t Fans() { return device->AcquisitionBoard().Read32(sim::kFanRegister); }
  double Temp(int32_t sensor) { return device->VelmarRegisters().serial->Temperature(sensor); }
  std::shared_ptr<sim::ScopeDevice> device;
};

TEST_F(SelfTestFaults, PlantedAndCleared) {
  const double before = Temp(3);
  EXPECT_EQ(Fault("fault fans 0x6").substr(0, 2), "ok");
  EXPECT_EQ(Fans(), 6u);
  EXPECT_EQ(Fault("fault temp 3 65").substr(0, 2), "ok");
  EXPECT_EQ(Temp(3), 65.0);
  EXPECT_EQ(Fault("fault temp 3 70").substr(0, 2), "ok");
  EXPECT_EQ(Fault("fault clear").substr(0, 2), "ok");
  EXPECT_EQ(Fans(), 0u);
  EXPECT_EQ(Temp(3), before);  // the reading before the first planted one
}

// The front-end faults land in the input's errors (the measurement ADC's node and the decode read
// them); "clear" puts back the profile's errors, keeping what the profile seeded.
TEST_F(SelfTestFaults, FrontEndFaultsLandInTheInputsErrors) {
  struct sCase {
    const char* line;
    size_t input;
    double bend;
    int32_t stuckCode, stuck4dB;
    uint8_t stuckOutputBits;
    bool stuckLow = false;
  };
  const sCase cases[] = {{"fault testdac ch2 bent", 1, 0.3, -1, -1, 0},
                         {"fault testdac ch4 stuck", 3, 0, 8192, -1, 0},
                         {"fault gain4db ch3", 2, 0, -1, 1, 0},
                         {"fault port ch1 5", 0, 0, -1, -1, 0x20},
                         // input 2 keeps its bent test DAC
                         {"fault input ch2 low", 1, 0.3, -1, -1, 0, true}};
  for (const sCase& c : cases) {
    ASSERT_EQ(Fault(c.line).substr(0, 2), "ok") << c.line;
    const sim::sFrontEndError e = device->Signals().Errors()[c.input];
    EXPECT_EQ(e.testDacBendVolts, c.bend) << c.line;
    EXPECT_EQ(e.testDacStuckCode, c.stuckCode) << c.line;
    EXPECT_EQ(e.stuck4dB, c.stuck4dB) << c.line;
    EXPECT_EQ(e.stuckOutputBits, c.stuckOutputBits) << c.line;
    EXPECT_EQ(e.triggerStuckLow, c.stuckLow) << c.line;
  }
  EXPECT_EQ(Fault("fault clear").substr(0, 2), "ok");
  for (const sim::sFrontEndError& e : device->Signals().Errors()) {
    EXPECT_EQ(e.testDacBendVolts, 0.0);
    EXPECT_EQ(e.testDacStuckCode, -1);
    EXPECT_EQ(e.stuck4dB, -1);
    EXPECT_EQ(e.stuckOutputBits, 0);
    EXPECT_FALSE(e.triggerStuckLow);
  }
}

// A converter's planted bad memory bits are what its memory test answers in MEM_BIST (bank 0 of
// memory group 0, the last chain group, with the test's done bit); "clear" takes them away.
TEST_F(SelfTestFaults, BadConverterMemoryBitsAnswerItsMemoryTest) {
  const auto& ostrel = device->VelmarRegisters().ostrel;
  ASSERT_TRUE(ostrel);
  auto runBist = [&](int32_t chip) {
    const uint32_t line = 0x10u << chip;
    device->AcquisitionBoard().Write32(sim::cOstrelBus::kRegControl, 0);
    device->AcquisitionBoard().Write32(sim::cOstrelBus::kRegControl, line);
  };
  constexpr int32_t kLastGroup = 7 * sim::cOstrelBus::kMemGroupBits;
  ASSERT_EQ(Fault("fault bist ch2 0x6").substr(0, 2), "ok");
  runBist(1);
  EXPECT_EQ(ostrel->ChainField(1, sim::cOstrelBus::kMemBistAddress, kLastGroup + 1, 1), 1u);
  EXPECT_EQ(ostrel->ChainField(1, sim::cOstrelBus::kMemBistAddress, kLastGroup + 2, 17), 0x6u);
  EXPECT_EQ(ostrel->ChainField(1, sim::cOstrelBus::kMemBistAddress, 2, 17), 0u);
  EXPECT_EQ(Fault("fault clear").substr(0, 2), "ok");
  runBist(1);
  EXPECT_EQ(ostrel->ChainField(1, sim::cOstrelBus::kMemBistAddress, kLastGroup + 2, 17), 0u);
}

// Shorted address lines of an input's acquisition RAM: the lines named act as one until "clear".
TEST_F(SelfTestFaults, ShortedAddressLinesLandInTheInputsMemoryController) {
  ASSERT_EQ(Fault("fault addr ch2 12 13").substr(0, 2), "ok");
  sim::cMemCtlChip& chip = device->MemCtlChip(1);
  struct sCase {
    uint64_t address, cell;
  };
  for (const sCase& c : {sCase{0x1000, 0x3000}, sCase{0x2004, 0x3004}, sCase{0x3000, 0x3000},
                         sCase{0x0FFC, 0x0FFC}}) {
    EXPECT_EQ(chip.RamCell(c.address), c.cell) << c.address;
  }
  EXPECT_EQ(device->MemCtlChip(0).RamCell(0x1000), 0x1000u);
  EXPECT_EQ(Fault("fault clear").substr(0, 2), "ok");
  EXPECT_EQ(chip.RamCell(0x1000), 0x1000u);
}

TEST_F(SelfTestFaults, BadRequests) {
  const char* const lines[] = {"fault",          "fault fans",      "fault fans 0x20",
                               "fault fans -1",  "fault fans x",    "fault temp 5 20",
                               "fault temp 1 x", "fault temp 1 999", "fault bend 1",
                               "fault testdac ch5 bent", "fault testdac ch1 bend",
                               "fault testdac 1 stuck", "fault gain4db ch0", "fault gain4db",
                               "fault bist ch5 3", "fault bist ch1 0x20000", "fault bist ch1",
                               "fault vram 16", "fault vram -1", "fault timer now",
                               "fault port ch1 8", "fault port ch0 1", "fault port ch1",
                               "fault input ch5 low", "fault input ch1 high", "fault input ch1",
                               "fault addr ch1 12", "fault addr ch1 1 12", "fault addr ch1 12 32",
                               "fault addr ch1 12 12", "fault addr ch5 12 13", "fault addr ch1 x 3",
                               "fault interp now", "fault decay ch1 8", "fault decay ch5 1",
                               "fault decay ch1", "fault logic 64 0", "fault logic 1 8",
                               "fault logic x 1"};
  for (const char* line : lines) {
    EXPECT_EQ(Fault(line).substr(0, 5), "error") << line;
    EXPECT_EQ(Fans(), 0u) << line;
  }
}

// The Tolvi board's own faults: a lost external reference is a clock fault while it was taken,
// stopped fans the one-fan warning or the fan failure, each raised once while its cause is enabled;
// "clear" brings the reference back and the fans' bits down. Other boards refuse these words.
TEST_F(SelfTestFaults, TheTolviBoardsReferenceFansAndPellowLink) {
  using Regs = sim::cTolviBoardRegs;
  constexpr uint32_t kControl = 0x0, kStatus = 0x8;
  EXPECT_EQ(Fault("fault reference").substr(0, 5), "error") << "no reference input on velmar";
  EXPECT_EQ(Fault("fault pellow link").substr(0, 5), "error");
  device = sim::ScopeDevice::Create(sim::sSimConfig{"tolvi", 25, 3, "SIM0000001"},
                                    root.Host("sim/tolvi-25"));
  ASSERT_TRUE(device);
  sim::cAcquisitionBoard& board = device->AcquisitionBoard();
  auto status = [&] { return board.Read32(kStatus); };
  board.Write32(kControl, Regs::kStatusOneFan | Regs::kStatusFanFailure | Regs::kStatusClockFault);
  board.Write32(Regs::kRegRefSelect, Regs::kRefSelectBit);
  EXPECT_EQ(board.Read32(Regs::kRegClockStatus) & (Regs::kClockNoExternal | Regs::kClockExternalTaken),
            Regs::kClockExternalTaken);
  EXPECT_EQ(board.Read32(Regs::kRegClockStatus) & Regs::kIdentityBits, 27u | 3u << 6);

  EXPECT_EQ(Fault("fault reference").substr(0, 2), "ok");
  EXPECT_NE(status() & Regs::kStatusClockFault, 0u);
  EXPECT_EQ(board.Read32(Regs::kRegClockStatus) & (Regs::kClockNoExternal | Regs::kClockExternalTaken),
            Regs::kClockNoExternal);
  board.Write32(Regs::kRegRefSelect, 0);
  EXPECT_EQ(status() & Regs::kStatusClockFault, 0u) << "gone with the internal reference";

  struct sFans {
    const char* line;
    uint32_t raised;
  };
  for (const sFans& f : {sFans{"fault fans 0x4", Regs::kStatusOneFan},
                         sFans{"fault fans 0x5", Regs::kStatusFanFailure}}) {
    EXPECT_EQ(Fault(f.line).substr(0, 2), "ok");
    EXPECT_NE(status() & f.raised, 0u) << f.line;
  }
  EXPECT_EQ(Fault("fault pellow link").substr(0, 2), "ok");
  EXPECT_EQ(Fault("fault pellow echo").substr(0, 2), "ok");
  EXPECT_EQ(Fault("fault pellow loose").substr(0, 5), "error");
  EXPECT_EQ(Fault("fault clear").substr(0, 2), "ok");
  EXPECT_EQ(status() & (Regs::kStatusOneFan | Regs::kStatusFanFailure), 0u);
  EXPECT_EQ(board.Read32(Regs::kRegClockStatus) & Regs::kClockNoExternal, 0u);
  EXPECT_TRUE(device->TolviRegisters()->ExternalReference());
}

}  // namespace selftest_faults_test
