#include "sim/timebase_interp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "sim/tests/sim_acq_rig.h"

namespace timebase_interp_test {

using sim_rig::SimAcqTest;
using Acq = sim::cSimAcquisition;
using Interp = sim::cTimebaseInterp;

class TimebaseInterpTest : public SimAcqTest {
 protected:
  uint32_t BoardWord(uint32_t offset) {
    return plat::mmio::Load(reinterpret_cast<volatile uint32_t*>(board + offset));
  }
  void SetBoardWord(uint32_t offset, uint32_t v) {
    plat::mmio::Store(reinterpret_cast<volatile uint32_t*>(board + offset), v);
  }
  // The family's capture: bit 5 on, bit 6 pulsed 0 then 1, bit 5 off.
  void Capture() {
    const uint32_t l = BoardWord(Interp::kRegLatches);
    SetBoardWord(Interp::kRegLatches, (l | Interp::kHold) & ~Interp::kStart);
    SetBoardWord(Interp::kRegLatches, l | Interp::kHold | Interp::kStart);
    SetBoardWord(Interp::kRegLatches, (l | Interp::kStart) & ~Interp::kHold);
  }
  static int32_t Signed14(uint32_t w) {
    return static_cast<int32_t>((w & 0x3FFF) ^ 0x2000) - 0x2000;
  }
  // The instrument's fine time, uncalibrated, in ns.
  double FineNs() {
    const uint32_t coarse = BoardWord(Interp::kRegCoarse) & 0xFF;
    return ((coarse + 3) % 8) * 1.0 + Signed14(BoardWord(Interp::kRegFine)) * 3.2e-4;
  }
};

TEST_F(TimebaseInterpTest, CapturesGiveDistinctReadingsAndBusyClears) {
  std::set<double> readings;
  for (int32_t i = 0; i < 16; ++i) {
    Capture();
    EXPECT_NE(BoardWord(Interp::kRegFine) & Interp::kBusy, 0u);
    clock->AdvanceNs(Interp::kBusyNs);
    EXPECT_EQ(BoardWord(Interp::kRegFine) & Interp::kBusy, 0u);
    readings.insert(FineNs());
  }
  EXPECT_GE(readings.size(), 8u);
  // Without bit 5 held, a rising bit 6 takes no capture; the counts are read only.
  const uint32_t fine = BoardWord(Interp::kRegFine);
  SetBoardWord(Interp::kRegLatches, 0);
  SetBoardWord(Interp::kRegLatches, Interp::kStart);
  SetBoardWord(Interp::kRegFine, 0x1234);
  SetBoardWord(Interp::kRegCoarse, 0x77);
  EXPECT_EQ(BoardWord(Interp::kRegFine), fine);
  EXPECT_EQ(BoardWord(Interp::kRegLatches), Interp::kStart);
}

// Stuck counts: every capture reads the same coarse and fine count until the counts run again.
TEST_F(TimebaseInterpTest, StuckCountsReadTheSameForEveryCapture) {
  auto readings = [&] {
    std::set<double> seen;
    for (int32_t i = 0; i < 16; ++i) {
      Capture();
      clock->AdvanceNs(Interp::kBusyNs);
      seen.insert(FineNs());
    }
    return seen.size();
  };
  ASSERT_NE(device->Interpolator(), nullptr);
  device->Interpolator()->SetCountsStuck(true);
  EXPECT_EQ(readings(), 1u);
  device->Interpolator()->SetCountsStuck(false);
  EXPECT_GE(readings(), 8u);
}

// In the Tolvi formats the same capture reads as the same time by the Tolvi formula (the count
// inverted, step (NOT count + 7) mod 8), and the reading is negative while it is not ready.
TEST_F(TimebaseInterpTest, TheTolviFormatsPlaceTheSameTime) {
  Interp* interp = device->Interpolator();
  ASSERT_NE(interp, nullptr);
  for (int32_t i = 0; i < 16; ++i) {
    interp->SetTolviFormat(false);
    Capture();
    interp->SetTolviFormat(true);
    EXPECT_NE(BoardWord(Interp::kRegFine) & Interp::kTolviNotReady, 0u) << "not ready yet";
    clock->AdvanceNs(Interp::kBusyNs);
    const uint32_t count = BoardWord(Interp::kRegCoarse);
    const uint32_t fine = BoardWord(Interp::kRegFine);
    EXPECT_EQ(count & ~7u, 0u);
    EXPECT_EQ(fine & Interp::kTolviNotReady, 0u);
    const double tolviNs = (((~count & 7u) + 7u) & 7u) * 1.0 + Signed14(fine) * 3.2e-4;
    interp->SetTolviFormat(false);
    EXPECT_DOUBLE_EQ(tolviNs, FineNs()) << i;
  }
}

TEST_F(TimebaseInterpTest, TheHesitationScanFindsTheDefault) {
  // As the hesitation calibration scans: the code with the most negative mean of 20 captures.
  int32_t best = -1;
  double bestMean = 0;
  for (uint32_t code = 0; code < 256; ++code) {
    SetBoardWord(Interp::kRegHesitation, code);
    double sum = 0;
    for (int32_t i = 0; i < 20; ++i) {
      Capture();
      clock->AdvanceNs(Interp::kBusyNs);
      sum += Signed14(BoardWord(Interp::kRegFine));
    }
    if (sum / 20 < 0 && (best < 0 || sum / 20 < bestMean)) {
      best = static_cast<int32_t>(code);
      bestMean = sum / 20;
    }
  }
  EXPECT_NEAR(best, static_cast<int32_t>(Interp::kBestHesitation), 4);
  EXPECT_EQ(BoardWord(Interp::kRegHesitation), 255u);
}

TEST_F(TimebaseInterpTest, TheInstrumentsFormulasPutTheCrossingAtZero) {
  struct sCase {
    uint32_t interval;  // compressor interval of every chip (samples 0.5 ns x interval apart)
    uint64_t delayNs;   // trigger after the pre-trigger samples are in
  };
  // Crossings on a sample, between samples, and too far after a sample for the fine count (the
  // trigger sample moves on to the next one).
  const sCase cases[] = {{1, 5000}, {3, 5001}, {8, 5003}, {5, 4002}, {1, 77}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "interval " << c.interval << " delay " << c.delayNs);
    sim::cPatternSource::sPattern p;
    p.triggerDelayNs = c.delayNs;
    {
      std::lock_guard<std::mutex> hold(Acq().Mutex());
      Acq().SetSource(std::make_shared<sim::cPatternSource>(p));
    }
    for (int32_t i = 0; i < 4; ++i)
      plat::mmio::Store(reinterpret_cast<volatile uint32_t*>(chips[i] + 8), c.interval);
    status->Arm(1);
    AllChips(1);
    clock->AdvanceNs(Acq::kPreTriggerNs + c.delayNs + 100'000);
    ASSERT_TRUE(status->IsAcqDone(status->ReadStatus()));
    for (int32_t chip = 0; chip < 4; ++chip) {
      const double t = PlacedTriggerNs(chip);
      const uint32_t address = TriggerAddress(chip);
      EXPECT_EQ(TriggerAddress(chip, 96), address) << "channel 0 end address";
      EXPECT_EQ(TriggerAddress(chip, 100), address + 32) << "channel 1: the partner port's";
      std::lock_guard<std::mutex> hold(Acq().Mutex());
      const Acq::sSegment& s = Acq().Segment(chip);
      EXPECT_EQ(address, s.triggerAddress);
      // The trigger sample lies -fraction from the crossing.
      EXPECT_NEAR(t, -s.triggerFractionNs, 2e-4) << chip;
      EXPECT_LE(s.triggerFractionNs, -sim::sTriggerTiming::kEarliestNs);
    }
  }
}

}  // namespace timebase_interp_test
