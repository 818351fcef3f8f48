// Where annotations land: span edges, clipping at the screen's edges, frame bars and base line,
// bit ticks and the rows of the annotation band.
#include <functional>

#include "analysis/serial/serial_decode.h"
#include "analysis/serial/tests/decode_test_support.h"

namespace decode_annotations_test {

using namespace serial_test;

// A decoder whose frames run a test's body.
class cProbe : public cSerialDecode {
 public:
  std::function<void(cProbe&)> body;
  int32_t First() const { return frameFirst_; }
  int32_t Last() const { return frameLast_; }

 protected:
  int32_t Decode() override {
    if (body) body(*this);
    return 0;
  }
};

class AnnotationTest : public DecodeTest {
 protected:
  void SetUp() override {
    DecodeTest::SetUp();
    probe.UseGraphics(&graphics);
    // One second a column from time 0: bit times are columns.
    SetWindow(0.0, kAreaRight, 1.0);
  }
  void Run(const std::vector<sSerialBit>& bits) {
    probe.DecodeAll(bits.data(), static_cast<int32_t>(bits.size()), 0);
  }
  static std::vector<sSerialBit> Bits(std::initializer_list<std::pair<double, int32_t>> list) {
    std::vector<sSerialBit> bits;
    for (const auto& [t, marker] : list) {
      sSerialBit b;
      b.time = t;
      b.marker = marker;
      bits.push_back(b);
    }
    return bits;
  }
  // Rows of a boundary line in column x (band top to one above the base line).
  bool BoundaryAt(int32_t x) const {
    const int32_t top = probe.BandTop();
    return graphics.recorder.CountInColumn(x, top, probe.BaseLine() - 1) == probe.BaseLine() - top;
  }
  cProbe probe;
};

TEST_F(AnnotationTest, TheBandFollowsTheFontAndTheReferenceLevel) {
  struct Case {
    int32_t height;
    int32_t half;
  } cases[] = {{9, 5}, {10, 5}, {13, 7}};
  const std::vector<sSerialBit> bits = Frame("0101", 10.0 / kMicro, 10.0 / kMicro);
  for (const Case& c : cases) {
    graphics.smallHeight = c.height;
    Run(bits);
    EXPECT_EQ(probe.BaseLine(), kBaseRow);
    EXPECT_EQ(probe.BandTop(), kBaseRow - c.half - 8) << c.height;
    EXPECT_EQ(probe.TextTop(), probe.BandTop() + c.height) << c.height;
    EXPECT_EQ(probe.BandBottom(), kBaseRow + c.half + 8) << c.height;
  }
  signal->SetReferenceLevel(2.0, 0);
  Run(bits);
  EXPECT_EQ(probe.BaseLine(), ValueToScreenY(0, 0, 2.0f));
  EXPECT_LT(probe.BaseLine(), kBaseRow);
}

TEST_F(AnnotationTest, ATextIsCentredOnTheTextRowsOfTheBand) {
  probe.body = [](cProbe& p) { EXPECT_TRUE(p.Annotate("AB", p.First(), p.Last())); };
  Run(Frame("0000", 100.0 / kMicro, 20.0 / kMicro));
  ASSERT_EQ(Drawn().texts.size(), 1u);
  // Span 90..170, inset 2 after the start, none before the end: centre 131, start 131 - 8 + 1.
  EXPECT_EQ(Drawn().texts[0].x, 124);
  // Rows 187 (band top) and 196 (text top): (187 + 196) / 2 - (9 - 2) / 2.
  EXPECT_EQ(Drawn().texts[0].y, 188);
}

TEST_F(AnnotationTest, SpansOffTheScreenOrTooNarrowForTheirText) {
  // The frame starts left of the screen (bits 0..19 at 10 columns, screen from column 100).
  SetWindow(100.0, 100.0 + kAreaRight, 1.0);
  std::vector<bool> results;
  size_t pixelsAfterOffScreen = 0;
  probe.body = [&](cProbe& p) {
    const size_t before = Drawn().pixels.size();
    results.push_back(p.Annotate("X", 0, 3));  // 0..40: both edges left of the screen
    pixelsAfterOffScreen = Drawn().pixels.size() - before;
    results.push_back(p.Annotate("WIDE TEXT", 12, 13));  // 120..140: too narrow
    results.push_back(p.Annotate("OK", 12, 13));
  };
  Run(Frame("00000000000000000000", 5.0 / kMicro, 10.0 / kMicro));
  EXPECT_EQ(results, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(pixelsAfterOffScreen, 0u);
  EXPECT_EQ(Drawn().Texts(), std::vector<std::string>{"OK"});
  EXPECT_TRUE(BoundaryAt(20));
  EXPECT_TRUE(BoundaryAt(40));
}

TEST_F(AnnotationTest, AFrameStartingLeftOfTheScreenHasNoStartBar) {
  SetWindow(100.0, 100.0 + kAreaRight, 1.0);
  Run(Frame("00000000000000000000", 5.0 / kMicro, 10.0 / kMicro));
  // The frame ends at 200 (column 100): its end bar is columns 99 and 100 over the whole band.
  const int32_t top = probe.BandTop(), bottom = probe.BandBottom();
  EXPECT_EQ(Drawn().CountInColumn(100, top, bottom), bottom - top + 1);
  EXPECT_EQ(Drawn().CountInColumn(99, top, bottom), bottom - top + 1);
  // Column 0 holds only the base line, which runs to the end bar.
  EXPECT_EQ(Drawn().CountInColumn(0, top, bottom), 1);
  EXPECT_TRUE(Drawn().Has(0, kBaseRow));
  EXPECT_TRUE(Drawn().Has(98, kBaseRow));
}

TEST_F(AnnotationTest, InnerTicksNeedAtLeast1Point8ColumnsABit) {
  struct Case {
    double spread;
    bool inner;
  } cases[] = {{17.0, false}, {18.0, true}, {40.0, true}};
  for (const Case& c : cases) {
    Drawn().Clear();
    std::vector<sSerialBit> bits;
    for (int32_t k = 0; k <= 10; ++k) {
      sSerialBit b;
      b.time = 100.0 + c.spread * k / 10.0;
      bits.push_back(b);
    }
    bits.front().marker = kFrameFirstBit;
    bits.back().marker = kFrameLastBit;
    Run(bits);
    // Row base - 2 holds ticks (and the two bars) only.
    int32_t ticks = 0;
    for (int32_t k = 1; k < 10; ++k)
      ticks += Drawn().Has(static_cast<int32_t>(bits[k].time), kBaseRow - 2);
    EXPECT_EQ(ticks, c.inner ? 9 : 0) << c.spread;
    EXPECT_TRUE(Drawn().Has(100, kBaseRow - 2));
    EXPECT_TRUE(Drawn().Has(100 + static_cast<int32_t>(c.spread), kBaseRow + 1));
  }
}

TEST_F(AnnotationTest, ASpanAtAFramesFirstBitStartsHalfABitBeforeItOrAtTheMidpoint) {
  // Frame A ends at `previous`; frame B starts at 50 with its next bit at 60 and ends there (its
  // span ends at 65). The text "A" is centred between the span's left edge + 2 and 65.
  struct Case {
    double previous;
    int32_t left;
  } cases[] = {{40.0, 45}, {47.0, 48}};
  for (const Case& c : cases) {
    Drawn().Clear();
    probe.body = [](cProbe& p) {
      if (p.First() == 2) p.Annotate("A", 2, 3);
    };
    Run(Bits({{c.previous - 1, kFrameFirstBit},
              {c.previous, kFrameLastBit},
              {50.0, kFrameNoMarker},
              {60.0, kFrameNoMarker}}));
    ASSERT_EQ(Drawn().texts.size(), 1u) << c.previous;
    EXPECT_EQ(Drawn().texts[0].x, (c.left + 2 + 65) / 2 - 4 + 1) << c.previous;
    EXPECT_TRUE(BoundaryAt(c.left)) << c.previous;
  }
}

TEST_F(AnnotationTest, OneBitFramesAtTheEndsOfTheListKeepTheirSpanOnTheBit) {
  std::vector<std::pair<int32_t, bool>> spans;
  probe.body = [&](cProbe& p) {
    spans.push_back({p.First(), p.Annotate("", p.First(), p.Last())});
  };
  // A one-bit frame that began before the record, a frame, and a one-bit frame at the end.
  Run(Bits({{10.0, kFrameLastBit},
            {20.0, kFrameFirstBit},
            {30.0, kFrameLastBit},
            {40.0, kFrameNoMarker}}));
  EXPECT_TRUE(BoundaryAt(35));
  EXPECT_TRUE(BoundaryAt(45));
  // The first frame is not decoded (it began before the record) but its frame line is drawn:
  // from half a bit before it to the midpoint with the next bit.
  EXPECT_TRUE(Drawn().Has(5, kBaseRow));
  EXPECT_FALSE(Drawn().Has(4, kBaseRow));
  // A list of a single bit spans two columns to either side.
  Drawn().Clear();
  Run(Bits({{100.0, kFrameFirstBit}}));
  EXPECT_TRUE(BoundaryAt(98));
  EXPECT_TRUE(BoundaryAt(102));
}

}  // namespace decode_annotations_test
