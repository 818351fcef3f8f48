#include "families/tolvi/tolvi_hw_obj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/acq_factory.h"
#include "acquisition/hs_nvram.h"
#include "acquisition/nvram.h"
#include "core/instrument_info.h"
#include "drivers/scope_device.h"
#include "core/options.h"
#include "core/startup_trace.h"
#include "core/run_state.h"
#include "core/user_messages.h"
#include "families/tolvi/tolvi_acq_if.h"
#include "families/tolvi/tolvi_family.h"
#include "families/tolvi/tolvi_interp.h"
#include "families/tolvi/tolvi_ostrel_mgr.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/pellow/pellow_chip.h"
#include "families/tolvi/tolvi_cal_block.h"
#include "hardware/chips/pellow/pellow_chip.h"
#include "hardware/memctl/quillon_hw_vars.h"
#include "platform/ui/message_box.h"
#include "platform/ui/winuser.h"
#include "probes/probe_manager.h"
#include "testing/temp_root.h"

namespace {

using namespace Tolvi;

// The hardware object with its beeps counted and its registers reachable.
class cCountingHwObj : public cTolviHwObj {
 public:
  int32_t beeps = 0;
  void SetStatus(uint32_t s) { Map().Reg(kRegStatus)->Write(s); }
  uint32_t Control() { return Map().Reg(kRegControl)->Read(); }

 protected:
  void Beep(int32_t, int32_t) override { ++beeps; }
};

class TolviBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    g_CmdSwitches = sCmdSwitches{};
    g_InstrumentInfo.ClearHwPresent();
    ResetTolviFanReported();
    InitUserMessages();
    ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& r) {
      boxes.push_back(r.text);
      types.push_back(r.type);
      return IDOK;
    });
    hw_.MapRegisters();
    hw_.Init();
  }
  void TearDown() override {
    hw_.Exit();
    ui::SetMessageBoxResponder(nullptr);
    g_TolviBoardRevision = kRevisionUnread;
    g_AcqRunning.store(0);
  }
  static int32_t Shown(int32_t message) {
    int32_t n = 0;
    for (const auto& m : ActiveMessageElements()) n += m.slot == message - 1;
    return n;
  }
  std::vector<std::string> boxes;
  std::vector<UINT> types;
  cCountingHwObj hw_;
};

TEST_F(TolviBoard, BringUpWithoutTheBoardBuildsTheGraphInOrderOnPlainMemory) {
  EXPECT_EQ(g_TolviBoardRevision, kRevisionUnread) << "no board: the revision stays unread";
  const std::vector<std::string> order(hw_.BuiltObjects().begin(), hw_.BuiltObjects().end());
  EXPECT_EQ(order, (std::vector<std::string>{
                       "Tolvi: register map", "Tolvi: memory-controller utility",
                       "Tolvi: board timer", "Tolvi: NVRAM port", "Tolvi: measurement ADC",
                       "Tolvi: Pellow chips", "Tolvi: calibrator", "Tolvi: probe manager", "Tolvi: clock synthesizer", "Tolvi: interpolator",
                       "Tolvi: board monitors", "Tolvi: trigger chip interface",
                       "Tolvi: acquisition variables", "Tolvi: memory-controller variables",
                       "Tolvi: memory-controller manager", "Tolvi: Ostrel manager",
                       "Tolvi: muxing and window template", "Tolvi: Ostrel acquisition objects",
                       "Tolvi: inner loops", "Tolvi: calibration manager"}));
  EXPECT_TRUE(hw_.MissingObjects().empty());
  // The newest rules: the clock-path field is there and on.
  ASSERT_NE(hw_.Map().Field(kRegSwitches, kFieldClockPath), nullptr);
  EXPECT_EQ(hw_.Map().Field(kRegSwitches, kFieldClockPath)->GetValue(), 1u);
  EXPECT_EQ(g_pTolviInterp, hw_.Interp());
  EXPECT_EQ(hw_.Interp()->GetHesitation(), cTolviInterp::kDefaultHesitation);
  EXPECT_EQ(&QuillonHwVars(), reinterpret_cast<cQuillonHwVars*>(g_pTolviQuillonHwVars));
  EXPECT_NE(g_ProbeManager, nullptr);
  cTolviAcqIF acqIF;
  EXPECT_EQ(acqIF.GetFirmwareRevision(), 0u) << "the board status reads 0 on plain memory";
  hw_.Exit();
  EXPECT_TRUE(hw_.BuiltObjects().empty());
  EXPECT_EQ(g_pTolviInterp, nullptr);
  EXPECT_EQ(g_ProbeManager, nullptr);
  EXPECT_EQ(g_pTolviQuillonHwVars, nullptr);
  EXPECT_EQ(hw_.Map().Reg(kRegControl), nullptr);
}

// The board's records lie in the display board's memory apart from each other: the termination
// record has its own 128 cells after the clock record's check cell, and all of them go again.
// The converters' mode 0 after a pair: every channel's own Pellow output comes on again (the
// even channel's output 0, the odd channel's output 1) and the manager holds mode 0; before, mode
// 0 changed no output, so the pair's partner channels stayed dark on their own converters.
TEST_F(TolviBoard, ModeZeroPutsEveryChannelBackOnItsOwnConverter) {
  g_InstrumentInfo.SetForcedModelId(25);
  g_InstrumentInfo.SelectModel();
  InstallTolviFamily();
  CreateFrontEnds();
  auto enables = [this] {
    std::string e;
    for (int32_t c = 0; c < 4; ++c)
      for (int32_t out = 0; out < 2; ++out)
        e += hw_.Pellow(c) && hw_.Pellow(c)->GetOutputEnable(out) ? '1' : '0';
    return e;
  };
  struct sCase {
    int32_t mode;
    const char* enables;
    int32_t managerMode;
  };
  // Channels 1-4, outputs 0 and 1 each; mode 5 keeps what mode 0 set.
  const sCase cases[] = {{1, "11001100", 1}, {0, "10011001", 0}, {4, "00110011", 4},
                         {0, "10011001", 0}, {5, "10011001", 0}};
  cTolviAcqIF acqIF;
  for (const sCase& c : cases) {
    acqIF.SetOstrelInputMode(c.mode);
    EXPECT_EQ(enables(), c.enables) << c.mode;
    ASSERT_NE(hw_.OstrelMgr(), nullptr);
    EXPECT_EQ(hw_.OstrelMgr()->GetInputMode(), c.managerMode) << c.mode;
  }
  DeleteFrontEnds();
  g_InstrumentInfo.SetForcedModelId(0);
  g_InstrumentInfo.SelectModel();
}

// The converters' stored calibration reaches the chips when the acquisition starts (after a
// restart the block is read before this reset): before, the chips kept their defaults until the
// next calibration.
TEST_F(TolviBoard, TheStoredConverterDataReachTheChipsAtTheStart) {
  // Within the chip's signed fields (the defaults, 24, read back as -8).
  constexpr int32_t kStoredGain = 9, kStoredGroupGain = 11, kDefaultGain = 24 - 32;
  ASSERT_NE(hw_.OstrelMgr(), nullptr);
  const auto saved = std::make_unique<sTolviCalBlock>(g_TolviCalBlock);
  for (int32_t c = 0; c < 4; ++c) {
    g_TolviCalBlock.chan[c].globalGainDacSingle = kStoredGain + c;
    g_TolviCalBlock.chan[c].globalGainDac[0] = kStoredGroupGain;
  }
  hw_.ResetBeforeAcquisition();
  for (int32_t c = 0; c < 4; ++c) {
    cOstrelChip* chip = hw_.OstrelMgr()->GetChip(c);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->GetGainDacRep(), kStoredGain + c) << c;
    EXPECT_EQ(chip->GetGlobalGainDac(0), kStoredGroupGain) << c;
    EXPECT_EQ(chip->GetGlobalGainDac(1), kDefaultGain) << c;
  }
  g_TolviCalBlock = *saved;
}

TEST_F(TolviBoard, TheNvramRecordsDoNotOverlapAndAllGo) {
  std::vector<uint8_t> memory(0x8E0000);
  uint8_t* const saved = g_pBoardWindow;
  g_pBoardWindow = memory.data();
  g_HwPresent.store(1);  // the file store of a board-less run stays out of it
  hw_.CreateNvRam();
  ASSERT_NE(hw_.ClockRecord(), nullptr);
  ASSERT_NE(hw_.ClockCheck(), nullptr);
  ASSERT_NE(hw_.TerminationRecord(), nullptr);
  EXPECT_NE(hw_.BoardNvram(), nullptr);
  EXPECT_EQ(hw_.TerminationRecord()->Size(), 128u);
  std::vector<uint8_t> ones(128, 0xA5);
  hw_.TerminationRecord()->WriteAt(ones.data(), ones.size(), 0);
  std::vector<uint8_t> clock(16, 0);
  hw_.ClockRecord()->ReadAt(clock.data(), clock.size(), 0);
  EXPECT_EQ(clock, std::vector<uint8_t>(16, 0)) << "the clock record is untouched";
  EXPECT_EQ(hw_.ClockCheck()->Read(), 0) << "so is its check cell";
  hw_.DeleteNvRam();
  EXPECT_EQ(hw_.ClockRecord(), nullptr);
  EXPECT_EQ(hw_.ClockCheck(), nullptr);
  EXPECT_EQ(hw_.TerminationRecord(), nullptr);
  EXPECT_EQ(hw_.BoardNvram(), nullptr);
  g_HwPresent.store(0);
  g_pBoardWindow = saved;
}

TEST_F(TolviBoard, CalibrationSignalPaths) {
  struct sCase {
    int32_t code;
    unsigned int a, b, c;
  };
  const sCase cases[] = {{1, 1, 0, 0}, {2, 0, 1, 0}, {4, 0, 1, 1}, {7, 1, 1, 1}, {3, 0, 0, 0},
                         {0, 0, 0, 0}};
  for (const auto& c : cases) {
    hw_.Map().Field(kRegCalSignal, kFieldCalEnable)->Write(0);
    hw_.SetCalSignalPath(c.code);
    const uint32_t word = hw_.Map().Reg(kRegCalSignal)->Read();
    EXPECT_EQ(word & 0xF0u, 0x10u | c.a << 5 | c.b << 6 | c.c << 7) << c.code;
  }
}

TEST_F(TolviBoard, AnOverloadWithoutAcknowledgeOnlyMarksItSeen) {
  hw_.SetOverloadAcknowledge(0);
  hw_.SetStatus(0x10 | kStatusFanFailure);
  hw_.PollStatus();
  EXPECT_EQ(hw_.GetOverloadSeen(), 1);
  EXPECT_TRUE(boxes.empty()) << "the fan bit waits for the next poll";
  EXPECT_EQ(hw_.beeps, 0);
  EXPECT_FALSE(TolviFanReported());
  hw_.ClearOverloadSeen();
  hw_.SetOverloadAcknowledge(1);
  hw_.SetStatus(0x40);
  hw_.PollStatus();
  EXPECT_EQ(hw_.GetOverloadSeen(), 0) << "acknowledged by the poll itself";
}

TEST_F(TolviBoard, OneStoppedFanWarnsOnceAndAFanFailureStopsTheScope) {
  hw_.SetControlBit(kControlOneFanBit, true);
  hw_.SetStatus(kStatusOneFan);
  hw_.PollStatus();
  hw_.PollStatus();
  EXPECT_EQ(hw_.beeps, 1);
  EXPECT_LE(boxes.size(), 1u) << "a box only with a mouse";
  EXPECT_EQ(Shown(kMsgOneFan), 1);
  EXPECT_EQ(hw_.Control() & (1u << kControlOneFanBit), 0u);
  boxes.clear();
  types.clear();
  g_AcqRunning.store(1);
  hw_.SetStatus(kStatusFanFailure);
  hw_.PollStatus();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], kFanFailureBoxText);
  EXPECT_EQ(types[0] & 0x1010u, 0x1010u) << "a system-modal stop box";
  EXPECT_EQ(g_AcqRunning.load(), 0) << "the scope counts as stopped";
  EXPECT_EQ(hw_.beeps, 2);
}

TEST_F(TolviBoard, AClockFaultFallsBackToTheInternalReference) {
  struct sCase {
    int32_t revision;
    bool external;
    int32_t message;
    bool interruptAfter;
  };
  const sCase cases[] = {{3, true, kMsgReferenceLost, true},
                         {2, true, kMsgReferenceLost, false},
                         {3, false, kMsgClockError, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.revision);
    InitUserMessages();
    g_TolviBoardRevision = c.revision;
    hw_.SetControlBit(kControlClockFaultBit, true);
    hw_.Map().Field(kRegRefSelect, kFieldRefSelect)->Write(c.external ? 1 : 0);
    hw_.SetStatus(kStatusClockFault);
    hw_.PollStatus();
    EXPECT_EQ(Shown(c.message), 1);
    EXPECT_EQ(hw_.Map().Field(kRegRefSelect, kFieldRefSelect)->GetValue(), 0u);
    EXPECT_EQ((hw_.Control() >> kControlClockFaultBit) & 1u, c.interruptAfter ? 1u : 0u);
  }
}

TEST_F(TolviBoard, TheExternalReferenceIsKeptOnlyWhenTheBoardTookIt) {
  cTolviAcqIF acqIF;
  g_TolviBoardRevision = 3;
  struct sCase {
    uint32_t clockStatus;
    int32_t result;
    unsigned int select;
  };
  const sCase cases[] = {{kClockExternalTaken, 1, 1},
                         {kClockNoExternal | kClockExternalTaken, 0, 0},
                         {0, 0, 0}};
  for (const auto& c : cases) {
    hw_.Map().Reg(kRegClockStatus)->Write(c.clockStatus);
    EXPECT_EQ(acqIF.SelectExternalReference(1), c.result) << c.clockStatus;
    EXPECT_EQ(hw_.Map().Field(kRegRefSelect, kFieldRefSelect)->GetValue(), c.select);
    EXPECT_EQ((hw_.Control() >> kControlClockFaultBit) & 1u, 1u) << "the interrupt back on";
  }
  EXPECT_EQ(acqIF.SelectExternalReference(0), 1);
  EXPECT_EQ(hw_.Map().Field(kRegRefSelect, kFieldRefSelect)->GetValue(), 0u);
}

// The service rows' register files reach the input's own Pellow chip: a stored image loads back
// into that chip whatever it held since; a bad channel or path changes nothing.
TEST_F(TolviBoard, TheFrontEndRegisterFilesReachTheInputsPellowChip) {
  vantor::testing::TempRoot root;
  root.WriteFile("drives/c/scope/temp/placeholder", "");
  cTolviAcqIF acqIF;
  cPellowChip* chip = hw_.Pellow(2);
  ASSERT_NE(chip, nullptr);
  chip->SetGainVernier(1234);
  const char* name = "C:\\scope\\temp\\pellow3.txt";
  const intptr_t path = reinterpret_cast<intptr_t>(&name);
  ASSERT_EQ(acqIF.WriteFrontEndReg(0, 2, path), 0);
  EXPECT_NE(root.ReadFile("drives/c/scope/temp/pellow3.txt").find("1234"), std::string::npos);
  chip->SetGainVernier(77);
  ASSERT_NE(hw_.Pellow(1), nullptr);
  const int32_t other = hw_.Pellow(1)->Get(cPellowChip::kGainVernier);
  ASSERT_EQ(acqIF.ReadFrontEndReg(0, 2, path), 0);
  EXPECT_EQ(chip->Get(cPellowChip::kGainVernier), 1234);
  EXPECT_EQ(hw_.Pellow(1)->Get(cPellowChip::kGainVernier), other) << "another input's chip";
  const char* missing = "C:\\scope\\temp\\no such folder\\p.txt";
  EXPECT_NE(acqIF.ReadFrontEndReg(0, 2, reinterpret_cast<intptr_t>(&missing)), 0);
  EXPECT_NE(acqIF.WriteFrontEndReg(0, 4, path), 0);
  EXPECT_EQ(chip->Get(cPellowChip::kGainVernier), 1234);
}

// Bit 3 of the status is a probe event: the probe manager handles it (its wait cursor brackets
// the event); without the bit it is not asked.
struct cCountingProbeNeighbours : cProbeManagerNeighbours {
  void BeginWait() override { ++events; }
  int32_t events = 0;
};

TEST_F(TolviBoard, AProbeEventReachesTheProbeManager) {
  auto owned = std::make_unique<cCountingProbeNeighbours>();
  cCountingProbeNeighbours* probes = owned.get();
  InstallProbeManagerNeighbours(std::move(owned));
  ASSERT_NE(g_ProbeManager, nullptr);
  for (const auto& [status, events] : {std::pair{0x0u, 0}, std::pair{kStatusProbeEvent, 1},
                                       std::pair{kStatusProbeEvent | 0x4u, 2}}) {
    hw_.SetStatus(status);
    hw_.PollStatus();
    EXPECT_EQ(probes->events, events) << status;
  }
  InstallProbeManagerNeighbours(nullptr);
}

// The board space up to its last shared register the map reaches.
constexpr size_t kBoardSpaceBytes = kBoardSharedC + sizeof(uint32_t);

// The board space's interrupt-enable register: every poll enables the status interrupt again,
// except one that stopped at an unacknowledged overload.
class TolviBoardSpace : public TolviBoard {
 protected:
  void SetUp() override {
    saved_ = g_pBoardWindow;
    g_pBoardWindow = space_.data();
    TolviBoard::SetUp();
  }
  void TearDown() override {
    TolviBoard::TearDown();
    g_pBoardWindow = saved_;
  }
  uint8_t IntEnable() const { return space_[kBoardIntEnable]; }
  std::vector<uint8_t> space_ = std::vector<uint8_t>(kBoardSpaceBytes);
  uint8_t* saved_ = nullptr;
};

TEST_F(TolviBoardSpace, OnlyAnUnacknowledgedOverloadLeavesTheStatusInterruptOff) {
  ASSERT_NE(hw_.Map().IntEnable(), nullptr);
  struct sCase {
    int32_t acknowledge;
    uint32_t status;
    bool enabled;
  };
  const sCase cases[] = {{0, 0x10u | kStatusFanFailure, false}, {0, 0x0u, true},
                         {1, 0x80u, true}, {0, kStatusProbeEvent, true}};
  for (const sCase& c : cases) {
    hw_.Map().IntEnable()->Write(0);
    hw_.SetOverloadAcknowledge(c.acknowledge);
    hw_.SetStatus(c.status);
    hw_.PollStatus();
    EXPECT_EQ((IntEnable() >> kIntEnablePollBit) & 1u, c.enabled ? 1u : 0u)
        << c.acknowledge << " " << c.status;
  }
  EXPECT_TRUE(boxes.empty()) << "the fan bit of the first poll waited";
}

// A bring-up whose n-th allocation fails, for every n: the step that lost its object is named
// in the start-up trace, and the records, the poll, the family's operations and the exit skip
// what is missing; so does the reset before acquisition without the converters' manager.
class cFailingHwObj : public cTolviHwObj {
 public:
  explicit cFailingHwObj(int32_t failAt) : failAt_(failAt) {}
  void SetStatus(uint32_t s) {
    if (auto* r = Map().Reg(kRegStatus)) r->Write(s);
  }
  int32_t allocations = 0;

 protected:
  bool MayAllocate() override { return allocations++ != failAt_; }
  void Beep(int32_t, int32_t) override {}

 private:
  int32_t failAt_;
};

TEST(TolviBoardAllocation, EveryFailedAllocationIsNamedAndSkipped) {
  g_CmdSwitches = sCmdSwitches{};
  g_InstrumentInfo.ClearHwPresent();
  InitUserMessages();
  ui::SetMessageBoxResponder([](const ui::MessageBoxRequest&) { return IDOK; });
  std::vector<uint8_t> memory(kBoardSpaceBytes);
  uint8_t* const saved = g_pBoardWindow;
  g_pBoardWindow = memory.data();
  g_HwPresent.store(1);  // the file store of a board-less run stays out of it
  int32_t total = 0;
  {
    cFailingHwObj whole(-1);
    whole.CreateNvRam();
    whole.Init();
    EXPECT_TRUE(whole.MissingObjects().empty());
    total = whole.allocations;
    whole.Exit();
    whole.DeleteNvRam();
  }
  ASSERT_GT(total, 20);
  std::vector<std::string> trace;
  StartupTraceSink previous = SetStartupTraceSink([&trace](const char* call) { trace.push_back(call); });
  for (int32_t n = 0; n < total; ++n) {
    SCOPED_TRACE(n);
    trace.clear();
    cFailingHwObj hw(n);
    hw.CreateNvRam();
    const int32_t nvram = hw.allocations;
    hw.Init();
    if (n >= nvram) {
      // The step itself, and those that are made of what it lost.
      EXPECT_FALSE(hw.MissingObjects().empty());
      for (const char* name : hw.MissingObjects()) {
        const std::string line = std::string(name) + ": not made";
        EXPECT_NE(std::find(trace.begin(), trace.end(), line), trace.end()) << line;
      }
    }
    // With its converters there, the reset waits out their power-up self test on the host's
    // clock: it runs where the converters' manager is the one missing.
    if (!hw.OstrelMgr()) hw.ResetBeforeAcquisition();
    hw.SetStatus(kStatusProbeEvent | kStatusClockFault | 0x20u | kStatusOneFan);
    hw.PollStatus();
    hw.SetCalSignalPath(1);
    cTolviAcqIF acqIF;
    acqIF.SelectExternalReference(1);
    acqIF.EnableAcqInterrupts();
    acqIF.GetMaxMemoryDepth();
    acqIF.GetChannelTimeOffset(0);
    hw.FlushNvRam();
    hw.Exit();
    hw.DeleteNvRam();
    ResetTolviFanReported();
  }
  SetStartupTraceSink(previous);
  ui::SetMessageBoxResponder(nullptr);
  g_HwPresent.store(0);
  g_pBoardWindow = saved;
  g_TolviBoardRevision = kRevisionUnread;
}

}  // namespace

