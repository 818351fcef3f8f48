// The Velmar board's register handlers against the instrument's own classes that drive them: the
// AD5532 chips, the Ostrel serial outputs and shift registers, the temperature sensor, the
// measurement ADC and the board serial output.
#include "sim/velmar_board_regs.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "acquisition/dac.h"
#include "acquisition/hw_faults.h"
#include "acquisition/hw_reg.h"
#include "acquisition/meas_adc.h"
#include "acquisition/serial_out.h"
#include "acquisition/shift_reg.h"
#include "acquisition/temp_sensor.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "core/signal_set.h"
#include "families/velmar/selftest/velmar_logic_trigger_selftest.h"
#include "families/velmar/velmar_trigger.h"
#include "hardware/chips/pellow/pellow_chip.h"
#include "platform/device/mmio.h"
#include "platform/os/clock.h"
#include "sim/acquisition_board.h"
#include "sim/front_end_dac_node.h"
#include "sim/pellow_ports.h"
#include "sim/scope_device.h"

namespace velmar_board_regs_test {

namespace mmio = plat::mmio;
using Board = sim::cAcquisitionBoard;
using Regs = sim::cVelmarBoardRegs;
using Serial = sim::cHsSerialBus;
using Ostrel = sim::cOstrelBus;

constexpr uint32_t kWindowSize = 0x10000;

class RecordingSink final : public sim::cBoardInterrupts {
 public:
  void InterruptPending() override { ++raised; }
  int raised = 0;  // the times the board raised its line
};

// A board over ordinary memory with the Velmar handlers, reached through the register hook.
class VelmarRegsTest : public ::testing::Test {
 public:
  void SetUp() override { Build({}); }
  void TearDown() override {
    if (id != 0) mmio::RemoveWindow(id);
    g_HwPresent = savedHw;
  }
  void Build(sim::sOstrelChainShape shape) {
    if (id != 0) mmio::RemoveWindow(id);
    std::fill(memory.begin(), memory.end(), 0);
    board = std::make_shared<Board>(std::as_writable_bytes(std::span(memory)), 0x18, sink);
    models = sim::AddVelmarBoardRegisters(*board, shape);
    ASSERT_TRUE(models.board);
    id = mmio::AddWindow(memory.data(), kWindowSize, board);
    ASSERT_NE(id, 0u);
  }
  uint8_t* At(uint32_t offset) { return reinterpret_cast<uint8_t*>(memory.data()) + offset; }
  volatile uint32_t* Reg(uint32_t offset) {
    return reinterpret_cast<volatile uint32_t*>(At(offset));
  }
  uint32_t Load(uint32_t offset) { return mmio::Load(Reg(offset)); }
  void Store(uint32_t offset, uint32_t value) { mmio::Store(Reg(offset), value); }

  std::vector<uint32_t> memory = std::vector<uint32_t>(kWindowSize / 4);
  RecordingSink sink;
  std::shared_ptr<Board> board;
  sim::sVelmarBoardModels models;
  uint32_t id = 0;
  int32_t savedHw = g_HwPresent.load();
};

// ---- handlers on the board ----

TEST_F(VelmarRegsTest, TheBoardRefusesRangesItCannotServe) {
  auto h = std::make_shared<Regs>();
  struct Case {
    uint32_t first, last;
    const char* why;
  };
  const Case cases[] = {
      {0x302, 0x304, "misaligned"},          {0x308, 0x300, "reversed"},
      {0xFFFC, 0x10000, "past the window"},  {0x20, 0x20, "the board's own timer"},
      {0x100, 0x110, "meets the DAC ports"}, {0x1124, 0x1124, "inside the Ostrel bus"}};
  for (const Case& c : cases) EXPECT_FALSE(board->AddHandler(c.first, c.last, h)) << c.why;
  EXPECT_FALSE(board->AddHandler(0x300, 0x300, nullptr));
  EXPECT_TRUE(board->AddHandler(0x300, 0x308, h));
  // The Velmar handlers cannot be added twice.
  EXPECT_FALSE(sim::AddVelmarBoardRegisters(*board).board);
}

TEST(VelmarRegsOnDevice, TheSimulatedDeviceCarriesThemFansGoodAndNoProbe) {
  auto device = sim::ScopeDevice::Create(sim::sSimConfig{"velmar", 21, 6, "SIM0000001"});
  ASSERT_TRUE(device);
  ASSERT_TRUE(device->VelmarRegisters().board);
  uint8_t* window = reinterpret_cast<uint8_t*>(device->AcquisitionWindow().data());
  auto reg = [&](uint32_t offset) { return reinterpret_cast<volatile uint32_t*>(window + offset); };
  mmio::Store(reg(Regs::kRegProbeRead), 0xFFFFu);
  EXPECT_EQ(mmio::Load(reg(Regs::kRegProbeRead)), 0u) << "no probe interface answers";
  EXPECT_EQ(mmio::Load(reg(Regs::kRegBoardStatus)) &
                (Regs::kStatusFanFailure | Regs::kStatusOneFanFailed | Regs::kStatusProbeEvent),
            0u);
  EXPECT_DOUBLE_EQ(device->VelmarRegisters().serial->Temperature(4), 35.0);
}

// ---- AD5532 ports ----

TEST_F(VelmarRegsTest, DacBusyClearsThirtyMicrosecondsAfterACommand) {
  plat::clock::VirtualClock clock;
  const uint32_t word = (0xEu << 24) | (1u << 29) | (1u << 22) | (5u << 14) | 0x1234;
  Store(sim::cAd5532Ports::kRegData, word);
  EXPECT_EQ(Load(sim::cAd5532Ports::kRegStatus) & sim::cAd5532Ports::kBusy,
            sim::cAd5532Ports::kBusy);
  clock.AdvanceNs(29'999);
  EXPECT_NE(Load(sim::cAd5532Ports::kRegStatus) & sim::cAd5532Ports::kBusy, 0u);
  clock.AdvanceNs(1);
  EXPECT_EQ(Load(sim::cAd5532Ports::kRegStatus), 0u) << "no busy, no overload";
  // The closing write (load bit cleared) starts nothing.
  Store(sim::cAd5532Ports::kRegData, word & ~(1u << 29));
  EXPECT_EQ(Load(sim::cAd5532Ports::kRegStatus), 0u);
  EXPECT_EQ(models.dacs->Code(0, 5), 0x1234);
  EXPECT_EQ(models.dacs->Commands(), 1);
}

// An input overloads while its detector is enabled and its signal leaves the thresholds of DAC
// channels 25 and 26: latch in 0x114, board status bit 4 + n and one board event; channel 27
// above 5 V resets the latch, which sets again while the signal stays outside.
TEST_F(VelmarRegsTest, AnOverdrivenInputLatchesItsOverloadUntilTheResetPulse) {
  plat::clock::VirtualClock clock;
  double high = 0.5, low = -0.5;
  models.dacs->SetInputExtremes([&](int32_t input, double* l, double* h) {
    if (input != 1) return false;
    *l = low;
    *h = high;
    return true;
  });
  models.dacs->SetStatusRaise([&](uint32_t bits) { models.board->RaiseBoardEvent(bits); });
  auto write = [&](int32_t channel, double volts) {
    const uint32_t code = static_cast<uint32_t>((volts + 10.0) / 0.0012816 + 0.5);
    Store(sim::cAd5532Ports::kRegData,
          (0xDu << 24) | (1u << 29) | (1u << 22) | (uint32_t(channel) << 14) | code);
  };
  auto overloads = [&] { return Load(sim::cAd5532Ports::kRegStatus) & 0xFu; };
  write(26, 1.1);
  write(25, -1.1);
  clock.AdvanceNs(1'000'000);
  board->Poll();
  EXPECT_EQ(overloads(), 0u);
  high = 2.0;
  board->Poll();
  EXPECT_EQ(overloads(), 0u) << "the detector is not enabled";
  Store(Regs::kRegInterruptEnable, 0x20 | Regs::kIrqBoardEvent);
  board->Poll();
  EXPECT_EQ(overloads(), 0x2u);
  EXPECT_EQ(Load(Regs::kRegBoardStatus) & Regs::kStatusOverloadMask, 0x20u);
  EXPECT_NE(Load(Regs::kRegInterruptStatus) & Regs::kIrqBoardEvent, 0u)
      << "the board event is pending for the driver";
  high = 0.5;
  board->Poll();
  EXPECT_EQ(overloads(), 0x2u) << "a latch holds";
  write(27, 9.5);
  EXPECT_EQ(overloads(), 0u);
  write(27, 0.0);
  board->Poll();
  EXPECT_EQ(Load(Regs::kRegBoardStatus) & Regs::kStatusOverloadMask, 0u);
  low = -3.0;
  board->Poll();
  EXPECT_EQ(overloads(), 0x2u) << "below the negative threshold";
}

// On the Tolvi board the Pellow chips' detectors trip above channel 25's volts or below channel
// 24's; a read of 0x114 acknowledges (an overload that goes on latches again at the next look),
// and so does a pulse of channel 26 to 5 V.
TEST_F(VelmarRegsTest, TheTolviDetectorsTripOnTheirOwnChannelsAndAReadAcknowledges) {
  plat::clock::VirtualClock clock;
  models.dacs->SetTolviDetectors(true);
  double high = 7.5, low = -0.5;
  models.dacs->SetInputExtremes([&](int32_t input, double* l, double* h) {
    if (input != 2) return false;
    *l = low;
    *h = high;
    return true;
  });
  auto write = [&](int32_t channel, double volts) {
    const uint32_t code = static_cast<uint32_t>((volts + 10.0) / 0.0012816 + 0.5);
    Store(sim::cAd5532Ports::kRegData,
          (0xBu << 24) | (1u << 29) | (1u << 22) | (uint32_t(channel) << 14) | code);
  };
  write(25, 8.0);
  write(24, -8.0);
  write(26, 0.0);
  Store(Regs::kRegInterruptEnable, 0x40 | Regs::kIrqBoardEvent);
  board->Poll();
  EXPECT_EQ(models.dacs->Overloads(), 0u) << "within the thresholds";
  high = 8.5;
  board->Poll();
  EXPECT_EQ(models.dacs->Overloads(), 0x4u);
  EXPECT_EQ(Load(Regs::kRegBoardStatus) & Regs::kStatusOverloadMask, 0x40u);
  EXPECT_EQ(Load(sim::cAd5532Ports::kRegStatus) & 0xFu, 0x4u) << "the read gives the latches";
  EXPECT_EQ(models.dacs->Overloads(), 0u) << "and acknowledges them";
  board->Poll();
  EXPECT_EQ(models.dacs->Overloads(), 0x4u) << "the overload goes on";
  high = 0.5;
  write(26, 5.0);
  EXPECT_EQ(models.dacs->Overloads(), 0u) << "the reset pulse";
  board->Poll();
  EXPECT_EQ(Load(Regs::kRegBoardStatus) & Regs::kStatusOverloadMask, 0u);
  low = -9.0;
  board->Poll();
  EXPECT_EQ(models.dacs->Overloads(), 0x4u) << "below the negative threshold";
  EXPECT_NEAR(sim::TolviOverloadDetectorGain(0.8) * 0.8 * 1.375, 8.0, 1e-12);
}

// With the signals' changes announced the board asks for the inputs' extremes only when the
// signals, the thresholds or the enables changed, not at every register access; an announced
// change still latches.
TEST_F(VelmarRegsTest, TheDetectorLooksAtTheSignalsAgainOnlyWhenSomethingChanged) {
  plat::clock::VirtualClock clock;
  double high = 0.5;
  int32_t asked = 0;
  models.dacs->SetInputExtremes(
      [&](int32_t input, double* l, double* h) {
        ++asked;
        if (input != 1) return false;
        *l = -0.5;
        *h = high;
        return true;
      },
      true);
  auto write = [&](int32_t channel, double volts) {
    const uint32_t code = static_cast<uint32_t>((volts + 10.0) / 0.0012816 + 0.5);
    Store(sim::cAd5532Ports::kRegData,
          (0xDu << 24) | (1u << 29) | (1u << 22) | (uint32_t(channel) << 14) | code);
  };
  auto overloads = [&] { return Load(sim::cAd5532Ports::kRegStatus) & 0xFu; };
  write(26, 1.1);
  write(25, -1.1);
  Store(Regs::kRegInterruptEnable, 0x20 | Regs::kIrqBoardEvent);
  board->Poll();
  const int32_t first = asked;
  EXPECT_GT(first, 0);
  for (int32_t i = 0; i < 50; ++i) board->Poll();
  EXPECT_EQ(asked, first) << "nothing changed: the signals are not looked at again";
  high = 2.0;
  models.dacs->InputsChanged();
  board->Poll();
  EXPECT_GT(asked, first);
  EXPECT_EQ(overloads(), 0x2u);
  const int32_t beforeReset = asked;
  write(27, 9.5);
  EXPECT_EQ(overloads(), 0x2u) << "the reset is a DAC command: the detector looks again";
  EXPECT_GT(asked, beforeReset);
}

// The detector sees 2.5 full-scale ranges as 1 to 5 V: with the instrument's thresholds at 0.55
// of that span an input overloads 0.55 full-scale ranges from the centre, clamped at the ends.
TEST(VelmarOverloadDetector, GainByFullScale) {
  struct Case {
    double fullScale, gain;
  };
  for (const Case c : {Case{0.8, 2.5}, Case{1.6, 2.5}, Case{8.0, 5.0 / 8.0}, Case{0.08, 1.0 / 0.08},
                       Case{0.0, 1.0}})
    EXPECT_DOUBLE_EQ(sim::OverloadDetectorGain(c.fullScale), c.gain) << c.fullScale;
}

TEST_F(VelmarRegsTest, TheInstrumentsDacChipsReachTheirChannels) {
  // On the platform's own clock: the chip polls the busy bit until the 30 us have passed.
  g_HwPresent = 1;
  const uint64_t timeouts = HwTimeoutCount(eHwTimeout::kDacBusy);
  cHwReg<unsigned int> data(At(sim::cAd5532Ports::kRegData), 0);
  cHwReg<unsigned int> status(At(sim::cAd5532Ports::kRegStatus), 0);
  const uint32_t selects[4] = {0xE, 0xD, 0xB, 0x7};
  for (int32_t chip = 0; chip < 4; ++chip) {
    cAD5532Dac dac(sSignalSet{}, 3e-5, &data, selects[chip], 8192, &status, 0x10, 0.0, 1.0);
    EXPECT_EQ(dac.WriteChannel(31, 0x100 + chip), 0x100 + chip);
    EXPECT_EQ(dac.WriteChannel(0, 0x7FFF), 0x3FFF) << "clamped to 14 bits";
    EXPECT_EQ(dac.WriteOffset(0x2000 + chip), 0x2000 + chip);
  }
  for (int32_t chip = 0; chip < 4; ++chip) {
    EXPECT_EQ(models.dacs->Code(chip, 31), 0x100 + chip) << chip;
    EXPECT_EQ(models.dacs->Code(chip, 0), 0x3FFF) << chip;
    EXPECT_EQ(models.dacs->OffsetCode(chip), 0x2000 + chip) << chip;
    EXPECT_EQ(models.dacs->Code(chip, 1), sim::cAd5532Ports::kNoCode) << chip;
  }
  EXPECT_EQ(HwTimeoutCount(eHwTimeout::kDacBusy), timeouts);
  // Select lines low for two chips at once: both take the code.
  Store(sim::cAd5532Ports::kRegData, (0xCu << 24) | (1u << 29) | (1u << 22) | (9u << 14) | 77);
  EXPECT_EQ(models.dacs->Code(0, 9), 77);
  EXPECT_EQ(models.dacs->Code(1, 9), 77);
  EXPECT_EQ(models.dacs->Code(2, 9), sim::cAd5532Ports::kNoCode);
}

// ---- Ostrel serial bus ----

// The board's Ostrel outputs of chip n as bring-up makes them (0x1110 latches; data 0x1120,
// second 0x1124, status 0x1128); a read-back takes what comes out of the chip from the second
// register.
class OstrelLink {
 public:
  OstrelLink(VelmarRegsTest& t, int32_t chip)
      : data_(t.At(Ostrel::kRegData), 0),
        second_(t.At(Ostrel::kRegCapture), 0),
        status_(t.At(Ostrel::kRegStatus), 0),
        count_(t.At(Ostrel::kRegLatches), &shadow_, Ostrel::kBitCountMask, 0),
        start_(t.At(Ostrel::kRegLatches), &shadow_, Ostrel::kStart, 0),
        frame_(t.At(Ostrel::kRegLatches), &shadow_, 0x40u << chip, 0),
        address_(t.At(Ostrel::kRegLatches), &shadow_, Ostrel::kAddressLine, 0),
        out_(&data_, &second_, &status_, &count_, &start_, &frame_),
        addr_(&data_, &second_, &status_, &count_, &start_, &frame_, &address_) {}

  cShiftReg* Chain(int32_t address, int32_t length) {
    chains_.push_back(std::make_unique<cOstrelShiftReg>(length, &out_, 1, &addr_,
                                                        static_cast<uint32_t>(address), 5, 1));
    return chains_.back().get();
  }

  // The loop-back test of a chain at a trial length: six patterns, each sent, read back and
  // compared; the chain's image is put back afterwards.
  bool LoopBack(int32_t address, int32_t length) {
    cShiftReg* chain = Chain(address, length);
    for (uint8_t pattern : {0x00, 0xFF, 0x55, 0xAA, 0x66, 0x77}) {
      std::vector<uint8_t> bits((length + 7) / 8, pattern);
      chain->PutBits(0, bits.data(), length);
      chain->Send();
      chain->Receive();
      std::vector<uint8_t> back((length + 7) / 8, 0);
      chain->GetBits(0, back.data(), length);
      for (int32_t i = 0; i < length; ++i)
        if (((back[i / 8] >> (i % 8)) & 1) != ((pattern >> (i % 8)) & 1)) return false;
    }
    return true;
  }
  // The first of the trial lengths that passes; 0 when none does.
  int32_t Probe(int32_t address, std::initializer_list<int32_t> lengths) {
    for (int32_t l : lengths)
      if (LoopBack(address, l)) return l;
    return 0;
  }

 private:
  uint32_t shadow_ = 0;
  cHwReg<unsigned int> data_, second_, status_;
  cLatchBits<unsigned int> count_, start_, frame_, address_;
  cOstrelSerialOut out_;
  cOstrelAddrSerialOut addr_;
  std::vector<std::unique_ptr<cShiftReg>> chains_;
};

TEST_F(VelmarRegsTest, OstrelChainsProbeAtTheirTrueLengths) {
  struct Case {
    sim::sOstrelChainShape shape;
    int32_t voltTest, rostelCtl;
  };
  const Case cases[] = {{{false, false}, 5, 54}, {{true, true}, 6, 66}};
  for (const Case& c : cases) {
    Build(c.shape);
    for (int32_t chip = 0; chip < Ostrel::kChips; ++chip) {
      OstrelLink link(*this, chip);
      EXPECT_EQ(link.Probe(Ostrel::kVoltTestAddress, {5, 6, 7}), c.voltTest) << chip;
      EXPECT_EQ(link.Probe(Ostrel::kRostelCtlAddress, {54, 66}), c.rostelCtl) << chip;
      EXPECT_EQ(link.Probe(30, {5}), 0) << "no chain at address 30";
    }
  }
}

TEST_F(VelmarRegsTest, AnOstrelImageLandsInTheAddressedChainOfTheSelectedChip) {
  OstrelLink link(*this, 2);
  // READOUT (560 bits, 17 full words and a partial one) and ACQ_CTL (73 bits, sent 8 times).
  for (auto [address, length] : {std::pair{8, 560}, std::pair{7, 73}}) {
    cShiftReg* chain = link.Chain(address, length);
    cShiftRegField(*chain, 0, 7).Write(0x5A);
    cShiftRegField(*chain, length - 9, 9).Write(0x1C3);
    ASSERT_EQ(chain->Send(), 1);
    EXPECT_EQ(models.ostrel->ChainField(2, address, 0, 7), 0x5Au) << address;
    EXPECT_EQ(models.ostrel->ChainField(2, address, length - 9, 9), 0x1C3u) << address;
    EXPECT_EQ(models.ostrel->ChainField(1, address, 0, 7), 0u) << "chip 1 was not selected";
  }
  EXPECT_EQ(models.ostrel->Address(2), 7);
  EXPECT_EQ(models.ostrel->ChainLength(2, 4), 23760);
  EXPECT_EQ(Load(Ostrel::kRegStatus), 0u) << "the shifter is never busy";
}

// ---- board serial bus ----

// A serial output of the board bus with its select latch (bring-up's table).
struct SerialLink {
  SerialLink(VelmarRegsTest& t, uint32_t select, uint32_t readMask, int32_t lateSample)
      : clockData(t.At(Serial::kRegClockData), 0),
        read(t.At(Serial::kRegRead), 0),
        chipSelect(t.At(Serial::kRegSelect), &shadow, select, 0),
        out(&clockData, &read, &chipSelect, lateSample, readMask) {}
  uint32_t shadow = 0;
  cHwReg<unsigned int> clockData, read;
  cLatchBits<unsigned int> chipSelect;
  cHSSerialOut out;
};

TEST_F(VelmarRegsTest, TheTemperatureSensorsRead35Degrees) {
  g_HwPresent = 0;  // the conversion timer counts as expired at once
  for (int32_t n = 0; n < Serial::kTempSensors; ++n) {
    SerialLink link(*this, 0x10u << n, 0x10u << n, 1);
    cHSTempSensor sensor(&link.out);
    for (int32_t resolution : {8, 10, 12}) {
      EXPECT_DOUBLE_EQ(sensor.ReadTemperature(resolution), 35.0) << n << " " << resolution;
      EXPECT_EQ(models.serial->TempResolution(n), resolution);
    }
  }
  struct Case {
    double set;
    int32_t resolution;
    double read;
  };
  const Case cases[] = {{25.5625, 12, 25.5625},
                        {25.5625, 8, 25.0},
                        {-10.0, 12, -10.0},
                        {-300.0, 12, -128.0},
                        {500.0, 12, 127.9375}};
  SerialLink link(*this, 0x10u << 4, 0x10u << 4, 1);
  cHSTempSensor sensor(&link.out);
  for (const Case& c : cases) {
    models.serial->SetTemperature(4, c.set);
    EXPECT_DOUBLE_EQ(sensor.ReadTemperature(c.resolution), c.read) << c.set;
  }
}

TEST_F(VelmarRegsTest, TheMeasurementAdcConvertsTheSelectedInput) {
  g_HwPresent = 0;
  SerialLink link(*this, Serial::kSelectMeasAdc, Serial::kSelectMeasAdc, 0);
  uint32_t shadow = 0;
  cLatchBits<unsigned int> select(At(Serial::kRegMeasAdc), &shadow, Serial::kMeasAdcSelectMask, 0);
  cLatchBits<unsigned int> convert(At(Serial::kRegMeasAdc), &shadow, Serial::kMeasAdcConvert, 0);
  cHSMeasAdc adc(&link.out, &select, &convert);
  struct Case {
    int32_t input;
    uint32_t base;
    double adcVolts, measured;
  };
  const Case cases[] = {{6, 0, 1.25, 1.25}, {0, 2, 2.0, 2.0},
                        {7, 1, 3.0, 0.12},  {9, 3, 3.5, 1.75},
                        {6, 1, 0.0, 0.0},   {6, 2, 3.99993896484375, 3.99993896484375}};
  for (const Case& c : cases) {
    models.serial->SetMeasAdcVolts(cHSMeasAdc::SelectCode(c.input, c.base), c.adcVolts);
    EXPECT_NEAR(adc.MeasureAvg(c.input, c.base), c.measured, 1e-4) << c.input << " " << c.base;
  }
  // Untouched inputs read mid-scale.
  EXPECT_NEAR(adc.MeasureAvg(6, 3), Serial::kDefaultMeasAdcVolts, 1e-4);
}

// Input n's front-end node at the measurement ADC (input 0 of its multiplexer) carries the test
// DAC of chip n against the test point's reference: -0.5 V at mid-code with the default offset
// code on the nominal transfer; the chip's own errors and its offset register move it.
TEST_F(VelmarRegsTest, TheFrontEndNodeCarriesTheTestDacOfItsChip) {
  g_HwPresent = 0;
  SerialLink link(*this, Serial::kSelectMeasAdc, Serial::kSelectMeasAdc, 0);
  uint32_t shadow = 0;
  cLatchBits<unsigned int> select(At(Serial::kRegMeasAdc), &shadow, Serial::kMeasAdcSelectMask, 0);
  cLatchBits<unsigned int> convert(At(Serial::kRegMeasAdc), &shadow, Serial::kMeasAdcConvert, 0);
  cHSMeasAdc adc(&link.out, &select, &convert);
  std::array<sim::sFrontEndError, sim::kSimInputs> errors{};
  errors[2].dacOffsetVolts = 0.2;
  errors[2].dacGain = 0.01;
  models.serial->SetMeasAdcSource([&](uint32_t code) {
    return sim::FrontEndNodeAdcVolts(*models.dacs, code, errors);
  });
  auto command = [&](int32_t chip, uint32_t what, uint32_t code) {
    const uint32_t selects = 0xFu & ~(1u << chip);
    Store(sim::cAd5532Ports::kRegData, (selects << 24) | (1u << 29) | (1u << 22) | what | code);
  };
  auto testDac = [&](int32_t chip, uint32_t code) { command(chip, 28u << 14, code); };
  auto offset = [&](int32_t chip, uint32_t code) { command(chip, 1u << 20, code); };
  struct Case {
    int32_t chip;
    uint32_t offsetCode, testCode;
    double volts;
  };
  // Nominal: -10 + 0.0012816 code - 0.9988672 (the reference) - 0.0009175 (offset - 9557).
  const Case cases[] = {{0, 9557, 8192, -0.5},
                        {0, 9557, 4096, -0.5 - 0.0012816 * 4096},
                        {1, 9657, 8192, -0.5 - 0.0009175 * 100},
                        {2, 9557, 8192, -0.5 + 0.2 + 0.0012816 * 0.01 * 8192},
                        {3, 9557, 16383, -10.9988672 + 0.0012816 * 16383}};
  for (const Case& c : cases) {
    offset(c.chip, c.offsetCode);
    testDac(c.chip, c.testCode);
    EXPECT_NEAR(adc.MeasureAvg(0, static_cast<uint32_t>(c.chip)), c.volts, 1e-3)
        << "chip " << c.chip << " test code " << c.testCode;
  }
  // Planted faults: a bent test DAC drops 0.5 V above mid-code only, a stuck one holds its code.
  errors[1].testDacBendVolts = 0.5;
  errors[3].testDacStuckCode = 8192;
  const Case planted[] = {{1, 9557, 8192, -0.5},
                          {1, 9557, 12288, -0.5 + 0.0012816 * 4096 - 0.5},
                          {3, 9557, 16383, -0.5},
                          {3, 9557, 0, -0.5}};
  for (const Case& c : planted) {
    offset(c.chip, c.offsetCode);
    testDac(c.chip, c.testCode);
    EXPECT_NEAR(adc.MeasureAvg(0, static_cast<uint32_t>(c.chip)), c.volts, 1e-3)
        << "planted: chip " << c.chip << " test code " << c.testCode;
  }
  // The other inputs of the multiplexer keep their fixed volts.
  models.serial->SetMeasAdcVolts(cHSMeasAdc::SelectCode(6, 1), 1.5);
  EXPECT_NEAR(adc.MeasureAvg(6, 1), 1.5, 1e-4);
}

// The Tolvi node: the test DAC less 0.5 V, on channel 28 before board revision 2 and 29 from it.
TEST_F(VelmarRegsTest, TheTolviNodeIsItsTestDacLessHalfAVolt) {
  g_HwPresent = 0;
  SerialLink link(*this, Serial::kSelectMeasAdc, Serial::kSelectMeasAdc, 0);
  uint32_t shadow = 0;
  cLatchBits<unsigned int> select(At(Serial::kRegMeasAdc), &shadow, Serial::kMeasAdcSelectMask, 0);
  cLatchBits<unsigned int> convert(At(Serial::kRegMeasAdc), &shadow, Serial::kMeasAdcConvert, 0);
  cHSMeasAdc adc(&link.out, &select, &convert);
  std::array<sim::sFrontEndError, sim::kSimInputs> errors{};
  auto command = [&](int32_t chip, uint32_t what, uint32_t code) {
    const uint32_t selects = 0xFu & ~(1u << chip);
    Store(sim::cAd5532Ports::kRegData, (selects << 24) | (1u << 29) | (1u << 22) | what | code);
  };
  for (int32_t revision : {1, 2}) {
    const int32_t testDac = revision < 2 ? 28 : 29;
    models.serial->SetMeasAdcSource([&](uint32_t code) {
      return sim::FrontEndNodeAdcVolts(*models.dacs, code, errors,
                                       sim::TolviFrontEndNode(revision));
    });
    command(0, 1u << 20, 9557);
    command(0, 28u << 14, 4096);
    command(0, 29u << 14, 4096);
    command(0, static_cast<uint32_t>(testDac) << 14, 8192);
    EXPECT_NEAR(adc.MeasureAvg(0, 0), -10.5 + 0.0012816 * 8192, 1e-3) << revision;
    command(0, 1u << 20, 9567);
    EXPECT_NEAR(adc.MeasureAvg(0, 0), -10.5 + 0.0012816 * 8192 - 0.009175, 1e-3) << revision;
  }
}

// The Tolvi instrument's Pellow chips read the revision the board was given on their version
// pins, through the measurement ADC, each on its own input.
TEST_F(VelmarRegsTest, EachPellowChipReadsTheRevisionOnItsVersionPin) {
  g_HwPresent = 0;
  g_InstrumentInfo.SetForcedModelId(25);
  g_InstrumentInfo.SelectModel();
  SerialLink link(*this, Serial::kSelectMeasAdc, Serial::kSelectMeasAdc, 0);
  uint32_t shadow = 0;
  cLatchBits<unsigned int> select(At(Serial::kRegMeasAdc), &shadow, Serial::kMeasAdcSelectMask, 0);
  cLatchBits<unsigned int> convert(At(Serial::kRegMeasAdc), &shadow, Serial::kMeasAdcConvert, 0);
  cHSMeasAdc adc(&link.out, &select, &convert);
  for (int32_t revision : {0, 1, 2})
    for (int32_t channel : {0, 3}) {
      models.serial->SetMeasAdcSource(
          [revision](uint32_t code) { return sim::PellowVersionAdcVolts(code, revision); });
      cPellowChip chip(nullptr, nullptr, nullptr, channel);
      chip.SetMeasAdc(&adc);
      EXPECT_EQ(chip.GetRevision(), revision) << "channel " << channel;
    }
  g_InstrumentInfo.SetForcedModelId(0);
  g_InstrumentInfo.SelectModel();
}

TEST_F(VelmarRegsTest, TheTriggerChipsAndTheSynthesizerTakeTheirFrames) {
  // Primary trigger chip: 16 value bits and 2 bank bits, lowest first, one selection each.
  SerialLink primary(*this, Serial::kSelectPrimaryTrigger, 0, 0);
  for (uint32_t bank = 0; bank < 4; ++bank) {
    const uint32_t frame = (0xA5C3u ^ bank) | (bank << 16);
    uint8_t bits[3] = {static_cast<uint8_t>(frame), static_cast<uint8_t>(frame >> 8),
                       static_cast<uint8_t>(frame >> 16)};
    primary.out.Send(bits, 18, 0);
  }
  for (int32_t bank = 0; bank < 4; ++bank)
    EXPECT_EQ(models.serial->PrimaryTriggerBank(bank), 0xA5C3u ^ static_cast<uint32_t>(bank));

  // Logic trigger: write frames, then reads in the same selection and in the next one.
  SerialLink logic(*this, Serial::kSelectLogicTrigger, Serial::kSelectLogicTrigger, 1);
  for (uint32_t index : {0u, 17u, 49u}) {
    const uint32_t word = ((index * 7 + 3) & 0xFF) | ((index | 0x80) << 8);
    uint8_t bits[2] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
    logic.out.Send(bits, 16, 0);
    EXPECT_EQ(models.serial->LogicTriggerRegister(static_cast<int32_t>(index)),
              (index * 7 + 3) & 0xFF);
  }
  auto read = [&](uint32_t index, bool reselect) {
    uint8_t command = static_cast<uint8_t>(index | 0x40), value = 0;
    logic.out.Begin();
    for (int32_t i = 0; i < 8; ++i) logic.out.WriteBit((command >> i) & 1);
    if (reselect) logic.out.End();
    logic.out.BeginRead();
    for (int32_t i = 0; i < 8; ++i) value |= static_cast<uint8_t>(logic.out.ReadBit() << i);
    logic.out.EndRead();
    return value;
  };
  EXPECT_EQ(read(17, false), (17 * 7 + 3) & 0xFF);
  EXPECT_EQ(read(49, true), (49 * 7 + 3) & 0x3) << "register 49 holds its two low bits";
  EXPECT_EQ(read(5, false), 0) << "never written";

  // Clock synthesizer: a 21-bit register sent highest bit first, taken on deselect.
  SerialLink synth(*this, Serial::kSelectSynthesizer, 0, 0);
  cShiftReg reg(21, &synth.out, 1);
  for (uint32_t word : {0x00028u | 0u, 0x1028u | 1u, 0x1F0802u}) {
    cShiftRegField(reg, 0, 21).Write(word);
    reg.Send();
    EXPECT_EQ(models.serial->SynthesizerWord(word & 3), word);
  }
  EXPECT_EQ(models.serial->SynthesizerLoads(), 3);
}

// The logic trigger's comparator test: registers 41 and 42 choose the slots of the term, whose
// value register 41 reads back in bit 7; slot m carries input {3, 4, 1, 2}[m]'s comparator.
TEST_F(VelmarRegsTest, TheLogicTriggersTermReadsTheSelectedComparators) {
  std::array<bool, 4> high{};
  models.serial->SetLogicComparators([&](int32_t input) { return high.at(input); });
  SerialLink logic(*this, Serial::kSelectLogicTrigger, Serial::kSelectLogicTrigger, 1);
  auto write = [&](uint32_t index, uint32_t value) {
    const uint32_t word = value | ((index | 0x80) << 8);
    uint8_t bits[2] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
    logic.out.Send(bits, 16, 0);
  };
  auto read41 = [&] {
    uint8_t command = 41 | 0x40, value = 0;
    logic.out.Begin();
    for (int32_t i = 0; i < 8; ++i) logic.out.WriteBit((command >> i) & 1);
    logic.out.BeginRead();
    for (int32_t i = 0; i < 8; ++i) value |= static_cast<uint8_t>(logic.out.ReadBit() << i);
    logic.out.EndRead();
    return value;
  };
  struct sCase {
    const char* name;
    uint8_t reg41, reg42;
    std::array<bool, 4> high;
    bool term;
  };
  const sCase cases[] = {
      {"input 1 high", 0x22, 0x02, {true, false, false, false}, true},
      {"input 1 low", 0x22, 0x02, {false, true, true, true}, false},
      {"input 2 high", 0x22, 0x20, {false, true, false, false}, true},
      {"input 3 high", 0x20, 0x22, {false, false, true, false}, true},
      {"input 4 high", 0x02, 0x22, {false, false, false, true}, true},
      {"input 4 low", 0x02, 0x22, {true, true, true, false}, false},
      {"input 1 inverted, low", 0x22, 0x12, {false, true, true, true}, true},
      {"inputs 1 and 2, one low", 0x22, 0x00, {true, false, false, false}, false},
      {"inputs 1 and 2 high", 0x22, 0x00, {true, true, false, false}, true},
      {"no slot taken", 0x33, 0x33, {true, true, true, true}, false},
  };
  for (const sCase& c : cases) {
    high = c.high;
    write(41, c.reg41);
    write(42, c.reg42);
    const uint8_t value = read41();
    EXPECT_EQ((value & 0x80) != 0, c.term) << c.name;
    EXPECT_EQ(value & 0x7F, c.reg41 & 0x7F) << c.name << ": the selection reads back";
    EXPECT_EQ(models.serial->LogicTriggerRegister(41), c.reg41) << c.name;
  }
}

// ---- board events and the latches of 0xF000 ----

TEST_F(VelmarRegsTest, ABoardEventStaysPendingUntilAcknowledgedInTheStatusRegister) {
  const uint32_t latches = 0x200 | 0x10 | 0x40 | 0x80;
  Store(Regs::kRegLatches, latches);
  models.board->RaiseBoardEvent(Regs::kStatusProbeEvent);
  board->Poll();
  EXPECT_NE(Load(Regs::kRegInterruptStatus) & Regs::kIrqBoardEvent, 0u);
  EXPECT_EQ(Load(Regs::kRegBoardStatus) & Regs::kStatusProbeEvent, Regs::kStatusProbeEvent);

  // Enabled, it stays pending (the board's line stays raised) until the driver clears it.
  Store(Regs::kRegInterruptEnable, Load(Regs::kRegInterruptEnable) | Regs::kIrqBoardEvent);
  board->Poll();
  EXPECT_NE(Load(Regs::kRegInterruptStatus) & Regs::kIrqBoardEvent, 0u);
  EXPECT_GT(sink.raised, 0) << "the board's line is raised for the driver";
  Store(Regs::kRegInterruptStatus, Regs::kIrqBoardEvent);
  EXPECT_EQ(Load(Regs::kRegInterruptStatus) & Regs::kIrqBoardEvent, 0u);
  EXPECT_EQ(Load(Regs::kRegLatches), latches) << "the acknowledge does not touch the latches";

  // The instrument's own writes set the latches and acknowledge nothing.
  models.board->RaiseBoardEvent(Regs::kStatusFanFailure);
  Store(Regs::kRegLatches, 1);
  EXPECT_EQ(Load(Regs::kRegLatches), 1u);
  EXPECT_NE(Load(Regs::kRegInterruptStatus) & Regs::kIrqBoardEvent, 0u);
}

// The Tolvi board's event is always enabled: its causes have their own enables, and bit 9 of the
// enable register is its fan-failure cause's. Every event raises the line, whatever that bit holds.
TEST(TolviBoardEvents, EveryEventRaisesTheLineWhateverBitNineHolds) {
  std::vector<uint32_t> memory(kWindowSize / 4, 0);
  RecordingSink sink;
  auto board = std::make_shared<Board>(std::as_writable_bytes(std::span(memory)), 0x1B, sink,
                                        Board::kTolviLayout);
  const sim::sVelmarBoardModels models = sim::AddVelmarBoardRegisters(*board);
  ASSERT_TRUE(models.board);
  const uint32_t id = mmio::AddWindow(memory.data(), kWindowSize, board);
  ASSERT_NE(id, 0u);
  auto reg = [&](uint32_t offset) {
    return reinterpret_cast<volatile uint32_t*>(reinterpret_cast<uint8_t*>(memory.data()) + offset);
  };
  for (int event = 0; event < 2; ++event) {
    mmio::Store(reg(Regs::kRegInterruptEnable), 0);
    const int before = sink.raised;
    models.board->RaiseBoardEvent(Regs::kStatusProbeEvent);
    board->Poll();
    EXPECT_GT(sink.raised, before) << event;
    mmio::Store(reg(Regs::kRegInterruptStatus), Regs::kIrqBoardEvent);
    const int acknowledged = sink.raised;
    board->Poll();
    EXPECT_EQ(sink.raised, acknowledged) << "acknowledged " << event;
  }
  mmio::RemoveWindow(id);
}

// ---- bad input ----

TEST_F(VelmarRegsTest, AnyValueAtAnyOffsetKeepsTheModelWhole) {
  std::mt19937 random(7);
  const uint32_t values[] = {0, 0xFFFFFFFF, 0x55555555, 0xAAAAAAAA};
  for (uint32_t offset = 0; offset < kWindowSize; offset += 4) {
    for (uint32_t v : values) {
      const uint32_t r = random();
      Store(offset, v);
      mmio::Store(reinterpret_cast<volatile uint16_t*>(At(offset + 2)), static_cast<uint16_t>(r));
      mmio::Store(reinterpret_cast<volatile uint8_t*>(At(offset + 1)), static_cast<uint8_t>(r));
      Load(offset);
      mmio::Load(reinterpret_cast<volatile uint8_t*>(At(offset + 3)));
      mmio::Load(reinterpret_cast<volatile uint16_t*>(At(offset + 2)));
    }
  }
  board->Poll();
  // Every select and latch at once, and the longest shifts through every chain.
  Store(Serial::kRegSelect, 0xFFFFFFFF);
  for (int i = 0; i < 64; ++i) Store(Serial::kRegClockData, static_cast<uint32_t>(i & 3));
  for (uint32_t address = 0; address < 32; ++address) {
    Store(Ostrel::kRegLatches, Ostrel::kAddressLine | 0x3C0 | 4);
    Store(Ostrel::kRegData, address);
    Store(Ostrel::kRegLatches, Ostrel::kAddressLine | 0x3C0 | 4 | Ostrel::kStart);
    Store(Ostrel::kRegLatches, 0x3C0 | 31);
    Store(Ostrel::kRegLatches, 0x3C0 | 31 | Ostrel::kStart);
  }
  // The models still answer.
  g_HwPresent = 0;
  Store(Serial::kRegSelect, 0);
  SerialLink link(*this, 0x10, 0x10, 1);
  models.serial->SetTemperature(0, 35.0);
  EXPECT_DOUBLE_EQ(cHSTempSensor(&link.out).ReadTemperature(12), 35.0);
}

// The self test's register test over the simulated logic trigger, through the family's interface
// on the board's serial bus: the chip holds each register's test mask and nothing more (register
// 41's bit 7 reads the term); a bit stuck inside a mask fails the test, one outside it does not.
class cSimLogicBoard final : public Velmar::cVelmarLogicTestBoard {
 public:
  explicit cSimLogicBoard(Velmar::cVelmarLogicTrigIF& chip) : chip_(chip) {}
  void WriteReg(int32_t reg, uint32_t value) override { chip_.WriteReg(reg, value); }
  uint32_t ReadReg(int32_t reg) override { return static_cast<uint32_t>(chip_.ReadLogicReg(reg)); }
  uint32_t Cached(int32_t reg) override { return chip_.GetCached(reg); }
  void SetTestFlag() override { chip_.SetTestFlag(); }
  void StepProgress() override {}
  bool Stopped() override { return false; }

 private:
  Velmar::cVelmarLogicTrigIF& chip_;
};

struct sLogicLink {
  explicit sLogicLink(VelmarRegsTest& t)
      : link(t, Serial::kSelectLogicTrigger, Serial::kSelectLogicTrigger, 1),
        testLine(t.At(Serial::kRegLogicLines), &lineShadow, Serial::kLogicTestLine, 0),
        chip(&link.out, &select, &strobe, &testLine),
        board(chip) {
    Velmar::SetVelmarLogicTestBoard(&board);
  }
  ~sLogicLink() { Velmar::SetVelmarLogicTestBoard(nullptr); }
  SerialLink link;
  alignas(4) unsigned int lines = 0, shadow = 0, lineShadow = 0;
  cLatchBits<unsigned int> select{&lines, &shadow, 1, 0}, strobe{&lines, &shadow, 2, 0};
  cLatchBits<unsigned int> testLine;
  Velmar::cVelmarLogicTrigIF chip;
  cSimLogicBoard board;
};

TEST_F(VelmarRegsTest, TheLogicTriggerHoldsTheRegisterTestsMasks) {
  sLogicLink logic(*this);
  struct sCase {
    int32_t reg;
    uint8_t stuck;
    bool passes;
  };
  for (const sCase& c : {sCase{0, 0, true}, sCase{1, 0x40, true}, sCase{1, 0x10, false},
                         sCase{41, 0x01, false}, sCase{49, 0x04, true}, sCase{49, 0x02, false},
                         sCase{12, 0x10, true}}) {
    models.serial->SetLogicTriggerStuckBits(c.reg, c.stuck);
    EXPECT_EQ(Velmar::cVelmarLogicTriggerSelfTest::RegisterTest(), c.passes)
        << c.reg << " " << int{c.stuck};
    models.serial->SetLogicTriggerStuckBits(c.reg, 0);
  }
}

// The test counter over the simulated logic trigger: the family's test line pulses it, its five
// counters reach their full counts after 255 pulses from 255 and 256 from 0; a full-count bit
// stuck high fails the test.
TEST_F(VelmarRegsTest, TheLogicTriggersTestCounterCountsTheTestLinesPulses) {
  sLogicLink logic(*this);
  EXPECT_TRUE(Velmar::cVelmarLogicTriggerSelfTest::TestCounterTest());
  models.serial->SetLogicTriggerStuckBits(63, 0x10);
  EXPECT_FALSE(Velmar::cVelmarLogicTriggerSelfTest::TestCounterTest());
}


// The whole logic trigger test over the simulated chip: its terms, counters, qualifier and outputs
// pass it; a bit stuck in the chip fails the sub-test that leans on that bit.
TEST_F(VelmarRegsTest, TheLogicTriggerPassesItsSelfTestAndAStuckBitFailsItsSubTest) {
  using Logic = Velmar::cVelmarLogicTriggerSelfTest;
  sLogicLink logic(*this);
  EXPECT_EQ(Logic::LogicTriggerTest(), 1);
  struct sCase {
    const char* what;
    bool (*subTest)();
    int32_t reg;
    uint8_t stuck;
  };
  const sCase cases[] = {
      {"pattern compare: the compare level", Logic::PatternCompareTest, 49, 0x01},
      {"pattern compare: a test bit", Logic::PatternCompareTest, 34, 0x04},
      {"counter trigger: the edge pair's clock", Logic::CounterTriggerTest, 43, 0x40},
      {"delay: the direct event", Logic::DelayTest, 9, 0x02},
      {"event count: its code", Logic::EventCountTest, 4, 0x02},
      {"duration count: the qualifier clock", Logic::DurationCountTest, 2, 0x01},
      {"delay count: the single bound", Logic::DelayCountTest, 23, 0x80},
      {"time-out count: its clock", Logic::TimeOutCountTest, 39, 0x40},
      {"second output: its clock", Logic::SecondOutputTest, 37, 0x40},
      {"test counter: a full-count bit", Logic::TestCounterTest, 63, 0x10},
      {"qualifier: its status", Logic::QualifierTest, 52, 0x01},
  };
  for (const sCase& c : cases) {
    EXPECT_TRUE(c.subTest()) << c.what << " (sound)";
    models.serial->SetLogicTriggerStuckBits(c.reg, c.stuck);
    EXPECT_FALSE(c.subTest()) << c.what;
    EXPECT_EQ(Logic::LogicTriggerTest(), 0) << c.what;
    models.serial->SetLogicTriggerStuckBits(c.reg, 0);
  }
}

}  // namespace velmar_board_regs_test
