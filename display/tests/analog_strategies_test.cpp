// The analog walks: dots, column vectors, held steps and the line across a narrow window, over
// scripted points into recording primitives.
#include "display/analog_strategies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace analog_strategies_test {

// Primitives that write down what they are asked to draw.
class Recorder : public cBaseDrawPrimitives {
 public:
  std::vector<std::string> calls;
  void Pixel(int32_t x, int32_t y) override { Add("P", x, y); }
  void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override { Add("L", x0, y0, x1, y1); }
  void Step(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override { Add("S", x0, y0, x1, y1); }
  void VLine(int32_t x, int32_t y0, int32_t y1) override { Add("V", x, y0, y1); }
  void HSpan(int32_t, int32_t, int32_t) override {}
  void ThickHSpan(int32_t, int32_t, int32_t) override {}
  void DottedHLine(int32_t, int32_t, int32_t) override {}
  void DottedVLine(int32_t, int32_t, int32_t) override {}
  void FillColumns(int32_t, int32_t, int32_t, int32_t) override {}
  void PixelValue(int32_t, int32_t, uint32_t) override {}
  void LineColor(int32_t, int32_t, int32_t, int32_t, uint32_t) override {}
  void ClearColumn(int32_t, uint32_t) override {}
  void DrawChar(int32_t, int32_t, int32_t, int32_t) override {}
  void SetDim(int32_t) override {}
  void Begin() override {}
  void StartSignal() override {}
  void End() override {}

 private:
  void Add(const char* what, int32_t a, int32_t b, int32_t c = 0, int32_t d = 0) {
    calls.push_back(std::string(what) + " " + std::to_string(a) + "," + std::to_string(b) + "," +
                    std::to_string(c) + "," + std::to_string(d));
  }
};

// Points from a list; edges and the record's continuation as given.
struct Points {
  std::vector<sDisplayPoint> points;
  size_t next = 0;
  bool left = false, right = false;
  int32_t leftEdge = kNoColumnRow, rightEdge = kNoColumnRow;
  const sDisplayPoint* Next() { return next < points.size() ? &points[next++] : nullptr; }
  bool HasDataLeft() { return left; }
  bool HasDataRight() { return right; }
  int32_t LeftEdgeY() { return leftEdge; }
  int32_t RightEdgeY() { return rightEdge; }
};

sScreenRect Grid() {
  sScreenRect r;
  r.bottom = 400;
  r.right = 500;
  return r;
}

// Rows handed out by the analog iterator base, as a fetch would leave them.
class Rows : public cAnalogDisplayIterator {
 public:
  explicit Rows(std::vector<int16_t> rows)
      : cAnalogDisplayIterator(nullptr), rows_(std::move(rows)) {
    count_ = static_cast<int32_t>(rows_.size());
    cursor_ = start_ = rows_.data();
  }
  const sDisplayPoint* Next() override {
    int32_t row = 0;
    if (!NextRow(row, [this] { ++column_; })) return nullptr;
    point_ = {column_++, row};
    return &point_;
  }
  int32_t LeftEdgeY() override { return kNoColumnRow; }
  int32_t RightEdgeY() override { return kNoColumnRow; }

 private:
  std::vector<int16_t> rows_;
  int32_t column_ = 1;
};

TEST(AnalogWalks, HolesAreSkippedAndAllHolesGiveNoPoint) {
  Rows holes({-999, -999, -999});
  EXPECT_EQ(holes.Next(), nullptr);
  EXPECT_EQ(holes.Count(), -1);
  Rows some({10, -999, 12});
  const sDisplayPoint* p = some.Next();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->x, 1);
  p = some.Next();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->x, 3);  // the hole's column is stepped over
  EXPECT_EQ(p->y, 12);
  EXPECT_EQ(some.Next(), nullptr);
}

TEST(AnalogWalks, DotsSkipPointsWithoutAColumn) {
  Points pts{{{5, 10}, {kNoColumnRow, 20}, {7, 30}}};
  Recorder r;
  DrawPointDots(pts, r);
  EXPECT_EQ(r.calls, (std::vector<std::string>{"P 5,10,0,0", "P 7,30,0,0"}));
}

TEST(AnalogWalks, ColumnsJoinAtTheirCloserEnds) {
  struct Case {
    std::vector<sDisplayPoint> points;
    std::string join;
  } cases[] = {
      {{{10, 100}, {10, 120}, {11, 130}, {11, 140}}, "L 10,120,11,130"},  // above: hi to lo
      {{{10, 100}, {10, 120}, {11, 80}, {11, 90}}, "L 10,100,11,90"},     // below: lo to hi
      {{{10, 100}, {10, 120}, {11, 102}, {11, 140}},
       "L 10,100,11,102"},  // overlapping, lows closer
      {{{10, 100}, {10, 120}, {11, 90}, {11, 122}},
       "L 10,120,11,122"},  // overlapping, highs closer
      {{{10, 100}, {10, 120}, {11, 95}, {11, 125}}, "L 10,120,11,125"},  // a tie joins the highs
  };
  for (const Case& c : cases) {
    Points pts{c.points};
    Recorder r;
    DrawColumnVectors(pts, r, Grid());
    ASSERT_EQ(r.calls.size(), 3u);
    EXPECT_EQ(r.calls[0], "V 10,100,120,0");
    EXPECT_EQ(r.calls[2], c.join);
  }
}

// A record that starts at the window's left edge: its first column is the grid's column 0.
TEST(AnalogWalks, ARecordFromTheFirstColumnIsJoined) {
  Points pts{{{0, 100}, {0, 104}, {1, 110}, {2, 90}}};
  Recorder r;
  DrawColumnVectors(pts, r, Grid());
  EXPECT_EQ(r.calls, (std::vector<std::string>{"V 0,100,104,0", "L 0,104,1,110",
                                               "L 1,110,2,90"}));
}

TEST(AnalogWalks, EdgesJoinOnlyOutsideTheEndSpans) {
  Points pts{{{10, 100}, {10, 120}, {20, 110}}, 0, true, true, 150, 110};
  Recorder r;
  DrawColumnVectors(pts, r, Grid());
  ASSERT_GE(r.calls.size(), 2u);
  EXPECT_EQ(r.calls[r.calls.size() - 2], "L 0,150,10,120");  // the left edge below the first span
  EXPECT_EQ(r.calls.back(), "L 20,110,500,110");
  Points inside{{{10, 100}, {10, 120}}, 0, true, false, 110, kNoColumnRow};
  Recorder r2;
  DrawColumnVectors(inside, r2, Grid());
  EXPECT_EQ(r2.calls.size(), 1u);  // an edge inside the span adds nothing
  // A point without a column ends the walk.
  Points stop{{{10, 100}, {kNoColumnRow, 50}, {12, 60}}};
  Recorder r3;
  DrawColumnVectors(stop, r3, Grid());
  EXPECT_TRUE(r3.calls.empty());
}

TEST(AnalogWalks, NarrowWindowDrawsOneLineOrNothing) {
  Points pts{{}, 0, false, false, 100, 140};
  Recorder r;
  DrawEdgeToEdgeLine(pts, r, Grid());
  EXPECT_EQ(r.calls, (std::vector<std::string>{"L 0,100,500,140"}));
  Points none{{}, 0, false, false, kNoColumnRow, 140};
  Recorder r2;
  DrawEdgeToEdgeLine(none, r2, Grid());
  EXPECT_TRUE(r2.calls.empty());
}

TEST(AnalogWalks, HeldSteps) {
  // No visible sample: the earlier sample's row held across the window, to the record's end.
  Points empty;
  Recorder r;
  DrawHeldSteps(empty, r, Grid(), 200, false, 300);
  EXPECT_EQ(r.calls, (std::vector<std::string>{"S 0,200,300,200"}));
  Recorder r2;
  Points empty2;
  DrawHeldSteps(empty2, r2, Grid(), 200, false, 900);  // ends one past the right edge
  EXPECT_EQ(r2.calls, (std::vector<std::string>{"S 0,200,501,200"}));
  Recorder r3;
  Points none;
  DrawHeldSteps(none, r3, Grid(), kNoColumnRow, false, 900);
  EXPECT_TRUE(r3.calls.empty());
  // Points: held in from the left, each step to the next, held out to the right.
  Points pts{{{10, 100}, {20, 120}}};
  Recorder r4;
  DrawHeldSteps(pts, r4, Grid(), 90, true, 900);
  EXPECT_EQ(r4.calls, (std::vector<std::string>{"S 0,90,10,100", "P 20,120,0,0", "S 10,100,20,120",
                                                "S 20,120,501,120"}));
  // A first point without a column draws as no point at all.
  Points bad{{{kNoColumnRow, 100}}};
  Recorder r5;
  DrawHeldSteps(bad, r5, Grid(), kNoColumnRow, false, 900);
  EXPECT_TRUE(r5.calls.empty());
}

TEST(AnalogWalks, VersusLinesSkipTheNoDataPosition) {
  Points pts{{{550, 10}, {10, 20}, {550, 30}, {30, 40}, {40, -999}, {50, 60}}};
  Recorder r;
  DrawVersusPoints(pts, r, true, 550, -999);
  EXPECT_EQ(r.calls, (std::vector<std::string>{"L 10,20,30,40", "L 30,40,50,60"}));
  Points dots{{{10, 20}, {30, 40}}};
  Recorder r2;
  DrawVersusPoints(dots, r2, false, 550, -999);
  EXPECT_EQ(r2.calls, (std::vector<std::string>{"P 10,20,0,0", "P 30,40,0,0"}));
}

TEST(AnalogWalks, InterpolationBetweenTwoPoints) {
  EXPECT_DOUBLE_EQ(InterpolateAt(0, 10, 10, 20, 5), 15);
  EXPECT_DOUBLE_EQ(InterpolateAt(0, 10, 10, 20, 0), 15);   // at an end: the mean
  EXPECT_DOUBLE_EQ(InterpolateAt(3, 10, 3, 20, 3), 15);    // equal x: the mean
  EXPECT_DOUBLE_EQ(InterpolateAt(0, 10, 10, 20, 20), 15);  // outside: the mean
}

}  // namespace analog_strategies_test
