// The serial decode over a waveform: the failure texts in the message band, the symbol boxes on
// the recovered clock edges with their texts, the ordered-set brackets and names, and the
// re-analysis asked for when the parts of a decode are out of step.
#include "analysis/serial/display_serial_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/serial/decode_standards.h"
#include "analysis/serial/serial_analysis_params.h"
#include "analysis/serial/symbol_table_8b10b.h"
#include "analysis/serial/tests/decode_test_support.h"
#include "core/thread_control.h"
#include "display/display_manager.h"
#include "measure/meas_instances.h"
#include "measure/serial_results.h"
#include "signals/analyzer.h"
#include "signals/signal_analysis_record.h"
#include "testing/temp_root.h"

namespace display_serial_decode_test {

using namespace serial_test;

// The tests compare these strings whole, so a change of wording in the drawing code has to be
// repeated here. Their lengths matter too, since the expected column of a centred message is
// computed from the character count.
constexpr char kSpiText[] = "Can't perform serial decode. Start or end of frame not found.";
constexpr char kI2cText[] = "Can't perform serial decode. Start or stop condition not found.";
constexpr char kClockText[] = "Can't perform serial decode. Clock recovery failed.";
constexpr char kSyncText[] = "Can't perform serial decode. Sync code not found.";
constexpr char kNoEdgesText[] = "Can't display serial symbols. No clock edges on screen.";

// Rows around the decode line (the base row 200; font 0 nine rows high).
constexpr int32_t kBarTop = kBaseRow - 4, kBarBottom = kBaseRow + 3;
// Two rows below the top of a bar, so a column with a pixel here but none at kBarTop holds an
// inner tick and not a box end.
constexpr int32_t kTickTop = kBaseRow - 2;
// Two rows below kBarBottom, which is how SetTick tells the end of a set from the end of a box in
// the same column.
constexpr int32_t kSetTickBottom = kBaseRow + 5;
// One row below the set ticks, so the pixels counted in this row belong to the bracket line alone.
constexpr int32_t kBracketRow = kBaseRow + 6;

// An analyzer whose passes write down what they did.
class LoggingAnalyzer : public cAnalyzer {
 public:
  // Returns a copy taken under the lock, because the analyzer thread may append while the test is
  // still looking at an earlier state.
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> hold(lock_);
    return log_;
  }

 protected:
  // Notes the signal id and reports 0 without analysing, so a test sees that a pass ran and for
  // which signal.
  int32_t AnalyzeSignal(int32_t id, int32_t, int32_t, int32_t*) override {
    Add("A" + std::to_string(id));
    return 0;
  }
  void MeasureSignal(int32_t, int32_t) override {}
  void RedisplaySignal(int32_t id) override { Add("R" + std::to_string(id)); }

 private:
  void Add(std::string s) {
    std::lock_guard<std::mutex> hold(lock_);
    log_.push_back(std::move(s));
  }
  std::mutex lock_;
  std::vector<std::string> log_;
};

// The members are public because the case tables hold lambdas that reach them through a
// SerialDisplayTest reference, which protected access from a derived test class would not allow.
class SerialDisplayTest : public DecodeTest {
 public:
  void SetUp() override {
    DecodeTest::SetUp();
    InitMeasInstances();
    // Code() looks words up in this table, so it has to be built before a test asks for one.
    g_8b10bTable.BuildDataCodes();
    SerialAnalysisParams().decodeStandard = kStandardSata;
    InstallDecodeStandard(kStandardSata);
    // A method that is neither PCI Express nor explicit, so the edges are read from the clock
    // instance that Symbols() fills.
    SerialAnalysisParams().clockRecoveryMethod = 2;
    Screen(640, 0.0);
  }
  // Results and signal records are globals that outlive the fixture, so they are emptied here to
  // keep one test's decode out of the next.
  void TearDown() override {
    ClearSerialResults();
    for (auto& r : g_SignalAnalysis) r = sSignalAnalysisRecord();
    DecodeTest::TearDown();
  }

  // A waveform area `right` columns wide whose window starts at `start` seconds, one second a
  // column.
  void Screen(int32_t right, double start) {
    ComputeGridLayouts(0, 0, right, kAreaBottom);
    ApplyGridLayout();
    // With one second a column, a time t falls in column t - start: after Screen(500, 240.0) an
    // edge at 300 s is in column 60.
    SetWindow(start, start + right, 1.0);
  }
  static void Flags(uint32_t flags) { SetDisplayFlags(0, 0, flags); }

  // The 8b10b decode of signal 0 with its clock on signal 1 (or on itself).
  void AddSymbolDecode(int32_t clockSource = 1) {
    const int32_t sources[4] = {0, clockSource, kMeasSourceNone, kMeasSourceNone};
    // One call with type 176 sets up both parts. They are then looked up separately, the decode as
    // type 178 on signal 0 and the clock through its own finder.
    AddMeasurement(sources, 0, 176, 0, kMeasOwnedByOther, 0, 0, -1, 0, 0, 0, nullptr, nullptr,
                   nullptr, nullptr);
    decode = FindInstanceOnSignal(0, 0, 178);
    clock = FindClockRecoveryInstance(0);
    ASSERT_NE(decode, nullptr);
    ASSERT_NE(clock, nullptr);
    ASSERT_NE(decode->params, nullptr);
    // The out-of-step test writes the partner's status through this pointer, so the link is
    // checked here first.
    ASSERT_NE(decode->params->partner, nullptr);
    Flags(kSymbolDisplayFlag);
  }
  // Edges at the given times, symbol 0 starting at edge s0.
  void Symbols(std::vector<double> edges, std::vector<uint16_t> words, double s0) {
    // The edges belong to the clock's results, the words and the starting edge to the decode's.
    // AddSymbolDecode must have set both pointers before. A symbol takes ten edges, so symbol n
    // covers edges s0 + 10n to s0 + 10n + 9.
    WritableSerialResults(clock)->edges = std::move(edges);
    sSerialResults* r = WritableSerialResults(decode);
    r->symbols = std::move(words);
    r->firstSymbolEdge = s0;
  }
  static std::vector<double> EvenEdges(int32_t count, double spacing, double first = 0.0) {
    std::vector<double> edges;
    // Each time is computed from its index and not by repeated adding, so rounding errors do not
    // build up along the list.
    for (int32_t k = 0; k < count; ++k) edges.push_back(first + spacing * k);
    return edges;
  }
  // The value is the byte x + 32y of a Dx.y or Kx.y symbol: 0xB5 is 181 = 21 + 32 * 5, D21.5, and
  // 124 with control set is 28 + 32 * 3, K28.3.
  static uint16_t Code(int32_t value, bool control = false) {
    return g_8b10bTable.LookupByValue(value, control).code;
  }

  // A low-speed decode of signal 0 (clock 1, chip select 2 when three parts).
  const sMeasInstance* AddLowSpeedDecode(int32_t type) {
    const int32_t sources[4] = {0, 1, type == 182 ? 2 : kMeasSourceNone, kMeasSourceNone};
    AddMeasurement(sources, 0, type, 0, kMeasOwnedByOther, 0, 0, -1, 0, 0, 0, nullptr, nullptr,
                   nullptr, nullptr);
    // This replaces the flags set by AddSymbolDecode, so a test that wants both decodes drawn must
    // set the flags again after adding them.
    Flags(kProtocolDecodeFlag);
    int32_t lowSpeed = 1;
    return FindSerialDecodeInstance(0, &lowSpeed);
  }

  // A new drawing object for each call, so what a second Draw does can depend only on state held
  // outside it.
  void Draw(int32_t id = 0) { cDisplaySerialDecode(&graphics).Draw(id); }
  int32_t Count(const std::string& t) const {
    const auto texts = graphics.recorder.Texts();
    return static_cast<int32_t>(std::count(texts.begin(), texts.end(), t));
  }
  bool HasText(const std::string& t) const { return Count(t) != 0; }
  // Gives the first drawn text equal to t, or null. The pointer leads into the recorder's own
  // list, so it must not be used after the recorder is cleared or drawn to again.
  const sDrawnText* Text(const std::string& t) const {
    for (const sDrawnText& d : graphics.recorder.texts)
      if (d.text == t) return &d;
    return nullptr;
  }
  // Rows 196 to 203 are eight rows and all must be set. An inner tick, which leaves the top of the
  // column empty, does not pass.
  bool Bar(int32_t x) const { return Seen().CountInColumn(x, kBarTop, kBarBottom) == 8; }
  bool Nothing() const { return Seen().pixels.empty() && Seen().texts.empty(); }
  const cRecorder& Seen() const { return graphics.recorder; }

  vantor::testing::TempRoot root;
  // Both stay null until AddSymbolDecode has run.
  sMeasInstance* decode = nullptr;
  const sMeasInstance* clock = nullptr;
};

TEST_F(SerialDisplayTest, EachFailureHasItsTextInTheMessageBand) {
  struct Case {
    const char* what;
    std::function<void(SerialDisplayTest&)> arrange;
    const char* text;
  } cases[] = {
      {"SPI without bits",
       [](SerialDisplayTest& t) {
         // The bit list is never filled, so the decode finds no frame to show.
         t.AddLowSpeedDecode(186);
         SerialAnalysisParams().lowSpeedStandard = kLowSpeedSpi;
       },
       kSpiText},
      {"I2C without bits",
       [](SerialDisplayTest& t) {
         t.AddLowSpeedDecode(189);
         SerialAnalysisParams().lowSpeedStandard = kLowSpeedI2c;
       },
       kI2cText},
      {"no clock edges",
       [](SerialDisplayTest& t) {
         t.AddSymbolDecode();
         // One symbol is present, so the missing edges alone must bring up the text.
         t.Symbols({}, {Code(0xB5)}, 0);
       },
       kClockText},
      {"no symbols",
       [](SerialDisplayTest& t) {
         t.AddSymbolDecode();
         t.Symbols(EvenEdges(20, 10), {}, 0);
       },
       kSyncText},
      {"every edge before the screen",
       [](SerialDisplayTest& t) {
         t.AddSymbolDecode();
         // Twenty edges from -1000 to -810 s, all left of a window that starts at 0.
         t.Symbols(EvenEdges(20, 10, -1000), {Code(0xB5)}, 0);
       },
       kNoEdgesText},
      {"the first edge after the screen",
       [](SerialDisplayTest& t) {
         t.AddSymbolDecode();
         // Edges from 700 to 890 s, all right of the 640 columns.
         t.Symbols(EvenEdges(20, 10, 700), {Code(0xB5)}, 0);
       },
       kNoEdgesText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InitMeasInstances();
    ClearSerialResults();
    // Also drops the standard and clock method chosen in SetUp, so each case starts from the
    // default parameters plus what its own arrange step sets.
    SerialAnalysisParams() = sSerialAnalysisParams();
    Screen(640, 0.0);
    c.arrange(*this);
    Drawn().Clear();
    Draw();
    const sDrawnText* t = Text(c.text);
    ASSERT_NE(t, nullptr);
    // A failure shows its message and nothing else; a second text would mean that another decode
    // or a symbol was drawn too.
    EXPECT_EQ(Drawn().texts.size(), 1u);
    // Centred across the area in the band of rows 195-204 around the decode line.
    EXPECT_EQ(t->x, 320 - 8 * static_cast<int32_t>(std::string(c.text).size()) / 2 + 1);
    // One row below the band's top row 195. As an example for the column, kClockText has 51
    // characters of eight columns, which gives 320 - 204 + 1 = 117.
    EXPECT_EQ(t->y, 196);
    EXPECT_TRUE(Drawn().pixels.empty());
  }
}

TEST_F(SerialDisplayTest, TheMessageBandStaysInsideTheAreaAndAWideMessageIsLeftOut) {
  AddSymbolDecode();
  Symbols({}, {Code(0xB5)}, 0);
  Screen(640, 0.0);
  signal->SetReferenceLevel(4.0, 0);  // the grid's top row
  Draw();
  ASSERT_NE(Text(kClockText), nullptr);
  EXPECT_EQ(Text(kClockText)->y, 1);  // band 0-9
  // An area narrower than the text: nothing.
  Drawn().Clear();
  // The 51 characters of kClockText need 408 columns, eight more than this area has.
  Screen(400, 0.0);
  Draw();
  EXPECT_TRUE(Nothing());
}

TEST_F(SerialDisplayTest, TheLeadingPartOfASymbolBeforeTheFirstFullBox) {
  // Edges every 20 columns; the screen starts at edge 12, symbol 0 at edge 5 (edges 5-14).
  AddSymbolDecode();
  Screen(500, 240.0);
  SerialAnalysisParams().symbolFormat = kSymbolFormatHex;
  // Symbol 0 differs from the others so that the text of the leading box can be told apart from
  // the three full or trailing ones.
  Symbols(EvenEdges(40, 20), {Code(0x4A), Code(0xB5), Code(0xB5), Code(0xB5)}, 5);
  Draw();
  // Leading box edges 12-14: columns 0-40, its end bar, ticks at its inner edges, symbol 0's
  // text.
  EXPECT_TRUE(Bar(40));
  // The symbol began off the screen, so its box has no bar at the left border, just the tick of
  // edge 12.
  EXPECT_FALSE(Drawn().Has(0, kBarTop));
  EXPECT_TRUE(Drawn().Has(0, kTickTop));
  EXPECT_TRUE(Drawn().Has(20, kTickTop));
  ASSERT_NE(Text("4A"), nullptr);
  EXPECT_GE(Text("4A")->x, 0);
  // Two characters of eight columns each must end before the bar in column 40.
  EXPECT_LT(Text("4A")->x + 16, 40);
  // The first full box starts at edge 15 (column 60) and ends at edge 24 (240).
  EXPECT_TRUE(Bar(60));
  EXPECT_TRUE(Bar(240));
  EXPECT_FALSE(Bar(20));
  EXPECT_FALSE(Drawn().Has(50, kBaseRow));  // no line between the boxes
  // Symbols 1 and 2 in full boxes, symbol 3 in the trailing box from edge 35 (460) to the end.
  EXPECT_EQ(Count("B5"), 3);
  EXPECT_TRUE(Bar(460));
  // Symbol 3 runs on past the right border, so its line reaches the last column without an end
  // bar.
  EXPECT_FALSE(Bar(500));
  EXPECT_TRUE(Drawn().Has(500, kBaseRow));
}

TEST_F(SerialDisplayTest, InnerTicksNeedOnePointEightColumnsAnEdge) {
  AddSymbolDecode();
  for (int32_t width : {14, 15}) {
    SCOPED_TRACE(width);
    Drawn().Clear();
    std::vector<double> edges;
    // Ten edges with nine gaps, the first in column 100 and the last in column 100 + width, so the
    // whole symbol is exactly one box.
    for (int32_t k = 0; k < 10; ++k) edges.push_back(100.0 + width * k / 9.0);
    Symbols(edges, {Code(0xB5)}, 0);
    Draw();
    int32_t ticks = 0;
    // The two end columns are left out because their bars cover the tick row as well. What remains
    // are the eight inner edges, which appear at 15 columns and not at 14.
    for (int32_t x = 101; x < 100 + width; ++x) ticks += Drawn().Has(x, kTickTop);
    EXPECT_EQ(ticks, width == 14 ? 0 : 8);
    EXPECT_TRUE(Bar(100));
    EXPECT_TRUE(Bar(100 + width));
  }
}

// SYNC (K28.3 D21.4 D21.5 D21.5) as symbols 1-4 among data symbols, ten columns an edge.
class OrderedSetDisplayTest : public SerialDisplayTest {
 protected:
  void SetUp() override {
    SerialDisplayTest::SetUp();
    AddSymbolDecode();
    SerialAnalysisParams().symbolFormat = kSymbolFormatName;
    const uint16_t d215 = Code(0xB5), d214 = Code(0x95);
    // With ten columns an edge, symbol n starts at 100n s and its last edge is at 100n + 90 s. The
    // set therefore runs from 100 to 490 s, and the tests below derive their columns from these
    // two times.
    Symbols(EvenEdges(60, 10),
            {d215, static_cast<uint16_t>(Code(124, true) | kSymbolSetStart),
             static_cast<uint16_t>(d214 | kSymbolSetInside),
             static_cast<uint16_t>(d215 | kSymbolSetInside),
             static_cast<uint16_t>(d215 | kSymbolSetEnd), d215},
            0);
  }
  int32_t BracketPixels(int32_t x0, int32_t x1) const {
    int32_t n = 0;
    for (int32_t x = x0; x <= x1; ++x) n += Seen().Has(x, kBracketRow);
    return n;
  }
  // All six rows from 200 to 205 must be set. A box bar in the same column ends at row 203 and is
  // not enough by itself.
  bool SetTick(int32_t x) const {
    return Seen().CountInColumn(x, kBaseRow, kSetTickBottom) == kSetTickBottom - kBaseRow + 1;
  }
};

TEST_F(OrderedSetDisplayTest, ASetOnTheScreenIsBracketedAndNamed) {
  Screen(640, 0.0);
  Draw();
  // Symbol 1 starts at edge 10 (column 100), symbol 4 ends at edge 49 (490).
  EXPECT_TRUE(SetTick(100));
  EXPECT_TRUE(SetTick(490));
  // Both end columns count: 490 - 100 + 1 = 391.
  EXPECT_EQ(BracketPixels(0, 640), 391);
  ASSERT_NE(Text("SYNC"), nullptr);
  EXPECT_GT(Text("SYNC")->y, kBracketRow);
  EXPECT_TRUE(HasText("K28.3-"));
}

TEST_F(OrderedSetDisplayTest, ASetEndingOffTheScreenRunsToTheRightColumn) {
  Screen(320, 0.0);
  Draw();
  EXPECT_TRUE(SetTick(100));
  EXPECT_EQ(BracketPixels(100, 320), 221);
  // The tick marks a real end of the set. Where the screen cuts the set off, the bracket simply
  // runs to the border.
  EXPECT_FALSE(SetTick(320));
  EXPECT_NE(Text("SYNC"), nullptr);
}

TEST_F(OrderedSetDisplayTest, ASetStartedBeforeTheScreenRunsFromTheLeftColumn) {
  // Symbol 2 starts at 200 s, five columns left of the screen, and the K28.3 that opens the set is
  // wholly out of view. The set must still be recognised and named.
  Screen(640, 205.0);  // from inside symbol 2
  Draw();
  EXPECT_EQ(BracketPixels(0, 640), 286);  // columns 0 to edge 49 (285)
  EXPECT_TRUE(SetTick(285));
  EXPECT_FALSE(SetTick(0));
  EXPECT_NE(Text("SYNC"), nullptr);
}

// A set whose end is the partly shown first symbol, and one whose start is the partly shown
// last symbol.
TEST_F(OrderedSetDisplayTest, SetsEndingOrStartingInAPartlyShownSymbol) {
  struct Case {
    const char* what;
    int32_t right;
    double start;
    int32_t tick, from, to;
  } cases[] = {{"ends in the leading part", 640, 445.0, 45, 0, 45},
               {"starts in the trailing part", 150, 0.0, 100, 100, 150}};
  // In the first case symbol 4 covers 400 to 490 s and the window opens at 445, so its end is in
  // column 45. In the second, symbol 1 covers 100 to 190 s and the area stops at column 150.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Drawn().Clear();
    Screen(c.right, c.start);
    Draw();
    EXPECT_TRUE(SetTick(c.tick));
    EXPECT_EQ(BracketPixels(0, c.right), c.to - c.from + 1);
    EXPECT_TRUE(Seen().Has(c.from, kBracketRow));
    EXPECT_NE(Text("SYNC"), nullptr);
  }
}

TEST_F(OrderedSetDisplayTest, NoRoomBelowTheLineNoSets) {
  Screen(640, 0.0);
  signal->SetReferenceLevel(-3.9, 0);  // a few rows above the grid's bottom
  Draw();
  EXPECT_EQ(Text("SYNC"), nullptr);
  // The lack of room takes away the bracket and the name of the set, not the symbols on the line.
  EXPECT_TRUE(HasText("K28.3-"));
}

TEST_F(OrderedSetDisplayTest, BitsBetweenTheCodeAndTheFlagsAreNoSetMarks) {
  sSerialResults* r = WritableSerialResults(decode);
  // The mask removes the start, inside and end flags, and 0x1C00 then sets bits 10 to 12. The
  // codes must still be read correctly and no bracket may appear.
  for (uint16_t& w : r->symbols) w = static_cast<uint16_t>((w & kCodeMask) | 0x1C00);
  Screen(640, 0.0);
  Draw();
  EXPECT_EQ(BracketPixels(0, 640), 0);
  EXPECT_TRUE(HasText("K28.3-"));
  EXPECT_TRUE(HasText("D21.4-"));
}

TEST_F(SerialDisplayTest, TheClockSettingsChooseTheEdges) {
  AddSymbolDecode();
  SerialAnalysisParams().symbolFormat = kSymbolFormatName;
  Symbols({}, {Code(0xB5)}, 0);
  // The clock instance has no edges at this point, so a symbol on the screen proves that the list
  // was taken from here.
  PciExpressEdges() = EvenEdges(20, 10);
  // The PCI Express method takes the system's edge list.
  SerialAnalysisParams().clockRecoveryMethod = kClockMethodPciExpress;
  Draw();
  EXPECT_TRUE(HasText("D21.5"));
  EXPECT_EQ(Text(kClockText), nullptr);
  // Any other method the clock instance's, empty here.
  Drawn().Clear();
  SerialAnalysisParams().clockRecoveryMethod = 2;
  Draw();
  EXPECT_NE(Text(kClockText), nullptr);
}

TEST_F(SerialDisplayTest, AnExplicitClockOnTheDecodedSignalDrawsNothing) {
  AddSymbolDecode(0);
  Symbols({}, {Code(0xB5)}, 0);
  ASSERT_EQ(clock->source, 0);
  SerialAnalysisParams().clockRecoveryMethod = kClockMethodExplicit;
  // The edge list is empty, which would otherwise bring the clock message. The second Draw, with
  // just the method changed, shows that the silence came from the explicit setting.
  Draw();
  EXPECT_TRUE(Nothing());
  SerialAnalysisParams().clockRecoveryMethod = 2;
  Draw();
  EXPECT_NE(Text(kClockText), nullptr);
}

TEST_F(SerialDisplayTest, BadInputDrawsNothingOrWhatItCan) {
  AddSymbolDecode();
  struct Case {
    const char* what;
    // None of these values can be converted to a 32-bit index, and C++ leaves such a conversion
    // undefined, so a starting edge must be checked while it is still a double.
    double s0;
  } cases[] = {{"not a number", std::numeric_limits<double>::quiet_NaN()},
               {"infinite", std::numeric_limits<double>::infinity()},
               {"far past the list", 1e300},
               {"far before the list", -1e300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Symbols(EvenEdges(40, 10), {Code(0xB5), Code(0xB5)}, c.s0);
    Drawn().Clear();
    Draw();
    // Only the symbol text is ruled out here; the case does not say what else may be drawn.
    EXPECT_FALSE(HasText("B5"));
  }
  // Signal ids without a signal, and a signal without decode parts.
  Symbols(EvenEdges(40, 10), {Code(0xB5)}, 0);
  Drawn().Clear();
  for (int32_t id : {-1, 55, 56, 1000}) Draw(id);
  Draw(2);
  EXPECT_TRUE(Nothing());
  // Symbols that are not codes show as invalid; a symbol word holds more bits than a code.
  Symbols(EvenEdges(40, 10), {0x000, 0xFFFF}, 0);
  SerialAnalysisParams().symbolFormat = kSymbolFormatName;
  Draw();
  EXPECT_EQ(Count("Invalid"), 2);
}

TEST_F(SerialDisplayTest, OutOfStepPartsRequestAnAnalysisAndDrawNothing) {
  LoggingAnalyzer analyzer;
  g_pAnalyzer = &analyzer;
  InitThreadControl();
  ASSERT_TRUE(StartSystemThread(
      kThreadAnalyzer, [&analyzer] { return analyzer.ThreadProc(); }, "AnalyzerThread", 0));
  // The thread has to be at rest before the first case, or work from its start could land in the
  // part of the log being checked.
  analyzer.WaitIdle();
  struct Case {
    const char* what;
    std::function<void(SerialDisplayTest&)> arrange;
  } cases[] = {
      {"symbols",
       [](SerialDisplayTest& t) {
         t.AddSymbolDecode();
         t.Symbols(EvenEdges(20, 10), {Code(0xB5)}, 0);
         // The decode is marked as done while its partner still waits, which is what being out of
         // step means in these cases.
         t.decode->params->status = 0;
         t.decode->params->partner->params->status = kMeasWaitingForPartner;
       }},
      {"SPI",
       [](SerialDisplayTest& t) {
         const sMeasInstance* bits = t.AddLowSpeedDecode(186);
         bits->params->status = 0;
         FindInstanceOnSignal(1, 0, 187)->params->status = kMeasWaitingForPartner;
       }},
      {"SPI with its frame part",
       [](SerialDisplayTest& t) {
         const sMeasInstance* bits = t.AddLowSpeedDecode(182);
         bits->params->status = 0;
         FindInstanceOnSignal(1, 0, 183)->params->status = 0;
         // The part on signal 1 is in step and just the third one waits, so the check has to look
         // at all three parts.
         FindInstanceOnSignal(2, 0, 185)->params->status = kMeasWaitingForPartner;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InitMeasInstances();
    ClearSerialResults();
    // Clears the mark left by the case before, which would otherwise keep this case's Draw from
    // asking for an analysis.
    signal->SetHorizontalChangeBits(0, 0);
    c.arrange(*this);
    // The log grows over all cases, so each one checks only the entries added after this point.
    const size_t before = analyzer.Log().size();
    Drawn().Clear();
    Draw();
    EXPECT_TRUE(Nothing());
    // The request leaves this bit set on the signal, and the second Draw below depends on it still
    // being there.
    EXPECT_NE(signal->GetHorizontalChangeBits(0) & 0x400u, 0u);
    // The pass runs on the analyzer thread, so the log is complete only once that thread is idle.
    analyzer.WaitIdle();
    const std::vector<std::string> log = analyzer.Log();
    ASSERT_EQ(log.size(), before + 2);
    EXPECT_EQ(log[before], "A0");
    EXPECT_EQ(log[before + 1], "R0");
    // The drawing of that analysis (the mark still set) asks for nothing more.
    Draw();
    EXPECT_TRUE(Nothing());
    analyzer.WaitIdle();
    // Without this rule an analysis would lead to a redraw, the redraw to another request, and so
    // on without end.
    EXPECT_EQ(analyzer.Log().size(), before + 2);
  }
  // The analyzer is a local object, so its thread is stopped and the global pointer cleared before
  // it goes out of scope.
  analyzer.Stop();
  g_pAnalyzer = nullptr;
}

TEST_F(SerialDisplayTest, ThePartsInStepDecodeTheBits) {
  SerialAnalysisParams().lowSpeedStandard = kLowSpeedSpi;
  SerialAnalysisParams().wordSize = 8;
  Screen(640, 0.0);
  const sMeasInstance* bits = AddLowSpeedDecode(186);
  ASSERT_NE(bits, nullptr);
  // Frame takes microseconds while the screen has one second a column; dividing by kMicro puts the
  // first bit in column 100 and the last of the eight in column 240. The bits 1010 0101 read as
  // A5.
  WritableSerialResults(bits)->bits = Frame("10100101", 100.0 / kMicro, 20.0 / kMicro);
  Draw();
  EXPECT_TRUE(HasText("A5"));
  EXPECT_EQ(Text(kSpiText), nullptr);
}

TEST_F(SerialDisplayTest, BothFlagsDrawBothDecodes) {
  Screen(640, 0.0);
  AddSymbolDecode();
  Symbols({}, {Code(0xB5)}, 0);
  AddLowSpeedDecode(189);
  SerialAnalysisParams().lowSpeedStandard = kLowSpeedI2c;
  // Must follow both Add calls, since each of them sets the flags for its own decode alone.
  Flags(kSerialOverlayFlags);
  Draw();
  EXPECT_NE(Text(kClockText), nullptr);
  EXPECT_NE(Text(kI2cText), nullptr);
  Drawn().Clear();
  // Both decodes still have their failures to report, so an empty screen shows that the flags
  // alone decide whether anything is drawn.
  Flags(0);
  Draw();
  EXPECT_TRUE(Nothing());
}

}  // namespace display_serial_decode_test
