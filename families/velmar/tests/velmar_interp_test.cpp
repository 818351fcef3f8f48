// The timebase interpolator: fine time from the coarse and signed fine counts, the interpolator
// check over 16 captures, and the hesitation register.
#include "families/velmar/velmar_interp.h"

#include <gtest/gtest.h>

#include <vector>

#include "acquisition/hw_reg.h"
#include "families/velmar/velmar_cal_block.h"
#include "testing/hw_reg_fake.h"

namespace {

using Velmar::cVelmarInterp;

// A register that reads the next value of a list on every read (the last one again at the end).
struct Sequence : cHwReg<unsigned int> {
  Sequence() : cHwReg<unsigned int>(&word, 0) {}
  unsigned int Read() override {
    const unsigned int v = values.empty() ? 0 : values[std::min(next, values.size() - 1)];
    ++next;
    return v;
  }
  alignas(4) unsigned int word = 0;
  std::vector<unsigned int> values;
  size_t next = 0;
};

struct Interp {
  Interp() {
    block.interpGain = 3.2e-13;
    hw.hesitation = &hesitation;
    hw.fine = &fine;
    hw.coarse = &coarse;
    hw.block = &block;
  }
  Velmar::sVelmarCalBlock block{};
  fake::RecordingReg hesitation;
  Sequence fine, coarse;
  Velmar::sVelmarInterpHw hw;
};

TEST(VelmarInterp, FineTimeFromTheCounts) {
  Interp t;
  cVelmarInterp interp(t.hw);
  struct Case {
    unsigned int coarse, fine;
    double seconds;
  };
  const Case cases[] = {
      {5, 0x2001, -8191 * 3.2e-13},          // coarse (5 + 3) mod 8 = 0; bit 13 is the sign
      {0, 0x1FFF, 3e-9 + 8191 * 3.2e-13},
      {4, 0xC000 | 0x0002, 7e-9 + 2 * 3.2e-13},  // bits 14 and 15 are not part of the count
      {0x1D, 0x3FFF, 0 - 1 * 3.2e-13},       // coarse 29 + 3 = 32, mod 8 = 0
  };
  for (const Case& c : cases) {
    t.coarse.values = {c.coarse};
    t.fine.values = {c.fine};
    t.coarse.next = t.fine.next = 0;
    EXPECT_DOUBLE_EQ(interp.GetFineTime(), c.seconds) << c.coarse << " " << c.fine;
  }
  interp.SetCoarseOnly(true);
  t.coarse.values = {0};
  t.fine.values = {0x2001};
  EXPECT_DOUBLE_EQ(interp.GetFineTime(), 3e-9);
}

TEST(VelmarInterp, CheckPassesWithMoreThanSevenDistinctReadings) {
  for (int distinct : {7, 8, 16}) {
    Interp t;
    cVelmarInterp interp(t.hw);
    t.coarse.values.assign(16, 0);
    for (int i = 0; i < 16; ++i) t.fine.values.push_back(static_cast<unsigned int>(i % distinct));
    EXPECT_EQ(interp.CheckInterpolator(), distinct > 7) << distinct;
  }
}

TEST(VelmarInterp, HesitationFromTheBlock) {
  Interp t;
  Velmar::cVelmarInterp::SetDefaults(t.block);
  EXPECT_DOUBLE_EQ(t.block.interpGain, 3.2e-13);
  cVelmarInterp interp(t.hw);
  interp.ApplyHesitation();
  EXPECT_EQ(interp.GetHesitation(), 108);
  EXPECT_EQ(t.hesitation.writes, std::vector<uint32_t>{108});
}

}  // namespace
