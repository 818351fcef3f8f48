// The probe interface of the simulated Velmar board driven through its registers by the
// instrument's own chip class: identification, presence and the probe event on the board status.
#include <gtest/gtest.h>

#include <memory>

#include "acquisition/hw_reg.h"
#include "platform/device/mmio.h"
#include "probes/probe_chip.h"
#include "sim/scope_device.h"
#include "sim/velmar_board_regs.h"

namespace probe_interface_regs_test {

using Regs = sim::cVelmarBoardRegs;

// Wires the instrument's chip class to the simulated register window, so the tests reach the probe
// model from both sides: through the chip as the instrument does, and through Probes() as a hand
// plugging probes. The three latch objects sit on one register and are given the same shadow word;
// they differ in their bit: data 0x1, strobe 0x2, clock 0x4.
struct SimProbeBoard {
  SimProbeBoard() {
    device = sim::ScopeDevice::Create(sim::sSimConfig{"velmar", 21, 6, "SIM0000001"});
    window = reinterpret_cast<uint8_t*>(device->AcquisitionWindow().data());
    data = std::make_unique<cLatchBits<unsigned int>>(window + Regs::kRegProbeLatches, &shadow,
                                                      0x1, 0);
    strobe = std::make_unique<cLatchBits<unsigned int>>(window + Regs::kRegProbeLatches, &shadow,
                                                        0x2, 0);
    clock = std::make_unique<cLatchBits<unsigned int>>(window + Regs::kRegProbeLatches, &shadow,
                                                       0x4, 0);
    read = std::make_unique<cHwReg<unsigned int>>(window + Regs::kRegProbeRead, 0);
    chip = std::make_unique<cProbeBreezelIF>(data.get(), strobe.get(), clock.get(), read.get(),
                                             Regs::kProbeReadBit);
    sSignalSet timers[kProbeInputs];
    dacs = MakeProbeDacChannels(chip.get(), 0.2, timers);
    InstallProbeDacChannels(*chip, dacs);
  }
  sim::cProbeInterfaceModel& Probes() { return device->VelmarRegisters().board->Probes(); }
  // The offset counts bytes from the start of the acquisition window, while the access itself is
  // 32 bits wide.
  uint32_t Load(uint32_t offset) {
    return plat::mmio::Load(reinterpret_cast<volatile uint32_t*>(window + offset));
  }
  void Store(uint32_t offset, uint32_t v) {
    plat::mmio::Store(reinterpret_cast<volatile uint32_t*>(window + offset), v);
  }

  // The order of the members matters: they are destroyed from last to first, so the chip goes
  // before the latches and the read register whose raw pointers it was given, and the device whose
  // window they address goes last.
  std::shared_ptr<sim::ScopeDevice> device;
  uint8_t* window = nullptr;
  unsigned int shadow = 0;
  std::unique_ptr<cLatchBits<unsigned int>> data, strobe, clock;
  std::unique_ptr<cHwReg<unsigned int>> read;
  std::unique_ptr<cProbeBreezelIF> chip;
  sProbeDacChannels dacs;
};

TEST(SimProbeInterface, TheBoardsChipIdentifiesThePluggedProbes) {
  SimProbeBoard b;
  ASSERT_TRUE(b.device);
  ASSERT_EQ(b.chip->CheckChipPresent(), 1);
  b.Probes().Plug(1, {sim::eSimProbe::kTenToOne, 0});
  b.Probes().Plug(2, {sim::eSimProbe::kOneToOne, 0});
  EXPECT_EQ(b.chip->ReadProbeId(0), 0);
  EXPECT_EQ(b.chip->ReadProbeId(1), 6);
  EXPECT_EQ(b.chip->ReadProbeId(2), 4);
  // One bit per input: plugs at inputs 1 and 2 give 0x2 | 0x4 = 0x6, and the empty input 0 leaves
  // its bit clear, matching its id of 0.
  EXPECT_EQ(b.chip->ReadPresence(), 0x6);
}

TEST(SimProbeInterface, APresenceChangeShowsOnTheBoardStatusWhileEventsAreOn) {
  SimProbeBoard b;
  ASSERT_TRUE(b.device);
  ASSERT_EQ(b.chip->CheckChipPresent(), 1);
  b.chip->EnableProbeEvents();
  b.Probes().Plug(0, {sim::eSimProbe::kSmart, 0});
  EXPECT_EQ(b.Load(Regs::kRegBoardStatus) & Regs::kStatusProbeEvent, 0u) << "board events off";
  // The probe was plugged before this store, so the event has to be held until the board enables
  // let it through. Or-ing into the loaded value keeps the other enable bits.
  b.Store(Regs::kRegInterruptEnable, b.Load(Regs::kRegInterruptEnable) | Regs::kProbeEventEnables);
  EXPECT_NE(b.Load(Regs::kRegBoardStatus) & Regs::kStatusProbeEvent, 0u);
  // Re-armed: the event is gone.
  b.chip->EnableProbeEvents();
  // The probe is still plugged in here, so the status bit reports a change of presence and not the
  // presence itself.
  EXPECT_EQ(b.Load(Regs::kRegBoardStatus) & Regs::kStatusProbeEvent, 0u);
}

TEST(SimProbeInterface, ProbeSettingsOfTheConfigurationAreCheckedWhole) {
  struct Case {
    const char* text;
    bool ok;
    int32_t id;
    double attenuation;
  };
  // In the refused rows the id and attenuation are fillers, since the loop goes on to the next row
  // before comparing them. The row "id:5x" shows that a valid start with text left over is
  // refused.
  const Case cases[] = {{"none", true, 0, 1},     {"1:1", true, 4, 1},   {"10:1", true, 6, 10},
                        {"smart", true, 20, 1},   {"id:5", true, 5, 1},  {"id:3", true, 3, 1},
                        {"id:99", false, 0, 1},   {"id:", false, 0, 1},  {"id:5x", false, 0, 1},
                        {"100:1", false, 0, 1},   {"", false, 0, 1}};
  for (const Case& c : cases) {
    // A fresh spec and error for each row keep the result of one row from passing for that of the
    // next.
    sim::sSimProbeSpec spec;
    std::string error;
    EXPECT_EQ(sim::ParseSimProbe(c.text, &spec, &error), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(sim::SimProbeId(spec), c.id) << c.text;
    EXPECT_DOUBLE_EQ(sim::SimProbeAttenuation(spec), c.attenuation) << c.text;
  }
}

}  // namespace probe_interface_regs_test
