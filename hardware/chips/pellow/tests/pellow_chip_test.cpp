/*
 * Drives cPellowChip through its public setters and checks what arrives at recording registers and
 * a DAC held in memory. Each scenario builds its own PellowRig, acts on the chip, then reads back
 * the strobed control words, the DAC codes, the register image or the log. The rig switches
 * hwPresent off, so serial writes count as verified without an echo; the read-back test switches
 * it on again and plays the status register itself. The rig's destructor restores the global
 * switches, so no test inherits them from another.
 */
#include "hardware/chips/pellow/pellow_chip.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "hardware/chips/pellow/tests/pellow_test_rig.h"

namespace {

using pellowtest::PellowRig;

TEST(PellowChip, SettersWriteTheirRegistersAndChannels) {
  // One row of the table: `before` prepares the chip and may be null, `act` is the call under
  // test. A `reg` of -1 skips the serial check, and an empty `channels` skips the DAC check.
  struct sCase {
    const char* what;
    std::function<void(cPellowChip&)> before, act;
    int32_t reg;               // serial register written last (-1: none)
    int32_t data;              // its data
    std::vector<std::pair<int32_t, int32_t>> channels;  // DAC channel, code
  };
  // The enable bits are active low. Gain2 of 1 gives 0x01 and both outputs off add 0x10 and 0x20,
  // making 0x31; Gain3 of 2 sits in bits 2-3 and adds 8, making 0x39. Termination adjust 5 is
  // binary 0101, so bits 0 and 2 raise channels 9 and 7. An attenuator drives its on and off
  // channels to opposite levels, so both channels of a pair are listed.
  const std::vector<sCase> cases = {
      {"the first setter writes a value equal to the stored one", nullptr,
       [](cPellowChip& c) { c.SetSysPeaking(0); }, cPellowChip::kRegSysPeaking, 0, {}},
      {"Gain3 2 over a control word of 0x31 writes 0x39",
       [](cPellowChip& c) {
         c.SetGainStage2(1);
         c.SetOutputEnable(0, 0);
         c.SetOutputEnable(1, 0);
       },
       [](cPellowChip& c) { c.SetGainStage3(2); }, cPellowChip::kRegControl, 0x39, {}},
      {"output 0 on clears bit 4", [](cPellowChip& c) { c.SetOutputEnable(0, 0); },
       [](cPellowChip& c) { c.SetOutputEnable(0, 1); }, cPellowChip::kRegControl, 0x00, {}},
      {"output 1 off sets bit 5", nullptr, [](cPellowChip& c) { c.SetOutputEnable(1, 0); },
       cPellowChip::kRegControl, 0x20, {}},
      {"termination adjust 5 drives channels 9 and 7 high, 8 and 6 low", nullptr,
       [](cPellowChip& c) { c.SetAttenRAdj(5); }, -1, 0,
       {{9, 0x3FFF}, {8, 0}, {7, 0x3FFF}, {6, 0}}},
      {"the 20 dB attenuator on drives its pair 1 / 0", nullptr,
       [](cPellowChip& c) { c.SetAttenBits(4); }, -1, 0,
       {{1, 0x3FFF}, {0, 0}, {3, 0}, {2, 0x3FFF}, {5, 0}, {4, 0x3FFF}}},
      {"the main offset puts the 1M offset at the same volts", nullptr,
       [](cPellowChip& c) { c.SetOffset10M(9000); }, -1, 0, {{11, 9000}, {13, 9000}}},
      {"hysteresis on drives its channel low", nullptr,
       [](cPellowChip& c) { c.SetHysteresis(1, 1); }, -1, 0, {{21, 0}}},
  };
  for (const sCase& c : cases) {
    // A new rig for each row keeps the force flag set at the start; without it the first row's
    // write of an unchanged 0 would be skipped.
    PellowRig rig;
    if (c.before) c.before(rig.chip);
    // Drops the writes of `before`, so a strobe found below can only come from `act`. The DAC
    // codes are not reset and are compared as final state.
    rig.control.writes.clear();
    c.act(rig.chip);
    if (c.reg >= 0) {
      const std::vector<int32_t> strobed = rig.Strobed(c.reg);
      ASSERT_FALSE(strobed.empty()) << c.what;
      EXPECT_EQ(strobed.back(), c.data) << c.what;
    }
    for (const auto& [channel, code] : c.channels)
      EXPECT_EQ(rig.dac.GetChannelCode(channel), code) << c.what << ", channel " << channel;
  }
}

// The version pin's bands: below 25 mV either way kind 0, 25-75 mV kind 1, 1.2-1.4 V kind 2 (2.1
// and later), every end open; anything else kind 0.
TEST(PellowChip, TheVersionPinsVoltsTellTheKind) {
  // The exact limits 0.025, 0.075, 1.2 and 1.4 belong to no band and fall to kind 0. -0.05 shows
  // that the kind 1 band is not mirrored to negative volts.
  const std::pair<double, int32_t> cases[] = {{0.0, 0},   {-0.024, 0}, {0.025, 0}, {0.05, 1},
                                              {0.075, 0}, {1.2, 0},    {1.3, 2},   {1.4, 0},
                                              {-0.05, 0}, {5.0, 0}};
  for (const auto& [volts, kind] : cases) EXPECT_EQ(cPellowChip::KindOfVolts(volts), kind) << volts;
  PellowRig rig;
  EXPECT_EQ(rig.chip.DetectInputKind(), cPellowChip::kNewestRevision) << "without the ADC";
}

TEST(PellowChip, AfterApplyImageUnchangedValuesAreSkipped) {
  PellowRig rig;
  cPellowChip::Image image;
  rig.chip.CopyImage(&image);
  // A new chip is forced, so applying its own image writes every field and then clears the force.
  // Only after this do the setters compare against the image.
  rig.chip.ApplyImage(image);
  rig.control.writes.clear();
  rig.chip.SetSysPeaking(0);
  rig.chip.SetGainStage2(0);
  EXPECT_TRUE(rig.control.writes.empty());
  rig.chip.SetSysPeaking(7);
  // Comparing the whole vector also proves that the change was strobed exactly once.
  EXPECT_EQ(rig.Strobed(cPellowChip::kRegSysPeaking), std::vector<int32_t>{7});
}

TEST(PellowChip, DisabledWritesChangeTheImageAndLogButNotTheChip) {
  PellowRig rig;
  rig.chip.SetWritesDisabled(1);
  rig.chip.SetSysPeaking(9);
  // The image records what was asked for, the shadow what was sent to the chip, so with writes
  // disabled they part: 9 against 0.
  EXPECT_EQ(rig.chip.Get(cPellowChip::kSysPeaking), 9);
  EXPECT_EQ(rig.chip.GetSerialShadow(cPellowChip::kRegSysPeaking), 0);
  EXPECT_TRUE(rig.control.writes.empty());
  EXPECT_TRUE(rig.Logged("Not writing to Pellow because Pellow writes disabld"));
}

TEST(PellowChip, AMirroredThresholdPastTheDacLogsAndWritesZero) {
  // A transfer of -5 .. +16 V: the code of 16 V has no mirror.
  PellowRig rig(-5.0);
  // With the offset at -5 V, code 0x3FFF is about 16 V; its mirror of -16 V lies below the lowest
  // output, so code 0 is written instead. The positive side keeps its code.
  rig.chip.SetTrigThreshold(0, 0x3FFF);
  EXPECT_EQ(rig.dac.GetChannelCode(cPellowChip::kChanPosThr[0]), 0x3FFF);
  EXPECT_EQ(rig.dac.GetChannelCode(cPellowChip::kChanNegThr[0]), 0);
  EXPECT_TRUE(rig.Logged("Trying to set Trig Threshold DAC to bad value"));
  rig.chip.SetOverloadThreshold(0x3FFF);
  EXPECT_EQ(rig.dac.GetChannelCode(cPellowChip::kChanOvlNeg), 0);
  EXPECT_TRUE(rig.Logged("Trying to set Overload DAC to bad value"));
  // A threshold with a mirror: -(V) at the code of the mirrored volts.
  PellowRig plain;
  // At the default offset of -10 V, code 9000 is about 1.53 V, and -1.53 V lies within the range.
  // The expected code comes from the DAC's own conversions, so the test does not fix their
  // rounding.
  plain.chip.SetTrigThreshold(1, 9000);
  EXPECT_EQ(plain.dac.GetChannelCode(cPellowChip::kChanNegThr[1]),
            plain.dac.VoltsToCode(-plain.dac.CodeToVolts(9000)));
}

TEST(PellowChip, TextFileLinesSetTheFieldsTheirNamesBegin) {
  PellowRig rig;
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  // "trig" matches all the trigger fields whatever the case, while "Offset1M" begins no field
  // name, since the image holds only Offset10P and Offset10M. The text after '#' would set
  // GainVernier to 9 if it were read.
  std::fputs("3 trig\n"
             "77 Offset1M\n"
             "5 SysPeaking # 9 GainVernier\n"
             "12 gainvernier\n"
             "4 NoSuchField\n"
             "8\n"
             "notanumber Atten20\n",
             f);
  // This line has 309 characters, past kMaxLine of 254. The good line after it shows that loading
  // picks up again at the next line.
  std::fputs((std::string(300, 'x') + " 1 Atten5\n").c_str(), f);
  std::fputs("1 Atten10\n", f);
  // A stream must be repositioned between writing and reading, and the load has to start at the
  // first line.
  std::rewind(f);
  rig.chip.LoadTextFile(f);
  std::fclose(f);
  for (cPellowChip::eImage field :
       {cPellowChip::kTrigAPosThr, cPellowChip::kTrigBPosThr, cPellowChip::kTrigAHyst,
        cPellowChip::kTrigBHyst, cPellowChip::kTrigAPolarity, cPellowChip::kTrigBPolarity,
        cPellowChip::kTrigABypass, cPellowChip::kTrigBBypass})
    EXPECT_EQ(rig.chip.Get(field), 3) << field;
  // The negative thresholds loaded are recomputed as the mirrors of the positive ones.
  const int32_t mirror = rig.dac.VoltsToCode(-rig.dac.CodeToVolts(3));
  EXPECT_EQ(rig.chip.Get(cPellowChip::kTrigANegThr), mirror);
  EXPECT_EQ(rig.chip.Get(cPellowChip::kTrigBNegThr), mirror);
  // Offset1M is no image field; applying the main offset sets it, so the 77 in the file has no
  // effect.
  EXPECT_EQ(rig.chip.GetOffset1M(), rig.chip.Get(cPellowChip::kOffset10M))
      << "follows the main offset, not the file";
  EXPECT_EQ(rig.chip.Get(cPellowChip::kSysPeaking), 5);
  EXPECT_EQ(rig.chip.Get(cPellowChip::kGainVernier), 12);
  EXPECT_EQ(rig.chip.Get(cPellowChip::kAtten20), 0);
  EXPECT_EQ(rig.chip.Get(cPellowChip::kAtten5), 0) << "a line too long is skipped whole";
  EXPECT_EQ(rig.chip.Get(cPellowChip::kAtten10), 1);
  // What was loaded reaches the chip.
  EXPECT_EQ(rig.dac.GetChannelCode(cPellowChip::kChanVernier), 12);
  EXPECT_EQ(rig.Strobed(cPellowChip::kRegSysPeaking).back(), 5);
}

TEST(PellowChip, TextFileRoundTrip) {
  PellowRig rig;
  rig.chip.SetGainVernier(14710);
  rig.chip.SetGainStage2(2);
  rig.chip.SetAttenRAdj(6);
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  rig.chip.WriteTextFile(f);
  std::rewind(f);
  // A second chip still at its defaults, so matching values can only have come through the file.
  PellowRig other;
  other.chip.LoadTextFile(f);
  std::fclose(f);
  cPellowChip::Image a, b;
  rig.chip.CopyImage(&a);
  other.chip.CopyImage(&b);
  // The negative thresholds follow the positive ones when applied.
  for (int32_t i : {cPellowChip::kTrigANegThr, cPellowChip::kTrigBNegThr, cPellowChip::kOvlNegThresh})
    a[i] = b[i];
  EXPECT_EQ(a, b);
}

TEST(PellowChip, ReadBackVerification) {
  // With the hardware the chip reads back each write; a wrong echo writes the named register
  // again, an echo of no register (5-7) retries what is pending; a link that never echoes gives
  // up after ten passes.
  struct sCase {
    const char* what;
    std::function<unsigned int(unsigned int lastStrobe, int32_t reads)> echo;
    size_t strobes;
    bool verified;
  };
  // The strobe counts follow from the echoes. Naming register 2 causes a rewrite of that register
  // besides the retry of register 3, so 1 + 2 = 3. Register number 6 does not exist, so only the
  // pending write is repeated, giving 2. 0x1FF reads as register 7 with data 0x3F and never
  // matches, so all ten passes are used.
  const sCase cases[] = {
      {"a good echo", [](unsigned int w, int32_t) { return w & 0x1FF; }, 1, true},
      {"a wrong echo once, naming register 2",
       [](unsigned int w, int32_t n) { return n == 0 ? (2u << 6) | 1u : w & 0x1FF; }, 3, true},
      {"an echo naming no register once",
       [](unsigned int w, int32_t n) { return n == 0 ? (6u << 6) : w & 0x1FF; }, 2, true},
      {"a broken link (every line high)", [](unsigned int, int32_t) { return 0x1FFu; }, 10, false},
  };
  for (const sCase& c : cases) {
    PellowRig rig;
    // Must follow the rig's construction, which saves the switch and sets it to 0.
    g_CmdSwitches.hwPresent = 1;
    unsigned int last = 0;
    int32_t echoes = 0;
    // After a read-back request the first status read is the busy wait's, the next the echo.
    int32_t phase = -1;
    // A strobe stores the word to be echoed and ends any earlier read-back; a read-back request
    // starts the sequence of status answers at phase 0.
    rig.control.onWrite = [&](unsigned int w) {
      if (w & cPellowChip::kStrobe) {
        last = w;
        phase = -1;
      }
      if (w & cPellowChip::kReadBack) phase = 0;
    };
    rig.status.answer = [&]() -> unsigned int {
      if (phase < 0) return 0;
      if (phase++ == 0) return 0;
      return c.echo(last, echoes++);
    };
    // Register 3 with data 0x15 makes the low nine bits 0xD5, the echo that verifies.
    rig.chip.SetInputTermTrim(0x15);
    // Counts strobes to every register, because the rewrite of register 2 would be missed by
    // Strobed(3).
    size_t strobes = 0;
    for (unsigned int w : rig.control.writes) strobes += (w & cPellowChip::kStrobe) ? 1 : 0;
    EXPECT_EQ(strobes, c.strobes) << c.what;
    EXPECT_EQ(rig.chip.LastWriteVerified(), c.verified) << c.what;
  }
}

}  // namespace
