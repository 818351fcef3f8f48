/*
 * Checks how the sim.* keys of platform.conf turn into the configuration of a simulated scope
 * device. The tests put a piece of conf text under a scratch root, have the platform configuration
 * reloaded and then read the simulation's part of it. The result holds a config, an error text or
 * neither, and neither means that no simulated device was asked for. The accepting tests look at
 * defaults, explicit values and units, the refusing ones at a piece of the message, so that
 * wording outside that piece may change freely.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/config.h"
#include "sim/sim_config.h"
#include "testing/temp_root.h"

namespace sim_config_test {

using vantor::testing::TempRootTest;

// The scratch root comes from TempRootTest. The one helper here returns its result by value, so a
// test can hold several results side by side while the file underneath changes.
class SimConfigTest : public TempRootTest {
 protected:
  // The file has to be written before the reload, and the reload has to come before the read,
  // because ReadSimConfig takes no argument and sees just what the platform configuration holds. A
  // second call replaces the file's text, so keys of an earlier call do not linger.
  sim::sSimConfigResult Read(const std::string& conf) {
    root.WriteFile("platform.conf", conf);
    plat::config::Reload();
    return sim::ReadSimConfig();
  }
};

TEST_F(SimConfigTest, NoBoardMeansNoDevice) {
  // A file with other settings but no sim key is a normal one, hence no config and no error. A
  // lone sim.model, by contrast, is an error, as the table of bad keys shows.
  const auto r = Read("lan.port = 5025\n");
  EXPECT_FALSE(r.config);
  EXPECT_TRUE(r.error.empty());
}

TEST_F(SimConfigTest, DefaultsFillRevisionAndSerial) {
  // The capital V is deliberate input: the board name is matched without regard to case and held
  // in lower case.
  const auto r = Read("sim.board = Velmar\nsim.model = 21\n");
  ASSERT_TRUE(r.config) << r.error;
  EXPECT_EQ(r.config->board, "velmar");
  EXPECT_EQ(r.config->model, 21);
  EXPECT_EQ(r.config->revision, 6);
  // Without sim.board_id the id follows from the model, here 21 to 24.
  EXPECT_EQ(sim::SimBoardId(*r.config), 24) << "model 21's board";
  EXPECT_EQ(r.config->serial, "SIM0000001");
}

TEST_F(SimConfigTest, ExplicitValuesAreTaken) {
  // Model 24 alone would give id 28, so reading back 26 proves that sim.board_id wins over the
  // model's own id.
  const auto r = Read(
      "sim.board=velmar\nsim.model=24\nsim.revision=2\nsim.serial=MY12345678\nsim.board_id=26\n");
  ASSERT_TRUE(r.config) << r.error;
  EXPECT_EQ(r.config->model, 24);
  EXPECT_EQ(r.config->revision, 2);
  EXPECT_EQ(sim::SimBoardId(*r.config), 26);
  const auto ownBoard = Read("sim.board=velmar\nsim.model=23\n");
  ASSERT_TRUE(ownBoard.config) << ownBoard.error;
  EXPECT_EQ(sim::SimBoardId(*ownBoard.config), 26) << "model 23's board";
  // Model 24's board is 28: 27 would read as the Tolvi model 25.
  const auto model24 = Read("sim.board=velmar\nsim.model=24\n");
  ASSERT_TRUE(model24.config) << model24.error;
  EXPECT_EQ(sim::SimBoardId(*model24.config), 28);
  // Id 27 lies within the general range of 24 to 28 and is still refused here, so the range check
  // alone is not enough: the id must also fit the board family.
  const auto tolviId = Read("sim.board=velmar\nsim.model=24\nsim.board_id=27\n");
  EXPECT_FALSE(tolviId.config);
  EXPECT_NE(tolviId.error.find("sim.board_id 27"), std::string::npos) << tolviId.error;
  EXPECT_EQ(r.config->serial, "MY12345678");
}

TEST_F(SimConfigTest, TheTolviBoardIsModel25WithBoardId27) {
  const auto r = Read("sim.board = tolvi\nsim.model = 25\nsim.revision = 3\n");
  ASSERT_TRUE(r.config) << r.error;
  EXPECT_EQ(r.config->board, "tolvi");
  EXPECT_EQ(r.config->revision, 3);
  EXPECT_EQ(sim::SimBoardId(*r.config), 27);
  EXPECT_EQ(r.config->pellowRevision, 2) << "the newest Pellow chips unless the key says";
  const auto older = Read("sim.board = tolvi\nsim.model = 25\nsim.pellow.revision = 1\n");
  ASSERT_TRUE(older.config) << older.error;
  EXPECT_EQ(older.config->pellowRevision, 1);
  // Each entry breaks one rule. Board and model must agree in both directions, a revision ends at
  // 15, id 26 is in range but not this family's, and the Pellow revision stops at 2.
  const struct {
    const char* text;
    const char* named;
  } bad[] = {{"sim.board = tolvi\nsim.model = 24\n", "sim.model 24"},
             {"sim.board = velmar\nsim.model = 25\n", "sim.model 25"},
             {"sim.board = tolvi\nsim.model = 25\nsim.revision = 16\n", "sim.revision"},
             {"sim.board = tolvi\nsim.model = 25\nsim.board_id = 26\n", "sim.board_id"},
             {"sim.board = tolvi\nsim.model = 25\nsim.pellow.revision = 3\n",
              "sim.pellow.revision"}};
  for (const auto& b : bad) {
    const auto w = Read(b.text);
    EXPECT_FALSE(w.config) << b.text;
    EXPECT_NE(w.error.find(b.named), std::string::npos) << w.error;
  }
}

TEST_F(SimConfigTest, FrontEndErrorsAreSeededPerInputAndNoneOtherwise) {
  const auto r = Read(
      "sim.board = velmar\nsim.model = 21\nsim.ch2.gain_error = -0.04\n"
      "sim.ch2.offset_error = 3.5\nsim.ch4.gain_error = 0.3\n");
  ASSERT_TRUE(r.config) << r.error;
  // Keys count inputs from 1 and the array from 0, so sim.ch2 lands in errors[1] and sim.ch4 in
  // errors[3]. The gain of 0.3 sits exactly on the upper limit and must pass; 0.31 is refused
  // further down.
  const double gains[4] = {0, -0.04, 0, 0.3}, offsets[4] = {0, 3.5, 0, 0};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(r.config->errors[i].gain, gains[i]) << i;
    EXPECT_EQ(r.config->errors[i].offsetCodes, offsets[i]) << i;
  }
}

TEST_F(SimConfigTest, TheDacChipsAndTheGainDacTopAreSeededPerInput) {
  const auto r = Read(
      "sim.board = velmar\nsim.model = 21\nsim.ch1.dac_offset = -0.2\nsim.ch1.dac_gain = 0.01\n"
      "sim.ch3.gain_top = 15800\n");
  ASSERT_TRUE(r.config) << r.error;
  EXPECT_EQ(r.config->errors[0].dacOffsetVolts, -0.2);
  EXPECT_EQ(r.config->errors[0].dacGain, 0.01);
  // Zero can stand for "not seeded" because a seeded top must lie from 15360 to 16383 and so can
  // never be 0.
  EXPECT_EQ(r.config->errors[0].gainTop, 0) << "no top unless seeded";
  EXPECT_EQ(r.config->errors[2].gainTop, 15800);
  EXPECT_EQ(r.config->errors[2].dacOffsetVolts, 0);
}

TEST_F(SimConfigTest, TheInterpolatorsHesitationAndAuxOutsZeroAreSeeded) {
  const auto seeded = Read("sim.board = velmar\nsim.model = 21\nsim.interp.hesitation = 131\n");
  ASSERT_TRUE(seeded.config) << seeded.error;
  EXPECT_EQ(seeded.config->interpHesitation, 131);
  // Read again without the key to get the default. This result also serves the later checks of the
  // aux out defaults, so it must stay free of seeded keys.
  const auto plain = Read("sim.board = velmar\nsim.model = 21\n");
  ASSERT_TRUE(plain.config) << plain.error;
  EXPECT_EQ(plain.config->interpHesitation, 108);
  EXPECT_EQ(plain.config->interpGainError, 0.0);
  const auto gain = Read("sim.board = velmar\nsim.model = 21\nsim.interp.gain_error = -0.04\n");
  ASSERT_TRUE(gain.config) << gain.error;
  EXPECT_EQ(gain.config->interpGainError, -0.04);
  // A number that parses well but is too large yields no config at all; it is not clamped to the
  // limit.
  EXPECT_FALSE(Read("sim.board = velmar\nsim.model = 21\nsim.interp.gain_error = 0.2\n").config);
  EXPECT_EQ(plain.config->auxOutZeroCode, 32768);
  // The accepted codes run from 32660 to 32876, which is 108 to either side of the default 32768,
  // so 32700 is inside.
  const auto zero = Read("sim.board = velmar\nsim.model = 21\nsim.auxout.zero_code = 32700\n");
  ASSERT_TRUE(zero.config) << zero.error;
  EXPECT_EQ(zero.config->auxOutZeroCode, 32700);
  EXPECT_EQ(plain.config->auxOutAmplitudeError, 0.0);
  EXPECT_EQ(plain.config->auxOutDutyError, 0.0);
  const auto pulses = Read(
      "sim.board = velmar\nsim.model = 21\nsim.auxout.amplitude_error = -0.1\n"
      "sim.auxout.duty_error = 0.015\n");
  ASSERT_TRUE(pulses.config) << pulses.error;
  EXPECT_EQ(pulses.config->auxOutAmplitudeError, -0.1);
  EXPECT_EQ(pulses.config->auxOutDutyError, 0.015);
  EXPECT_FALSE(Read("sim.board = velmar\nsim.model = 21\nsim.auxout.duty_error = 0.05\n").config);
}

TEST_F(SimConfigTest, TheTriggerComparatorsAndTheAuxTriggerInputAreSeeded) {
  const auto seeded = Read(
      "sim.board = velmar\nsim.model = 21\nsim.ch3.trig_offset = -0.02\nsim.ch3.trig_gain = 0.05\n"
      "sim.ch3.hyst_gain = 0.3\nsim.auxtrig.offset = 0.1\n");
  ASSERT_TRUE(seeded.config) << seeded.error;
  const sim::sFrontEndError& e = seeded.config->errors[2];
  EXPECT_EQ(e.trigOffset, -0.02);
  EXPECT_EQ(e.trigGain, 0.05);
  EXPECT_EQ(e.hystGain, 0.3);
  EXPECT_EQ(seeded.config->errors[0].trigOffset, 0.0);
  EXPECT_EQ(seeded.config->auxTrigOffset, 0.1);
  // The skews are given in ps and held in ns.
  const auto skews = Read(
      "sim.board = velmar\nsim.model = 21\nsim.ch2.analog_skew = 30\nsim.ch2.trig_skew = -20\n");
  ASSERT_TRUE(skews.config) << skews.error;
  // 30 ps divided by 1000 is 0.03 ns. The division may round in the last bit, hence the comparison
  // with a small tolerance where unscaled values are compared exactly.
  EXPECT_DOUBLE_EQ(skews.config->errors[1].analogSkewNs, 0.03);
  EXPECT_DOUBLE_EQ(skews.config->errors[1].trigSkewNs, -0.02);
  EXPECT_EQ(skews.config->errors[0].analogSkewNs, 0.0);
  EXPECT_FALSE(Read("sim.board = velmar\nsim.model = 21\nsim.ch1.trig_skew = 250\n").config);
}

TEST_F(SimConfigTest, BadKeysGiveAClearMessageAndNoDevice) {
  struct Case {
    const char* conf;
    const char* message;  // a part of the message
  };
  // Several entries would be in range if read loosely: 0x1A is 26 and 1e2 is 100, yet codes must
  // be plain decimal. The limits are probed just outside, as with 15 and 240 for 16 to 239. A nan
  // needs its own refusal, since it compares false against both limits. The serial of 11
  // characters is one too long.
  const Case cases[] = {
      {"sim.board = kandor\nsim.model = 21\n", "not a model of the kandor family"},
      {"sim.board = quorra\nsim.model = 21\n", "sim.board \"quorra\" is not a simulated board"},
      {"sim.board = velmar\nsim.model = 20\n", "not a model of the velmar family"},
      {"sim.board = velmar\nsim.model = 25\n", "not a model of the velmar family"},
      {"sim.board = velmar\n", "sim.model \"\" is not a number"},
      {"sim.board = velmar\nsim.model = 21x\n", "sim.model \"21x\" is not a number"},
      {"sim.board = velmar\nsim.model = 21\nsim.revision = 16\n", "not a revision from 0 to 15"},
      {"sim.board = velmar\nsim.model = 21\nsim.revision = -1\n", "not a revision"},
      {"sim.board = velmar\nsim.model = 21\nsim.board_id = 30\n",
       "sim.board_id \"30\" is not a code from 24 to 28"},
      {"sim.board = velmar\nsim.model = 21\nsim.board_id = 0x1A\n", "24 to 28"},
      {"sim.board = velmar\nsim.model = 21\nsim.serial = SIM00000012\n", "longer than 10"},
      {"sim.board = velmar\nsim.model = 21\nsim.serial = ../../x\n", "other than letters"},
      {"sim.board = velmar\nsim.model 21\n", "\"sim.model 21\" is not of the form key = value"},
      {"sim.model = 21\n", "\"sim.model\" is set but sim.board is not"},
      {"sim.board = velmar\nsim.model = 21\nsim.ch2.gain_error = 0.31\n",
       "sim.ch2.gain_error \"0.31\" is not a number from -0.3 to 0.3"},
      {"sim.board = velmar\nsim.model = 21\nsim.ch4.offset_error = 3 codes\n",
       "sim.ch4.offset_error \"3 codes\" is not a number"},
      {"sim.board = velmar\nsim.model = 21\nsim.ch1.offset_error = nan\n", "not a number"},
      {"sim.board = velmar\nsim.model = 21\nsim.ch1.offset_error = -41\n", "-40 to 40"},
      {"sim.board = velmar\nsim.model = 21\nsim.ch1.dac_offset = 0.6\n", "-0.5 to 0.5"},
      {"sim.board = velmar\nsim.model = 21\nsim.ch2.dac_gain = x\n", "-0.05 to 0.05"},
      {"sim.board = velmar\nsim.model = 21\nsim.ch3.gain_top = 15000\n",
       "sim.ch3.gain_top \"15000\" is not a number from 15360 to 16383"},
      {"sim.board = velmar\nsim.model = 21\nsim.ch3.gain_top = 16384\n", "15360 to 16383"},
      {"sim.board = velmar\nsim.model = 21\nsim.interp.hesitation = 15\n",
       "sim.interp.hesitation \"15\" is not a code from 16 to 239"},
      {"sim.board = velmar\nsim.model = 21\nsim.interp.hesitation = 240\n", "16 to 239"},
      {"sim.board = velmar\nsim.model = 21\nsim.interp.hesitation = 1e2\n", "16 to 239"},
      {"sim.board = velmar\nsim.model = 21\nsim.auxout.zero_code = 32900\n",
       "sim.auxout.zero_code \"32900\" is not a code from 32660 to 32876"},
      {"sim.board = velmar\nsim.model = 21\nsim.ch1.trig_offset = 0.06\n", "-0.05 to 0.05"},
      {"sim.board = velmar\nsim.model = 21\nsim.ch2.hyst_gain = -0.4\n", "-0.3 to 0.3"},
      {"sim.board = velmar\nsim.model = 21\nsim.auxtrig.offset = 0.3\n",
       "sim.auxtrig.offset \"0.3\" is not a number from -0.2 to 0.2"},
  };
  for (const Case& c : cases) {
    const auto r = Read(c.conf);
    EXPECT_FALSE(r.config) << c.conf;
    // The conf text is printed with the failure because the loop runs many cases under one test
    // name.
    EXPECT_NE(r.error.find(c.message), std::string::npos) << c.conf << " gave: " << r.error;
    // Whatever the cause, the message must also tell the user the consequence, that the instrument
    // runs without the device.
    EXPECT_NE(r.error.find("no simulated scope device"), std::string::npos);
  }
}

}  // namespace sim_config_test
