// The board's hit test: which signals a pixel of the frame buffer belongs to.
#include <map>

#include "display/tests/board_fixture.h"

namespace hit_test_test {

using display_test::BoardTest;

// The display manager's answers as a test scripts them: entry k holds signal 10 + k.
struct sHitScript final : cGraphicsNeighbours {
  sSignalSet SignalsOfEntry(int32_t entry) override {
    sSignalSet s(64);
    s.Add(10 + entry);
    return s;
  }
  sSignalSet DisplayableSignals() override { return sSignalSet(64, 0, 63); }
  bool IsSignalDisplayed(int32_t signal) override { return !hidden.Contains(signal); }
  bool ColourGradeDisplay() override { return colourGrade; }
  int32_t ColourGradeSignal(uint32_t pixel) override {
    lookedUp = pixel;
    return gradeSignal;
  }
  bool HistogramInHistogramMode() override { return histogramMode; }
  bool HistogramSourceGroupDisplayed() override { return sourcesShown; }
  void BoardNotAnswering(const char*) override {}

  sSignalSet hidden{64};
  bool colourGrade = false;
  int32_t gradeSignal = -1;
  uint32_t lookedUp = 0;
  bool histogramMode = false;
  bool sourcesShown = false;
};

class HitTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    auto n = std::make_unique<sHitScript>();
    script = n.get();
    InstallGraphicsNeighbours(std::move(n));
    graphics->SetProtect(0xFFFF);  // every plane may change
  }
  void Put(uint32_t value) { model->board.Write32(board::PixelOffset(kX, kY), value); }
  int32_t Hit(int32_t flags, sSignalSet* found) { return graphics->HitTest(kX, kY, flags, found); }

  static constexpr int32_t kX = 100, kY = 200;
  sHitScript* script = nullptr;
};

TEST_F(HitTest, AWaveformPixelNamesTheSignalsOfItsColourEntry) {
  // Minimum persistence, generation 0x249: the group pair of entry k is A_k & 0x249.
  struct sCase {
    uint32_t pixel;
    int32_t result;
    std::vector<int32_t> signals;
  } cases[] = {
      {0x009, 2, {10}},                          // entry 0 (0x03F)
      {0x041, 2, {11}},                          // entry 1 (0x1C7)
      {0x208, 2, {14}},                          // entry 4 (0xE38)
      {0x1000 | 0x041, 2, {11}},                 // a marker bit without the marker flag
      {0x249, 2, {10, 11, 12, 13, 14, 15, 17, 18}},  // no one entry's groups: every trace
      {0x2000, 2, {19}},                         // the histogram alone: entry 9
      {0x4000, 0, {}},                           // the grid: nothing considered
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.pixel);
    Put(c.pixel);
    sSignalSet found(64);
    EXPECT_EQ(Hit(0, &found), c.result);
    sSignalSet want(64);
    for (int32_t id : c.signals) want.Add(id);
    EXPECT_TRUE(found == want);
  }
}

TEST_F(HitTest, MarkersAndHiddenSignals) {
  Put(0x1000 | 0x041);
  EXPECT_EQ(Hit(4, nullptr), 1);
  script->hidden.Add(11);
  Put(0x041);
  sSignalSet found(64);
  EXPECT_EQ(Hit(0, &found), 0);
  EXPECT_TRUE(found.IsEmpty());
  EXPECT_EQ(graphics->HitTest(-1, 5, 0, &found), 0);  // off the board
}

TEST_F(HitTest, AHistogramAloneIsPassedOverWhileItsSourcesAreHidden) {
  script->histogramMode = true;
  Put(0x2000);
  sSignalSet found(64);
  EXPECT_EQ(Hit(1, &found), 0);     // a pick
  EXPECT_EQ(Hit(0x11, &found), 2);  // the pointer flag: found
  EXPECT_TRUE(found.Contains(19));
  found.Clear();
  EXPECT_EQ(Hit(0, &found), 2);  // no pick flag
  script->sourcesShown = true;
  found.Clear();
  EXPECT_EQ(Hit(1, &found), 2);
  // With a waveform bit the pixel is a trace.
  script->sourcesShown = false;
  Put(0x2000 | 0x041);
  found.Clear();
  EXPECT_EQ(Hit(1, &found), 2);
}

TEST_F(HitTest, ColourGradeAsksTheLookupForTheOneSignal) {
  script->colourGrade = true;
  script->gradeSignal = 2;
  Put(0x041);
  sSignalSet found(64);
  EXPECT_EQ(Hit(0, &found), 2);
  EXPECT_EQ(script->lookedUp, 0x041u);
  sSignalSet want(64);
  want.Add(2);
  EXPECT_TRUE(found == want);

  // The lookup names none, or the pixel has no trace bit: the histogram entry's signals.
  script->gradeSignal = -1;
  found.Clear();
  EXPECT_EQ(Hit(0, &found), 2);
  EXPECT_TRUE(found.Contains(19));
  script->gradeSignal = 2;
  script->lookedUp = 0;
  Put(0x2000);
  found.Clear();
  EXPECT_EQ(Hit(0, &found), 2);
  EXPECT_EQ(script->lookedUp, 0u);
  EXPECT_TRUE(found.Contains(19));
}

}  // namespace hit_test_test
