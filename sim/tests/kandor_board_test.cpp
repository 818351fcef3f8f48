// The simulated Kandor board: its identity and memory controllers under the scope driver, and the
// family's register objects over its window, read back by the board's models: every DAC channel's
// chip select and code, every relay in both layouts, the Sarrow lines, the board timer on the
// virtual clock, the status register's test; and any value at any offset taken.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "acquisition/scope_timer.h"
#include "acquisition/tests/fake_timer_counter.h"
#include "core/options.h"
#include "drivers/kandor/kandor_device.h"
#include "families/kandor/kandor_acq_status.h"
#include "families/kandor/kandor_calibrator.h"
#include "families/kandor/kandor_dacs.h"
#include "families/kandor/kandor_probe_mgr.h"
#include "families/kandor/kandor_trigger_if.h"
#include "families/kandor/kandor_relays.h"
#include "families/kandor/kandor_serial_out.h"
#include "families/kandor/kandor_timer_if.h"
#include "drivers/scope_ioctl.h"
#include "platform/device/device.h"
#include "platform/device/mmio.h"
#include "platform/os/sync.h"
#include "platform/os/clock.h"
#include "platform/os/config.h"
#include "sim/hs_serial_bus.h"
#include "sim/scope_device.h"
#include "sim/velmar_trigger_model.h"
#include "sim/sim_control.h"
#include "sim/sim_control_client.h"
#include "sim/sim_config.h"
#include "testing/temp_root.h"

namespace kandor_board_test {

using vantor::testing::TempRootTest;

// Builds the board through the same configuration structure the program reads from its settings.
// Create may give a null pointer, so callers assert the result before using it. No storage
// directory is passed here, unlike in the relay count test.
std::shared_ptr<sim::ScopeDevice> MakeKandor(int32_t model, int32_t revision) {
  sim::sSimConfig c;
  c.board = "kandor";
  c.model = model;
  c.revision = revision;
  c.serial = "SIM0000001";
  return sim::ScopeDevice::Create(c);
}

TEST(SimKandorBoard, IdentityAndTheControllersTheDriverWaitsFor) {
  struct Case {
    int32_t model;
    int32_t controllers;
  };
  // Each model is tried at revisions 0 and 5, because the number of controllers offered has to
  // follow the model alone: two for model 11 whatever its revision.
  for (const Case& c : {Case{5, 1}, Case{11, 2}, Case{13, 2}, Case{20, 5}})
    for (int32_t revision : {0, 5}) {
      const auto device = MakeKandor(c.model, revision);
      ASSERT_TRUE(device) << c.model << " rev " << revision;
      // The identity word carries the model less 5 in its low six bits and the revision in the
      // four bits above. Model 13 at revision 5 gives 8 in the low field and 5 << 6 above it, so
      // 0x148 in these ten bits.
      EXPECT_EQ(device->IdWord() & 0x3F, c.model - 5);
      EXPECT_EQ((device->IdWord() >> 6) & 0xF, revision);
      EXPECT_EQ(device->OfferedControllers(), c.controllers) << c.model;
      EXPECT_TRUE(device->Kandor().BuffersAllocated()) << c.model;
      // The identity word is where the scope driver reads it.
      const auto window = device->AcquisitionWindow();
      EXPECT_EQ(plat::mmio::Load(reinterpret_cast<volatile uint16_t*>(window.data() + 0xA00000)),
                device->IdWord());
    }
}

// The family's register objects over a simulated board's windows.
class KandorOverSim : public ::testing::TestWithParam<int32_t> {
 protected:
  // The test parameter is the board revision. It goes both to the simulated device and to the
  // register map, as the two must agree on the layout for a write to land where the model looks
  // for it.
  void SetUp() override {
    device = MakeKandor(11, GetParam());
    ASSERT_TRUE(device);
    // The windows are plain pointers into the device's memory, so the device must stay alive as
    // long as the register objects built over them. The fixture's shared pointer sees to that.
    windows.acquisition = reinterpret_cast<uint8_t*>(device->AcquisitionWindow().data());
    windows.display = reinterpret_cast<uint8_t*>(device->DisplayWindow().data());
    Kandor::CreateRegisterMap(windows, GetParam());
    regs = device->KandorRegisters();
    ASSERT_NE(regs, nullptr);
  }
  // The register map and the timer pointer are globals that outlive the fixture. Some tests point
  // g_pTimerIF at a counter on their own stack, which would dangle in the next test if it were not
  // cleared here.
  void TearDown() override {
    Kandor::DeleteRegisterMap();
    g_pTimerIF = nullptr;
    g_HwPresent = 0;
  }
  std::shared_ptr<sim::ScopeDevice> device;
  Kandor::sKandorWindows windows;
  // Belongs to the device and is valid only while it lives. Tests use it to look at the board from
  // the hardware's side, past the register objects under test.
  sim::cKandorBoardRegs* regs = nullptr;
};

// Writes go through the family's DAC objects and come back through the board model's own decoding.
// A channel reports kNoCode until something is written, so a write that went to a wrong select
// cannot pass by luck.
TEST_P(KandorOverSim, TheBoardReadsBackEveryDacChannel) {
  Kandor::CreateDacs(windows.Base(), GetParam());
  EXPECT_EQ(regs->DacCode(0), sim::cKandorBoardRegs::kNoCode);
  for (uint32_t cs = 0; cs < Kandor::kFennickSelects; ++cs) {
    cFennickDacChan* dac = Kandor::g_pDacs->BySelect(cs);
    ASSERT_NE(dac, nullptr);
    // Gives every select its own code and masks it to the bits the channel can hold. Select 3, for
    // example, gets 0x5A5 + 111 = 0x614 before the mask.
    const int32_t code = static_cast<int32_t>((0x5A5 + 37 * cs) & static_cast<uint32_t>(dac->GetMaxCode()));
    dac->Write(code);
    EXPECT_EQ(regs->DacCode(cs), code) << kandor::board::FennickRow(cs, GetParam()).name;
  }
  // The offsets by channel: chip selects 0-3 on revision 0, 3-0 later.
  Kandor::g_pDacs->offset[0]->Write(0x1234);
  // The loop above left a code of at most 0x614 at either select, so reading 0x1234 proves that
  // this write arrived, and at the select the revision calls for.
  EXPECT_EQ(regs->DacCode(GetParam() == 0 ? 0 : 3), 0x1234);
  Kandor::g_pDacs->calLevel->Write(0xBEEF);
  EXPECT_EQ(regs->CalLevelCode(), 0xBEEF);
  Kandor::DeleteDacs();
}

// With a fake counter as the hardware timer the coil pulses end when the test says so. The relay
// objects are built on one another, so records come first and tables last, and the deletes at the
// end run in exactly the reverse order.
TEST_P(KandorOverSim, TheBoardReadsBackEveryRelay) {
  fake_timer::FakeCounter counter;
  g_HwPresent = 1;
  g_pTimerIF = &counter;
  Kandor::CreateRelayRecords(windows.display);
  Kandor::CreateHoldRelays();
  Kandor::CreatePulseRelays();
  Kandor::CreateRelayTables();
  // Going to 1 and then to 0 exercises both directions of every relay, and leaves all of them at 0
  // for the single relay check that follows.
  for (int32_t state : {1, 0}) {
    for (int32_t ch = 0; ch < Kandor::kChannels; ++ch) {
      // The call with 0 as its last argument and the AC coupling relay set after it must between
      // them move every kind of relay that the check loop reads.
      Kandor::SetChannelRelay(ch, state, 0);
      Kandor::gAcCouplingRelays[ch]->Set(state);
      fake_timer::Advance(counter, g_ScopeTimerTable, 0.02);  // the coil pulses end
    }
    // Checked only after all channels have been switched, so a channel whose switching disturbs an
    // earlier one is caught too.
    for (int32_t ch = 0; ch < Kandor::kChannels; ++ch)
      for (int32_t kind = 0; kind < sim::cKandorBoardRegs::kRelayKinds; ++kind)
        EXPECT_EQ(regs->RelayState(kind, ch), state) << "kind " << kind << " ch " << ch;
  }
  // One relay alone.
  Kandor::SetChannelRelay(2, 1, 3);
  // A last argument of 3 selects the 10x attenuator only. All relays were at 0 before, so the same
  // relay on channel 1 and another kind on channel 2 must still read 0.
  EXPECT_EQ(regs->RelayState(Kandor::kAtten10Kind, 2), 1);
  EXPECT_EQ(regs->RelayState(Kandor::kAtten10Kind, 1), 0);
  EXPECT_EQ(regs->RelayState(Kandor::kImpSelKind, 2), 0);
  Kandor::DeleteRelayTables();
  Kandor::DeletePulseRelays();
  Kandor::DeleteHoldRelays();
  Kandor::DeleteRelayRecords();
  // The timer table is global while the counter is local to this test, so no timer may stay
  // running once the counter is gone.
  for (int id = 0; id < cScopeTimerTable::kTimerCount; ++id) g_ScopeTimerTable.Stop(id);
}

TEST_P(KandorOverSim, SarrowBitsReachTheChosenLine) {
  Kandor::CreateSarrowSerialOuts();
  // The pattern is not symmetric, so it also fixes the bit order: sent highest bit first it
  // arrives as 1, 0, 1, 1, while lowest first would give 1, 1, 0, 1.
  const uint8_t bits = 0b1011;
  Kandor::g_pSarrowSerialOuts[1][5]->Send(&bits, 4, 1);
  EXPECT_EQ(regs->SarrowBits(1, 5), (std::vector<uint8_t>{1, 0, 1, 1}));
  // The same line of another group, the neighbouring line of the same group and a line of a third
  // group must all have stayed silent.
  EXPECT_TRUE(regs->SarrowBits(0, 5).empty());
  EXPECT_TRUE(regs->SarrowBits(1, 4).empty());
  EXPECT_TRUE(regs->SarrowBits(2, 0).empty());
  Kandor::DeleteSarrowSerialOuts();
}

TEST_P(KandorOverSim, TheStatusRegisterPassesItsTest) {
  Kandor::cKandorAcqStatus status(windows.Base(), kandor::board::kRegAcqStatus, nullptr, true,
                                  nullptr);
  // RegisterTest fills these in through its pointers, so a failure message can show the pattern
  // and the value in hex.
  uint32_t pattern = 0, value = 0;
  EXPECT_TRUE(status.RegisterTest(&pattern, &value)) << std::hex << pattern << " " << value;
  status.Reset();
  EXPECT_TRUE(status.IsRunning()) << "idle after the reset";
}

TEST_P(KandorOverSim, TheBoardTimerCountsDownOnTheVirtualClock) {
  plat::clock::VirtualClock clock;
  Kandor::cKandorTimerIF timer(Kandor::g_pBoardControl);
  const uint32_t ticks = 0x14E20;  // 85536 ticks: 42.768 ms, both halves used
  timer.Load(ticks);
  timer.Start();
  EXPECT_EQ(timer.ReadRemaining(), ticks);
  device->AdvanceClock(clock, 42);
  EXPECT_EQ(timer.IsExpired(), 0);
  // The counter runs at 2000 ticks per millisecond: 42 ms take 84000 of the 85536 ticks and leave
  // 1536. The next millisecond is longer than that remainder, so the timer has expired after it.
  EXPECT_EQ(timer.ReadRemaining(), 1536u);
  device->AdvanceClock(clock, 1);
  EXPECT_NE(timer.IsExpired(), 0);
  // A scope timer of the table loads the board's counter and expires there as well. A timer an
  // earlier test of the process left running would load the counter with its own shorter time.
  for (int id = 0; id < cScopeTimerTable::kTimerCount; ++id) g_ScopeTimerTable.Stop(id);
  g_HwPresent = 1;
  g_pTimerIF = &timer;
  timer.Load(0);
  // The time is in seconds, 10 ms here. The clock then moves 9 ms, when the timer must still be
  // running, and 2 ms more, which takes it past the end at 11 ms.
  g_ScopeTimerTable.Start(7, 0.01, nullptr);
  EXPECT_EQ(timer.IsExpired(), 0);
  device->AdvanceClock(clock, 9);
  EXPECT_EQ(timer.IsExpired(), 0);
  device->AdvanceClock(clock, 2);
  EXPECT_NE(timer.IsExpired(), 0);
  // The board timer is a local object, so the table's timer has to be stopped before the test
  // returns.
  g_ScopeTimerTable.Stop(7);
}

// Stores of all three widths go all over the window and the board must survive them. What a single
// store does is not checked, only that the board's decoded state can still be asked for
// afterwards.
TEST_P(KandorOverSim, AnyValueAtAnyOffsetIsTaken) {
  // The seed is fixed, so each run makes the same stores and a failure can be repeated. Adding or
  // reordering draws changes the whole sequence after them.
  std::mt19937 random(1234);
  const uint32_t hot[] = {0xA15880, 0xA14BC0, 0xA11980, 0xA12880, 0xA159C0, 0xA15A00, 0xA15A40,
                          0xA15800, 0xA15840, 0xA11040, 0xA58000, 0xA58004, 0xA58008, 0xA00000};
  uint8_t* base = windows.acquisition;
  for (int i = 0; i < 4000; ++i) {
    // Even rounds pick one of the listed offsets and odd rounds any offset of the window, so the
    // listed registers get half of the stores instead of being hit only by rare chance.
    const uint32_t value = random();
    uint32_t offset = i % 2 == 0 ? hot[random() % std::size(hot)]
                                 : static_cast<uint32_t>(random() % sim::ScopeDevice::kKandorWindowSize);
    // Rounds down to a multiple of four, which keeps the widest access aligned: 0xA15883 becomes
    // 0xA15880.
    offset &= ~3u;
    switch (random() % 3) {
      case 0: plat::mmio::Store(reinterpret_cast<volatile uint8_t*>(base + offset), static_cast<uint8_t>(value)); break;
      case 1: plat::mmio::Store(reinterpret_cast<volatile uint16_t*>(base + offset), static_cast<uint16_t>(value)); break;
      default: plat::mmio::Store(reinterpret_cast<volatile uint32_t*>(base + offset), value); break;
    }
    (void)plat::mmio::Load(reinterpret_cast<volatile uint32_t*>(base + offset));
  }
  EXPECT_NE(regs->Describe(0, 0).find("calibrator mode-field=0"), std::string::npos);
  // After random stores a relay may read as on, off or not known, so only the lower bound of -1
  // can be demanded.
  for (int32_t ch = 0; ch < 4; ++ch)
    for (int32_t kind = 0; kind < 4; ++kind) EXPECT_GE(regs->RelayState(kind, ch), -1);
  // Kind 4 and select 16 lie outside the board's ranges and must be answered with kNoCode, even
  // after all these stores.
  EXPECT_EQ(regs->RelayState(4, 0), sim::cKandorBoardRegs::kNoCode);
  EXPECT_EQ(regs->DacCode(16), sim::cKandorBoardRegs::kNoCode);
}

TEST_P(KandorOverSim, BoardEventsReachTheDriverAsTheEventWord) {
  namespace dev = plat::device;
  // The device is registered under the driver's name so that the test can open it and use the
  // control codes as a client would. The name is global, hence the close and the unregister at the
  // end, which free it for the next revision's run.
  ASSERT_TRUE(dev::Register(kScopeDeviceName, device));
  dev::FileHandle file = dev::Open(kScopeDeviceName);
  ASSERT_TRUE(file);
  auto timerEvent = plat::Event::Create(false, false);
  auto keyEvent = plat::Event::Create(false, false);
  uint32_t handles[2] = {dev::EventHandleValue(timerEvent), dev::EventHandleValue(keyEvent)};
  ASSERT_TRUE(dev::Control(file, IOCTL_ACQ_SET_EVENTS, handles, sizeof handles, nullptr, 0, nullptr));
  ASSERT_TRUE(dev::Control(file, IOCTL_SCOPE_START_ALL, nullptr, 0, nullptr, 0, nullptr));
  // Takes one word from the driver's queue. A failed request gives 0 just as an empty queue does,
  // so 0 stands for no event in the checks below.
  auto pop = [&] {
    uint32_t word = 0;
    DWORD n = 0;
    return dev::Control(file, IOCTL_ACQ_POP_KEY, nullptr, 0, &word, sizeof word, &n) ? word : 0u;
  };
  volatile uint8_t* enable = windows.acquisition + kandor::board::kRegControlByte;
  for (uint32_t bit : {0x10u, 0x40u}) {
    // Reads the control byte first and adds the one bit, so the other enables keep their state.
    plat::mmio::Store(enable, static_cast<uint8_t>(plat::mmio::Load(enable) | bit));
    regs->RaiseEvent(bit | 0x80);  // bit 7 is no event
    // Poll lets the device notice the event and FlushDeferred completes the work put off by it.
    // Both must come before the pop, or the word might not be queued yet.
    device->Poll();
    device->FlushDeferred();
    EXPECT_EQ(pop(), 433u) << bit;
    EXPECT_EQ(plat::mmio::Load(enable) & bit, 0) << "the routine switches the event off";
    // One raised event gives exactly one word, so the second pop finds nothing.
    EXPECT_EQ(pop(), 0u);
  }
  // An event whose enable is off waits in the event byte.
  regs->RaiseEvent(0x20);
  device->Poll();
  device->FlushDeferred();
  EXPECT_EQ(pop(), 0u);
  dev::Close(file);
  dev::Unregister(kScopeDeviceName);
}

// The family's trigger-chip interfaces over the board: the primary chip's banks and the logic
// trigger's registers land in the bus's chips, and the logic trigger reads back through 0x10 of
// the read-back register.
TEST_P(KandorOverSim, TheTriggerChipsReachTheBusChips) {
  using namespace kandor::board;
  cHwReg<unsigned short> serialData(windows.Base() + kRegSerialData, 0);
  cHwReg<unsigned int> primaryReset(windows.Base() + kRegPrimaryTrigReset, 0);
  cHwReg<unsigned int> logicReset(windows.Base() + kRegKrnTrigReset, 0);
  Kandor::sTrigSerialPorts primary;
  primary.serialData = &serialData;
  primary.readBack = &Kandor::g_pBoardControl->readBack;
  primary.reset = &primaryReset;
  primary.select = &Kandor::g_pSelectFields->primaryStrobeA;
  primary.strobe1 = &Kandor::g_pStrobeFields->primaryStrobeB;
  // The logic trigger shares the serial data and read-back registers with the primary chip, so its
  // ports start as a copy. Only the reset, the select, the strobes and the shared line are its
  // own.
  Kandor::sTrigSerialPorts logic = primary;
  logic.reset = &logicReset;
  logic.select = &Kandor::g_pSelectFields->krnSelect;
  logic.strobe1 = &Kandor::g_pStrobeFields->trigStrobe2;
  logic.strobe2 = &Kandor::g_pStrobeFields->trigStrobe1;
  logic.sharedLine = &Kandor::g_pProbeClockFields->probeLine0;
  Kandor::cKandorVexIIIF vex(primary);
  Kandor::cKandorLogicTrigIF lt(logic);
  const uint32_t banks[4] = {0x0201, 0x0002, 0x0800, 0xA050};
  // All four banks are written, from 3 down to 0, before any is checked, and each has a different
  // value. A bank write that spills into another bank therefore shows.
  for (int32_t b = 3; b >= 0; --b) vex.WriteReg(b, banks[b]);
  const auto& bus = device->VelmarRegisters().serial;
  for (int32_t b = 0; b < 4; ++b) EXPECT_EQ(bus->PrimaryTriggerBank(b), banks[b]) << b;
  EXPECT_TRUE(lt.WriteReg(22, 0x04));
  EXPECT_TRUE(lt.WriteReg(9, 0x1B));
  EXPECT_EQ(bus->LogicTriggerRegister(22), 0x04u);
  EXPECT_EQ(bus->LogicTriggerRegister(9), 0x1Bu);
  // This value travels back over the serial lines, whereas the two checks above look straight into
  // the bus model. Together they separate a write fault from a read fault.
  EXPECT_EQ(lt.ReadReg(9), 0x1Bu);
}

// The probe interface chip answers the family's chip on the board's 16-bit probe lines: it is
// found, sees a probe plugged in, and the plug raises the probe event while the control byte
// lets it; re-arming the chip takes the event away.
TEST_P(KandorOverSim, TheProbeChipSeesAPlugAndRaisesItsEvent) {
  // The chip object drives the probe lines, the read-back register and the control register
  // directly. Its DAC channels have to be made and installed before InitDacs is called.
  Kandor::cProbeKandorBreezelIF chip(
      &Kandor::g_pProbeClockFields->probeLine1, &Kandor::g_pProbeClockFields->probeLine2,
      &Kandor::g_pProbeClockFields->probeLine0, &Kandor::g_pBoardControl->readBack,
      &Kandor::g_pBoardControl->acqControl);
  sProbeDacChannels dacs = Kandor::MakeKandorProbeDacs(&chip);
  InstallProbeDacChannels(chip, dacs);
  chip.InitDacs();
  ASSERT_TRUE(chip.IsChipPresent());
  EXPECT_EQ(chip.ReadPresence(), 0);
  EXPECT_EQ(chip.EnableProbeEvents(), 1);
  volatile uint8_t* control = windows.acquisition + kandor::board::kRegControlByte;
  volatile uint8_t* events = windows.acquisition + kandor::board::kRegEventByte;
  EXPECT_NE(plat::mmio::Load(control) & 0x10, 0);
  // Channel index 2 sets bit 2 of the presence mask, so 0x4 is read below. The Poll in between is
  // what carries the plug into the board's event byte.
  regs->Probes().Plug(2, {sim::eSimProbe::kTenToOne, 0});
  device->Poll();
  EXPECT_EQ(chip.ReadPresence(), 0x4);
  EXPECT_NE(plat::mmio::Load(events) & 0x10, 0);
  EXPECT_EQ(chip.ReadProbeId(2), 6) << "the 10:1 probe's id";
  // The driver takes the event with its enable off; the manager re-arms the chip.
  EXPECT_EQ(chip.DisableProbeEvents(), 1);
  EXPECT_EQ(plat::mmio::Load(control) & 0x10, 0);
  device->Poll();
  EXPECT_NE(plat::mmio::Load(events) & 0x10, 0) << "the event waits for the instrument";
  chip.EnableProbeEvents();
  EXPECT_EQ(plat::mmio::Load(events) & 0x10, 0);
}

// An overload raised through the board sets its channel's read-back bit and the overload event;
// each channel's clear latch takes its bit, and the event goes with the last.
TEST_P(KandorOverSim, OverloadsShowUntilTheirLatchesClearThem) {
  using kandor::board::kRegEventByte;
  volatile uint8_t* events = windows.acquisition + kRegEventByte;
  // Channels count from 0 to 3, so channel 4 is refused.
  EXPECT_FALSE(regs->RaiseOverload(4));
  EXPECT_TRUE(regs->RaiseOverload(2));
  EXPECT_TRUE(regs->RaiseOverload(0));
  device->Poll();
  // The four overload bits are 0x1E0 and run downwards, channel 0 at 0x100 and channel 2 at 0x40,
  // which makes 0x140 for these two. Clearing channel 2 leaves 0x100, and the event bit has to
  // stay until channel 0 is cleared as well.
  EXPECT_EQ(Kandor::g_pBoardControl->readBack.Read() & 0x1E0, 0x140);
  EXPECT_NE(plat::mmio::Load(events) & 0x40, 0);
  Kandor::g_pOverloadClears->Channel(2)->Write(1);
  EXPECT_EQ(Kandor::g_pBoardControl->readBack.Read() & 0x1E0, 0x100);
  EXPECT_NE(plat::mmio::Load(events) & 0x40, 0);
  Kandor::g_pOverloadClears->Channel(0)->Write(1);
  EXPECT_EQ(Kandor::g_pBoardControl->readBack.Read() & 0x1E0, 0);
  EXPECT_EQ(plat::mmio::Load(events) & 0x40, 0);
}

// Revisions 0 and 1 cover both layouts of the selects and relays. Revision 5, which has the
// secondary chip, gets a test of its own below.
INSTANTIATE_TEST_SUITE_P(Revisions, KandorOverSim, ::testing::Values(0, 1));

// The Kandor select codes decode to their source and slope, at the source's mid level; the
// Velmar codes stay the Velmar board's.
TEST(SimKandorTrigger, TheKandorSelectCodesGiveSourceAndSlope) {
  struct Case {
    std::array<uint32_t, 4> banks;
    int32_t source;
    bool rising;
  };
  // Bank 1 selects sources 0 and 1 and bank 0 sources 2 and 3, the odd source in the high byte.
  // Within a byte 2 means rising and 1 falling, so 0x0200 in bank 1 is source 1 rising.
  const Case cases[] = {{{0, 0x0002, 0, 0xA050}, 0, true},  {{0, 0x0001, 0, 0xA050}, 0, false},
                        {{0, 0x0200, 0, 0xA050}, 1, true},  {{0x0002, 0, 0, 0xA050}, 2, true},
                        {{0x0100, 0, 0, 0xA050}, 3, false}};
  const std::array<sim::sVelmarInput, 4> inputs{};
  for (const Case& c : cases) {
    const sim::sVelmarTrigger t =
        sim::DecodeVelmarTrigger(c.banks, inputs, sim::eTriggerFamily::kKandor);
    EXPECT_TRUE(t.decoded) << c.source << " " << t.why;
    EXPECT_TRUE(t.midLevel);
    EXPECT_EQ(t.source, c.source);
    EXPECT_EQ(t.rising, c.rising) << c.source;
  }
  // The Velmar rising code of source 0 is no Kandor code of any source.
  EXPECT_FALSE(sim::DecodeVelmarTrigger({0, 0x4, 0, 0xA050}, inputs, sim::eTriggerFamily::kKandor)
                   .decoded);
}

// A board with the secondary chip keeps the logic trigger's select for that chip: nothing reaches
// the bus's logic trigger.
TEST(SimKandorTrigger, TheSecondaryChipsBoardLeavesTheLogicTriggerAlone) {
  const auto device = MakeKandor(11, 5);
  ASSERT_TRUE(device);
  Kandor::sKandorWindows windows;
  windows.acquisition = reinterpret_cast<uint8_t*>(device->AcquisitionWindow().data());
  windows.display = reinterpret_cast<uint8_t*>(device->DisplayWindow().data());
  // Revision 5 must match the device made above. There is no fixture here, so the test deletes the
  // global register map itself.
  Kandor::CreateRegisterMap(windows, 5);
  cHwReg<unsigned short> serialData(windows.Base() + kandor::board::kRegSerialData, 0);
  Kandor::sTrigSerialPorts logic;
  logic.serialData = &serialData;
  logic.readBack = &Kandor::g_pBoardControl->readBack;
  logic.select = &Kandor::g_pSelectFields->krnSelect;
  logic.strobe1 = &Kandor::g_pStrobeFields->trigStrobe2;
  logic.strobe2 = &Kandor::g_pStrobeFields->trigStrobe1;
  Kandor::cKandorLogicTrigIF lt(logic);
  // The same write reaches register 9 on revisions 0 and 1. Its return value is not looked at,
  // because what counts here is that the bus's chip still holds 0.
  lt.WriteReg(9, 0x1B);
  EXPECT_EQ(device->VelmarRegisters().serial->LogicTriggerRegister(9), 0u);
  Kandor::DeleteRegisterMap();
}

class SimKandorConfig : public TempRootTest {
 protected:
  // The settings must be reloaded after the file is written, so that each case is judged by its
  // own text.
  sim::sSimConfigResult Read(const std::string& conf) {
    root.WriteFile("platform.conf", conf);
    plat::config::Reload();
    return sim::ReadSimConfig();
  }
};

TEST_F(SimKandorConfig, ModelsAndRevisionOfTheKandorBoard) {
  struct Case {
    const char* conf;
    int32_t model, revision;  // 0 0: refused
  };
  // The first row shows the defaults, model 11 and revision 1, and the second that the board name
  // ignores case. The others probe the limits: models 5 to 20 and revisions up to 15 are taken,
  // while 4, 21, 16 and a word in place of a number are refused.
  const Case cases[] = {
      {"sim.board = kandor\n", 11, 1},
      {"sim.board = Kandor\nsim.model = 5\nsim.revision = 0\n", 5, 0},
      {"sim.board = kandor\nsim.model = 20\nsim.revision = 15\n", 20, 15},
      {"sim.board = kandor\nsim.model = 4\n", 0, 0},
      {"sim.board = kandor\nsim.model = 21\n", 0, 0},
      {"sim.board = kandor\nsim.model = eleven\n", 0, 0},
      {"sim.board = kandor\nsim.revision = 16\n", 0, 0},
  };
  for (const Case& c : cases) {
    const auto r = Read(c.conf);
    // A refused configuration must come without a config and with an error text to show the user.
    if (c.model == 0) {
      EXPECT_FALSE(r.config) << c.conf;
      EXPECT_FALSE(r.error.empty()) << c.conf;
      continue;
    }
    ASSERT_TRUE(r.config) << c.conf << r.error;
    EXPECT_EQ(r.config->model, c.model);
    EXPECT_EQ(r.config->revision, c.revision);
    EXPECT_EQ(sim::SimBoardId(*r.config), c.model - 5);
  }
}

TEST_F(SimKandorConfig, VantorSimDacsListsTheDecodedCodesAndRelays) {
  const auto device = MakeKandor(11, 1);
  ASSERT_TRUE(device);
  std::string error;
  auto control = sim::cSimControl::Start(root.Host("run"), device, error);
  ASSERT_TRUE(control) << error;
  Kandor::sKandorWindows w;
  w.acquisition = reinterpret_cast<uint8_t*>(device->AcquisitionWindow().data());
  w.display = reinterpret_cast<uint8_t*>(device->DisplayWindow().data());
  Kandor::CreateRegisterMap(w, 1);
  Kandor::CreateDacs(w.Base(), 1);
  // On revision 1 the first channel's offset sits at chip select 3, which is why the listing is
  // searched for "dac  3".
  Kandor::g_pDacs->offset[0]->Write(0x8123);
  Kandor::g_pDacs->auxTrigLvl->Write(0x7FF);
  Kandor::g_pControlFields->calMode.Write(9);
  std::string reply;
  std::vector<uint8_t> payload;
  ASSERT_TRUE(sim::SimControlRequest(control->SocketPath(), "dacs", reply, payload, error)) << error;
  const std::string text(payload.begin(), payload.end());
  // The reply line announces the length of the text, which arrives separately as the payload.
  EXPECT_EQ(reply, "ok text " + std::to_string(text.size()));
  EXPECT_NE(text.find("dac  3 Ch1VertOffset  0x8123"), std::string::npos) << text;
  EXPECT_NE(text.find("dac 11 AuxTrigLvl     0x7FF"), std::string::npos) << text;
  // A dash stands for a relay whose state is not known, since nothing has switched it in this
  // test.
  EXPECT_NE(text.find("relays ch1 25x Atten=- Imp Sel=-"), std::string::npos) << text;
  EXPECT_NE(text.find("calibrator mode-field=9 route=0"), std::string::npos) << text;
  Kandor::DeleteDacs();
  Kandor::DeleteRegisterMap();
}

TEST_F(SimKandorConfig, RelayCountsOutliveTheInstrumentInItsNvram) {
  sim::sSimConfig c;
  c.board = "kandor";
  c.model = 11;
  c.revision = 1;
  c.serial = "SIM0000001";
  // Each call is one life of the instrument: a new device on the same directory, the relays
  // switched if asked, the counts read, and everything taken down again. The device ends with the
  // call, so the next one can learn the counts only from what was stored.
  auto counts = [&](bool switchThem) {
    auto device = sim::ScopeDevice::Create(c, root.Host("sim/kandor-11"));
    EXPECT_TRUE(device);
    // The lambda returns a value, which the ASSERT macros do not allow, so a failed creation is
    // left by hand with empty counts.
    if (!device) return sRelayActuations{};
    Kandor::sKandorWindows w;
    w.acquisition = reinterpret_cast<uint8_t*>(device->AcquisitionWindow().data());
    w.display = reinterpret_cast<uint8_t*>(device->DisplayWindow().data());
    Kandor::CreateRegisterMap(w, 1);
    Kandor::CreateRelayRecords(w.display);
    Kandor::CreateHoldRelays();
    Kandor::CreatePulseRelays();
    Kandor::CreateRelayTables();
    // The states 1, 0, 1 are three changes of the one relay, hence the count of 3 expected below.
    if (switchThem)
      for (int32_t state : {1, 0, 1}) Kandor::SetChannelRelay(3, state, 3);
    sRelayActuations a;
    Kandor::g_pInputRelays->Read(&a);
    Kandor::DeleteRelayTables();
    Kandor::DeletePulseRelays();
    Kandor::DeleteHoldRelays();
    Kandor::DeleteRelayRecords();
    Kandor::DeleteRegisterMap();
    return a;
  };
  // Every channel has a block of kRelayBlock slots. Index 3 is the fourth channel and offset 2 the
  // third relay in its block.
  const int32_t slot = kRelayBlock * 3 + 2;  // channel 4's "10x Atten"
  EXPECT_EQ(counts(true).counts[slot], 3u);
  // Nothing is switched in this second life, so a count of 3 can only have come from the first
  // one.
  const sRelayActuations again = counts(false);
  EXPECT_STREQ(again.names[slot], "10x Atten");
  EXPECT_EQ(again.counts[slot], 3u) << "kept in the display board's NVRAM";
}

}  // namespace kandor_board_test
