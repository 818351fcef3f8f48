#include "core/units.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(sUnits u, bool shortForm = true, bool dbmAsDb = false) {
  char text[64];
  const int n = FormatUnits(u, text, sizeof(text), dbmAsDb, shortForm);
  EXPECT_EQ(n, static_cast<int>(std::string(text).size()));
  return text;
}

class UnitsTest : public ::testing::Test {
 protected:
  void SetUp() override { InitUnitNames(); }
};

TEST_F(UnitsTest, UnitTextInShortAndLongForm) {
  const struct {
    sUnits u;
    const char* shortText;
    const char* longText;
  } cases[] = {
      {{1, 9, 1, 0}, "V", "Volt"},
      {{1, 11, 1, -1}, "V/s", "Volt/s"},
      {{1, 9, 2, 0}, "V\x8E", "Volt\x8E"},      // squared
      {{1, 9, 9, 0}, "V\x95", "Volt\x95"},
      {{1, 9, 12, 0}, "V\x96", "Volt\x96"},      // every power above 9 shares one character
      {{11, 9, -1, 0}, "1/s", "1/second"},
      {{11, 9, -2, 0}, "1/s\x8E", "1/second\x8E"},
      {{1, 3, 1, 1}, "VA", "VoltA"},
      {{1, 11, 1, -2}, "V/s\x8E", "Volt/s\x8E"},
      {{20, 9, 1, 0}, "dBm", "dBm"},
      {{1, 19, 1, -1}, "V/", "Volt/"},          // the division unit is never written below
      {{45, 9, 1, 0}, "U", "Unknown"},
      {{-3, 9, 1, 0}, "U", "Unknown"},
      {{45, 11, 1, -1}, "U/s", "Unknown/s"},    // the second unit still follows
      {{0, 9, 3, 0}, "U", "Unknown"},           // no power on the unknown unit
      {{9, 9, -1, 0}, " ", "constant"},         // no "1/" on a constant
      {{4, 9, 1, 0}, "\xCD", "Ohm"},
      {{30, 9, 1, 0}, "\x99" "C", "\x99" "Celsius"},
      {{1, 45, 1, -1}, "V", "Volt"},            // a second unit outside the table is dropped
      {{1, 11, 1, 0}, "V", "Volt"},             // a second unit with power 0 writes nothing
      {{11, 1, -1, 1}, "1/sV", "1/secondV"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(c.u, true), c.shortText) << c.u.firstUnit << "," << c.u.secondUnit;
    EXPECT_EQ(Text(c.u, false), c.longText) << c.u.firstUnit << "," << c.u.secondUnit;
  }
  EXPECT_EQ(Text({20, 9, 1, 0}, true, true), "dB");
  EXPECT_EQ(Text({1, 20, 1, -1}, true, true), "V/dB");
}

TEST_F(UnitsTest, TextIsCutToTheBuffer) {
  char text[4];
  EXPECT_EQ(FormatUnits({1, 11, 1, -1}, text, sizeof(text), false, false), 3);
  EXPECT_STREQ(text, "Vol");
  EXPECT_EQ(FormatUnits({1, 11, 1, -1}, nullptr, 0, false, false), 0);
}

TEST_F(UnitsTest, UserUnitsShareOneBufferForBothForms) {
  EXPECT_STREQ(GetUnitLongName(kFirstUserUnit), " ");
  ASSERT_TRUE(SetUserUnitText(2, "furlongs"));
  EXPECT_STREQ(GetUnitShortName(kFirstUserUnit + 2), "furlon");  // 6 characters kept
  EXPECT_EQ(Text({kFirstUserUnit + 2, 9, 1, 0}, false), "furlon");
  EXPECT_FALSE(SetUserUnitText(11, "x"));
  EXPECT_FALSE(SetUserUnitText(-1, "x"));
  InitUnitNames();
  EXPECT_STREQ(GetUnitShortName(kFirstUserUnit + 2), " ");
  EXPECT_STREQ(GetUnitShortName(45), "");
  EXPECT_STREQ(GetUnitLongName(-1), "");
}

TEST(MultiplyUnits, ProductsCancelAndMoveDown) {
  const struct {
    sUnits x, y, expected;
  } cases[] = {
      {{1, 9, 1, 0}, {3, 9, 1, 0}, {1, 3, 1, 1}},          // V x A = VA
      {{1, 11, 1, -1}, {11, 9, 1, 0}, {1, 9, 1, 0}},       // V/s x s = V
      {{1, 9, 1, 0}, {1, 9, 1, 0}, {1, 9, 2, 0}},          // V x V = V squared
      {{1, 9, 1, 0}, {3, 11, 1, -1}, {0, 9, 1, 0}},        // V x A/s: three units, unknown
      {{0, 9, 1, 0}, {1, 9, 1, 0}, {0, 9, 1, 0}},          // unknown stays unknown
      {{1, 9, 1, 0}, {0, 9, 1, 0}, {0, 9, 1, 0}},
      {{9, 9, 1, 0}, {1, 11, 1, -1}, {1, 11, 1, -1}},      // a constant changes nothing
      {{1, 11, 1, -1}, {9, 9, 1, 0}, {1, 11, 1, -1}},
      {{1, 9, 1, 0}, {1, 9, -1, 0}, {9, 9, 0, 0}},         // V x 1/V: nothing left
      {{1, 11, 1, -1}, {1, 9, -1, 0}, {11, 9, -1, 0}},     // V/s x 1/V = 1/s (moves down)
      {{1, 9, -1, 0}, {1, 11, 1, 1}, {11, 9, 1, 0}},       // 1/V x Vs = s
      {{1, 11, 1, -1}, {1, 11, 1, -1}, {1, 11, 2, -2}},    // (V/s) squared
      {{1, 11, 1, -1}, {1, 3, 1, 1}, {0, 9, 1, 0}},        // first alike, seconds differ
      {{1, 11, 1, -1}, {1, 3, -1, 1}, {11, 3, -1, 1}},     // V/s x A/V: first cancels
      {{1, 11, 1, -1}, {11, 1, 1, -1}, {9, 9, 0, 0}},      // V/s x s/V
      {{1, 11, 1, -1}, {11, 3, 1, 1}, {1, 3, 1, 1}},       // V/s x sA = VA
      {{1, 11, 1, -1}, {11, 3, 2, 1}, {0, 9, 1, 0}},       // V/s x s squared A: three units
      {{1, 9, 1, 0}, {3, 1, 1, -1}, {3, 9, 1, 0}},         // V x A/V = A
      {{1, 9, 2, 0}, {3, 1, 1, -1}, {1, 3, 1, 1}},         // V squared x A/V = VA
      {{1, 11, 1, -1}, {3, 1, 1, -1}, {11, 3, -1, 1}},     // V/s x A/V = A/s, held as 1/s A
      {{1, 11, 1, -1}, {3, 11, 1, 1}, {1, 3, 1, 1}},       // V/s x As = VA
      {{1, 11, 1, -1}, {3, 11, 1, -2}, {0, 9, 1, 0}},      // seconds do not cancel
      {{1, 9, 1, 0}, {2, 3, 1, 1}, {0, 9, 1, 0}},          // three distinct units
  };
  for (const auto& c : cases) {
    sUnits r{};
    MultiplyUnits(c.x, c.y, r);
    EXPECT_TRUE(UnitsEqual(r, c.expected))
        << "{" << c.x.firstUnit << "," << c.x.secondUnit << "," << c.x.firstPower << ","
        << c.x.secondPower << "} x {" << c.y.firstUnit << "," << c.y.secondUnit << ","
        << c.y.firstPower << "," << c.y.secondPower << "} gave {" << r.firstUnit << ","
        << r.secondUnit << "," << r.firstPower << "," << r.secondPower << "}";
  }
}

TEST(MultiplyUnits, ExtremePowersDoNotOverflow) {
  sUnits r{};
  MultiplyUnits({1, 9, INT32_MAX, 0}, {1, 9, 1, 0}, r);
  EXPECT_EQ(r.firstUnit, 1);
  EXPECT_EQ(r.firstPower, INT32_MIN);  // wraps, never undefined
}

TEST(UnitsMappings, EqualInvertAndDbm) {
  EXPECT_TRUE(UnitsEqual({1, 11, 1, -1}, {1, 11, 1, -1}));
  EXPECT_FALSE(UnitsEqual({1, 11, 1, -1}, {1, 11, 1, -2}));
  sUnits u{11, 14, 1, -1};
  InvertTimeUnits(u);
  EXPECT_TRUE(UnitsEqual(u, {14, 11, 1, -1}));
  sUnits d{20, 20, 1, -1};
  MapDbmToDecibel(d);
  EXPECT_TRUE(UnitsEqual(d, {7, 7, 1, -1}));
}

}  // namespace
