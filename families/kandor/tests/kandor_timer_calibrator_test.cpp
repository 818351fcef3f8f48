// The Kandor board timer, the Sarrow serial outputs and the calibrator over the register map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/dac.h"
#include "core/options.h"
#include "families/kandor/kandor_calibrator.h"
#include "families/kandor/kandor_dacs.h"
#include "families/kandor/kandor_serial_out.h"
#include "families/kandor/kandor_timer_if.h"
#include "families/kandor/tests/kandor_test_window.h"

namespace kandor_timer_calibrator_test {

using namespace Kandor;

// Walks one timer object through start, stop, load and expiry, reading each effect back from the
// acquisition window at the register's offset. The steps share the same map, so each expectation
// builds on the register state left by the lines before it.
TEST(KandorTimer, OperationsOnTheTimerBoardsRegisters) {
  kandor_test::Map m(1);
  cKandorTimerIF timer(g_pBoardControl);
  struct Step {
    const char* op;
    int32_t answer;
    uint8_t controlByte;
  };
  // The answer tells whether the timer was already running before the call: the first start gives
  // 0 and the repeated one 1, the first stop 1 and the repeated one 0. The control byte follows
  // the request either way. The rows depend on their order.
  const Step steps[] = {{"start", 0, 0x4}, {"start", 1, 0x4}, {"stop", 1, 0x0}, {"stop", 0, 0x0}};
  for (const Step& s : steps) {
    const int32_t got = std::string(s.op) == "start" ? timer.StartTimer() : timer.StopTimer();
    EXPECT_EQ(got, s.answer) << s.op;
    EXPECT_EQ(m.acq.At<uint8_t>(kRegControlByte), s.controlByte) << s.op;
    // IsReady hands back the masked bit itself, 4 or 0, and not a plain 1.
    EXPECT_EQ(timer.IsReady(), s.controlByte & 4);
  }
  timer.Start();
  EXPECT_EQ(m.acq.U32(kRegTimerControl), 0x10000u);
  // Asking uses up the answer: after one Start the first call gives 1 and the next 0. The timer is
  // started again below so that Stop has a set control word to clear.
  EXPECT_EQ(timer.NeedsRestart(), 1);
  EXPECT_EQ(timer.NeedsRestart(), 0);
  timer.Start();
  timer.Stop();
  EXPECT_EQ(m.acq.U32(kRegTimerControl), 0u);

  // The 32-bit count is split over two 16-bit registers, the high half 0x1234 in one and the low
  // half 0x5678 in the other.
  timer.Load(0x12345678);
  EXPECT_EQ(m.acq.U16(kRegTimerCountHigh), 0x1234);
  EXPECT_EQ(m.acq.U16(kRegTimerCount), 0x5678);
  EXPECT_EQ(timer.IsExpired(), 0);
  // The test plays the hardware by setting bit 2 of the event byte directly in the window.
  // IsExpired returns that bit in place, so the answer is 4.
  m.acq.bytes[kRegEventByte] = 0x4;
  EXPECT_EQ(timer.IsExpired(), 4);
}

// A one-field latch that logs its writes by name.
struct Log {
  std::vector<std::string> lines;
};
// The base gets the addresses of two members that are set to 0 only after its constructor has run,
// so at that point only the pointers count. The log is borrowed and must outlive the latch.
class LoggedLatch : public cLatchBits<unsigned short> {
 public:
  LoggedLatch(Log* log, std::string name)
      : cLatchBits<unsigned short>(&word_, &shadow_, 0xF, 0), log_(log), name_(std::move(name)) {}
  // Logs first and then passes the value on, so the latch still holds what was written while the
  // shared log shows the order across several latches.
  unsigned short Write(unsigned short v) override {
    log_->lines.push_back(name_ + "=" + std::to_string(v));
    return cLatchBits<unsigned short>::Write(v);
  }

 private:
  unsigned short word_ = 0, shadow_ = 0;
  Log* log_;
  std::string name_;
};

// The first half checks the order of writes on three logged latches, the second half which bits
// the created outputs drive in the real register map.
TEST(SarrowSerialOut, ASendIsFramedByLineAndClock) {
  Log log;
  LoggedLatch clock(&log, "clk"), data(&log, "d"), line(&log, "line");
  cSarrowSerialOut out(&clock, &data, &line, 5);
  const uint8_t bits = 0b110;
  EXPECT_EQ(out.Send(&bits, 3, 1), 1);
  // The three bits 110 go out highest first. The line number 5 is set before the clock rises, the
  // clock stays at 1 for the whole frame, and both return to 0 in the opposite order.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"line=5", "clk=1", "d=1", "d=1", "d=0", "clk=0",
                                                 "line=0"}));
  // Starting from 0xFF shows that Receive really writes the byte, since a result of 0 could not be
  // left over.
  uint8_t in = 0xFF;
  out.Receive(&in, 8, 1);
  EXPECT_EQ(in, 0);

  kandor_test::Map m(1);
  CreateSarrowSerialOuts();
  // The first index picks the strobe field and the select bit, the second the line number put in
  // that field. Here 5 << 9 is 0xA00 with select 0x40; the output [0][7] below gives 7 << 12,
  // which is 0x7000, with select 0x80.
  cSarrowSerialOut* chip1 = g_pSarrowSerialOuts[1][5];
  chip1->Begin();
  EXPECT_EQ(m.acq.U16(kRegStrobes), 5u << 9) << "line 5 in mask 0xE00";
  EXPECT_EQ(m.acq.U16(kRegSelect), 0x40);
  // The value 7 reaches the data register as 1, so a bit argument is reduced to a single bit.
  chip1->WriteBit(7);
  EXPECT_EQ(m.acq.U16(kRegSarrowData), 1);
  chip1->End();
  EXPECT_EQ(m.acq.U16(kRegStrobes), 0);
  EXPECT_EQ(m.acq.U16(kRegSelect), 0);
  g_pSarrowSerialOuts[0][7]->Begin();
  EXPECT_EQ(m.acq.U16(kRegStrobes), 7u << 12);
  EXPECT_EQ(m.acq.U16(kRegSelect), 0x80);
  // The outputs go before the register map, which is deleted when the local map leaves scope.
  DeleteSarrowSerialOuts();
}

// Keeps the last value of each routing call. The fields start at -1, which none of the expected
// calls passes, so a test can tell a call that was not made from one that passed 0.
class RecordingRoute : public cCalTriggerRoute {
 public:
  explicit RecordingRoute(bool secondary) : secondary_(secondary) {}
  bool HasSecondaryChip() override { return secondary_; }
  void SetCalibratorSource(int32_t code) override { source = code; }
  void SelectSecondarySource(int32_t s) override { secondarySource = s; }
  void SetLogicCalBit(int32_t reg, bool on) override { logic[reg == 47 ? 0 : 1] = on ? 1 : 0; }
  int32_t source = -1, secondarySource = -1;
  int32_t logic[2] = {-1, -1};

 private:
  bool secondary_;
};

// Builds the DACs before the calibrator and removes them in the opposite order. The map is a
// member, so it exists before SetUp asks for its base and lasts until after TearDown.
class KandorCalibrator : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDacs(map.Base(), 1);
    CreateCalibrator(&transfer, &route);
  }
  void TearDown() override {
    DeleteCalibrator();
    DeleteDacs();
  }
  uint32_t LevelWord() { return map.acq.U32(kRegAD7846Data); }
  uint32_t ModeField() { return (map.acq.U32(kRegControlFields) & kFieldCalMode) >> 12; }

  kandor_test::Map map{1};
  // The code at 0 V and the codes per volt. 1.0 V gives 32768 + 6553.6 = 39321.6, stored as 39321;
  // 0.5 V gives 36044.8, stored as 36044. The fraction is dropped, not rounded.
  sCalTransfer transfer{32768.0, 6553.6};
  RecordingRoute route{false};
};

TEST_F(KandorCalibrator, ALevelSetOutsideModeZeroWaitsForIt) {
  cKandorCalibrator& cal = *g_pKandorCalibrator;
  EXPECT_EQ(g_pCalibrator, &cal);
  cal.SetMode(3);
  EXPECT_EQ(LevelWord(), 32768u) << "0 V while not in mode 0";
  // SetLevel returns the voltage the stored whole code stands for, not the one asked for: 6553 /
  // 6553.6, a little under 1 V.
  const double volts = cal.SetLevel(1.0);
  EXPECT_EQ(cal.GetLevelCode(), 39321);
  EXPECT_DOUBLE_EQ(volts, (39321 - 32768.0) / 6553.6);
  EXPECT_EQ(LevelWord(), 32768u) << "no DAC write in mode 3";
  cal.SetMode(0);
  EXPECT_EQ(LevelWord(), 39321u);
  cal.SetLevel(0.5);
  EXPECT_EQ(LevelWord(), 36044u) << "mode 0 writes at once";
  cal.WriteLevelCode(0x1234);  // settled at once without the hardware
  EXPECT_EQ(LevelWord(), 0x1234u);
  EXPECT_EQ(cal.GetLevelCode(), 0x1234);
}

TEST_F(KandorCalibrator, CodesOutsideTheDacStoreTheTop) {
  cKandorCalibrator& cal = *g_pKandorCalibrator;
  cal.SetMode(0);
  // 10 V would be code 98304 and -10 V code -32768, both outside 0 to 65535. A level that is too
  // low also ends at the top code, not at 0.
  for (double volts : {10.0, -10.0, 1e30}) {
    // Going back to 0 V first puts the code at 32768, so the top code seen afterwards comes from
    // this case and not from the one before.
    cal.SetLevel(0.0);
    cal.SetLevel(volts);
    EXPECT_EQ(cal.GetLevelCode(), 0xFFFF) << volts;
    EXPECT_EQ(LevelWord(), 0xFFFFu) << volts;
  }
  cal.SetLevel(0.0);
  cal.SetLevel(std::nan(""));
  EXPECT_EQ(cal.GetLevelCode(), 32768) << "a level that is no number changes nothing";
  cal.SetMode(13);
  cal.SetMode(-1);
  EXPECT_EQ(cal.GetMode(), 0) << "modes outside the table are ignored";
}

// Without the secondary chip the table row is used as it stands. Only mode 8 turns both logic bits
// on; every other mode turns them off, so nothing stays set from the mode before.
TEST_F(KandorCalibrator, ModeRowsWithTheLogicTriggerChip) {
  cKandorCalibrator& cal = *g_pKandorCalibrator;
  for (int32_t mode = 0; mode < kCalModes; ++mode) {
    cal.SetMode(mode);
    const sCalModeRow& row = kCalModeRows[mode];
    EXPECT_EQ(ModeField(), static_cast<uint32_t>(row.routeCode)) << mode;
    EXPECT_EQ(route.source, row.trigSourceCode) << mode;
    EXPECT_EQ(g_pStrobeFields->calTrigRoute.GetValue(), row.trigRouteBit) << mode;
    EXPECT_EQ(route.logic[0], mode == 8 ? 1 : 0) << mode;
    EXPECT_EQ(route.logic[1], mode == 8 ? 1 : 0) << mode;
    EXPECT_EQ(route.secondarySource, -1);
  }
}

TEST_F(KandorCalibrator, ModeRowsWithTheSecondaryTriggerChip) {
  RecordingRoute secondary(true);
  cKandorCalibrator& cal = *g_pKandorCalibrator;
  cal.SetRoute(&secondary);
  for (int32_t mode = 0; mode < kCalModes; ++mode) {
    cal.SetMode(mode);
    const sCalModeRow& row = kCalModeRows[mode];
    // Modes 4 to 8 add one to the route code and pass their own number as the source. The others
    // flip the lowest bit of the route code, so 2 would become 3 and 3 become 2, and pass source
    // 13.
    const bool own = mode >= 4 && mode <= 8;
    EXPECT_EQ(ModeField(), static_cast<uint32_t>(own ? row.routeCode + 1 : row.routeCode ^ 1))
        << mode;
    EXPECT_EQ(secondary.secondarySource, own ? mode : 13) << mode;
    EXPECT_EQ(g_pStrobeFields->calTrigRoute.GetValue(), row.trigRouteBit) << mode;
    EXPECT_EQ(g_pControlFields->calRoute.GetValue(), mode == 11 ? 1u : 0u) << mode;
    EXPECT_EQ(secondary.source, -1) << "the logic chip's source is not used";
    EXPECT_EQ(secondary.logic[0], -1);
  }
}

}  // namespace kandor_timer_calibrator_test
