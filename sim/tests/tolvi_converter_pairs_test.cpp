// The simulated Tolvi converter pairs: which input each converter digitises as the Pellow output
// enables stand, and the codes the memory controllers store with the instrument's own input
// registers, by Pellow revision.
#include "sim/tolvi_converter_pairs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "families/tolvi/tolvi_acq_if.h"
#include "families/tolvi/tolvi_ostrel_mgr.h"
#include "sim/model_log.h"
#include "sim/pellow_ports.h"
#include "sim/signal_sample_source.h"

namespace tolvi_converter_pairs_test {

using sim::sConverterFeed;
using sim::tOutputEnables;
using Tolvi::cTolviAcqIF;
using Tolvi::cTolviOstrelMgr;

constexpr int32_t kModes = cTolviOstrelMgr::kModes;

// The output enables the acquisition interface gives a mode (0: every output on).
tOutputEnables EnablesOfMode(int32_t mode) {
  tOutputEnables enabled{};
  for (int32_t c = 0; c < sim::kTolviConverters; ++c) {
    const bool on = mode == 0 || cTolviAcqIF::OutputEnabledInMode(mode, c);
    enabled[static_cast<size_t>(c)] = {on, on};
  }
  return enabled;
}

TEST(TolviConverterPairs, EachModeFeedsItsChannelsToTheirConverters) {
  struct Case {
    int32_t mode;
    int32_t inputs[4];
  };
  // Mode 0: each channel on its own converter; modes 1-4 interleave (1, 3), (1, 4), (2, 3),
  // (2, 4) (channel indexes 0-3) on both converters of their pair.
  const Case cases[] = {{0, {0, 1, 2, 3}}, {1, {0, 0, 2, 2}}, {2, {0, 0, 3, 3}},
                        {3, {1, 1, 2, 2}}, {4, {1, 1, 3, 3}}};
  for (const Case& c : cases) {
    const auto feeds = sim::TolviConverterFeeds(EnablesOfMode(c.mode), 2);
    for (int32_t n = 0; n < 4; ++n) {
      const sConverterFeed& f = feeds[static_cast<size_t>(n)];
      EXPECT_EQ(f.input, c.inputs[n]) << "mode " << c.mode << ", converter " << n;
      // Only the odd converter of an interleaved pair samples half a sample later.
      EXPECT_EQ(f.halfSampleLate, c.mode != 0 && n % 2 == 1) << "mode " << c.mode << ", " << n;
      EXPECT_FALSE(f.inverted) << "revision 2 inverts nothing";
    }
  }
}

TEST(TolviConverterPairs, APairWithNoOutputOnFeedsNothing) {
  tOutputEnables enabled = EnablesOfMode(0);
  enabled[0] = {false, false};
  enabled[1] = {false, true};  // output 1 only: converter 1, not 0
  const auto feeds = sim::TolviConverterFeeds(enabled, 2);
  EXPECT_EQ(feeds[0].input, -1);
  EXPECT_EQ(feeds[1].input, 1);
  EXPECT_FALSE(feeds[1].halfSampleLate);
}

// Every mode, capture off, with the input registers the Ostrel manager writes for the Pellow
// revision: each converter's stored code is its channel's code upright. With the capture flag
// (255 everywhere), an early Pellow chip's output 0 comes inverted: the even converters, as the
// converters' calibration expects of such a board.
TEST(TolviConverterPairs, TheManagersInputRegistersGiveEveryChannelUpright) {
  constexpr uint8_t kCode = 100, kInverted = 255 - kCode;
  for (int32_t revision = 0; revision <= 2; ++revision) {
    const int32_t revisions[4] = {revision, revision, revision, revision};
    for (int32_t mode = 0; mode < kModes; ++mode) {
      const auto feeds = sim::TolviConverterFeeds(EnablesOfMode(mode), revision);
      uint8_t registers[4] = {};
      cTolviOstrelMgr::Routing(mode, revisions, registers);
      for (int32_t n = 0; n < 4; ++n) {
        const sConverterFeed& f = feeds[static_cast<size_t>(n)];
        const uint8_t converted = f.inverted ? kInverted : kCode;
        EXPECT_EQ(sim::StoredConverterCode(converted, registers[n]), kCode)
            << "revision " << revision << ", mode " << mode << ", converter " << n;
        const uint8_t captured = sim::StoredConverterCode(converted, cTolviOstrelMgr::kInvert);
        EXPECT_EQ(captured, revision < 2 && n % 2 == 0 ? kInverted : kCode)
            << "captured, revision " << revision << ", mode " << mode << ", converter " << n;
      }
    }
  }
}

// The Pellow control word that writes `data` into chip `chip`'s control register.
void WriteControl(sim::cPellowPorts& pellow, int32_t chip, uint32_t data) {
  struct NoBoard : sim::cBoardAccess {
    uint32_t Word(uint32_t) const override { return 0; }
    void SetWord(uint32_t, uint32_t) override {}
  } board;
  const uint32_t word = data | (uint32_t{sim::cPellowPorts::kRegControlBits}
                                << sim::cPellowPorts::kRegShift) |
                        (1u << (sim::cPellowPorts::kSelectShift + chip));
  pellow.Write(sim::cPellowPorts::kRegControl, word, 0, board);
  pellow.Write(sim::cPellowPorts::kRegControl, word | sim::cPellowPorts::kStrobe, word, board);
}

// Channel 1 interleaved on converters 0 and 1 (channel 2's outputs off): converter 1 reads
// channel 1's sine half a converter sample after converter 0, sample for sample.
TEST(TolviConverterPairs, TheOddConverterOfAnInterleavedPairSamplesHalfASampleLater) {
  constexpr uint32_t kBothOutputsOff = 0x30;
  constexpr double kHalfSample = 25e-12, kSampleSeconds = 50e-12;
  constexpr size_t kSamples = 64;
  auto pellow = std::make_shared<sim::cPellowPorts>();
  WriteControl(*pellow, 1, kBothOutputsOff);
  sim::cModelLog log;
  sim::cSignalSampleSource source(nullptr, nullptr, 1e12, log);
  source.SetPellowChips(pellow, 2);
  sim::sSignal sine;
  sine.kind = sim::eSignalKind::kSine;
  sine.freq = 1e9;
  sine.vpp = 4;
  source.SetSignal(0, sine);
  source.SetSignal(1, {});  // nothing on channel 2
  std::vector<sim::sSampleAt> even(kSamples), odd(kSamples);
  for (size_t i = 0; i < kSamples; ++i) {
    even[i].acquisition = odd[i].acquisition = 1;
    even[i].index = odd[i].index = static_cast<int64_t>(i);
    odd[i].clockSeconds = 1.0L + static_cast<long double>(i) * kSampleSeconds;
    even[i].clockSeconds = odd[i].clockSeconds + kHalfSample;
  }
  std::vector<uint8_t> a(kSamples), b(kSamples);
  source.Codes(0, even.data(), kSamples, a.data());
  source.Codes(1, odd.data(), kSamples, b.data());
  int32_t spread = 0, worst = 0;
  for (size_t i = 0; i < kSamples; ++i) {
    spread = std::max(spread, std::abs(a[i] - a[0]));
    worst = std::max(worst, std::abs(a[i] - b[i]));
  }
  EXPECT_GT(spread, 50) << "the sine moves";
  EXPECT_LE(worst, 2) << "only the front end's noise apart";
}

}  // namespace tolvi_converter_pairs_test
