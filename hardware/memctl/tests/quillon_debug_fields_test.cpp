// The debug panel's register pages and simulation section as a service engineer drives them
// through the controls of group 41: each field writes its block register on the selected chip
// (through the selected port or read-out channel), the compound fields keep the blocks
// consistent, a refresh reads the chip back, the limits follow the chip, and the simulation
// section reports what it could not do.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hardware/memctl/quillon_debug_ops.h"
#include "hardware/memctl/quillon_debug_pages.h"
#include "hardware/memctl/quillon_debug_panel.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/sim/quillon_sim_client.h"
#include "hardware/memctl/tests/quillon_debug_lines.h"
#include "hardware/memctl/tests/quillon_test_rig.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"
#include "testing/acq_status_fake.h"

namespace quillon_debug_fields_test {

using namespace settings_test;
using namespace quillon_test;

std::vector<std::string>& g_lines = g_debugLines;
std::string g_hwType;
void HwTypeSink(const char* text) { g_hwType = text; }

// The status register of the acquisition control, and the RAM port's status (error) register.
constexpr uint32_t kAcqStatusReg = 368, kPortStatusReg = 369;
constexpr int32_t kTwoChannelSlot = 1;

class QuillonDebugFields : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lines.clear();
    rig = std::make_unique<cRig>(std::vector<int32_t>{0, 1, 4}, nullptr, nullptr,
                                 std::vector<std::pair<int32_t, int32_t>>{
                                     {kTwoChannelSlot, kQuillonTwoChannel}});
    for (int32_t s : {0, 1, 4})
      rig->models[s]->onRead = [this](uint32_t chip, uint32_t, uint32_t* v) {
        if (chip == kAcqStatusReg) *v = statusByte;
        else if (chip == kPortStatusReg) *v = errorByte;
        else return false;
        return true;
      };
    SetQuillonHwTypeSink(HwTypeSink);
    StartDebugPanel();
  }
  void TearDown() override {
    SetQuillonDebugStatusSink(nullptr);
    SetQuillonHwTypeSink(nullptr);
    rig.reset();
  }
  static uint16_t Set(int32_t id, int32_t v) { return SetDebugControl(id, v); }
  static void SetSeconds(int32_t id, double s) {
    SetControlDoubleById(41, id, s);
    UpdateControls(0, 44);
  }
  static void Press(int32_t id) { PressDebugControl(id); }
  static int32_t Field(int32_t id) { return g_QuillonDebugPanel.field[id]; }
  // A fresh instrument for the next case of a table.
  void Rebuild() {
    TearDown();
    SetUp();
  }

  std::unique_ptr<cRig> rig;
  uint32_t statusByte = 0, errorByte = 0;
};

TEST_F(QuillonDebugFields, EachFieldWritesItsRegisterOnTheSelectedChip) {
  using Reading = std::function<uint32_t(cQuillonChip&)>;
  struct Case {
    const char* what;
    int32_t slot;
    std::vector<std::pair<int32_t, int32_t>> selectors;  // set first
    int32_t id, value;
    Reading read;
    uint32_t expected;
  };
  const Case cases[] = {
      {"xor of the odd port", 0, {{kQdPort, 1}}, kQdXorPortByte, 0x5A,
       [](cQuillonChip& c) { return uint32_t{c.regCtl.xorByte[1]->GetShadow()}; }, 0x5A},
      {"the even port keeps its xor", 0, {{kQdPort, 1}}, kQdXorPortByte, 0x5A,
       [](cQuillonChip& c) { return uint32_t{c.regCtl.xorByte[0]->GetShadow()}; }, 0xFF},
      {"zero word of the even port", 0, {{kQdPort, 0}}, kQdZeroPortWord, 1,
       [](cQuillonChip& c) { return uint32_t{c.regCtl.zeroWord[0]->GetValue()}; }, 1},
      {"gray mode", 0, {}, kQdGrayMode, 1,
       [](cQuillonChip& c) { return uint32_t{c.regCtl.grayMode->GetValue()}; }, 1},
      {"gain of channel 0", 0, {}, kQdGain, -1200,
       [](cQuillonChip& c) { return uint32_t{c.gos.gain[0]->GetShadow()}; }, 0xFB50},
      {"gain of channel 1", kTwoChannelSlot, {{kQdChannelSelect, 1}}, kQdGain, 300,
       [](cQuillonChip& c) { return uint32_t{c.gos.gain[1]->GetShadow()}; }, 300},
      {"channel 0 keeps its gain", kTwoChannelSlot, {{kQdChannelSelect, 1}}, kQdGain, 300,
       [](cQuillonChip& c) { return uint32_t{c.gos.gain[0]->GetShadow()}; }, 0x4000},
      {"post shift scaling", 0, {}, kQdShiftScaling, 3,
       [](cQuillonChip& c) { return uint32_t{c.gos.scaling[0]->GetValue()}; }, 3},
      {"low saturation out", 0, {}, kQdLoSatOut, -7,
       [](cQuillonChip& c) { return uint32_t{c.gos.loOut[0]->GetShadow()}; }, 0xFFF9},
      {"filter threshold", 0, {}, kQdFilterThreshold, 9,
       [](cQuillonChip& c) { return uint32_t{c.filter.threshold->GetValue()}; }, 9},
      {"corrector RAM word at the offset", 0, {{kQdRamOffset, 17}}, kQdRamValue, -5,
       [](cQuillonChip& c) { return uint32_t{c.linCor.ram[0]->Word(17)}; }, 0xFFFB},
      {"dither bias", 0, {}, kQdPrbsBias, 31,
       [](cQuillonChip& c) { return uint32_t{c.linCor.bias->GetShadow()}; }, 31},
      {"min/max pass-thru", 0, {}, kQdMinMaxPassThru, 0,
       [](cQuillonChip& c) { return uint32_t{c.linCor.minMaxPassThru->GetValue()}; }, 0},
      {"interleave phase", 0, {}, kQdInterleavePhase, 1,
       [](cQuillonChip& c) { return uint32_t{c.recon.phase->GetValue()}; }, 1},
      {"coefficient at the id", 0, {{kQdCoefId, 5}}, kQdCoefData, 1234,
       [](cQuillonChip& c) {
         return uint32_t{c.recon.ram[5 / c.recon.ramWords]->Word(5 % c.recon.ramWords)};
       },
       1234},
      {"read-out channel", kTwoChannelSlot, {}, kQdChannelSelect, 1,
       [](cQuillonChip& c) { return uint32_t{c.reducer.channelSelect->GetValue()}; }, 1},
      {"the saturation block follows the read-out channel", kTwoChannelSlot, {},
       kQdChannelSelect, 1, [](cQuillonChip& c) { return uint32_t{c.gos.first->GetValue()}; }, 1},
      {"muxing on a two-channel chip", kTwoChannelSlot, {}, kQdMuxing, 1,
       [](cQuillonChip& c) { return static_cast<uint32_t>(c.portMode); }, 1},
  };
  for (const Case& c : cases) {
    Rebuild();
    Set(kQdChip, c.slot);
    for (auto [id, v] : c.selectors) Set(id, v);
    Set(c.id, c.value);
    EXPECT_EQ(c.read(rig->Chip(c.slot)), c.expected) << c.what;
  }
}

TEST_F(QuillonDebugFields, TheCompressorTypeKeepsSeedsIntervalAndReducerConsistent) {
  constexpr int32_t kLfd = 2, kAnalogPass = 0, kSd = 1;
  cQuillonChip& c = rig->Chip(0);
  Set(kQdCmprType, kLfd);  // a type that dithers with a PRBS
  EXPECT_EQ(c.compressor.Type(), kLfd);
  EXPECT_EQ(c.compressor.Interval(), CompressorType(kLfd)->minimum);
  EXPECT_NE(c.compressor.GetSeed(0), 0u);
  EXPECT_EQ(c.reducer.Type(), kLfd);
  EXPECT_EQ(Field(kQdChan0Seed), static_cast<int32_t>(c.compressor.GetSeed(0)));
  Set(kQdCmprType, kAnalogPass);
  EXPECT_EQ(c.compressor.GetSeed(0), 0u);
  EXPECT_EQ(c.reducer.Type(), kAnalogPass);
  // An interval off the type's step is brought to an allowed one, and the field shows it.
  Set(kQdCmprType, kSd);
  const sCompressorType* sd = CompressorType(kSd);
  const uint32_t asked = sd->minimum + 1;
  Set(kQdCmprInterval, static_cast<int32_t>(asked));
  EXPECT_EQ(c.compressor.Interval(), c.compressor.RoundInterval(asked));
  EXPECT_EQ(Field(kQdCmprInterval), static_cast<int32_t>(c.compressor.Interval()));
}

TEST_F(QuillonDebugFields, DelaysAreCountsOfTheTimerPeriod) {
  cQuillonChip& c = rig->Chip(0);
  const double period = c.timerBlock.CounterPeriod();
  ASSERT_GT(period, 0.0);
  SetSeconds(kQdCh1PostTrigDelay, 99.6 * period);
  EXPECT_EQ(c.timerBlock.counter[1]->LastLow(), 100u);
  EXPECT_NEAR(g_QuillonDebugPanel.postTrigDelay[1], 100 * period, period * 1e-6);
  EXPECT_EQ(c.timerBlock.counter[0]->LastLow(), 0u);
}

TEST_F(QuillonDebugFields, ARefreshReadsTheChipBack) {
  cQuillonChip& c = rig->Chip(0);
  c.gos.SetOffset(0, 321);
  c.filter.passThru->Write(0);
  c.regCtl.xorByte[0]->Write(0x3C);
  c.recon.ratio->Write(3);
  Press(kQdRefresh);
  EXPECT_EQ(g_QuillonDebugPanel.interpRatio, 4);
  c.recon.ratio->Write(2);  // no ratio of the list: the list keeps its entry
  Press(kQdRefresh);
  EXPECT_EQ(g_QuillonDebugPanel.interpRatio, 4);
  EXPECT_EQ(Field(kQdOffset), 321);
  EXPECT_EQ(Field(kQdFilterPassThru), 0);
  EXPECT_EQ(Field(kQdXorPortByte), 0x3C);
}

TEST_F(QuillonDebugFields, LiveRegistersAreReadOnlyUnderHwAccess) {
  statusByte = 0x1A5;
  errorByte = 0x02;
  Set(kQdBlock, 11);
  Press(kQdRefresh);
  EXPECT_EQ(Field(kQdStatusRegister), 0);  // not under Peek
  Set(kQdOperation, kQdOpHwAccess);
  EXPECT_EQ(Field(kQdStatusRegister), 0xA5);
  EXPECT_EQ(Field(kQdErrorRegister), 0x02);
  // A reading is not set from outside.
  EXPECT_NE(Set(kQdStatusRegister, 7), kResultChanged);
  EXPECT_EQ(Field(kQdStatusRegister), 0xA5);
}

TEST_F(QuillonDebugFields, TheHardwareTypeNamesKindAndMaster) {
  struct Case {
    int32_t slot;
    const char* text;
  } cases[] = {{0, "1 Ch Anlg Mstr"}, {kTwoChannelSlot, "2 Ch Anlg Slv"}, {4, "16 Ch Dig Slv"}};
  for (const Case& c : cases) {
    Set(kQdChip, c.slot);
    EXPECT_EQ(g_hwType, c.text) << c.slot;
  }
}

TEST_F(QuillonDebugFields, TheChoicesFollowTheChip) {
  // Only installed slots; the second read-out channel only on a two-channel chip.
  EXPECT_NE(Set(kQdChip, 3), kResultChanged);
  EXPECT_EQ(g_QuillonDebugPanel.chip, 0);
  EXPECT_NE(Set(kQdChannelSelect, 1), kResultChanged);
  Set(kQdChip, kTwoChannelSlot);
  EXPECT_EQ(Set(kQdChannelSelect, 1), kResultChanged);
  // Channel 0 of a two-channel chip starts after the record's header.
  Set(kQdChannelSelect, 0);
  Set(kQdStartAddress, 4);
  EXPECT_EQ(Field(kQdStartAddress), 32);
  // With all hardware present no slot may be simulated.
  EXPECT_NE(Set(kQdSimulation, 0), kResultChanged);
  EXPECT_FALSE(rig->mgr->SimulationSet().Test(kTwoChannelSlot));
}

// Row Skip may be switched on only where the reducer can skip rows: a mode that skips, with rows
// shorter than the interval.
TEST_F(QuillonDebugFields, RowSkipIsOfferedOnlyWhereTheRowsAreShorterThanTheInterval) {
  constexpr int32_t kSkippingMode = 2;
  struct Case {
    const char* what;
    int32_t devices;
    int32_t interval;
    bool offered;
  } cases[] = {{"rows of 8, interval 16", 1, 16, true},
               {"rows of 8, interval 15", 1, 15, false},
               {"rows of 16, interval 16", 2, 16, false},
               {"rows of 16, interval 32", 2, 32, true}};
  const int32_t devices = QuillonMemGeometry().devices;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rebuild();
    QuillonMemGeometry().devices = c.devices;
    Set(kQdRdcrType, kSkippingMode);
    Set(kQdRdcrInterval, c.interval);
    ASSERT_EQ(static_cast<int32_t>(rig->Chip(0).reducer.GetInterval()), c.interval);
    Set(kQdRowSkip, 0);
    EXPECT_EQ(Set(kQdRowSkip, 1) == kResultChanged, c.offered);
    EXPECT_EQ(Field(kQdRowSkip), c.offered ? 1 : 0);
  }
  QuillonMemGeometry().devices = devices;
}

TEST_F(QuillonDebugFields, MuxingIsRefusedOnAOneChannelChip) {
  Set(kQdMuxing, 1);
  EXPECT_EQ(g_lines, std::vector<std::string>{"Muxing Not Allowed"});
  EXPECT_EQ(Field(kQdMuxing), 0);
  EXPECT_EQ(rig->Chip(0).portMode, 0);
}

TEST_F(QuillonDebugFields, TheSimulationSectionReportsWhatItCannotDo) {
  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a start without simulated slots", [] { Set(kQdStartSimulation, 0); },
       {"Set of Simulation Quillons is Empty"}},
      {"a start without a server",
       [] {
         g_InstrumentInfo.ClearHwPresent();
         Set(kQdSimulation, 0);
         Set(kQdStartSimulation, 0);
       },
       {"Unable To Connect To Server"}},
      {"a copy of a hardware slot",
       [] {
         Set(kQdSimOperation, 2);
         Press(kQdSimExecute);
       },
       {"Copying Hardware State To Simulation ...", "Unable To Perform Copy"}},
      {"a copy back to hardware",
       [] {
         Set(kQdSimOperation, 3);
         Press(kQdSimExecute);
       },
       {"Copying Simulation State To Hardware ...", "Unable To Perform Copy"}},
  };
  for (const Case& c : cases) {
    Rebuild();
    c.act();
    EXPECT_EQ(g_lines, c.lines) << c.what;
    EXPECT_EQ(Field(kQdStartSimulation), 1) << c.what;  // left at End
    EXPECT_FALSE(rig->mgr->IsSwitchedToSimulation()) << c.what;
  }
}

// A simulation server that takes every request; its finish request may go unacknowledged.
class cAcceptingServer : public cQuillonSimClient {
 public:
  cAcceptingServer() : cQuillonSimClient("127.0.0.1", 0) {}
  bool finishAcknowledged = true;
  bool connected = false;
  bool IsConnected() override { return connected; }
  bool Connect() override { return connected = true; }
  void Disconnect() override { connected = false; }
  bool CheckConnection(char* text) override {
    if (text) std::snprintf(text, kCheckTextBytes, "Connection OK, Server Ready");
    return connected = true;
  }
  bool SendFinish() override { return finishAcknowledged; }
  bool SendConfiguration(const int32_t*, uint32_t, int32_t, const char*, const char*) override {
    return true;
  }
  bool AdvanceTime(uint32_t) override { return true; }
  void SetTwoChannel(int32_t, int32_t) override {}
  bool SeedTrigger() override { return true; }
  bool StepTrigger() override { return true; }
  int32_t SetPattern(int32_t, int32_t, int32_t) override { return 1; }
  uint32_t ReadRegister(uint32_t, uint32_t) override { return 0; }
  void WriteRegister(uint32_t, uint32_t, uint32_t) override {}
  bool StartTransfer() override { return true; }
  bool WriteMemory(uint32_t, uint32_t) override { return true; }
  bool ReadMemory(uint32_t, void*, uint32_t) override { return true; }
};

// Started, the simulation initialises the chips with the acquisition status re-initialised (no
// time-out of an earlier record left); ended, it goes back to the hardware, its clocks running. A server
// that does not acknowledge the end keeps the simulation, and the panel says so rather than that
// it ended.
TEST(QuillonDebugSimulation, StartAndEndSwitchTheChipsAndAnUnacknowledgedEndIsNoEnd) {
  struct Case {
    const char* what;
    bool acknowledged;
    int32_t control;
    const char* last;
  } cases[] = {{"acknowledged", true, 1, "Simulation Ended"},
               {"not acknowledged", false, 0, "Unable To End Simulation"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_lines.clear();
    auto server = std::make_unique<cAcceptingServer>();
    cAcceptingServer* s = server.get();
    cRig rig({0, 1}, std::move(server));
    fake::MemoryAcqStatus status;
    cAcqStatus* before = g_pAcqStatus;
    g_pAcqStatus = &status;
    status.SetTimeoutBit(1);
    StartDebugPanel();
    // Both chips' boards are there, but not all hardware: a slot may be simulated.
    g_InstrumentInfo.ClearHwPresent();
    g_InstrumentInfo.SetHwPresent(0);
    g_InstrumentInfo.SetHwPresent(1);
    SetDebugControl(kQdSimulation, 0);
    SetDebugControl(kQdStartSimulation, 0);
    EXPECT_TRUE(rig.mgr->IsSwitchedToSimulation());
    EXPECT_EQ(status.GetTimeoutFlag(), 0);
    ASSERT_FALSE(g_lines.empty());
    EXPECT_EQ(g_lines.back(), "Quillon State Initialized");
    s->finishAcknowledged = c.acknowledged;
    SetDebugControl(kQdStartSimulation, 1);
    EXPECT_EQ(rig.mgr->IsSwitchedToSimulation(), !c.acknowledged);
    // Back on the hardware the chips are set up again: the ADC clocks run.
    if (c.acknowledged) EXPECT_TRUE(g_pQuillonUtil->ClocksRunning());
    EXPECT_EQ(g_QuillonDebugPanel.field[kQdStartSimulation], c.control);
    ASSERT_FALSE(g_lines.empty());
    EXPECT_EQ(g_lines.back(), c.last);
    s->finishAcknowledged = true;
    rig.mgr->SwitchToHardware();
    SetQuillonDebugStatusSink(nullptr);
    g_pAcqStatus = before;
  }
}

}  // namespace quillon_debug_fields_test
