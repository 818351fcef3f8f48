// The debug panel's operations as a service engineer drives them through the controls of group
// 41: Execute of peeks, pokes and tests on the selected chip, the PCI port words, the simulation
// set and the saved state, each reporting in the status list.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hardware/memctl/quillon_debug_ops.h"
#include "hardware/memctl/quillon_debug_panel.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_selftests.h"
#include "hardware/memctl/tests/quillon_debug_lines.h"
#include "hardware/memctl/tests/quillon_test_rig.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"

namespace quillon_debug_ops_test {

using namespace settings_test;
using namespace quillon_test;

std::vector<std::string>& g_lines = g_debugLines;

// The chip register offsets of the RAM port: its address register and first data register.
constexpr uint32_t kPortAddress = 388, kPortData = 392, kPortDataBytes = 56;

// Puts a rig with slots 0, 1 and 4 under a freshly started panel. Each model's register writes are
// logged per slot, and reads of the RAM port's data registers answer with portWord, so a test can
// set what the port returns and inspect what the panel sent.
class QuillonDebugOps : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lines.clear();
    rig = std::make_unique<cRig>(std::vector<int32_t>{0, 1, 4});
    for (int32_t s : {0, 1, 4}) {
      // Logging begins before StartDebugPanel, so writes may already hold entries from the
      // start-up; a test that counts writes clears the map first or looks at the last entry.
      rig->models[s]->onWrite = [this, s](uint32_t chip, uint32_t, uint32_t v) {
        writes[s].push_back({chip, v});
      };
      rig->models[s]->onRead = [this](uint32_t chip, uint32_t, uint32_t* v) {
        if (chip < kPortData || chip >= kPortData + kPortDataBytes) return false;
        *v = portWord;
        return true;
      };
    }
    StartDebugPanel();
  }
  void TearDown() override {
    SetQuillonDebugStatusSink(nullptr);
    // The handlers append to writes, which is declared after rig and would be destroyed before it;
    // resetting the rig here keeps the map alive for as long as a model can call them.
    rig.reset();
  }
  static void Set(int32_t id, int32_t v) { SetDebugControl(id, v); }
  static void Press(int32_t id) { PressDebugControl(id); }
  // Filters one slot's log by register offset and keeps the order of writing, so back() is the
  // latest value. A slot without writes gives an empty list, on which back() must not be called.
  std::vector<uint32_t> WritesAt(int32_t slot, uint32_t chip) const {
    std::vector<uint32_t> out;
    const auto it = writes.find(slot);
    if (it == writes.end()) return out;
    for (const auto& [at, v] : it->second)
      if (at == chip) out.push_back(v);
    return out;
  }

  std::unique_ptr<cRig> rig;
  std::map<int32_t, std::vector<std::pair<uint32_t, uint32_t>>> writes;
  uint32_t portWord = 0;
};

TEST_F(QuillonDebugOps, TheSocketTestNeedsNoChipOtherTestsDo) {
  rig->mgr->DeleteChips();  // no chip to reach
  Set(kQdOperation, kQdOpTest);
  Set(kQdTest, kQuillonTestSocket);
  // Cleared again after the choices, so that only the lines of Execute are counted.
  g_lines.clear();
  Press(kQdExecute);
  ASSERT_EQ(g_lines.size(), 2u);
  EXPECT_EQ(g_lines[0], "Testing Quillon Server Socket Connection ...");
  // rfind with position 0 is a starts-with check: the line must begin with "Error", and the rest
  // of its text is left open.
  EXPECT_EQ(g_lines[1].rfind("Error", 0), 0u) << g_lines[1];
  g_lines.clear();
  Set(kQdTest, kQuillonTestRegs);
  g_lines.clear();
  Press(kQdExecute);
  EXPECT_EQ(g_lines, std::vector<std::string>{"Unable To Access Quillon"});
}

TEST_F(QuillonDebugOps, TestsReportWhatTheyRanAndTheirVerdict) {
  struct Case {
    int32_t test;
    std::vector<std::string> lines;
  };
  // The lists are compared whole, so an additional line fails a row just as a missing one does.
  // The raw dump row depends on its output file not being openable where the test runs.
  const Case cases[] = {
      {kQuillonTestPrbsGen, {"Testing Software PRBS Generator...", "Passed"}},
      {kQuillonTestTrigCntr, {"Testing Quillon Trig Delay Counter ...", "Passed"}},
      {kQuillonTestDisplay, {"Test: Trig Cntr, Status: Passed"}},
      {kQuillonTestStopClocks, {"ADC Clocks Stopped"}},
      {kQuillonTestResetRamClocks, {"Acq RAM Select Clk Phases Reset"}},
      {kQuillonTestDumpRaw,
       {"Dumping Raw ADC Data To File ...",
        "Failed - Could Not Open File: c:\\scope\\data\\raw.txt"}},
      {kQuillonTestClockLoop + 2, {"Running ADC Clock AReset Init Loop - Start Sync...", "Done"}},
  };
  Set(kQdOperation, kQdOpTest);
  for (const Case& c : cases) {
    // Cleared before the test is chosen, which also holds the choice itself to adding no line.
    g_lines.clear();
    Set(kQdTest, c.test);
    Press(kQdExecute);
    EXPECT_EQ(g_lines, c.lines) << c.test;
  }
}

// A test leaves the chips as it drove them: the timebase's apply control then sets them up for
// the present window again, once per test; a peek changes nothing and applies nothing.
TEST_F(QuillonDebugOps, ATestHandsTheChipsBackToTheTimebaseSetUp) {
  constexpr int32_t kTimebaseGroup = 4, kTimebaseApply = 13;
  Kit kit;
  // Gives the timebase's apply control a place in the database, so that a press of it by the panel
  // is recorded as a notify that can be counted.
  kit.Momentary(kTimebaseGroup, kTimebaseApply);
  kit.Install();
  UpdateControls(0, 44);
  struct Case {
    int32_t operation;
    int32_t test;
    int applies;
  };
  // Even the software generator test counts as a test and applies once. The last row keeps that
  // test chosen but executes a peek, which shows that the operation decides and not the chosen
  // test.
  const Case cases[] = {
      {kQdOpTest, kQuillonTestPrbsGen, 1},
      {kQdOpTest, kQuillonTestCheckConfig, 1},
      {kQdOpPeek, kQuillonTestPrbsGen, 0},
  };
  for (const Case& c : cases) {
    Set(kQdOperation, c.operation);
    Set(kQdTest, c.test);
    // Choosing the operation and the test can notify as well; dropping those leaves only what
    // Execute causes.
    Notifies().clear();
    Press(kQdExecute);
    EXPECT_EQ(CountNotifies(kTimebaseGroup, kTimebaseApply), c.applies) << c.operation << " " << c.test;
  }
}

TEST_F(QuillonDebugOps, PeeksAndPokesStayInsideTheMap) {
  struct Case {
    int32_t operation;
    uint32_t address, size;
    size_t lines;
    const char* first;
  };
  // The map has 4096 bytes, and a block fits when address plus size is at most that: 4090 + 6 and
  // 4094 + 2 reach exactly 4096, while 4095 + 2 is refused. A block peek reports one line per
  // byte, a block poke a single line, and a plain poke ignores the size.
  const Case cases[] = {
      {kQdOpBlockPeek, 4000, 200, 1, "Block Peek:  Invalid Address"},
      {kQdOpBlockPeek, 4090, 6, 6, "Peek, Addr: 0xffa, Datum: 0x0"},
      {kQdOpBlockPoke, 4095, 2, 1, "Block Poke:  Invalid Address"},
      {kQdOpBlockPoke, 4094, 2, 1, "Block Poke, Addr: 0xffe, Data: 0x0, Size: 0x2"},
      {kQdOpPoke, 4095, 0, 1, "Poke, Addr: 0xfff, Data: 0x0"},
  };
  for (const Case& c : cases) {
    g_lines.clear();
    Set(kQdOperation, c.operation);
    Set(kQdAddress, static_cast<int32_t>(c.address));
    Set(kQdBlockSize, static_cast<int32_t>(c.size));
    Press(kQdExecute);
    ASSERT_EQ(g_lines.size(), c.lines) << c.address;
    EXPECT_EQ(g_lines[0], c.first);
  }
}

TEST_F(QuillonDebugOps, ANewAddressIsPeekedAtOnce) {
  Set(kQdOperation, kQdOpPoke);
  Set(kQdAddress, 4095);
  Set(kQdData, 0xA7);
  Press(kQdExecute);
  Set(kQdOperation, kQdOpPeek);
  // Zeroed so that 0xA7 can only reappear by being read from the chip.
  Set(kQdData, 0);
  // The poke left the address at 4095, and setting it to the same value would be no change; going
  // to 4094 first makes the next line one. The exact line list below also shows that these
  // automatic peeks report nothing.
  Set(kQdAddress, 4094);
  Set(kQdAddress, 4095);  // the change peeks one byte there
  EXPECT_EQ(g_QuillonDebugPanel.data, 0xA7u);
  EXPECT_EQ(g_lines, std::vector<std::string>{"Poke, Addr: 0xfff, Data: 0xa7"});
}

TEST_F(QuillonDebugOps, PciWordsAreWholeWords) {
  portWord = 0xCAFE1234u;
  // The address is brought down to a multiple of four, 0x13 to 0x10, and the word there is read at
  // once into rcData.
  Set(kQdPciAddress, 0x13);
  EXPECT_EQ(g_QuillonDebugPanel.pciAddress, 0x10u);
  EXPECT_EQ(g_QuillonDebugPanel.rcData, 0xCAFE1234u);
  EXPECT_EQ(WritesAt(0, kPortAddress).back(), 0x10u);
  // Drops the address write made by that read, so the single address write expected below belongs
  // to the block write.
  writes.clear();
  Set(kQdRcData, 0x55);
  Set(kQdRamBlockSize, 3);
  Press(kQdWriteRcData);
  EXPECT_EQ(WritesAt(0, kPortAddress), std::vector<uint32_t>{0x10u});
  // The block size counts words, not bytes. The address is written once and the three words follow
  // through the data registers, so the sum runs over all 14 of them without fixing which ones were
  // used.
  size_t data = 0;
  for (uint32_t r = kPortData; r < kPortData + kPortDataBytes; r += 4)
    for (uint32_t v : WritesAt(0, r)) data += v == 0x55 ? 1 : 0;
  EXPECT_EQ(data, 3u);  // at 0x10, 0x14, 0x18
  EXPECT_EQ(g_lines.back(), "   PCI Addr: 0x10, Data: 0x55, Block Size: 0x3");
  g_lines.clear();
  // The model answers each data register with portWord, so the lines show 0xcafe1234 and not the
  // 0x55 just written; what is checked is the address stepping by 4.
  Press(kQdReadRcData);
  const std::vector<std::string> read = {"Acq RAM Block Read...",
                                         "   PCIAddr: 0x10, Datum: 0xcafe1234",
                                         "   PCIAddr: 0x14, Datum: 0xcafe1234",
                                         "   PCIAddr: 0x18, Datum: 0xcafe1234"};
  EXPECT_EQ(g_lines, read);
}

TEST_F(QuillonDebugOps, AThirdSimulatedSlotIsRefused) {
  // A slot can be simulated only while some hardware is absent, so the presence flags are cleared
  // first.
  g_InstrumentInfo.ClearHwPresent();
  for (int32_t slot : {0, 1, 4}) {
    Set(kQdChip, slot);
    // Value 0 asks for simulation and 1 for hardware. Slots 0 and 1 fill the set; the request for
    // slot 4 is refused, and its control goes back to 1.
    Set(kQdSimulation, 0);
  }
  EXPECT_TRUE(rig->mgr->SimulationSet().Test(0));
  EXPECT_TRUE(rig->mgr->SimulationSet().Test(1));
  EXPECT_FALSE(rig->mgr->SimulationSet().Test(4));
  EXPECT_EQ(g_QuillonDebugPanel.simulation, 1);
  EXPECT_EQ(g_lines.back(), "Sorry, Number Simulation Quillons at MAX");
  Set(kQdChip, 1);
  EXPECT_EQ(g_QuillonDebugPanel.simulation, 0);  // the selection shows the slot's flag
  // Takes the selected slot 1 out of the set again.
  Set(kQdSimulation, 1);
  EXPECT_FALSE(rig->mgr->SimulationSet().Test(1));
}

TEST_F(QuillonDebugOps, SavedStateComesBackAndStatusClears) {
  Press(kQdSaveState);
  Press(kQdRestoreState);
  const std::vector<std::string> lines = {"Saving Quillon State ...", "Quillon State Saved",
                                          "Restoring Quillon State ...", "Quillon State Restored"};
  EXPECT_EQ(g_lines, lines);
  Press(kQdClearStatus);
  EXPECT_TRUE(g_lines.empty());
}

TEST_F(QuillonDebugOps, TheInterpolationRatioWritesItsCode) {
  struct Case {
    int32_t ratio, code;
  };
  // The code is 16 / ratio - 1: ratio 4 gives 3, ratio 1 gives 15 and ratio 16 gives 0.
  const Case cases[] = {{4, 3}, {1, 15}, {2, 7}, {8, 1}, {16, 0}};
  for (const Case& c : cases) {
    Set(kQdInterpRatio, c.ratio);
    EXPECT_EQ(rig->Chip(0).recon.ratio->GetValue(), c.code) << c.ratio;
  }
}

// The refresh offers the largest transfer the chip's read-out takes: no more than its read
// segment holds, whatever the memory behind it.
TEST_F(QuillonDebugOps, TheRefreshOffersATransferTheReadOutTakes) {
  struct Case {
    int32_t segmentLog2;
  };
  const Case cases[] = {{15}, {16}, {20}};
  cQuillonChip& c = rig->Chip(0);
  for (const Case& k : cases) {
    // Sets the read segment to 2^15, 2^16 or 2^20, and the refresh must derive its count from the
    // new size.
    c.acqMem.SetSizeLog2(1, k.segmentLog2);
    Press(kQdRefresh);
    const auto count = static_cast<uint32_t>(g_QuillonDebugPanel.field[kQdXferCount]);
    EXPECT_GT(count, 0u) << k.segmentLog2;
    EXPECT_LE(count, uint32_t{1} << k.segmentLog2) << k.segmentLog2;
    // Staying within the segment size is not enough: the count must also be valid from the
    // channel's lowest start address with the filter delay taken into account.
    EXPECT_TRUE(c.reducer.IsReadoutValid(c.reducer.GetMinStart(c.reducer.channelSelect->GetValue()),
                                         count, static_cast<uint32_t>(c.GetFilterDelay())))
        << k.segmentLog2 << ": " << count;
  }
}

}  // namespace quillon_debug_ops_test
