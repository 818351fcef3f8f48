// The Kandor board's bring-up without a device: the graph in its order on plain memory and every
// global cleared at Exit; the revision's fields, the overload enable, the controllers by model,
// the secondary chip's objects, a failed allocation, and the board's overload event.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "acquisition/acq_status.h"
#include "acquisition/timer_if.h"
#include "calibration/cal_mgr.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "core/user_messages.h"
#include "families/kandor/kandor_acq_hw_vars.h"
#include "families/kandor/kandor_cal_mgr.h"
#include "families/kandor/kandor_dacs.h"
#include "families/kandor/kandor_hw_obj.h"
#include "families/kandor/kandor_probe_mgr.h"
#include "families/kandor/kandor_quillon_board.h"
#include "families/kandor/kandor_relays.h"
#include "families/kandor/kandor_trigger_if.h"
#include "families/kandor/tests/kandor_test_window.h"
#include "hardware/memctl/quillon_mgr.h"
#include "platform/ui/message_box.h"
#include "signals/constant_sets.h"
#include "trigger/drivers/logic_trig.h"
#include "trigger/drivers/vex_krn_trigger.h"
#include "trigger/drivers/vex_lt_trigger.h"
#include "trigger/trig_driver.h"
#include "trigger/trigger_latch.h"

namespace kandor_board_test {

using namespace Kandor;

// A board whose revision the test gives and whose named step runs out of memory.
class TestBoard : public cKandorHwObj {
 public:
  // With failing left null no step fails and the bring-up runs through.
  explicit TestBoard(int32_t revision, const char* failing = nullptr)
      : revision_(revision), failing_(failing) {}
  int32_t ReadRevision() override { return revision_; }
  // Throws what a failed operator new would throw, just before the named step. The comparison is
  // exact, so the test must give the step's whole name, including the "Kandor: " prefix.
  void BeforeStep(const char* name) override {
    if (failing_ && std::strcmp(name, failing_) == 0) throw std::bad_alloc();
  }

 private:
  int32_t revision_;
  // Only the pointer is kept, so the text must outlive the board; a string literal does.
  const char* failing_;
};

struct Closing : cUserMessageNeighbours {
  void CloseMainWindow() override { ++closes; }
  int closes = 0;
};

// Every test starts as model 11. TearDown puts the two command switches and the model back even
// when an assertion has ended the test early, since they are globals that the next test would see.
class KandorBoard : public ::testing::Test {
 protected:
  static void Select(int32_t model) { kandor_test::SelectModel(model); }
  void SetUp() override { Select(11); }
  void TearDown() override {
    g_CmdSwitches.krn = 0;
    g_CmdSwitches.disableOverload = 0;
    Select(0);
  }
  // Copies the bytes rather than casting the pointer, so any offset and register width can be read
  // without alignment or aliasing trouble. The offset is in bytes from the register base.
  template <class T>
  static T At(const cKandorHwObj& hw, uint32_t offset) {
    T v;
    std::memcpy(&v, hw.RegisterBase() + offset, sizeof v);
    return v;
  }
};

TEST_F(KandorBoard, TheGraphComesUpInOrderOnPlainMemoryAndExitClearsEveryGlobal) {
  TestBoard hw(1);
  hw.Init();
  // Copied into strings so the whole order can be compared in one go. A new bring-up step, or a
  // changed order, must be entered in the expected list at the same place.
  const std::vector<std::string> order(hw.BuiltObjects().begin(), hw.BuiltObjects().end());
  const std::vector<std::string> expected = {
      "Kandor: board-control registers", "Kandor: board timer",
      "Kandor: latch fields and hold relays", "Kandor: DAC channels",
      "Kandor: memory-controller utility", "Kandor: acquisition variables",
      "Kandor: trigger chip interfaces", "Kandor: calibrator", "Kandor: pulse relays",
      "Kandor: probe objects and manager", "Kandor: memory-controller manager",
      "Kandor: acquisition status", "Kandor: memory-controller control latch",
      "Kandor: sample-rate model", "Kandor: muxing configuration", "Kandor: calibration manager", "Kandor: relay tables",
      "Kandor: trigger driver", "Kandor: window template and loops"};
  EXPECT_EQ(order, expected);
  EXPECT_TRUE(hw.MissingObjects().empty());
  EXPECT_NE(g_pBoardControl, nullptr);
  EXPECT_NE(g_pDacs, nullptr);
  EXPECT_NE(g_pPulseRelays, nullptr);
  EXPECT_NE(g_pInputRelays, nullptr);
  // The general and the family's pointer must name the same object, so code using either one sees
  // the same status. The calibration manager is checked the same way against the board's own
  // accessor.
  EXPECT_EQ(g_pAcqStatus, g_pKandorAcqStatus);
  EXPECT_EQ(g_pCalMgr, hw.CalMgr());
  EXPECT_NE(gKandorAcqHwVars, nullptr);
  EXPECT_NE(gKandorQuillonHwVars, nullptr);
  EXPECT_EQ(PrimaryTriggerChip().GetChipIF(), gKandorVexIIIF);
  // The driver's type depends on the trigger chips present: revision 1 without the krn switch has
  // the logic trigger, hence cVexLTTrigger.
  EXPECT_NE(dynamic_cast<cVexLTTrigger*>(g_pTrigDriver), nullptr);
  EXPECT_NE(dynamic_cast<cKandorProbeManager*>(g_ProbeManager), nullptr);
  EXPECT_NE(KandorProbeChip(), nullptr);
  hw.Exit();
  EXPECT_TRUE(hw.BuiltObjects().empty());
  // The pointers have different types, so each is cast to const void* to fit one list. The list is
  // built after Exit and therefore holds the values Exit left; a global added to the bring-up
  // should be added here as well.
  for (const void* global :
       {static_cast<const void*>(g_pBoardControl), static_cast<const void*>(g_pControlFields),
        static_cast<const void*>(g_pAcqControlFields), static_cast<const void*>(g_pDacs),
        static_cast<const void*>(g_pHoldRelays), static_cast<const void*>(g_pPulseRelays),
        static_cast<const void*>(g_pInputRelays), static_cast<const void*>(g_pKandorCalibrator),
        static_cast<const void*>(g_pKandorAcqStatus), static_cast<const void*>(g_pAcqStatus),
        static_cast<const void*>(g_pKandorMemCtlLatch),
        static_cast<const void*>(g_pCalMgr), static_cast<const void*>(g_pQuillonMgr),
        static_cast<const void*>(gKandorAcqHwVars), static_cast<const void*>(gKandorQuillonHwVars),
        static_cast<const void*>(gKandorVexIIIF), static_cast<const void*>(gKandorKrnIF),
        static_cast<const void*>(gKandorLogicTrigIF), static_cast<const void*>(g_pKrnRegPort),
        static_cast<const void*>(g_pTrigDriver), static_cast<const void*>(g_ProbeManager),
        static_cast<const void*>(KandorProbeChip())})
    EXPECT_EQ(global, nullptr);
  EXPECT_EQ(gChannelRelays[2][1], nullptr);
}

// Revision 0 has its own relay layout, the offset DACs' chip selects 0-3 and 2 in the low field of
// the acquisition control register; the others 3-0 and 0.
TEST_F(KandorBoard, TheRevisionChoosesTheOffsetSelectsAndTheLowControlField) {
  struct Case {
    int32_t revision;
    uint32_t lowField;
    uint32_t selects[4];
    uint32_t relayRegister;  // channel 3's 10x attenuator relay
    uint16_t relayMask;
  };
  // Revisions 1 and 5 expect the same values, which shows that only revision 0 is set apart and
  // that bit 2 of the revision plays no part here.
  const Case cases[] = {{0, 2, {0, 1, 2, 3}, kRegRelaysF, 0x40},
                        {1, 0, {3, 2, 1, 0}, kRegRelaysE, 0x2000},
                        {5, 0, {3, 2, 1, 0}, kRegRelaysE, 0x2000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.revision);
    TestBoard hw(c.revision);
    hw.Init();
    EXPECT_EQ(At<uint32_t>(hw, kRegAcqControlFields) & kFieldLowControl, c.lowField);
    for (int32_t ch = 0; ch < 4; ++ch) EXPECT_EQ(g_pDacs->offset[ch]->ChipSelect(), c.selects[ch]);
    // The register may already hold bits from Init, so its value is taken first and masked out
    // afterwards. What remains is the bit this relay alone set: 0x40 in kRegRelaysF for revision
    // 0, 0x2000 in kRegRelaysE for the others.
    const uint16_t before = At<uint16_t>(hw, c.relayRegister);
    g_pRelayFields->atten10[2]->Write(1);
    EXPECT_EQ(At<uint16_t>(hw, c.relayRegister) & ~before, c.relayMask);
    hw.Exit();
  }
}

TEST_F(KandorBoard, DisableOverloadNeverSetsTheOverloadEnable) {
  for (int32_t disable : {0, 1}) {
    SCOPED_TRACE(disable);
    g_CmdSwitches.disableOverload = disable;
    TestBoard hw(1);
    hw.Init();
    // The bring-up bits must be there in both runs; only the overload enable follows the switch.
    EXPECT_EQ(At<uint8_t>(hw, kRegControlByte) & kControlBringUp, kControlBringUp);
    EXPECT_EQ((At<uint8_t>(hw, kRegControlByte) & kControlOverloadEnable) != 0, disable == 0);
    // An overload event puts the enable back only when overloads are on.
    hw.RegisterBase()[kRegEventByte] = kEventOverload;
    // Cleared after Init, so an enable bit found below can only have been set by PollStatus while
    // it serviced the event.
    hw.RegisterBase()[kRegControlByte] = 0;
    hw.PollStatus();
    EXPECT_EQ((At<uint8_t>(hw, kRegControlByte) & kControlOverloadEnable) != 0, disable == 0);
    hw.Exit();
  }
}

TEST_F(KandorBoard, TheModelDecidesTheMemoryControllers) {
  struct Case {
    int32_t model;
    std::vector<int32_t> controllers;
  };
  // The controllers need not be consecutive: model 13 has 0, 1 and 4 but neither 2 nor 3. The loop
  // below tries slots 0 to 5, so a controller made in a slot that is not listed fails the
  // comparison too.
  const Case cases[] = {{7, {0, 1}}, {11, {0, 1, 2, 3}}, {13, {0, 1, 4}}, {19, {0, 1, 2, 3, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    Select(c.model);
    TestBoard hw(1);
    hw.Init();
    std::vector<int32_t> made;
    // The manager is tested for null first, so a bring-up that made none gives an empty list and a
    // failed comparison instead of a crash.
    for (int32_t slot = 0; slot < 6; ++slot)
      if (g_pQuillonMgr && g_pQuillonMgr->Live(slot)) made.push_back(slot);
    EXPECT_EQ(made, c.controllers);
    hw.Exit();
  }
}

// With the secondary chip (board revision bit 2, or "krn") the secondary chip's interface, its
// port and driver come up and the logic trigger has no interface; without it the reverse.
TEST_F(KandorBoard, TheSecondaryChipReplacesTheLogicTrigger) {
  struct Case {
    int32_t revision, krn;
    bool chip;
  };
  // Answers the instrument information's question about the board revision. The board under test
  // has its own ReadRevision, so each case gives the same number to both.
  struct Revision : cInstrumentInfoNeighbours {
    explicit Revision(int32_t r) : revision(r) {}
    int32_t AcqBoardRevision() override { return revision; }
    int32_t revision;
  };
  // Bit 2 has the value 4: revisions 4 (100) and 5 (101) have it, 1 (001) and 3 (011) do not.
  // Revision 1 appears twice to show that the krn switch brings up the chip without the bit.
  const Case cases[] = {{1, 0, false}, {1, 1, true}, {5, 0, true}, {4, 0, true}, {3, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "revision " << c.revision << " krn " << c.krn);
    g_CmdSwitches.krn = c.krn;
    // Installed before Init, because the bring-up decides between the two chips while it builds
    // its objects.
    InstallInstrumentInfoNeighbours(std::make_unique<Revision>(c.revision));
    TestBoard hw(c.revision);
    hw.Init();
    EXPECT_EQ(gKandorKrnIF != nullptr, c.chip);
    EXPECT_EQ(g_pKrnRegPort != nullptr, c.chip);
    EXPECT_EQ(gKandorLogicTrigIF != nullptr, !c.chip);
    EXPECT_EQ(dynamic_cast<cVexKrnTrigger*>(g_pTrigDriver) != nullptr, c.chip);
    EXPECT_EQ(dynamic_cast<cVexLTTrigger*>(g_pTrigDriver) != nullptr, !c.chip);
    if (c.chip) EXPECT_NE(LogicTrigger().GetIF(), static_cast<cLogicTrigIF*>(gKandorLogicTrigIF));
    hw.Exit();
  }
  InstallInstrumentInfoNeighbours(nullptr);
}

// A step that cannot allocate stops the bring-up with the critical-error box naming it and asks
// the instrument to close; Exit deletes what was made.
TEST_F(KandorBoard, AFailedAllocationStopsTheBringUpThroughTheCriticalErrorBox) {
  std::vector<ui::MessageBoxRequest> boxes;
  // The responder keeps each request and answers OK at once, so no box waits for a user. It refers
  // to the local vector, so the previous responder must be back in place before this function
  // returns.
  ui::MessageBoxResponder previous =
      ui::SetMessageBoxResponder([&boxes](const ui::MessageBoxRequest& r) {
        boxes.push_back(r);
        return IDOK;
      });
  auto window = std::make_unique<Closing>();
  // The plain pointer is taken before ownership moves to the installer. It may be used only while
  // the object stays installed, so closes is read before the null install at the end.
  Closing* closing = window.get();
  InstallUserMessageNeighbours(std::move(window));
  {
    // The calibrator is the eighth of the nineteen steps, so seven objects exist when it fails and
    // eleven steps are never reached.
    TestBoard hw(1, "Kandor: calibrator");
    hw.Init();
    // An ASSERT, since the lines below read boxes[0] and an empty vector must end the test here.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Critical Error");
    EXPECT_NE(boxes[0].text.find("calibrator"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(closing->closes, 1);
    // Only the failed step counts as missing, not the eleven after it. The last object built is
    // therefore the seventh step's, and g_pAcqStatus is still null because its step comes later.
    EXPECT_EQ(hw.MissingObjects().size(), 1u);
    EXPECT_EQ(hw.BuiltObjects().back(), std::string("Kandor: trigger chip interfaces"));
    EXPECT_EQ(g_pKandorCalibrator, nullptr);
    EXPECT_EQ(g_pAcqStatus, nullptr);
    // Exit must also cope with a half-built graph. The DACs and the trigger chip interface were
    // made before the failure, so their globals show that it cleans up.
    hw.Exit();
    EXPECT_EQ(g_pDacs, nullptr);
    EXPECT_EQ(gKandorVexIIIF, nullptr);
  }
  InstallUserMessageNeighbours(nullptr);
  ui::SetMessageBoxResponder(previous);
}

// Stands in for the board's event neighbours and records the calls. Channels arrive counted from 0
// and are logged counted from 1. Reports go to a list of their own, so the test does not check
// their order against the entries in log.
struct RecordingEvents : cKandorEventNeighbours {
  void OnProbeEvent() override { log.push_back("probe"); }
  void MarkOverloaded(int32_t channel, float protection) override {
    log.push_back("overloaded " + std::to_string(channel + 1));
    lastProtection = protection;
  }
  // The event number is 319 plus the channel counted from 0: channel 3 arrives as 2 and gives 321.
  void ReportOverload(int32_t channel) override { events.push_back(319 + channel); }
  void ReapplyFrontEnd(int32_t channel) override {
    log.push_back("reapply " + std::to_string(channel + 1));
  }
  // A recognisable value: finding 20 in lastProtection shows that the board passed this answer on
  // to MarkOverloaded.
  float ProtectionValue() override { return 20.0f; }
  std::vector<std::string> log;
  std::vector<int32_t> events;
  float lastProtection = 0;
};

// An overload on channel 3 alone: its controls and event, every overload-clear latch written,
// the other channels' front ends re-applied from channel 4 down, the enable set again and bit 5
// of the display board's control byte.
TEST_F(KandorBoard, AnOverloadOnChannelThreeIsServicedInOrder) {
  auto events = std::make_unique<RecordingEvents>();
  RecordingEvents* rec = events.get();
  InstallKandorEventNeighbours(std::move(events));
  const sSignalSet installed = g_InstalledChannels;
  // Makes all four analog channels installed, whatever the set held before; the saved copy is put
  // back at the end.
  for (int32_t c = 0; c < 4; ++c) g_InstalledChannels.Add(c);
  TestBoard hw(1);
  hw.Init();
  uint8_t* base = hw.RegisterBase();
  // The latches and the control byte are zeroed after Init, so the bits checked later must come
  // from PollStatus and not from the bring-up.
  for (uint32_t reg : kRegOverloadClear) base[reg] = 0;
  // Both events are pending at once, and the expected log has the probe event served before the
  // overload.
  base[kRegEventByte] = kEventOverload | kEventProbe;
  base[kRegControlByte] = 0;
  const uint16_t channel3 = kOverloadBits[2];
  // The read-back register tells which channels are overloaded; only channel 3's bits are set, at
  // index 2. It is copied as 16 bits into the byte memory.
  std::memcpy(base + kRegReadBack, &channel3, sizeof channel3);
  hw.PollStatus();
  // Channel 3 is marked but not re-applied, so the descending run 4, 3, 2, 1 appears without its
  // 3.
  const std::vector<std::string> expected = {"probe", "overloaded 3", "reapply 4", "reapply 2",
                                             "reapply 1"};
  EXPECT_EQ(rec->log, expected);
  EXPECT_EQ(rec->events, std::vector<int32_t>{321});
  EXPECT_EQ(rec->lastProtection, 20.0f);
  for (uint32_t reg : kRegOverloadClear) EXPECT_EQ(base[reg] & 1, 1) << std::hex << reg;
  // Without the acquisition board both control bytes are the display board's one byte.
  EXPECT_EQ(base[kRegControlByte] & kControlOverloadEnable, kControlOverloadEnable);
  EXPECT_EQ(base[kRegControlByte] & (1u << kDisplayEventDoneBit), 1u << kDisplayEventDoneBit);
  // The board goes down first, while the recorder it may still call is installed; rec must not be
  // used after the null install below.
  hw.Exit();
  g_InstalledChannels = installed;
  InstallKandorEventNeighbours(nullptr);
}

}  // namespace kandor_board_test
