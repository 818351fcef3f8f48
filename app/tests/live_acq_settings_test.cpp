// The channel, acquisition and trigger settings reach the simulated Velmar board through their
// real owners, in the program's own process: the input code and the bandwidth of the front end
// reach the channel signal, and the trigger time-out the current memory controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <cstdint>

#include "acquisition/acq_loop.h"
#include "acquisition/acq_neighbours.h"
#include "acquisition/acq_text.h"
#include "acquisition/front_end.h"
#include "app/tests/live_socket_suite.h"
#include "core/instrument_info.h"
#include "hardware/memctl/quillon_mgr.h"
#include "settings/channel_groups.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/acquisition_settings.h"
#include "settings/settings_bracket.h"
#include "settings/timebase.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace live_acq_settings_test {

constexpr int32_t kChannel1 = 0;
// The memory controller's power-of-two time register (the trigger time-out's exponent), read
// at the bus address of a byte register.
constexpr uint32_t kPow2TimeRegister = 326, kByteLane = 3;
constexpr int32_t kWidestExponent = 31;
// The board control bit of the delayed-sweep key's lamp.
constexpr int32_t kDelayedSweepLamp = 27;

class LiveAcqSettings : public vantor::testing::LiveSocketSuite<LiveAcqSettings> {
 protected:
  static void SetUpTestSuite() { StartInstrument("ch1.kind = sine\nch1.freq = 1e6\nch1.vpp = 1\n"); }
  void SetUp() override { ASSERT_TRUE(why_.empty()) << why_; }
  static cScopeSignal& Channel1() { return *g_pSignalMgr->Signal(kChannel1); }
};

// The HS front end is a 50 ohm input without limit filters: the signal's bandwidth limits are the
// model's bandwidth down to DC, its impedance 50 ohm, whatever the limit setting says; the input
// code's impedance stands in the front end's working settings.
TEST_F(LiveAcqSettings, TheFrontEndsBandwidthAndImpedanceReachTheChannelSignal) {
  cFrontEnd* fe = GetFrontEnd(kChannel1);
  ASSERT_NE(fe, nullptr);
  const float modelBandwidth = g_InstrumentInfo.Model().bandwidth;
  ASSERT_GT(modelBandwidth, 0.0f);
  for (const int32_t context : {kContextCurrent, kContextIncomingCurrent}) {
    const sFloatPair bw = Channel1().GetBandwidthLimits(context);
    EXPECT_FLOAT_EQ(bw.maximum, modelBandwidth) << context;
    EXPECT_FLOAT_EQ(bw.minimum, 0.0f) << context;
    EXPECT_FLOAT_EQ(Channel1().GetVerticalSettingC(context), 50.0f) << context;
  }
  EXPECT_EQ(fe->Working().impedance, ChannelCurrentRecord(kChannel1).impedance);

  // A re-applied input code and limit keep them so.
  ChannelFrontEndOps().ProgramInput(kChannel1, GetChannelInputCode(kChannel1));
  sControl* input = FindControl(ChannelGroup(kChannel1), kChInput);
  ASSERT_NE(input, nullptr);
  input->notify(input, 0);
  sControl* limit = FindControl(ChannelGroup(kChannel1), kChBandwidth);
  ASSERT_NE(limit, nullptr);
  limit->notify(limit, 0);
  const sFloatPair bw = Channel1().GetBandwidthLimits(kContextCurrent);
  EXPECT_FLOAT_EQ(bw.maximum, modelBandwidth);
  EXPECT_FLOAT_EQ(Channel1().GetVerticalSettingC(kContextCurrent), 50.0f);
  EXPECT_EQ(fe->Working().impedance, ChannelCurrentRecord(kChannel1).impedance);

  // A record read over the socket server carries them.
  ASSERT_EQ(Query(":WAV:SOUR CHAN1;:DIG CHAN1;*OPC?"), "1");
  EXPECT_EQ(Query(":WAV:BAND?"), "0.000000000E+00,6.000000000E+09");
  EXPECT_EQ(Query(":WAV:COUP?"), "DC");
}

// The trigger time-out programmed through the acquisition's contract is the current chip's
// power-of-two exponent, ceil(log2(t / 16 ns)), read back from the simulated chip; beyond the
// widest exponent it is capped, and nothing below one tick goes under 2^0.
TEST_F(LiveAcqSettings, TheTriggerTimeOutReachesTheCurrentChipAsAPowerOfTwo) {
  ASSERT_NE(g_pQuillonMgr, nullptr);
  const int32_t chip = g_pQuillonMgr->Master();
  struct sCase {
    double seconds;
    int32_t exponent;
  };
  const sCase cases[] = {
      {0.0, 0},          {16e-9, 0},      {17e-9, 1},   {1e-5, 10},  {1e-3, 16},
      {0.1, 23},         {1.0, 26},       {60.0, 32},   {1e9, 32},
  };
  for (const sCase& c : cases) {
    AcqLoopNeighbours().SetTriggerTimeout(c.seconds);
    const int32_t expected = std::min(c.exponent, kWidestExponent);
    EXPECT_EQ(static_cast<int32_t>(device_->MemCtlChip(chip).Read8(kPow2TimeRegister ^ kByteLane)), expected)
        << c.seconds;
    EXPECT_EQ(AcqLoopNeighbours().TriggerTimeoutExponent(), expected) << c.seconds;
  }
}

// The delayed sweep switched on over the socket server lights its key's lamp on the board and makes the run loop serve
// the zoom window; switched off, both go back.
TEST_F(LiveAcqSettings, TheDelayedSweepLightsItsLampAndSelectsTheZoomWindow) {
  for (const int32_t on : {1, 0, 1, 0}) {
    ASSERT_EQ(Query(on ? ":TIM:VIEW WIND;*OPC?" : ":TIM:VIEW MAIN;*OPC?"), "1");
    EXPECT_EQ(device_->LedLit(kDelayedSweepLamp), on == 1) << on;
    EXPECT_EQ(GetAcqWindowSelector(), on) << on;
  }
}

// The acquisition record of the settings texts, over the acquisition controls the program holds:
// the title, the sampling mode's line and the real-time mode's lines, the average count only while
// averaging is on.
TEST_F(LiveAcqSettings, TheAcquisitionRecordWritesTheAcquisitionSettings) {
  struct sCase {
    int32_t averaging, count;
    const char* averages;
  };
  const sCase cases[] = {{0, 16, "\nAveraging off Interpolation on \n"},
                         {1, 16, "\nAveraging on # of averages 16 Interpolation on \n"},
                         {1, 4, "\nAveraging on # of averages 4 Interpolation on \n"}};
  for (const sCase& c : cases) {
    UiSetControlById(kGroupAcquisition, kAcqAverageCount, c.count);
    UiSetControlById(kGroupAcquisition, kAcqAveraging, c.averaging);
    char text[512] = {};
    const char* end = FormatAcqHeader(AcqHeaderRecord(), text);
    const std::string written(static_cast<const char*>(text), end);
    // Real time on an instrument that acquires more than one source names its decimation.
    EXPECT_EQ(written.rfind("Acquisition&Sampling mode real time Normal\nEnhanced Bandwidth standard ",
                            0),
              0u)
        << written;
    EXPECT_NE(written.find("\nMemory depth automatic "), std::string::npos) << written;
    EXPECT_NE(written.find(" pts \nSampling rate automatic Sampling rate "), std::string::npos)
        << written;
    EXPECT_NE(written.find(c.averages), std::string::npos) << written;
    EXPECT_EQ(written.substr(written.size() - 3), "\n \n") << written;
  }
}

}  // namespace live_acq_settings_test
