// The Kandor DAC channels: the Fennick frames with their chip selects by revision, the skip of an
// unchanged code, the offset DACs' settling by step, the Drummel DACs' clamp and the test DACs'
// conversion in the range bring-up selects.
#include "families/kandor/kandor_dacs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "acquisition/scope_timer.h"
#include "acquisition/tests/fake_timer_counter.h"
#include "core/options.h"
#include "families/kandor/tests/kandor_test_window.h"
#include "testing/hw_reg_fake.h"

namespace kandor_dacs_test {

using namespace Kandor;

// One decoded transfer: the select bits that address a channel, and the code sent to it.
struct Frame {
  uint32_t chipSelect;
  int32_t code;
};

// The 20-bit frames of the serial data writes, decoded for a channel of `bits` data bits.
std::vector<Frame> Frames(const std::vector<uint32_t>& writes, int32_t bits) {
  // A frame is 20 register writes with one bit in bit 0 of each: 16 data places, then 4 select
  // places, both lowest bit first.
  constexpr size_t kFrame = 20;
  std::vector<Frame> out;
  // An incomplete frame at the end is dropped, so tests check the number of frames as well as
  // their contents.
  for (size_t f = 0; f + kFrame <= writes.size(); f += kFrame) {
    Frame fr{0, 0};
    // The code is aligned to the end of the 16 data places. With 12 bits, bit 0 is write 4 and bit
    // 11 is write 15, and writes 0 to 3 are ignored. More than 16 bits would index before the
    // frame.
    for (int32_t i = 0; i < bits; ++i)
      fr.code |= static_cast<int32_t>(writes[f + 16 - bits + i] & 1u) << i;
    for (int32_t i = 0; i < 4; ++i) fr.chipSelect |= (writes[f + 16 + i] & 1u) << i;
    out.push_back(fr);
  }
  return out;
}

class KandorDacs : public ::testing::Test {
 protected:
  void SetUp() override {
    g_HwPresent = 1;
    g_pTimerIF = &counter;
  }
  void TearDown() override {
    // The timer table is global and outlasts the fixture, so its timers are stopped while the
    // counter is still installed; only then is the pointer to the counter cleared.
    for (int id = 0; id < cScopeTimerTable::kTimerCount; ++id) g_ScopeTimerTable.Stop(id);
    g_pTimerIF = nullptr;
    g_HwPresent = 0;
  }
  // The channels are given the addresses of the fixture's recording registers, so the returned set
  // must not outlive the fixture.
  sKandorDacs Make(int32_t revision) {
    return sKandorDacs({&data, &load, &ad7846}, revision, &g_pSelectFields->dacStrobe);
  }
  fake_timer::FakeCounter counter;
  kandor_test::Map map{1};
  fake::RecordingReg data, load, ad7846;
};

TEST_F(KandorDacs, OffsetChipSelectsFollowTheRevision) {
  struct Case {
    int32_t revision;
    uint32_t selects[kChannels];
  };
  // Revision 0 maps channel to select directly; revisions 1 and 7 reverse it, so channel 0 goes
  // out on select 3.
  for (const Case& c : {Case{0, {0, 1, 2, 3}}, Case{1, {3, 2, 1, 0}}, Case{7, {3, 2, 1, 0}}}) {
    sKandorDacs dacs = Make(c.revision);
    data.writes.clear();
    // A different code per channel ties a frame to the channel that sent it, even if two selects
    // were swapped.
    for (int32_t ch = 0; ch < kChannels; ++ch) dacs.offset[ch]->Write(0x1000 + ch);
    const std::vector<Frame> frames = Frames(data.writes, 16);
    ASSERT_EQ(frames.size(), 4u);
    for (int32_t ch = 0; ch < kChannels; ++ch) {
      EXPECT_EQ(frames[ch].chipSelect, c.selects[ch]) << c.revision << " ch " << ch;
      EXPECT_EQ(frames[ch].code, 0x1000 + ch);
      EXPECT_EQ(dacs.BySelect(c.selects[ch]), dacs.offset[ch].get());
      EXPECT_STREQ(FennickRow(c.selects[ch], c.revision).name,
                   (std::string("Ch") + std::to_string(ch + 1) + "VertOffset").c_str());
    }
  }
}

TEST_F(KandorDacs, EveryFennickChannelSendsItsSelectAndWidth) {
  sKandorDacs dacs = Make(1);
  // Starts after the four offset selects, whose order depends on the revision and is covered by
  // the test above.
  for (uint32_t cs = kChannels; cs < kFennickSelects; ++cs) {
    const sFennickRow& row = FennickRow(cs, 1);
    cFennickDacChan* dac = dacs.BySelect(cs);
    ASSERT_NE(dac, nullptr) << row.name;
    EXPECT_EQ(dac->GetMaxCode(), row.maxCode) << row.name;
    EXPECT_EQ(dac->GetDefaultCode(), row.defaultCode) << row.name;
    data.writes.clear();
    dac->Write(row.maxCode);
    // Decoding with the row's own width gives the full code back only if the channel placed its
    // bits for that width.
    const std::vector<Frame> frames = Frames(data.writes, row.bits);
    ASSERT_EQ(frames.size(), 1u) << row.name;
    EXPECT_EQ(frames[0].chipSelect, cs) << row.name;
    EXPECT_EQ(frames[0].code, row.maxCode) << row.name;
    EXPECT_EQ(g_pSelectFields->dacStrobe.GetValue(), 0) << "strobe down after " << row.name;
  }
  // Select 16 does not fit in the four select bits, so the lookup yields null.
  EXPECT_EQ(dacs.BySelect(16), nullptr);
  EXPECT_EQ(dacs.sarrowVrefVI->GetDefaultCode(), 64);
}

TEST_F(KandorDacs, SettlingByStepAndNothingForAnUnchangedCode) {
  struct Case {
    int32_t from, to;
    double settle;  // 0: no transfer, no timer
  };
  // The time is 0.0049 * ln(step) + 0.0059. A step of one code has ln(1) = 0 and leaves 0.0059; a
  // step of 0x8000 gives 0.0049 * 10.397 + 0.0059, about 0.0568.
  const Case cases[] = {
      {0x8000, 0x8001, 0.0059},
      {0x0000, 0x8000, 0.0049 * std::log(32768.0) + 0.0059},
      {0x1234, 0x1234, 0.0},
  };
  sKandorDacs dacs = Make(1);
  for (const Case& c : cases) {
    dacs.offset[2]->Write(c.from);
    // Writing the starting code may itself have started timer 2, so it is stopped here; whatever
    // runs afterwards comes from the second write alone.
    g_ScopeTimerTable.Stop(2);
    const size_t before = data.writes.size();
    dacs.offset[2]->Write(c.to);
    if (c.settle == 0.0) {
      EXPECT_EQ(data.writes.size(), before);
      EXPECT_FALSE(g_ScopeTimerTable.IsEnabled(2));
    } else {
      // Exactly one 20-bit frame was sent.
      EXPECT_EQ(data.writes.size(), before + 20);
      EXPECT_TRUE(g_ScopeTimerTable.IsEnabled(2));
      // The counter is loaded with the settling time in 2 MHz ticks.
      EXPECT_NEAR(counter.loads.back() / 2e6, c.settle, cScopeTimerTable::kCoalesceSlack + 1e-6) << c.from << "->" << c.to;
    }
  }
  EXPECT_NEAR(0.0049 * std::log(32768.0) + 0.0059, 0.0568, 1e-4);
}

// Records the kind next to the code: 0 high, 1 low, 2 hysteresis. These are the same numbers that
// index the first dimension of sDrummelDacs::dac, so a crossed connection shows up as a wrong
// kind.
class RecordingDrummel : public cDrummelTrigDacs {
 public:
  void SetHighTrigDac(int32_t code) override { writes.push_back({0, code}); }
  void SetLowTrigDac(int32_t code) override { writes.push_back({1, code}); }
  void SetHysteresis(int32_t code) override { writes.push_back({2, code}); }
  std::vector<std::pair<int32_t, int32_t>> writes;
};

TEST_F(KandorDacs, DrummelDacsClampToTheirKind) {
  RecordingDrummel chips[kChannels];
  cDrummelTrigDacs* const ptrs[kChannels] = {&chips[0], &chips[1], &chips[2], &chips[3]};
  sDrummelDacs dacs(ptrs);
  struct Case {
    int32_t kind, channel, code, stored;
  };
  // Hysteresis codes are held to 0 through 0x3F. The high DAC raises 0 to 0x100, the low DAC
  // lowers 0xFFF to 0xEFF, and 0x7FF passes unchanged.
  const Case cases[] = {{2, 1, 0x50, 0x3F}, {2, 1, -4, 0}, {0, 3, 0x000, 0x100},
                        {1, 0, 0xFFF, 0xEFF}, {0, 2, 0x7FF, 0x7FF}};
  for (const Case& c : cases) {
    chips[c.channel].writes.clear();
    // Write returns the clamped code, not the one asked for, and the chip receives that same
    // value.
    EXPECT_EQ(dacs.dac[c.kind][c.channel]->Write(c.code), c.stored);
    EXPECT_EQ(dacs.dac[c.kind][c.channel]->GetLastCode(), c.stored);
    ASSERT_EQ(chips[c.channel].writes.size(), 1u);
    EXPECT_EQ(chips[c.channel].writes[0], std::make_pair(c.kind, c.stored));
    EXPECT_TRUE(g_ScopeTimerTable.IsEnabled(c.channel));
  }
  // The loop left this DAC at 0 from the -4 case, so this write stores 0x3F. The next one differs
  // as asked but not once clamped, which shows that the comparison is made after the clamp.
  dacs.dac[2][1]->Write(0x50);
  chips[1].writes.clear();
  dacs.dac[2][1]->Write(0x60);  // clamps to the stored 0x3F: nothing again
  EXPECT_TRUE(chips[1].writes.empty());
  // Four null chips, from an array that lives only until the end of this statement. A write
  // without a chip still returns its code.
  sDrummelDacs chipless(std::array<cDrummelTrigDacs*, kChannels>{}.data());
  EXPECT_EQ(chipless.dac[0][0]->Write(0x200), 0x200);
}

TEST_F(KandorDacs, TestDacsConvertInTheRangeBringUpSelects) {
  CreateDacs(map.Base(), 1);
  EXPECT_EQ(GetTestDacRange(), 1);
  EXPECT_EQ(g_pControlFields->testDacRange.GetValue(), 0u) << "range 1 is written as 0";
  cFennickTestDac& clk = *g_pDacs->trgClkDly;
  // In range 1 the code for 1.0 V is 4095 - 2730 = 1365.
  EXPECT_EQ(clk.WriteVolts(1.0), 4095 - 2730);
  EXPECT_DOUBLE_EQ(clk.ReadVolts(), 1.0);
  EXPECT_DOUBLE_EQ(clk.CodeToVolts(0, 0), 0.0);
  // The same DAC is reachable under its own name and through the trigDacs list; the cast gives
  // both pointers one type for the comparison.
  EXPECT_EQ(g_pDacs->trigDacs[1], static_cast<cDac*>(g_pDacs->trgClkDly.get()));
  // The global set was created on this fixture's register map, so it is deleted before the map
  // goes away.
  DeleteDacs();
}

TEST_F(KandorDacs, ProbeInterfaceChannels) {
  const sProbeDacChannels dacs = MakeKandorProbeDacs(nullptr);
  struct Case {
    const cProbeBreezelDacChan* dac;
    int32_t channel, bits, maxCode, midCode;
    double settle;
  };
  // The middle code is half of the full count: 0x10000 / 2 = 0x8000 for 16 bits and 0x1000 / 2 =
  // 0x800 for 12. The fifth DAC sits on channel 7, not 6.
  const Case cases[] = {{dacs.offsets[0].get(), 0, 16, 0xFFFF, 0x8000, 0.2},
                        {dacs.offsets[3].get(), 3, 16, 0xFFFF, 0x8000, 0.2},
                        {dacs.compare.get(), 4, 12, 0xFFF, 0x800, 0.004},
                        {dacs.idCurrent.get(), 5, 16, 0xFFFF, 0x8000, 0.06},
                        {dacs.fifth.get(), 7, 12, 0xFFF, 0x800, 0.06}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.dac->GetChannel(), c.channel);
    EXPECT_EQ(c.dac->GetBits(), c.bits) << c.channel;
    EXPECT_EQ(c.dac->GetMaxCode(), c.maxCode) << c.channel;
    EXPECT_EQ(c.dac->GetMidCode(), c.midCode) << c.channel;
    EXPECT_DOUBLE_EQ(c.dac->GetSettleTime(), c.settle) << c.channel;
  }
  dacs.offsets[2]->SetCode(0x9000);  // no chip yet: the code is kept, nothing is sent
  EXPECT_EQ(dacs.offsets[2]->GetLastCode(), 0x9000);
}

}  // namespace kandor_dacs_test
