// Deruduro's measurement report: units, scaling, rows and a whole pass against a scripted
// conversation.
#include <gtest/gtest.h>

#include <map>

#include "tools/deruduro/report.h"

namespace deruduro_report_test {
namespace {

using deruduro::sUnitRecord;

// Each letter is one unit factor, and factors found both above and below the line cancel: VS over
// S leaves V, V over V leaves nothing. Repeats become an exponent, so VV gives V\x8E, and twelve
// A's need two exponent bytes. S alone below the line is named Hz. A U on either side, or an
// unknown letter such as the lower-case v, turns the whole text into U.
TEST(DeruduroUnits, UnitTextCancelsAndNames) {
  const struct {
    const char* num;
    const char* den;
    const char* text;
  } kCases[] = {
      {"V", "", "V"},          {"S", "", "s"},          {"", "S", "Hz"},
      {"VS", "", "Vs"},        {"P", "", "%"},          {"D", "", "\x99"},
      {"VV", "", "V\x8E"},     {"V", "V", ""},          {"VS", "S", "V"},
      {"V", "SS", "V/s\x8E"},  {"", "H", "1/Hz"},       {"B", "", "dB"},
      {"CV", "C", "V"},        {"U", "", "U"},          {"V", "U", "U"},
      {"v", "", "U"},          {"", "", ""},            {"AAAAAAAAAAAA", "", "A\x8D\x8E"},
  };
  for (const auto& c : kCases) EXPECT_EQ(deruduro::UnitText(c.num, c.den), c.text) << c.num << "/" << c.den;
}

// A record holds numerator and denominator of the vertical unit, then the same pair for the
// horizontal one. Products and quotients are only strung together here, as VV or V over V;
// cancelling is left to UnitText.
TEST(DeruduroUnits, FunctionRecords) {
  const sUnitRecord volt{"V", "", "S", ""};
  const sUnitRecord amp{"A", "", "S", ""};
  const sUnitRecord freq{"V", "", "H", ""};
  // An empty record stands for a plain number: adding it to volts leaves the volts record as it
  // was.
  const sUnitRecord constant{};
  const sUnitRecord undetermined{"U", "", "U", ""};
  const struct {
    const char* op;
    sUnitRecord a, b, expected;
  } kCases[] = {
      {"ADD", volt, volt, volt},
      {"ADD", volt, constant, volt},
      {"SUBT", volt, amp, {"U", "", "S", ""}},
      {"ADD", volt, freq, {"V", "", "U", ""}},
      {"MULT", volt, volt, {"VV", "", "S", ""}},
      {"MULT", volt, amp, {"VA", "", "S", ""}},
      {"DIV", volt, volt, {"V", "V", "S", ""}},
      {"DIFF", volt, undetermined, {"V", "S", "S", ""}},
      {"INT", volt, undetermined, {"VS", "", "S", ""}},
      {"FFTM", volt, undetermined, {"B", "", "H", ""}},
      {"FFTP", volt, undetermined, {"D", "", "H", ""}},
      {"VERS", volt, freq, {"V", "", "H", ""}},
      {"INV", amp, undetermined, amp},
      {"WHAT", volt, volt, undetermined},
  };
  for (const auto& c : kCases) EXPECT_EQ(deruduro::CombineUnits(c.op, c.a, c.b), c.expected) << c.op;
}

// Operands come back as source indices: channels from 0, functions from 4, memories up to 11. 12
// marks a number and 13 no usable operand. A bare 0 gives 13 while 0.0E+00 gives 12. Text after
// the second operand is ignored, and a reply without a colon gives an empty op.
TEST(DeruduroUnits, FunctionDefinitions) {
  const struct {
    const char* reply;
    const char* op;
    int a, b;
  } kCases[] = {
      {":FUNC1:ADD CHAN1,CHAN2", "ADD", 0, 1},
      {":FUNC2:MULT CHAN1,0.5", "MULT", 0, 12},
      {":FUNC2:MULT CHAN1,0.0E+00", "MULT", 0, 12},
      {":FUNC2:MULT CHAN1,0", "MULT", 0, 13},
      {":FUNC3:INV FUNC1", "INV", 4, 13},
      {":FUNC4:VERS WMEM4,CHAN3 extra", "VERS", 11, 2},
      {":FUNC4:ADD CHANNEL1,X", "ADD", 13, 13},
      {"FUNC1:SMO", "SMO", 13, 13},
      {"garbage", "", 13, 13},
      {"", "", 13, 13},
  };
  for (const auto& c : kCases) {
    const deruduro::sFunctionDefinition d = deruduro::ParseFunctionDefinition(c.reply);
    EXPECT_EQ(d.op, c.op) << c.reply;
    EXPECT_EQ(d.operand1, c.a) << c.reply;
    EXPECT_EQ(d.operand2, c.b) << c.reply;
  }
}

// Prefixes go in steps of a thousand and stop at a and P, so values beyond them keep a scaled
// number outside 1 to 1000: 1e-19 is 0.1 a and 3e20 is 300000 P. The sign survives, and zero takes
// no prefix.
TEST(DeruduroRows, ScalingAndLines) {
  const struct {
    double v;
    double scaled;
    const char* prefix;
  } kScales[] = {
      {0, 0, ""},          {1e-19, 1e-1, "a"},   {1e-18, 1, "a"},     {1.5e-3, 1.5, "m"},
      {999e-6, 999, "\xBF"}, {1, 1, ""},         {-2500, -2.5, "k"},  {1e18, 1e3, "P"},
      {3e20, 3e5, "P"},
  };
  for (const auto& c : kScales) {
    const auto [scaled, prefix] = deruduro::Scale(c.v);
    // The tolerance is relative, which makes it zero for the value 0: that one must match exactly.
    EXPECT_NEAR(scaled, c.scaled, std::fabs(c.scaled) * 1e-9) << c.v;
    EXPECT_EQ(prefix, c.prefix) << c.v;
  }
  deruduro::sMeasured rise = deruduro::ParseMeasurement("1.5E-3,0");
  // A reply carries only a value and a code, so the unit has to be filled in before the row is
  // formatted.
  rise.unit = "s";
  // Labels are right-aligned to 14 characters and numbers to 10 with four decimals. 1.5E-3 scales
  // to 1.5 with prefix m, which joins the unit as ms.
  EXPECT_EQ(deruduro::FormatRow(19, rise), "     Rise time =    1.5000 ms\r\n");
  deruduro::sMeasured zero = deruduro::ParseMeasurement("0,0");
  zero.unit = "V";
  EXPECT_EQ(deruduro::FormatRow(0, zero), "         V p-p =    0.0000 V\r\n");
  // Code 22 has a text, which replaces the number altogether. Row 2 also brings a blank line after
  // it, unlike row 0.
  EXPECT_EQ(deruduro::FormatRow(2, deruduro::ParseMeasurement("9.99999E+37,22")),
            "         V max    Clipped\r\n\r\n");
  // Codes 1 to 3 give a one-character mark, and higher ones a text that may be empty, as for 34.
  // Code 4 is also the fallback for a reply that cannot be used: a missing or non-numeric code,
  // one outside the range (37 is accepted, 38 and -1 are not), or a value that is no finite
  // number.
  const struct {
    const char* reply;
    int code;
    const char* text;
  } kReplies[] = {
      {"1.0,1", 1, "?"},          {"1.0,2", 2, "\xD5"},   {"1.0,3", 3, "\xD4"},
      {"1.0", 4, "----------"},   {"1.0,38", 4, "----------"}, {"1.0,-1", 4, "----------"},
      {"abc,0", 4, "----------"}, {"1.0,34", 34, ""},     {"1.0,37", 37, "Edge not used"},
      {"1.0,x", 4, "----------"},       {"nan,0", 4, "----------"},
      {"1e999,0", 4, "----------"},     {",", 4, "----------"},
  };
  const std::string huge(1 << 20, '7');
  // More than a million digits and no comma: the code is missing, so the result is 4.
  EXPECT_EQ(deruduro::ParseMeasurement(huge).code, 4);
  EXPECT_EQ(deruduro::ParseMeasurement(huge + ",0").code, 4);  // no finite value
  // Just as long, but the value is about 0.78, so length alone does not make a reply invalid.
  EXPECT_EQ(deruduro::ParseMeasurement("0." + huge + ",0").code, 0);
  for (const auto& c : kReplies) {
    const deruduro::sMeasured m = deruduro::ParseMeasurement(c.reply);
    EXPECT_EQ(m.code, c.code) << c.reply;
    EXPECT_EQ(m.text, c.text) << c.reply;
  }
  // The underline is as long as the heading: "Channel 1" and " time" make 14 characters.
  EXPECT_EQ(deruduro::ColumnHeader("Channel 1", " time"), "Channel 1 time\r\n " + std::string(14, '\xE2') + "\r\n");
  // Each special byte becomes one plain character, so columns keep their alignment.
  EXPECT_EQ(deruduro::PlainText("\xB4 t \xE2\xE2 V\x8E \xD5\xD4 \x99 \xBF"), "D t -- V2 <> d u");
}

// An instrument that answers from a table and records what it was sent.
class cTableTalk : public deruduro::cInstrumentTalk {
 public:
  explicit cTableTalk(std::map<std::string, std::string> answers) : answers_(std::move(answers)) {}
  void Send(const std::string& text) override { sent.push_back(text); }
  std::string Ask(const std::string& query) override {
    sent.push_back(query);
    auto it = answers_.find(query);
    // A query missing from the table gets an empty reply, which ParseMeasurement turns into code
    // 4. Tests therefore list only the answers they care about.
    return it == answers_.end() ? "" : it->second;
  }
  // Commands and queries share one list in the order they were made, so back() is the last thing
  // said to the instrument.
  std::vector<std::string> sent;

 private:
  std::map<std::string, std::string> answers_;
};

TEST(DeruduroReport, AChannelPassAsksOnceForItsUnitsAndLeavesTheSourceOnIt) {
  cTableTalk talk({{"WAV:XUN?", "SECOND"},
                   {"WAV:YUN?", "VOLT"},
                   {":MEAS:VPP?", "1.0E+00,0"},
                   {":MEAS:AREA? DISP", "2.0E-06,0"},
                   {":MEAS:OVER?", "5.0E+00,1"},
                   {":MEAS:RIS?", "1.5E-09,0"},
                   {":MEAS:FREQ?", "1.0E+07,0"}});
  deruduro::cReport report(&talk);
  const auto [volts, times] = report.Pass(0);
  EXPECT_NE(volts.find("\r\n Channel 1 voltage measurements\r\n "), std::string::npos);
  EXPECT_NE(volts.find("         V p-p =    1.0000 V\r\n"), std::string::npos) << volts;
  // The area's unit is the vertical V times the horizontal S, and 2.0E-06 scales to 2 with the
  // micro prefix.
  EXPECT_NE(volts.find("          Area =    2.0000 \xBFVs\r\n"), std::string::npos) << volts;
  // Code 1 puts its mark where the equals sign would be, and the number is still shown.
  EXPECT_NE(volts.find("     Overshoot ?    5.0000 %\r\n"), std::string::npos) << volts;
  // The table has no answer for this measurement, hence the dashes.
  EXPECT_NE(volts.find("         V min    ----------\r\n"), std::string::npos) << volts;
  EXPECT_NE(times.find("     Rise time =    1.5000 ns\r\n"), std::string::npos) << times;
  EXPECT_NE(times.find("     Frequency =   10.0000 MHz\r\n"), std::string::npos) << times;
  int unitQueries = 0;
  for (const std::string& s : talk.sent) unitQueries += s == "WAV:XUN?";
  EXPECT_EQ(unitQueries, 1);
  EXPECT_EQ(talk.sent.back(), ":MEAS:SOUR CHAN1;:WAV:SOUR CHAN1");
}

TEST(DeruduroReport, AProductOfTwoVoltChannelsIsVoltsSquared) {
  cTableTalk talk({{"FUNC2?", ":FUNC2:MULT CHAN1,CHAN2"},
                   {"WAV:XUN?", "SECOND"},
                   {"WAV:YUN?", "VOLT"},
                   {":MEAS:VPP?", "2.0E+00,0"}});
  deruduro::cReport report(&talk);
  // Source 5 is function 2. Its definition names channels 1 and 2, both of which answer VOLT from
  // the same table entry, so MULT yields VV and the rows show V\x8E.
  const auto volts = report.Pass(5).first;
  EXPECT_NE(volts.find("         V p-p =    2.0000 V\x8E\r\n"), std::string::npos) << volts;
}

}  // namespace
}  // namespace deruduro_report_test
