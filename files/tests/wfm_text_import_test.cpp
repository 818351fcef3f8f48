/*
 * Checks how waveform text becomes a record. Some tests hand strings straight to the parser; the
 * others write a file, read it into a memory and examine the codes, scale and axis found there.
 * The fixture sets up the signal manager before a test and deletes it afterwards, so no record
 * passes from one test to the next. Within a test a memory keeps its record until an import
 * succeeds, which the refusal test relies on.
 */
#include "files/wfm_text_import.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/signal_set.h"
#include "core/units.h"
#include "files/tests/wfm_test_util.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"
#include "testing/temp_root.h"

namespace wfm_text_import_test {

// Feeds the parser from a string, with no file involved. getline removes the line feed but leaves
// a carriage return for the parser to deal with, and its false result at the end of the text tells
// the parser to stop.
int32_t Parse(const std::string& text, eWfmTextForm form, sWfmTextImport& out, int32_t maxPoints = 1000) {
  std::istringstream in(text);
  return ParseWaveformText([&in](std::string& line) { return static_cast<bool>(std::getline(in, line)); }, form,
                           maxPoints, out);
}

class WfmTextImportTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    InitUnitNames();
    wfmtest::SelectKnownModel();
    EnsureSignalMgr(sSignalMgrConfig());
    root.WriteFile("drives/c/scope/data/.keep", "");
  }
  void TearDown() override { DeleteSignalMgr(); }

  // The form is not passed on, so the extension of name decides it: .txt holds Y alone, .csv X and
  // Y with a comma, .tsv with a tab.
  int32_t Import(const std::string& name, const std::string& text, int32_t memory = 1) {
    root.WriteFile("drives/c/scope/data/" + name, text);
    return ReadWaveformTextFile(memory, "C:\\scope\\data\\" + name);
  }
  const cScopeSignal* Memory(int32_t m) const { return g_pSignalMgr->Signal(kFirstMemory + m); }
  // Copies the codes, so a result stays comparable after a later import. The last index counts
  // from 0, hence the + 1. It suits 16-bit records only; the histogram test reads its buffer as
  // 32-bit values itself.
  std::vector<int16_t> Codes(int32_t m) const {
    const cScopeSignal* s = Memory(m);
    const auto* c = reinterpret_cast<const int16_t*>(s->GetBufferMgr()->GetTypedBuffer(kMainRecord));
    return std::vector<int16_t>(c, c + s->GetLastIndex(kContextCurrent) + 1);
  }
};

TEST_F(WfmTextImportTest, DataLinesAloneSpanTheCodes) {
  ASSERT_EQ(Import("a.csv", "0,-1\n1e-9,0\n2e-9,1\n"), 0);
  const cScopeSignal* m = Memory(1);
  EXPECT_EQ(m->GetLastIndex(kContextCurrent), 2);
  // With no scale in the text, the span of the data (-1 to 1) is spread over 63456 codes, the
  // distance from -32736 to 30720.
  EXPECT_DOUBLE_EQ(m->GetVerticalIncrement(kContextCurrent), 2.0 / 63456);
  EXPECT_FLOAT_EQ(static_cast<float>(m->GetVerticalRange(kContextCurrent)), 2.0f);
  EXPECT_EQ(m->GetAcquiredDataCount(), 1);
  // The mid value lies at code -1008, the ends 31728 codes either side (the top one clamped).
  const std::vector<int16_t> codes = Codes(1);
  EXPECT_NEAR(codes[1], -1008, 1);
  EXPECT_NEAR(codes[0], -1008 - 31728, 1);
  EXPECT_NEAR(codes[2], 30720, 1);
  // The origin is not taken from the first X value, which is 0 here; an XOrg line sets it in the
  // next test.
  EXPECT_DOUBLE_EQ(m->GetSampleOrigin(kContextWindow1), -0.05);
}

TEST_F(WfmTextImportTest, HeaderLinesSetTheirFields) {
  const std::string text = std::string("Revision:           0\n") + "XInc:   ,  2e-9\n" + "XOrg:\t-1e-6\n" +
                           "YUnits:             " + GetUnitShortName(kUnitVolt) + "\n" + "YInc: 0.5\nYOrg: 0\n" +
                           "Data:\n3\n-2\n1.2\n100000\n-100000\n";
  // Values are divided by YInc 0.5: 3 gives 6, -2 gives -4, and 1.2 gives 2.4, rounded to 2.
  // 100000 gives 200000, which is held at 30720; cut to 16 bits it would have come out as 3392.
  ASSERT_EQ(Import("h.txt", text), 0);
  const cScopeSignal* m = Memory(1);
  EXPECT_DOUBLE_EQ(m->GetSampleInterval(kContextWindow1), 2e-9);
  EXPECT_DOUBLE_EQ(m->GetSampleOrigin(kContextWindow1), -1e-6);
  EXPECT_EQ(m->GetVerticalUnits(kContextCurrent).firstUnit, kUnitVolt);
  // Codes beyond the valid range are clamped, not wrapped.
  EXPECT_EQ(Codes(1), (std::vector<int16_t>{6, -4, 2, 30720, -32736}));
}

TEST_F(WfmTextImportTest, FlatDataGetsARangeAroundItsValue) {
  // Equal values span nothing, which would make the increment 0. The record gets a range of 1
  // centred on 2.5 instead, and the value lands on the middle code.
  ASSERT_EQ(Import("flat.tsv", "0\t2.5\n1\t2.5\n"), 0);
  const cScopeSignal* m = Memory(1);
  EXPECT_FLOAT_EQ(static_cast<float>(m->GetVerticalRange(kContextCurrent)), 1.0f);
  EXPECT_DOUBLE_EQ(m->GetVerticalCentre(kContextCurrent), 2.5);
  EXPECT_NEAR(Codes(1)[0], -1008, 1);
}

TEST_F(WfmTextImportTest, BadFilesLeaveTheMemoryAsItWas) {
  ASSERT_EQ(Import("good.csv", "0,1\n1,2\n2,3\n"), 0);
  const std::vector<int16_t> before = Codes(1);
  struct Case {
    const char* name;
    std::string text;
  };
  // The x, y and n cases fail only at their second line, after a good one, so the memory must stay
  // untouched until the whole text has been accepted.
  const std::vector<Case> cases = {
      {"x.csv", "0,1\n" + std::string(256, '1') + "\n"},
      {"y.csv", "0,1\n1," + std::string(100000, '2') + "\n"},
      {"z.csv", "# just a comment\nData:\n"},
      {"n.csv", "0,1\n-abc,2\n"},
      {"s.csv", "0;1\n"},
      {"i.csv", "0,inf\n"},
      {"h.csv", "XInc: fast\n0,1\n"},
      {"e.csv", ""},
      {"w.wfm", "0,1\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Import(c.name, c.text), 1) << c.name;
    EXPECT_EQ(Codes(1), before) << c.name;
  }
  EXPECT_EQ(ReadWaveformTextFile(1, "C:\\scope\\data\\missing.csv"), 1);
  // good.csv was accepted for memory 1, so the refusal comes from the memory number, which counts
  // from 0.
  EXPECT_EQ(ReadWaveformTextFile(4, "C:\\scope\\data\\good.csv"), 1);
  EXPECT_EQ(Codes(1), before);
}

TEST_F(WfmTextImportTest, ParserBoundsTheRecordAndReadsForms) {
  sWfmTextImport out;
  // A text with too many points is refused as a whole, not cut to the first three.
  EXPECT_EQ(Parse("1\n2\n3\n4\n", kWfmTextYOnly, out, 3), 1);  // more lines than the deepest record
  sWfmTextImport ok;
  EXPECT_EQ(Parse("1\n2\n3\r\n", kWfmTextYOnly, ok, 3), 0);
  EXPECT_EQ(ok.y, (std::vector<double>{1, 2, 3}));
  sWfmTextImport type;
  EXPECT_EQ(Parse("Type: VERT_HIST_WAV\n5\n", kWfmTextYOnly, type), 0);
  EXPECT_EQ(type.kind, 5);
  sWfmTextImport other;
  EXPECT_EQ(Parse("Type: VERSUS_WAV\n5\n", kWfmTextYOnly, other), 0);
  // A type without a kind of its own is no error: the text is read as kind 0.
  EXPECT_EQ(other.kind, 0);
  // A column file's further values after X and Y are allowed; a TAB form needs a TAB.
  sWfmTextImport columns;
  EXPECT_EQ(Parse("0,1,2\n", kWfmTextCommaXY, columns), 0);
  EXPECT_EQ(Parse("0,1\n", kWfmTextTabXY, columns), 1);
}

TEST_F(WfmTextImportTest, HistogramTextsKeep32BitValues) {
  ASSERT_EQ(Import("hist.txt", "Type: VERT_HIST_WAV\n70000\n-5\n"), 0);
  const cScopeSignal* m = Memory(1);
  EXPECT_EQ(m->GetKind(kContextCurrent), 5);
  const auto* w = reinterpret_cast<const int32_t*>(m->GetBufferMgr()->GetTypedBuffer(kMainRecord));
  // 70000 does not fit in 16 bits, and both values come back unscaled.
  EXPECT_EQ(w[0], 70000);
  EXPECT_EQ(w[1], -5);
}

}  // namespace
