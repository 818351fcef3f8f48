/*
 * Covers the manager that keeps the chips of the slots and can swap some of them for simulated
 * ones, and the calibration of the chips' RAM ports. Simulation is entered in steps: AddToSimSet
 * collects slots, SwitchToSimulation connects to the server and puts simulated chips in their
 * place, and SwitchToHardware undoes this once the server acknowledges the finish. The calibration
 * tests go from the tap table, through choosing an entry from the words read, to writing that
 * entry into a chip.
 */
#include "hardware/memctl/quillon_mgr.h"

#include <gtest/gtest.h>

#include "hardware/memctl/tests/quillon_test_model.h"
#include "hardware/memctl/tests/quillon_test_rig.h"

namespace quillon_mgr_test {

using namespace quillon_test;

// A simulation server that answers every request.
class cAnsweringClient : public cRecordingSimClient {
 public:
  bool finishAck = true;
  bool Connect() override { return connected = true; }
  void Disconnect() override { connected = false; }
  bool CheckConnection(char* message) override {
    std::snprintf(message, 16, "%s", "up");
    return true;
  }
  bool SendFinish() override { return finishAck; }
};

struct SimRig {
  cAnsweringClient* client;
  std::unique_ptr<cRig> rig;
  // The raw pointer is taken before the client moves into the rig, so a test can change its
  // answers later. Hardware presence is cleared because AddToSimSet takes no new slot while
  // hardware is present.
  SimRig() {
    auto c = std::make_unique<cAnsweringClient>();
    client = c.get();
    rig = std::make_unique<cRig>(std::vector<int32_t>{0, 2, 4}, std::move(c));
    g_InstrumentInfo.ClearHwPresent();
  }
  cQuillonMgr& Mgr() { return *rig->mgr; }
};

TEST(QuillonMgr, SwitchMessagesAndTheMasterMovingAndReturning) {
  SimRig r;
  char message[kQuillonMessageBytes];
  EXPECT_FALSE(r.Mgr().SwitchToSimulation(message));
  EXPECT_STREQ(message, "Set of Simulation Quillons is Empty");
  ASSERT_TRUE(r.Mgr().AddToSimSet(2));
  ASSERT_TRUE(r.Mgr().AddToSimSet(4));
  ASSERT_EQ(r.Mgr().Master(), 0);
  ASSERT_TRUE(r.Mgr().SwitchToSimulation(message));
  // Slot 0 is not in the set, so the master role passes to slot 2; it goes back to 0 with the
  // hardware.
  EXPECT_EQ(r.Mgr().Master(), 2);
  EXPECT_TRUE(r.Mgr().IsSimulated(2));
  EXPECT_FALSE(r.Mgr().IsSimulated(0));
  EXPECT_EQ(r.Mgr().Live(2)->master, 1);
  EXPECT_EQ(r.Mgr().CurrentTimer(), r.rig->simTimer);
  EXPECT_EQ(r.rig->vars.registerMode, 0);
  // Three entries per chip, enough for six slots. The second chip starts at list[3] with its slot,
  // followed by its kind.
  int32_t list[18];
  EXPECT_EQ(r.Mgr().GetSimChipList(list), 2);
  EXPECT_EQ(list[3], 4);
  EXPECT_EQ(list[4], 3);  // the digital kind
  EXPECT_FALSE(r.Mgr().SwitchToSimulation(message));
  EXPECT_STREQ(message, "Hardware is Already Switched to Simulation");
  // A finish that is not acknowledged keeps the simulation.
  r.client->finishAck = false;
  r.Mgr().SwitchToHardware();
  EXPECT_TRUE(r.Mgr().IsSwitchedToSimulation());
  r.client->finishAck = true;
  r.Mgr().SwitchToHardware();
  EXPECT_FALSE(r.Mgr().IsSwitchedToSimulation());
  EXPECT_EQ(r.Mgr().Master(), 0);
  EXPECT_EQ(r.Mgr().Live(0)->master, 1);
  EXPECT_EQ(r.Mgr().Live(2), r.Mgr().Hardware(2));
  EXPECT_EQ(r.rig->vars.registerMode, 2);
}

TEST(QuillonMgr, ServerThatDoesNotAnswerLeavesTheHardware) {
  cRig rig({0});
  g_InstrumentInfo.ClearHwPresent();
  char message[kQuillonMessageBytes];
  ASSERT_TRUE(rig.mgr->AddToSimSet(0));
  EXPECT_FALSE(rig.mgr->SwitchToSimulation(message));  // the client never connects
  EXPECT_STREQ(message, "Unable To Connect To Server");
  EXPECT_FALSE(rig.mgr->IsSwitchedToSimulation());
  EXPECT_FALSE(rig.mgr->IsSimulated(0));
  EXPECT_FALSE(rig.mgr->SaveChipState(7, 2));
}

TEST(QuillonMgr, SimulationSetLimits) {
  SimRig r;
  cQuillonMgr& m = r.Mgr();
  EXPECT_TRUE(m.AddToSimSet(0));
  EXPECT_TRUE(m.AddToSimSet(2));
  EXPECT_FALSE(m.AddToSimSet(4));  // a third slot
  EXPECT_FALSE(m.AddToSimSet(6));  // outside the slots
  EXPECT_FALSE(m.AddToSimSet(-1));
  // This frees a place in the set, so the refusal of slot 4 below comes from the hardware being
  // present and not from the limit of two.
  m.RemoveFromSimSet(2);
  g_InstrumentInfo.SetHwPresent(cInstrumentInfo::kAllHwPresent);
  EXPECT_FALSE(m.AddToSimSet(4));  // hardware present: no new slot
  EXPECT_TRUE(m.AddToSimSet(0));   // one already in the set stays
}

TEST(QuillonMgr, CopiesNeedTheSimulatorAndEqualPortModes) {
  SimRig r;
  cQuillonMgr& m = r.Mgr();
  EXPECT_FALSE(m.CopyHwToSim(0));  // not simulated
  m.AddToSimSet(0);
  char message[kQuillonMessageBytes];
  ASSERT_TRUE(m.SwitchToSimulation(message));
  EXPECT_TRUE(m.CopyHwToSim(0));
  m.Hardware(0)->portMode = 1;
  EXPECT_FALSE(m.CopyHwToSim(0));
  // Of the two copies, only the one towards the simulator is refused for differing port modes; the
  // copy back goes through with the modes still unequal.
  EXPECT_TRUE(m.CopySimToHw(0));
  EXPECT_TRUE(m.SaveChipState(0, 2));
  m.Saved(0)->portMode = 2;
  EXPECT_FALSE(m.RestoreChipState(0, 2));  // a simulated chip compares port modes
  EXPECT_TRUE(m.RestoreChipState(2, 2));   // a hardware chip does not
}

TEST(QuillonMgr, ChipsOfTheSlotsAndSources) {
  cRig rig({0, 4});
  EXPECT_EQ(rig.mgr->GetChipForSource(4), rig.mgr->Live(4));
  EXPECT_EQ(rig.mgr->Live(4)->kind, 3);
  EXPECT_EQ(rig.mgr->GetChipForSource(6), nullptr);
  EXPECT_EQ(rig.mgr->Live(1), nullptr);
  EXPECT_EQ(rig.mgr->CreateChip(6, 1), nullptr);
  EXPECT_TRUE(AnyQuillonChipAvailable());
  EXPECT_FALSE(rig.mgr->SetTimers(std::make_unique<cVirtualTimer>(),
                                  std::make_unique<cVirtualTimer>()));  // chips exist
  rig.mgr->DeleteChips();
  EXPECT_FALSE(AnyQuillonChipAvailable());
  char message[kQuillonMessageBytes];
  EXPECT_FALSE(RunRamCalibration(message));
  EXPECT_STREQ(message, "No functional Quillons to Calibrate");
  // Having no chips makes the calibration fail with a text, but the test acquisition still returns
  // 1.
  EXPECT_EQ(RunMemCtlTestAcq(), 1);
}

// ---- RAM calibration

TEST(QuillonRamCal, TapTable) {
  EXPECT_EQ(RamTapEntry(0).coarse, -1);
  EXPECT_EQ(RamTapEntry(0).fine, 4);
  EXPECT_EQ(RamTapEntry(12).fine, 0);
  EXPECT_EQ(RamTapEntry(39).coarse, 3);
  EXPECT_EQ(RamTapEntry(39).fine, 3);
}

// The port reads A at taps 3-9, neither pattern at 10-13 and B from 14 on. The gap does not fail
// it, because B still follows A. The entry indexes the tap table, not the 32 words, so it can lie
// past them, as the 35 of the failing port does.
TEST(QuillonRamCal, PortSettlesInTheMiddleOfItsWindow) {
  const uint32_t a = 0x55AAAAAA, b = 0xAA555555;
  uint32_t words[32] = {};
  for (int t = 3; t <= 9; ++t) words[t] = a;
  for (int t = 14; t < 32; ++t) words[t] = b;
  int32_t entry = -1;
  EXPECT_TRUE(EvaluateRamPort(words, a, b, &entry));
  EXPECT_EQ(entry, 16);
  EXPECT_EQ(RamTapEntry(entry).coarse, 1);
  EXPECT_EQ(RamTapEntry(entry).fine, 4);
  // A port that never reads A fails and still gets a setting.
  uint32_t none[32] = {};
  EXPECT_FALSE(EvaluateRamPort(none, a, b, &entry));
  EXPECT_EQ(entry, 35);
  // A without a following B fails too.
  for (int t = 14; t < 32; ++t) words[t] = 0;
  EXPECT_FALSE(EvaluateRamPort(words, a, b, &entry));
}

TEST(QuillonRamCal, TapIsProgrammedPerPort) {
  cRig rig({0});
  cQuillonChip& c = rig.Chip(0);
  // Starting from all ones shows which bits are touched: clearing bits 4-5 for port 2 turns 0xFF
  // into 0xCF, and coarse 1 adds 0x10, giving 0xDF. At two bits a port the byte has room for ports
  // 0-3 only.
  c.acqMem.portTiming->Write(0xFF);
  ProgramRamTap(c, 2, RamTapEntry(16));
  EXPECT_EQ(c.acqMem.portTiming->GetShadow(), 0xDF);  // bits 4-5 take coarse 1
  EXPECT_EQ(c.slice.delay[11]->GetShadow(), 4);
  ProgramRamTap(c, 4, RamTapEntry(16));  // no such port
  EXPECT_EQ(c.acqMem.portTiming->GetShadow(), 0xDF);
}

}  // namespace quillon_mgr_test
