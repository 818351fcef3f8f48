// The memory-controller service tests on the simulated chips: the RAM port's words, the raw-code
// dump, the DMA stress pass, the RAM capture-clock calibration and the ADC clock loops, with
// planted RAM faults where a test must find them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hardware/memctl/quillon_debug_ops.h"
#include "hardware/memctl/quillon_debug_panel.h"
#include "hardware/memctl/quillon_selftests.h"
#include "hardware/memctl/quillon_util.h"
#include "sim/tests/sim_acq_rig.h"

namespace memctl_service_test {

using sim_rig::SimAcqTest;

class MemCtlServiceTest : public SimAcqTest {
 protected:
  void Init() {
    StartInstrument();
    g_pQuillonUtil->Init();
    root.WriteFile("drives/c/scope/data/.keep", "");
    root.WriteFile("drives/c/scope/debug/.keep", "");
  }
  // A text file's lines, whether they end in CR LF or LF.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
};

// Single RAM words and a block read back as written on a sound memory; shorted address lines
// make the block's words land in one cell.
TEST_F(MemCtlServiceTest, TheRamPortTestFindsShortedAddressLines) {
  Init();
  struct sCase {
    const char* name;
    uint32_t shorted;
    int32_t verdict;
  };
  for (const sCase& c : {sCase{"sound", 0, 1}, sCase{"A2 and A3 shorted", 0xC, 0}}) {
    SCOPED_TRACE(c.name);
    device->MemCtlChip(0).SetShortedAddressLines(c.shorted);
    std::srand(11);
    EXPECT_EQ(TestRamPciPort(0), c.verdict);
    EXPECT_EQ(QuillonTestResult().test, kQuillonTestRamPciPort);
    EXPECT_EQ(QuillonTestResult().status, c.verdict);
  }
  device->MemCtlChip(0).SetShortedAddressLines(0);
}

// The dump holds, per input channel, its title, an empty line, 32000 codes and an empty line;
// a digital chip or a missing folder refuses with its text.
TEST_F(MemCtlServiceTest, TheRawDumpWritesEveryCodeOfTheChannel) {
  Init();
  char message[kQuillonTestTextBytes] = {};
  ASSERT_EQ(DumpRawAdcData(0, message), 1) << message;
  EXPECT_STREQ(message, "Data Saved in File: c:\\scope\\data\\raw.txt");
  const std::vector<std::string> lines = Lines(root.ReadFile("drives/c/scope/data/raw.txt"));
  ASSERT_EQ(lines.size(), 32003u);
  EXPECT_EQ(lines[0], "32000 Points Raw ADC Data From Channel 1");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines.back(), "");
  for (size_t i = 2; i < 32002; ++i) {
    const int code = std::atoi(lines[i].c_str());
    ASSERT_TRUE(code >= 0 && code <= 255 && lines[i] == std::to_string(code)) << i;
  }
}

// A DMA pass reads the RAM image with the run number in each sample's low byte, pass after pass;
// a short transfer is at least 4 samples; an image corrupted by shorted address lines fails
// with the transfer's count, its error count and first error, and the dump marks the errors.
TEST_F(MemCtlServiceTest, DmaPassesReadTheRamImageAndDumpAFailure) {
  Init();
  char message[kQuillonTestTextBytes] = {};
  for (int32_t pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    std::srand(static_cast<unsigned>(pass + 1));
    ASSERT_EQ(TestDmaBlitz(0, pass == 0, message, "c:\\scope\\debug\\bad_dma.txt"), 1) << message;
  }
  EXPECT_EQ(ExpectedDmaSample(0, 3), 3);
  EXPECT_EQ(ExpectedDmaSample(257, 31), 0x011F);
  // A second chip whose RAM image is written through shorted lines.
  device->MemCtlChip(1).SetShortedAddressLines(0x30);
  std::srand(5);
  ASSERT_EQ(TestDmaBlitz(1, 1, message, "c:\\scope\\debug\\bad_dma.txt"), 0);
  unsigned count = 0, errors = 0, first = 0;
  ASSERT_EQ(
      std::sscanf(message, "XferCnt: %u, NumErrors: %u, 1stError: %u", &count, &errors, &first), 3)
      << message;
  EXPECT_GT(errors, 0u);
  EXPECT_LT(first, count);
  // The dump: seven lines of heading, then a line per sample; the first wrong one is marked.
  std::ifstream dump(root.Host("drives/c/scope/debug/bad_dma.txt"));
  std::vector<std::string> head;
  for (std::string line; head.size() < 8 + first && std::getline(dump, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    head.push_back(line);
  }
  ASSERT_EQ(head.size(), 8 + first);
  EXPECT_EQ(head[0], "Quillon: QUILLON_A2");
  EXPECT_EQ(head[1], "NumPts: 2000000");
  EXPECT_EQ(head[2], "XferCount: " + std::to_string(count));
  EXPECT_EQ(head[6], "Phys Addr , Calc  , Actual");
  EXPECT_TRUE(head.back().ends_with("  ERROR")) << head.back();
  if (first > 0) EXPECT_FALSE(head[head.size() - 2].ends_with("ERROR"));
  device->MemCtlChip(1).SetShortedAddressLines(0);
  EXPECT_EQ(QuillonTestResult().test, kQuillonTestDmaBlitz);
  EXPECT_EQ(QuillonTestResult().status, 0);
}

// The clock loops record their number and leave the clocks running; the RAM capture-clock
// calibration runs on the board's chips.
TEST_F(MemCtlServiceTest, ClockLoopsAndTheRamCalibrationLeaveTheClocksRunning) {
  Init();
  for (int32_t mode = 1; mode <= 3; ++mode) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(RunAdcClockLoop(mode), 1);
    EXPECT_EQ(QuillonTestResult().test, kQuillonTestClockLoop + mode - 1);
    EXPECT_TRUE(g_pQuillonUtil->ClocksRunning());
    EXPECT_FALSE(neighbours->cancelShown);
  }
  char message[kQuillonTestTextBytes] = {};
  EXPECT_EQ(RunAcqRamCal(message), 1) << message;
  EXPECT_EQ(QuillonTestResult().test, kQuillonTestAcqRamCal);
  EXPECT_TRUE(g_pQuillonUtil->ClocksRunning());
}

std::vector<std::string> g_status;
void StatusSink(const char* line) {
  if (line) g_status.emplace_back(line);
}

// The panel's DMA loop runs passes until the cancel box is pressed or a pass fails, and counts
// them with the failing one; a digital chip would run as an analog one (not on this board).
TEST_F(MemCtlServiceTest, ThePanelsDmaLoopRunsUntilCancelledOrAFailure) {
  Init();
  SetQuillonDebugStatusSink(StatusSink);
  g_QuillonDebugPanel.operation = kQdOpTest;
  g_QuillonDebugPanel.test = kQuillonTestDmaBlitz;
  struct sCase {
    const char* name;
    int32_t slot;
    uint32_t shorted;
    int cancelAfter;
    std::vector<std::string> first, last;
  };
  const char* const kDump = "c:\\scope\\debug\\bad_dma.txt";
  for (const sCase& c :
       {sCase{
            "cancelled after two passes",
            0,
            0,
            3,
            {"Running Quillon DMA Blitz Loop", "Initializing Acq RAM", "DMA Blitz In Progress ..."},
            {"Number DMA Xfers: 2", ""}},
        sCase{"a failing first pass",
              1,
              0x30,
              0,
              {"Running Quillon DMA Blitz Loop", "Initializing Acq RAM"},
              {std::string("DMA data dumped to file: ") + kDump, "Number DMA Xfers: 1", ""}}}) {
    SCOPED_TRACE(c.name);
    g_status.clear();
    device->MemCtlChip(c.slot).SetShortedAddressLines(c.shorted);
    neighbours->cancelAfter = c.cancelAfter;
    g_QuillonDebugPanel.chip = c.slot;
    std::srand(3);
    ExecuteQuillonDebugOp();
    ASSERT_GE(g_status.size(), c.first.size() + c.last.size());
    EXPECT_EQ(std::vector<std::string>(g_status.begin(), g_status.begin() + c.first.size()),
              c.first);
    EXPECT_EQ(std::vector<std::string>(g_status.end() - c.last.size(), g_status.end()), c.last);
    EXPECT_FALSE(neighbours->cancelShown);
    device->MemCtlChip(c.slot).SetShortedAddressLines(0);
  }
  neighbours->cancelAfter = 0;
  SetQuillonDebugStatusSink(nullptr);
}

}  // namespace memctl_service_test

namespace memctl_service_test {

// The slice means of the first pair need both chips and the whole acquisition hardware.
TEST_F(MemCtlServiceTest, SliceMeansNeedTheWholeAcquisitionHardware) {
  Init();
  struct sCase {
    const char* name;
    int32_t presence;
    int32_t verdict;
    const char* text;
  };
  for (const sCase& c : {sCase{"all present", cInstrumentInfo::kAllHwPresent, 1, ""},
                         sCase{"part present", 0, 0,
                               "Did not start test, QUILLON_A1 & QUILLON_A2 must be real HW."}}) {
    SCOPED_TRACE(c.name);
    g_InstrumentInfo.SetHwPresent(c.presence);
    char message[kQuillonTestTextBytes] = {};
    std::srand(9);
    EXPECT_EQ(RunAvgAdcSlices(message), c.verdict);
    EXPECT_STREQ(message, c.text);
    EXPECT_EQ(QuillonTestResult().test, kQuillonTestAvgSlices);
    EXPECT_EQ(QuillonTestResult().status, c.verdict);
  }
  g_InstrumentInfo.SetHwPresent(cInstrumentInfo::kAllHwPresent);
}

}  // namespace memctl_service_test

namespace memctl_service_test {

// The acquisition stress loop runs acquisitions until the cancel box is pressed; one that nothing
// ends fails it after its polls; without a board or simulator it does not start.
TEST_F(MemCtlServiceTest, TheAcquisitionStressLoopRunsUntilCancelled) {
  Init();
  struct sCase {
    const char* name;
    bool forced, present;
    int cancelAfter;
    int32_t verdict;
    const char* text;
  };
  for (const sCase& c : {sCase{"every start forced", true, true, 4, 1, "Passed - Ran 3 Acq Loops"},
                         sCase{"nothing ends the record", false, true, 50, 0,
                               "Failed - Acq timed out after 1 loops"},
                         sCase{"no board", true, false, 4, 0,
                               "Acq Blitz not started  -  can't run on fake Quillons"}}) {
    SCOPED_TRACE(c.name);
    neighbours->forceOnStart = c.forced;
    neighbours->cancelAfter = c.cancelAfter;
    if (!c.present) g_InstrumentInfo.ClearHwPresent();
    char message[kQuillonTestTextBytes] = {};
    std::srand(4);
    EXPECT_EQ(TestAcqBlitz(0, message), c.verdict);
    EXPECT_STREQ(message, c.text);
    EXPECT_EQ(QuillonTestResult().test, kQuillonTestAcqBlitz);
    EXPECT_EQ(QuillonTestResult().status, c.verdict);
    EXPECT_FALSE(neighbours->cancelShown);
    g_InstrumentInfo.SetHwPresent(cInstrumentInfo::kAllHwPresent);
  }
  neighbours->forceOnStart = false;
  neighbours->cancelAfter = 0;
}

}  // namespace memctl_service_test
