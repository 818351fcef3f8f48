/*
 * Checks the probe interface chip from the identification of probes down to the frames on the
 * serial line. Most tests drive the chip of a ChipBench and compare its answers with the registers
 * of the simulated model behind the latches. The identification tables are checked with a
 * ScriptedIdChip instead, which takes its readings from a map keyed by the id-current code last
 * sent, so the choice of table can be tested without any analog behaviour. The last test puts the
 * chip on bare memory, where nothing answers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "probes/tests/probe_bench.h"

using probe_test::ChipBench;

namespace probe_chip_test {

// The chip with its id readings scripted by the id-current code in force.
class ScriptedIdChip : public cProbeBreezelIF {
 public:
  using cProbeBreezelIF::cProbeBreezelIF;
  // Without an id-current DAC the code counts as 0. A code with no entry reads over range, so a
  // script lists only the currents at which the probe gives a usable reading.
  int32_t MeasureIdVoltage(int32_t) override {
    const int32_t current = IdCurrentDac() ? IdCurrentDac()->GetLastCode() : 0;
    auto it = readings.find(current);
    return it == readings.end() ? kIdOverRange : it->second;
  }
  std::map<int32_t, int32_t> readings;
};

// The second chip shares the latches and the model of the base, which are already built when it is
// constructed. It needs DAC channels of its own, installed before the presence check.
struct ScriptedBench : ChipBench {
  ScriptedIdChip scripted{&data, &strobe, &clock, &read, 0x2};
  sProbeDacChannels scriptedDacs;
  ScriptedBench() {
    sSignalSet timers[kProbeInputs];
    scriptedDacs = MakeProbeDacChannels(&scripted, 0.2, timers);
    InstallProbeDacChannels(scripted, scriptedDacs);
    scripted.CheckChipPresent();
  }
};

TEST(ProbeChip, IdTablesAreChosenByTheFirstReading) {
  struct Case {
    const char* what;
    std::map<int32_t, int32_t> readings;  // id-current code -> reading
    int32_t id;
  };
  // R1 is the reading at full current, 0xFFFF, and D is R1 less the reading at the second current:
  // 246 - 226 = 20. The same D gives id 3 in table A and 17 in table B, so the switch between 246
  // and 247 matters. At the threshold, 1204 - 1000 = 204 gives id 4 and 205 already gives 37.
  const Case cases[] = {
      // R1 = 246 takes table A (second current 0x9999): D = 20 -> id 3.
      {"R1 246, table A", {{3277, 100}, {0xFFFF, 246}, {0x9999, 226}}, 3},
      // R1 = 247 takes table B (second current 0x4000): D = 20 -> id 17.
      {"R1 247, table B", {{3277, 100}, {0xFFFF, 247}, {0x4000, 227}}, 17},
      // A difference equal to a threshold takes that threshold's index.
      {"D at B's 204", {{3277, 100}, {0xFFFF, 1204}, {0x4000, 1000}}, 4},
      {"D at B's 205", {{3277, 100}, {0xFFFF, 1205}, {0x4000, 1000}}, 37},
      {"D above B's last", {{3277, 100}, {0xFFFF, 4000}, {0x4000, 200}}, 22},
      // Over range at full current: the first step that reads in range decides.
      {"table C", {{3277, 100}, {0x8A3D, 2400}, {0x0A3D, 500}}, 20},
      {"last step in range", {{3277, 100}, {0x0CCD, 3000}}, 36},
      {"nothing connected", {}, 0},
  };
  for (const Case& c : cases) {
    ScriptedBench b;
    ASSERT_TRUE(b.scripted.IsChipPresent());
    b.scripted.readings = c.readings;
    EXPECT_EQ(b.scripted.ReadProbeId(0), c.id) << c.what;
    // The idle state is restored after every identification.
    EXPECT_EQ(b.scripted.IdCurrentDac()->GetLastCode(), cProbeBreezelIF::kIdleIdCurrent) << c.what;
    EXPECT_EQ(b.scripted.CompareDac()->GetLastCode(), cProbeBreezelIF::kIdleCompareCode) << c.what;
  }
}

TEST(ProbeChip, CannedProbesOfTheSimulatedBoardAreIdentified) {
  struct Case {
    sim::eSimProbe kind;
    int32_t id;
    int32_t expected;
  };
  const Case cases[] = {{sim::eSimProbe::kNone, 0, 0},      {sim::eSimProbe::kOneToOne, 0, 4},
                        {sim::eSimProbe::kTenToOne, 0, 6},  {sim::eSimProbe::kSmart, 0, 20},
                        {sim::eSimProbe::kId, 5, 5},        {sim::eSimProbe::kId, 3, 3},
                        {sim::eSimProbe::kId, 14, 14}};
  for (const Case& c : cases) {
    ChipBench b;
    b.model.Plug(2, {c.kind, c.id});
    EXPECT_EQ(b.chip.ReadProbeId(2), c.expected) << c.expected;
    EXPECT_EQ(b.chip.ReadProbeId(1), 0);
    // Presence has one bit per input, so a probe on input 2 shows as 1 << 2 = 0x4.
    EXPECT_EQ(b.chip.ReadPresence(), c.expected ? 0x4 : 0);
    EXPECT_EQ(b.model.BadFrames(), 0);
  }
}

TEST(ProbeChip, DacFramesCarryTheirCodesWithTheirZeroFill) {
  ChipBench b;
  // Drops the frames that setting up the bench has already sent.
  b.frames.clear();
  b.chip.OffsetDac(1)->SetCode(0x1234);  // 16-bit: one zero-fill bit
  b.chip.CompareDac()->SetCode(0xABC);   // 12-bit: four
  EXPECT_EQ(b.model.DacCode(1), 0x1234);
  EXPECT_EQ(b.model.DacCode(4), 0xABC);
  // Each DAC write: the control frame, the 16 + 4 + 4 (+ fill) bits, the control frame.
  ASSERT_EQ(b.frames.size(), 6u);
  // Frames 0-2 belong to the first write and 3-5 to the second, with the data in the middle: 4 + 4
  // + 16 + 1 = 25 bits and 4 + 4 + 12 + 4 = 24.
  EXPECT_EQ(b.frames[1], 25);
  EXPECT_EQ(b.frames[4], 24);
  EXPECT_EQ(b.model.BadFrames(), 0);
  // An unchanged code writes nothing.
  b.frames.clear();
  b.chip.OffsetDac(1)->SetCode(0x1234);
  EXPECT_TRUE(b.frames.empty());
}

TEST(ProbeChip, OffsetCodesAreHeldWithinTheDacRange) {
  ChipBench b;
  // Held at the top code; keeping only the low 16 bits would give 0x2345.
  b.chip.WriteOffsetDac(0, 0x12345);
  EXPECT_EQ(b.model.DacCode(0), 0xFFFF);
  struct Case {
    float offset;
    int32_t code;
  };
  // Offsets beyond -1..1 are held at the ends instead of wrapping.
  const Case cases[] = {{1.0f, 0xFFFF}, {-1.0f, 0x0001}, {0.0f, 0x8000}, {0.5f, 0xBFFF},
                        {2.0f, 0xFFFF}, {-2.0f, 0x0001}, {NAN, 0x8000}};
  for (const Case& c : cases) {
    b.chip.SetProbeOffset(1, c.offset);
    EXPECT_EQ(b.model.DacCode(1), c.code) << c.offset;
  }
}

TEST(ProbeChip, LineRegistersAndEventsReachTheChip) {
  ChipBench b;
  b.chip.SetClockDrive(2);
  b.chip.SetDataLevel(3, 1);
  // Each line register holds one bit per input: input 2 is 0x4 in register 2, input 3 is 0x8 in
  // register 5.
  EXPECT_EQ(b.model.LineRegister(2), 0x4u);
  EXPECT_EQ(b.model.LineRegister(5), 0x8u);
  b.chip.ClearClockDrive(2);
  EXPECT_EQ(b.model.LineRegister(2), 0x0u);
  b.chip.EnableProbeEvents();
  EXPECT_EQ(b.model.Control() & 0x5u, 0x5u);
  b.model.Plug(0, {sim::eSimProbe::kOneToOne, 0});
  EXPECT_TRUE(b.model.EventLatched());
  // Arming again also clears the latched event. The last check depends on this, because an old
  // event would look like one latched after the disable.
  b.chip.EnableProbeEvents();  // re-arm
  EXPECT_FALSE(b.model.EventLatched());
  b.chip.DisableProbeEvents();
  b.model.Plug(0, {sim::eSimProbe::kNone, 0});
  EXPECT_FALSE(b.model.EventLatched());
}

TEST(ProbeChip, OnPlainMemoryTheChipIsAbsent) {
  alignas(4) uint32_t word = 0, readWord = 0;
  unsigned int shadow = 0;
  // Plain latches with no model behind them: the writes change only `word`, and `readWord` stays
  // 0, so the read bit never answers.
  cLatchBits<unsigned int> data(&word, &shadow, 0x1, 0), strobe(&word, &shadow, 0x2, 0),
      clock(&word, &shadow, 0x4, 0);
  cHwReg<unsigned int> read(&readWord, 0);
  cProbeBreezelIF chip(&data, &strobe, &clock, &read, 0x2);
  sSignalSet timers[kProbeInputs];
  sProbeDacChannels dacs = MakeProbeDacChannels(&chip, 0.2, timers);
  InstallProbeDacChannels(chip, dacs);
  EXPECT_EQ(chip.CheckChipPresent(), 0);
  EXPECT_EQ(chip.ReadProbeId(0), 0);
  EXPECT_EQ(chip.ReadPresence(), 0);
  EXPECT_EQ(chip.EnableProbeEvents(), 0);
}

}  // namespace probe_chip_test
