// The channel settings record and the vertical rules that need no front end.
#include <gtest/gtest.h>

#include <cstring>

#include "settings/channel_vertical.h"

namespace channel_vertical_test {

// Checks the calculations on channel settings that work on plain numbers: the default record, the
// input code, requests against a probe's fixed values, the offset reference and the reset of one
// record. Each test passes in values or local records and compares the result, so no model or
// database is started and the tests do not depend on their order. Throughout, impedance 0 is 50
// ohm and 1 is 1 Mohm.
TEST(ChannelVertical, DefaultRecord) {
  const sChannelSettings& d = ChannelDefaultRecord();
  EXPECT_EQ(d.displayed, 1);
  EXPECT_STREQ(d.name, "Channel1");
  EXPECT_FLOAT_EQ(d.scale, 1.0f);
  EXPECT_FLOAT_EQ(d.magnifyScale, 0.1f);
  EXPECT_EQ(d.coupling, 1);
  EXPECT_EQ(d.impedance, 0);
  EXPECT_EQ(d.inputCode, InputCodeOf(d.coupling, d.impedance));
  EXPECT_FLOAT_EQ(d.supplTriggerLevel, -0.2f);
  EXPECT_EQ(d.offsetReference, 1);
  EXPECT_STREQ(d.labels[3], "4");
}

TEST(ChannelVertical, InputCodes) {
  struct Case {
    int32_t coupling, impedance, code;
  };
  // The code is the coupling plus eight times the impedance, of which only the two lowest bits
  // count: (2, 1) gives 2 + 8 = 10 and (7, 3) gives 7 + 24 = 31, while impedance 4 counts as 0 and
  // 0x11 as 1.
  const Case cases[] = {{1, 0, 1},  {1, 1, 9},  {2, 1, 10}, {3, 1, 11}, {4, 1, 12},
                        {1, 2, 17}, {1, 3, 25}, {7, 3, 31}, {1, 4, 1},  {2, 0x11, 10}};
  for (const Case& c : cases)
    EXPECT_EQ(InputCodeOf(c.coupling, c.impedance), c.code) << c.coupling << "," << c.impedance;
}

// 50 ohm never stands with an AC coupling; the probe's fixed values win.
TEST(ChannelVertical, CouplingAndImpedanceAgainstTheProbe) {
  // The members are, in order, whether the impedance is fixed, its value, whether the coupling is
  // fixed, and its value. A value counts only when its flag is true.
  const sProbeInputLimits free{false, 0, false, 0};
  const sProbeInputLimits fixed50{true, 0, false, 0};
  const sProbeInputLimits fixed1M{true, 1, false, 0};
  const sProbeInputLimits fixedAc{false, 0, true, 2};
  struct Case {
    const char* what;
    bool coupling;  // a coupling request, else an impedance request
    // For a coupling request the other value is the present impedance; for an impedance request it
    // is the present coupling.
    int32_t requested, other;
    const sProbeInputLimits* probe;
    int32_t coupling_, impedance, code;
    bool replaced;
  };
  // Without a probe limit the impedance gives way: AC at 50 ohm becomes (2, 1), code 10, and is
  // not marked as replaced. With the impedance fixed at 50 ohm the coupling gives way instead: AC
  // becomes DC, code 1, and is marked.
  const Case cases[] = {
      {"AC at 50 ohm", true, 2, 0, &free, 2, 1, 10, false},
      {"LF reject at 50 ohm", true, 4, 0, &free, 4, 1, 12, false},
      {"DC at 50 ohm", true, 1, 0, &free, 1, 0, 1, false},
      {"AC with a 50 ohm probe", true, 2, 0, &fixed50, 1, 0, 1, true},
      {"DC with an AC probe", true, 1, 1, &fixedAc, 2, 1, 10, true},
      {"AC with a 1 Mohm probe", true, 2, 1, &fixed1M, 2, 1, 10, false},
      {"50 ohm under AC", false, 0, 2, &free, 2, 1, 10, false},
      {"50 ohm under DC", false, 0, 1, &free, 1, 0, 1, false},
      {"1 Mohm with a 50 ohm probe", false, 1, 1, &fixed50, 1, 0, 1, true},
      {"50 ohm with an AC probe", false, 0, 2, &fixedAc, 2, 1, 10, true},
  };
  for (const Case& c : cases) {
    const sInputChoice r = c.coupling ? ResolveCouplingRequest(c.requested, c.other, *c.probe)
                                      : ResolveImpedanceRequest(c.requested, c.other, *c.probe);
    EXPECT_EQ(r.coupling, c.coupling_) << c.what;
    EXPECT_EQ(r.impedance, c.impedance) << c.what;
    EXPECT_EQ(r.inputCode, c.code) << c.what;
    EXPECT_EQ(r.replacedByProbe, c.replaced) << c.what;
  }
}

// A converted offset puts the signal's centre where the caller's offset put it.
TEST(ChannelVertical, OffsetReferenceConversionKeepsTheCentre) {
  const double range = 8.0, scale = range / 8;
  for (int32_t from = 0; from < 3; ++from)
    for (int32_t to = 0; to < 3; ++to)
      for (int32_t position = 0; position <= 4; ++position) {
        const double o = ConvertOffsetReference(1.0, from, to, position, range);
        EXPECT_DOUBLE_EQ(VerticalSpanOf(scale, o, to, position).centre,
                         VerticalSpanOf(scale, 1.0, from, position).centre)
            << from << "->" << to << " at " << position;
      }
  // Same reference, or the reference position at 4: unchanged.
  EXPECT_DOUBLE_EQ(ConvertOffsetReference(1.5, 2, 2, 0, range), 1.5);
  // Position 4 is the middle of the eight divisions, where the three references meet.
  EXPECT_DOUBLE_EQ(ConvertOffsetReference(1.5, 0, 2, 4, range), 1.5);
  // Middle to top at position 0: k = 4 x range / 8.
  EXPECT_DOUBLE_EQ(ConvertOffsetReference(1.0, 1, 0, 0, range), 5.0);
}

TEST(ChannelVertical, SpanAndCentre) {
  EXPECT_DOUBLE_EQ(VerticalSpanOf(0.5, 1.0, 1, 0).span, 4.0);
  EXPECT_DOUBLE_EQ(VerticalSpanOf(0.5, 1.0, 1, 0).centre, 1.0);
  EXPECT_DOUBLE_EQ(VerticalSpanOf(0.5, 1.0, 0, 0).centre, 1.0 - 2.0);
  // The centre moves by (4 - position) divisions, down for reference 0 and up for reference 2:
  // here 3 x 0.5 = 1.5 is added.
  EXPECT_DOUBLE_EQ(VerticalSpanOf(0.5, 1.0, 2, 1).centre, 1.0 + 1.5);
  EXPECT_DOUBLE_EQ(VerticalSpanOf(0.5, 1.0, 2, 4).centre, 1.0);
}

TEST(ChannelVertical, ResetTurnsChannelOneOnAndTheOthersOff) {
  for (int32_t n = 0; n < kChannelCount; ++n) {
    for (bool recall : {false, true}) {
      sChannelSettings current{}, shadow{};
      current.stateWord = 77;
      current.magnify = 1;
      shadow.skew = 1e-9f;
      std::memcpy(shadow.name, "Mine", 5);
      ResetChannelRecord(n, shadow, current, recall);
      EXPECT_EQ(shadow.displayed, n == 0 ? 1 : 0);
      EXPECT_EQ(shadow.name[0], 0);
      // Not taken from the default record, which has 0.1 here.
      EXPECT_FLOAT_EQ(shadow.magnifyScale, 1.0f);
      EXPECT_FLOAT_EQ(shadow.magnifyOffset, 0.0f);
      // The state word was set in the current record only, so the reset has to carry it over to
      // the shadow.
      EXPECT_EQ(shadow.stateWord, 77);
      EXPECT_EQ(current.magnify, 0);
      // An ordinary reset keeps the skew; a recall clears it.
      EXPECT_FLOAT_EQ(shadow.skew, recall ? 0.0f : 1e-9f);
    }
  }
}

}  // namespace channel_vertical_test
