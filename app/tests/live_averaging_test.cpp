// Averaging on the simulated Velmar board, in the program's own process: channel 2's default
// square (10 MHz, 0.8 Vpp about 0 V) at 200 mV/div and the default 100 ns/div, with averaging
// switched on and off while the instrument is stopped, as a remote client or the menu does.
#include <gtest/gtest.h>

#include <string>

#include "app/tests/live_channel2.h"
#include "core/run_state.h"
#include "settings/acquisition_settings.h"
#include "settings/control_db.h"

namespace live_averaging_test {

using namespace vantor::testing::live_channel2;

constexpr int32_t kLastControlGroup = 44;
constexpr int32_t kAverageCount = 2;

class LiveAveraging : public LiveChannel2Test {
 protected:
  static void SetAveraging(int32_t on) {
    SetControlIntById(kGroupAcquisition, kAcqAverageCount, kAverageCount);
    SetControlIntById(kGroupAcquisition, kAcqAveraging, on);
    UpdateControls(0, kLastControlGroup);
    ui::testkit::PumpUntilIdle();
  }
  void ExpectTheSquare(const char* what) {
    EXPECT_NEAR(Measured(":MEAS:VMAX? CHAN2"), kAmplitude / 2, 0.05 * kAmplitude + kLsb) << what;
    EXPECT_NEAR(Measured(":MEAS:VMIN? CHAN2"), -kAmplitude / 2, 0.05 * kAmplitude + kLsb) << what;
    EXPECT_NEAR(Measured(":MEAS:FREQ? CHAN2"), kFrequency, 0.005 * kFrequency) << what;
  }
};

// Switched on at run time the averaging loop takes the records (the ring is built again for
// it): the averaged record is the square over the whole window, the waveform says it is an
// average of as many records as the count, and switched off the records are plain again. (The
// ring once kept its plain loop and the averaged record read one constant; then the loop's
// reads took the display's reduction and input choice and only a third of the record was
// valid.)
TEST_F(LiveAveraging, TheAveragedSquareKeepsItsLevelsAndCountsItsRecords) {
  SetAveraging(1);
  ASSERT_TRUE(RunRecords());
  ExpectTheSquare("averaged");
  EXPECT_EQ(Query(":WAV:SOUR CHAN2;:WAV:TYPE?"), "AVER");
  EXPECT_EQ(std::stoi(Query(":WAV:SOUR CHAN2;:WAV:COUN?")), kAverageCount);
  SetAveraging(0);
  ASSERT_TRUE(RunRecords());
  ExpectTheSquare("plain");
  EXPECT_EQ(Query(":WAV:SOUR CHAN2;:WAV:TYPE?"), "NORM");
}

// A digitize and a single with averaging on each take a whole average of their own before they
// end (they took one acquisition, and a measurement after them answered "no result yet").
TEST_F(LiveAveraging, DigitizeAndSingleTakeAWholeAverage) {
  SetAveraging(1);
  uint64_t before = Completed();
  Query(":DIG");
  EXPECT_GE(Completed(), before + kAverageCount);
  EXPECT_EQ(std::stoi(Query(":WAV:SOUR CHAN2;:WAV:COUN?")), kAverageCount);
  ExpectTheSquare("digitized");

  before = Completed();
  Query(":SING");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWatchdogSeconds);
  while (GetRunState() != 0 && std::chrono::steady_clock::now() < deadline) {
    ui::testkit::PumpUntilIdle();
    std::this_thread::yield();
  }
  ASSERT_EQ(GetRunState(), 0) << "the single never ended";
  EXPECT_GE(Completed(), before + kAverageCount);
  EXPECT_EQ(std::stoi(Query(":WAV:SOUR CHAN2;:WAV:COUN?")), kAverageCount);
  ExpectTheSquare("single");
}

}  // namespace live_averaging_test
