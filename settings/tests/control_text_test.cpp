// A control's name and value as text: the capitalised name, the engineering number with its
// units, a OneofN entry name, and buffers too small for the text.
#include "settings/control_text.h"

#include <gtest/gtest.h>

#include <string>

#include "core/units.h"
#include "settings/control.h"

namespace control_text_test {

const sUnits kVolts = {kUnitVolt, kUnitConstant, 1, 0};
const sUnits kPercent = {kUnitPercent, kUnitConstant, 1, 0};

// A double control outside any group.
struct Number {
  // The value record holds the addresses of this object's own limits and current cell, and the
  // control those of its name and value, so a copied Number would still point into the original.
  // The shadow and default cells are null because these tests only format the value and never set
  // it.
  Number(const char* text, double v, const sUnits* units, uint32_t valueFlags = 0)
      : name(text),
        current(v),
        value(sContinuousValue{kSubtypeDouble, 0, 6, valueFlags, units, &limits, nullptr,
                               &current, nullptr, nullptr, nullptr, nullptr}),
        control{kControlContinuous, 0, 99, 1, &name, &value, nullptr, nullptr, 0, nullptr} {}
  const char* name;
  double current;
  // The third limit, 1e-3, bounds the digits shown: 0.5 V reads "500 mV", with nothing below 1 mV,
  // while 2.0 V keeps three decimals as "2.000 V/".
  sLimitsDouble limits{-100, 100, 1e-3, 1, 1};
  sControlValue value;
  sControl control;
};

// Size counts the terminator and must be at least 1. The buffer is filled with 'x', so a formatter
// that leaves out the terminator fails the check on the returned end. The result runs up to that
// end rather than to the first null byte, so a wrong end pointer shows up in the comparison.
std::string Text(char* (*format)(const sControl*, char*, size_t), const sControl* c,
                 size_t size = 64) {
  std::string buffer(size, 'x');
  char* end = format(c, buffer.data(), size);
  EXPECT_EQ(*end, '\0');
  return std::string(buffer.data(), end);
}

TEST(ControlText, NameBlankAndValueWithUnits) {
  Number offset("offset", 0.5, &kVolts);
  // Only the first character is raised; "1st duty" below starts with a digit and stays as it is.
  EXPECT_EQ(Text(FormatControlName, &offset.control), "Offset");
  // Six digits kept, four shown.
  EXPECT_EQ(Text(FormatControlText, &offset.control), "Offset 500 mV");
  EXPECT_EQ(Text(FormatControlNumber, &offset.control), "500 mV");

  Number scale("Scale/div", 2.0, &kVolts, kValAppendSlash);
  EXPECT_EQ(Text(FormatControlText, &scale.control), "Scale/div 2.000 V/");
  // Percent values are plain numbers.
  Number duty("1st duty", 0.05, &kPercent);
  EXPECT_EQ(Text(FormatControlText, &duty.control), "1st duty 0.050%");
}

// Every value field writes the short names, never "Volt" or "nsecond"; the unit option only
// turns dBm into dB.
TEST(ControlText, ValueFieldsWriteTheShortUnitNames) {
  const sUnits seconds = {kUnitSecond, kUnitConstant, 1, 0};
  const sUnits hertz = {kUnitHertz, kUnitConstant, 1, 0};
  const sUnits voltsPerSecond = {kUnitVolt, kUnitSecond, 1, -1};
  // The ohm sign is expected as the single byte 0xCD, not as a UTF-8 sequence.
  const sUnits ohms = {kUnitOhm, kUnitConstant, 1, 0};
  const sUnits dbm = {kUnitDbm, kUnitConstant, 1, 0};
  const sUnits divisions = {kUnitDivision, kUnitConstant, 1, 0};
  const sUnits unitIntervals = {kUnitUnitInterval, kUnitConstant, 1, 0};
  struct Case {
    const char* what;
    double value;
    const sUnits* units;
    uint32_t valueFlags;
    const char* text;
  } cases[] = {
      {"volts", 1.0, &kVolts, 0, "1.000 V"},
      {"volts per division", 0.05, &kVolts, kValAppendSlash, "50.00 mV/"},
      {"seconds", 100e-9, &seconds, 0, "100.0 ns"},
      {"hertz", 2.5e6, &hertz, 0, "2.500 MHz"},
      {"a quotient", 3.0, &voltsPerSecond, 0, "3.000 V/s"},
      {"ohms", 50.0, &ohms, 0, "50.00 \xCD"},
      {"dBm", -10.0, &dbm, 0, "-10.00 dBm"},
      {"dBm with the unit option", -10.0, &dbm, kValUnitOption, "-10.00 dB"},
      {"divisions", 2.0, &divisions, 0, "2.000 div"},
      {"unit intervals", 0.5, &unitIntervals, 0, "500.0 mUI"},
      {"no units", 7.0, nullptr, 0, "7.000 "},
  };
  for (const Case& c : cases) {
    Number n("x", c.value, c.units, c.valueFlags);
    // The value record points at this member, so assigning in place is enough. With a resolution
    // of 1e-12 all four digits appear: 0.5 reads "500.0 mUI" here, against "500 mV" under the
    // default 1e-3.
    n.limits = {-1e9, 1e9, 1e-12, 1, 1};
    EXPECT_EQ(Text(FormatControlNumber, &n.control), c.text) << c.what;
  }
}

TEST(ControlText, OneOfNShowsTheCurrentEntryAndOtherKindsOnlyTheName) {
  const char* names[] = {"off", "on"};
  sOneOfNEntry entries[] = {{0, 0, 0, &names[0], nullptr}, {1, 0, 0, &names[1], nullptr}};
  int32_t current = 1;
  sControlValue value(sOneOfNValue{2, 0, 0, &current, nullptr, entries, nullptr, nullptr, nullptr});
  const char* name = "averaging";
  sControl oneOfN{kControlOneOfN, 0, 99, 2, &name, &value, nullptr, nullptr, 0, nullptr};
  EXPECT_EQ(Text(FormatControlText, &oneOfN), "Averaging on");
  // An entry name is not a number, so the number formatter yields an empty string.
  EXPECT_EQ(Text(FormatControlNumber, &oneOfN), "");

  // A momentary control has no value record; the name and its separating blank remain.
  sControl momentary{kControlMomentary, 0, 99, 3, &name, nullptr, nullptr, nullptr, 0, nullptr};
  EXPECT_EQ(Text(FormatControlText, &momentary), "Averaging ");
  EXPECT_EQ(Text(FormatControlText, nullptr), " ");
}

// The whole text is "Offset 500 mV". A size of 10 leaves nine characters before the terminator,
// giving "Offset 50"; a size of 1 holds the terminator alone.
TEST(ControlText, TheTextIsCutToTheBuffer) {
  Number offset("offset", 0.5, &kVolts);
  struct Case {
    size_t size;
    const char* text;
  } cases[] = {{1, ""}, {4, "Off"}, {7, "Offset"}, {8, "Offset "}, {10, "Offset 50"}};
  for (const Case& c : cases)
    EXPECT_EQ(Text(FormatControlText, &offset.control, c.size), c.text) << c.size;
  // Called directly, since Text always supplies a buffer: a null buffer returns null even with a
  // nonzero size.
  EXPECT_EQ(FormatControlText(&offset.control, nullptr, 10), nullptr);
}

}  // namespace control_text_test
