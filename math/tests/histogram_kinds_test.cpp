// The colour-grade database and the three histogram kinds: scripted sources drawn through their
// display iterators into a small database, the waveform histograms summed from cells the test
// sets, the measurement histogram fed scripted results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/user_messages.h"
#include "math/derived_defs.h"
#include "math/function_routines.h"
#include "math/histogram_frame.h"
#include "math/histogram_kinds.h"
#include "math/histogram_window.h"
#include "math/tests/derived_fixture.h"
#include "quaver/quaver.h"
#include "signals/function_signal.h"
#include "signals/signal_classes.h"
#include "signals/signal_display.h"
#include "signals/window_sig.h"

namespace histogram_kinds_test {

constexpr int32_t kDb = 53, kHist = 52;
// Cells are stored column by column with one spare column after the last, so cell (x, y) is at x *
// kRows + y and there are (10 + 1) * 8 = 88 of them.
constexpr int32_t kColumns = 10, kRows = 8;
// Where a cell stops counting: 2,097,151.
constexpr uint32_t kCellMax = 0x1FFFFF;

// The points each source's display iterator yields.
std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> g_points;

// Plays back the points listed for its signal in g_points, whatever the signal's record holds.
// NextPoint carries on from where it stopped, so a second pass over the trace needs RestartPoints
// first.
class cScriptedDisplay : public cSignalDisplay {
 public:
  using cSignalDisplay::cSignalDisplay;
  void RestartPoints() override { next_ = 0; }
  bool NextPoint(int32_t* column, int32_t* row) override {
    // Indexing creates an empty list for a signal without a script, which then simply yields no
    // points.
    const auto& p = g_points[Signal()->GetId()];
    if (next_ >= p.size()) return false;
    *column = p[next_].first;
    *row = p[next_].second;
    ++next_;
    return true;
  }

 private:
  size_t next_ = 0;
};
class cScriptedFactory : public cSignalDisplayFactory {
 public:
  std::unique_ptr<cSignalDisplay> Create(cBaseSignal* s) override {
    return std::make_unique<cScriptedDisplay>(s);
  }
};

// The evaluation's neighbours with the per-point accumulation the application supplies: each
// drawn point one hit in its cell; the sources counted are recorded.
class cCountingEval : public cScriptedEval {
 public:
  // The list is borrowed from the fixture and has to outlive this object.
  cCountingEval(sState* s, std::vector<int32_t>* counted) : cScriptedEval(s), counted_(counted) {}
  // Draws one trace into the database and returns the number of points that fell on it. The
  // largest count is only ever raised here, so one variable can serve several sources in turn.
  int32_t AccumulateSourceHits(int32_t source, uint32_t* largest) override {
    counted_->push_back(source);
    cDatabaseSignal* db = g_pSignalMgr->Database();
    cScopeSignal* s = g_pSignalMgr->Signal(source);
    cSignalDisplay* display = s->GetDisplay();
    display->RestartPoints();
    int32_t x = 0, y = 0, n = 0;
    while (display->NextPoint(&x, &y)) {
      // A point left of, above or below the cells is dropped, but one beyond the right edge is
      // kept.
      if (x < 0 || y < 0 || y >= db->Rows()) continue;
      // Columns at or past the width share the spare column: column 17, row 3 in a database of 10
      // by 8 goes to cell 10 * 8 + 3 = 83.
      const int32_t cell = std::min(x, db->Columns()) * db->Rows() + y;
      uint32_t& c = db->Cells()[cell];
      if (c < kCellMax) ++c;
      const std::vector<uint16_t>& map = db->RegionMap();
      // The region map may be empty, which the size test covers. The total goes up for a hit in a
      // region even when the cell itself is already full.
      if (static_cast<size_t>(cell) < map.size() && map[cell] != 0) ++db->RegionCounters().total;
      *largest = std::max(*largest, c);
      ++n;
    }
    return n;
  }
  bool EquivalentTimeAcquisition() override { return equivalentTime; }
  bool AcquisitionCompleted() override { return completed; }
  void EndEquivalentTimeAcquisition() override { ++ends; }
  bool EyeModeOn() override { return eye; }
  int32_t EyeEdgeSelection() override { return selection; }
  // Accepts any edge, so differences between the eye cases come from the selection number and the
  // edge times.
  bool EdgePassesSelection(double, double) override { return true; }
  bool MaskTestActive() override { return mask; }
  bool EyeLibraryMode(int32_t) override { return library; }
  bool ComplianceEyeOn() override { return compliance; }
  sEyeLibrarySettings EyeLibrarySettings() override { return eyeSettings; }
  // Switches and settings that a test changes through nb_; the overrides above just hand them out.
  bool library = false;
  bool compliance = false;
  sEyeLibrarySettings eyeSettings;
  bool eye = false;
  bool mask = false;
  int32_t selection = 3;
  bool equivalentTime = false, completed = false;
  // How often the code under test asked for the acquisition to end.
  int32_t ends = 0;

 private:
  std::vector<int32_t>* counted_;
};

// Replaces the evaluation neighbours and the display factory so that drawing is scripted, and
// gives the database 10 by 8 cells. A test sets up channels with Source, defines the database over
// them with DefineDatabase, runs it with Update and reads the counts with Cell and Total.
class HistogramKinds : public cDerivedTest {
 protected:
  void SetUp() override {
    cDerivedTest::SetUp();
    auto nb = std::make_unique<cCountingEval>(&eval_, &counted_);
    // The raw pointer is taken before ownership moves to the installer; tests use it to set the
    // switches.
    nb_ = nb.get();
    InstallDerivedEvalNeighbours(std::move(nb));
    InstallSignalDisplayFactory(std::make_unique<cScriptedFactory>());
    db_ = g_pSignalMgr->Database();
    ASSERT_TRUE(db_->SetDatabaseSize(kColumns, kRows));
    g_HistogramWindow = sHistogramWindow();
  }
  void TearDown() override {
    // The points, the histogram window and the factory are globals and would otherwise carry over
    // into the next test.
    g_points.clear();
    g_HistogramWindow = sHistogramWindow();
    InstallSignalDisplayFactory(nullptr);
    cDerivedTest::TearDown();
  }

  // Channel `id` with a record, a display that yields `points`, and a screen: the default grid
  // (rows 0-400, columns 0-500, centre row 200.5), 0.01 V a row, centre 0 V.
  cScopeSignal* Source(int32_t id, std::vector<std::pair<int32_t, int32_t>> points) {
    // A hundred zero samples: the record makes the channel ready, while what is drawn comes from
    // the points.
    cScopeSignal* s = Record(id, std::vector<int16_t>(100, 0));
    // Builds the display anew, so that it comes from the scripted factory.
    s->RecreateDisplay();
    g_points[id] = std::move(points);
    cWindowSig* ws = s->GetWindowSig(0);
    ws->yStatus = kWindowValid;
    // Negative because rows count downwards while values grow upwards.
    ws->valuePerPixel = -0.01f;
    ws->topValue = 2.0f;
    ws->bottomValue = -2.0f;
    sXWindow& x = ws->X();
    x.attribute.leftEdge = 0.0;
    x.attribute.rightEdge = 500e-6;
    x.attribute.timePerPixel = 1e-6;
    for (int32_t w = 0; w < 2; ++w) s->SetVerticalCentre(0.0, w);
    return s;
  }

  // Defines the database over the given sources and marks it new, so that its next update starts
  // from empty cells. Missing bookkeeping entries count as 0. Gives null when the definition is
  // refused.
  sDerivedDef* DefineDatabase(std::vector<int32_t> sources, std::vector<int32_t> bookkeeping = {}) {
    std::vector<int32_t> flags(sources.size(), 0);
    for (size_t i = 0; i < bookkeeping.size() && i < flags.size(); ++i) flags[i] = bookkeeping[i];
    sDerivedRequest r;
    r.sources = sources.data();
    r.sourceCount = static_cast<int32_t>(sources.size());
    r.staticFlags = flags.data();
    r.scaleFlags = 3;
    if (DefineDerived(kDatabaseDefinitionId, 4, 6, r) == 0) return nullptr;
    sDerivedDef* d = FindDerived(kDatabaseDefinitionId);
    d->isNew = 1;
    return d;
  }
  // One update, with new data from every source.
  int32_t Update(sDerivedDef& d) {
    d.accumulate = 1;
    // Plays the part of the caller around an update: it announces new data first, and afterwards
    // clears the new mark and the change bits. Left set, a change bit would make the next update
    // treat the same change again.
    const int32_t e = AccumulateDatabase(d);
    d.isNew = 0;
    d.accumulate = 0;
    for (uint32_t& v : d.verticalChange) v = 0;
    for (uint32_t& h : d.horizontalChange) h = 0;
    return e;
  }
  uint32_t Cell(int32_t x, int32_t y) const { return db_->Cells()[x * kRows + y]; }
  // Includes the spare column, so points beyond the right edge are part of the sum.
  uint32_t Total() const {
    uint32_t t = 0;
    for (int32_t i = 0; i < (kColumns + 1) * kRows; ++i) t += db_->Cells()[i];
    return t;
  }

  cDatabaseSignal* db_ = nullptr;
  cCountingEval* nb_ = nullptr;
  std::vector<int32_t> counted_;
};

TEST_F(HistogramKinds, DatabaseCountsEveryPointOfEachSourceOncePerUpdate) {
  Source(0, {{1, 2}, {1, 2}, {kColumns, 3}, {kColumns + 7, 3}});
  Source(1, {{0, 0}});
  sDerivedDef* d = DefineDatabase({0, 1});
  ASSERT_NE(d, nullptr);
  Update(*d);
  Update(*d);
  // Two hits per update over two updates make 4. Columns 10 and 17 likewise share the spare column
  // for 4 hits, and channel 2 adds 2, hence the total of 10.
  EXPECT_EQ(Cell(1, 2), 4u);
  EXPECT_EQ(Cell(kColumns, 3), 4u);  // at column W or beyond: the spare column
  EXPECT_EQ(Cell(0, 0), 2u);
  EXPECT_EQ(Total(), 10u);
  // The record count follows the updates, not the sources: two sources in two updates still make
  // 2.
  EXPECT_EQ(db_->GetAcquiredDataCount(), 2);
  EXPECT_EQ(db_->LargestCount(), 4u);
  EXPECT_EQ(d->runCounters[0], 2);
  EXPECT_EQ(d->runCounters[3], 10);
  EXPECT_EQ(d->runCounters[4], 10);
}

TEST_F(HistogramKinds, DatabaseSkipsWhatItMustNotCount) {
  struct sCase {
    const char* name;
    int32_t averages;   // of channel 2
    int32_t records;    // channel 2's record counter
    bool windowInside;  // channel 2's x window lies in its data
    int32_t recordsAfter;
    std::vector<int32_t> counted;
  };
  // In the second case channel 2 has 2 of its 4 averages and is left out, but channel 1 is still
  // counted and the update still makes one record.
  const sCase cases[] = {
      {"ready", 1, 1, true, 1, {0, 1}},
      {"averaging incomplete waits", 4, 2, true, 1, {0}},
      {"averaging complete", 4, 4, true, 1, {0, 1}},
      {"window outside the data", 1, 1, false, 1, {0}},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    counted_.clear();
    Source(0, {{1, 1}});
    cScopeSignal* s = Source(1, {{2, 2}});
    s->SetAveragingCount(c.averages, kContextCurrent);
    s->SetAcquiredDataCount(c.records);
    if (!c.windowInside) s->GetWindowSig(0)->X().status = kWindowDataBeyondHigh;
    // A new definition in each case, so the record count starts over and 1 is right for all four.
    sDerivedDef* d = DefineDatabase({0, 1});
    Update(*d);
    EXPECT_EQ(counted_, c.counted);
    EXPECT_EQ(db_->GetAcquiredDataCount(), c.recordsAfter);
  }
}

TEST_F(HistogramKinds, DatabaseWaitsForAveragingAndRestartsWhenNothingCounts) {
  cScopeSignal* s = Source(0, {{1, 1}});
  sDerivedDef* d = DefineDatabase({0});
  Update(*d);
  Update(*d);
  ASSERT_EQ(db_->GetAcquiredDataCount(), 2);
  // Averaging not complete: the source waits, the count stays.
  s->SetAveragingCount(8, kContextCurrent);
  // 3 records of 8 averages. A source that is waiting must not count as there being no source at
  // all, which would restart the counters as below.
  s->SetAcquiredDataCount(3);
  Update(*d);
  EXPECT_EQ(db_->GetAcquiredDataCount(), 2);
  EXPECT_EQ(d->runCounters[0], 2);
  // No source ready and none waiting: the counters restart.
  s->SetAveragingCount(1, kContextCurrent);
  s->SetAcquiredDataCount(0);
  // The restart takes this time over as its start, in run counter 5.
  eval_.now = 5000;
  // A result of 1 goes with a restart, as it does for the vertical scale change further down.
  EXPECT_EQ(Update(*d), 1);
  EXPECT_EQ(db_->GetAcquiredDataCount(), 0);
  EXPECT_EQ(d->runCounters[0], 0);
  EXPECT_EQ(d->runCounters[3], 0);
  EXPECT_EQ(d->runCounters[5], 5000);
}

// An alignment's accumulate-only database ends an equivalent-time acquisition once the status
// reports its record complete; other run limits, real time or an incomplete record do not.
TEST_F(HistogramKinds, AccumulatingOnlyInEquivalentTimeEndsTheAcquisitionWithTheCompletedRecord) {
  struct Case {
    uint32_t flags;
    bool equivalentTime, completed;
    bool ends;
  };
  const Case cases[] = {
      {kRunLimitAccumulateOnly, true, true, true},
      {kRunLimitAccumulateOnly, true, false, false},
      {kRunLimitAccumulateOnly, false, true, false},
      {kRunLimitWaveforms, true, true, false},
  };
  for (const Case& c : cases) {
    cScopeSignal* s = Source(0, {{1, 1}});
    s->SetSignalFlagBits(0x20, kContextCurrent);  // the channel's equivalent-time record is done
    sDerivedDef* d = DefineDatabase({0});
    d->runLimitFlags = c.flags;
    // One update makes one record, so a limit of 3 waveforms is not reached and cannot be what
    // ends the acquisition.
    d->runLimits.waveforms = 3;
    nb_->equivalentTime = c.equivalentTime;
    nb_->completed = c.completed;
    nb_->ends = 0;
    Update(*d);
    EXPECT_EQ(db_->GetAcquiredDataCount(), 1) << c.flags << c.equivalentTime << c.completed;
    EXPECT_EQ(nb_->ends, c.ends ? 1 : 0) << c.flags << c.equivalentTime << c.completed;
    // The database's own flag 0x20 has to go along with the end of the acquisition.
    EXPECT_EQ(db_->TestSignalFlags(0x20, kContextCurrent), c.ends)
        << c.flags << c.equivalentTime << c.completed;
    // Removed so that the next case does not inherit this definition's run limit flags.
    RemoveDerivedDefinition(kDatabaseDefinitionId);
  }
}

TEST_F(HistogramKinds, DatabaseNeverCountsTheFirstInternalFunction) {
  Source(0, {{1, 1}});
  cScopeSignal* f = Source(44, {{2, 2}});
  ASSERT_NE(f, nullptr);
  // Signal 44 is ready and has a point to draw, so leaving it out is due to which signal it is.
  // The definition itself still accepts it.
  sDerivedDef* d = DefineDatabase({0, 44});
  ASSERT_NE(d, nullptr);
  Update(*d);
  EXPECT_EQ(counted_, std::vector<int32_t>({0}));
  EXPECT_EQ(Cell(2, 2), 0u);
}

TEST_F(HistogramKinds, DatabaseCellsStopAtTheLargestCount) {
  Source(0, {{1, 1}, {2, 2}});
  sDerivedDef* d = DefineDatabase({0});
  Update(*d);
  // Set just below the limit rather than counted up to it. The next update fills the cell and the
  // one after must leave it full, while cell (2, 2) goes on to 3.
  db_->Cells()[1 * kRows + 1] = kCellMax - 1;
  Update(*d);
  Update(*d);
  EXPECT_EQ(Cell(1, 1), kCellMax);
  EXPECT_EQ(Cell(2, 2), 3u);
  EXPECT_EQ(db_->LargestCount(), kCellMax);
}

TEST_F(HistogramKinds, DatabaseClearsOnAVerticalScaleChange) {
  Source(0, {{1, 1}});
  sDerivedDef* d = DefineDatabase({0});
  Update(*d);
  Update(*d);
  ASSERT_EQ(Cell(1, 1), 2u);
  d->verticalChange[0] = 1;
  // Calls AccumulateDatabase directly, because Update would announce new data. Here the redraw has
  // to come from the scale change alone.
  d->accumulate = 0;
  EXPECT_EQ(AccumulateDatabase(*d), 1);
  // Cleared, then the redraw the change asks for counts the trace once.
  EXPECT_EQ(Cell(1, 1), 1u);
  EXPECT_EQ(db_->GetAcquiredDataCount(), 1);
}

// Every new record raises its source's time-change bit: the cells restart only when the time a
// column stands for moved.
TEST_F(HistogramKinds, DatabaseKeepsCountingNewRecordsOfTheSameTimeBase) {
  struct sCase {
    const char* name;
    double timePerColumn;
    uint32_t cell;
    int32_t records;
  };
  // Both cases raise the same change bit before the third update. With the time per column
  // unchanged that update makes 2 + 1 = 3; with 2 us instead of 1 us the cells are cleared first
  // and end at 1.
  const sCase cases[] = {
      {"same time base: counted on", 1e-6, 3u, 3},
      {"time base moved: cleared, then counted once", 2e-6, 1u, 1},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    cScopeSignal* s = Source(0, {{1, 1}});
    sDerivedDef* d = DefineDatabase({0});
    ASSERT_NE(d, nullptr);
    Update(*d);
    Update(*d);
    s->GetWindowSig(0)->X().attribute.timePerPixel = c.timePerColumn;
    d->horizontalChange[0] = 1;
    Update(*d);
    EXPECT_EQ(Cell(1, 1), c.cell);
    EXPECT_EQ(db_->GetAcquiredDataCount(), c.records);
  }
}

TEST_F(HistogramKinds, DatabaseGeometryFollowsTheWindowSource) {
  struct sCase {
    const char* name;
    bool xy;
    double span, position;
  };
  // The x window: 0 .. 500 us at 1 us a column.
  const double plain = 500e-6 - 1e-6, start = 0.5e-6;
  // The plain span runs from the centre of the first column to that of the last, 499 us from 0.5
  // us. For XY it becomes about 831.7 us, and the start moves a fifth of that to the left, to
  // about -165.8 us.
  const sCase cases[] = {
      {"time", false, plain, start},
      {"XY: 5/3 of the span, a fifth of it to the left", true, plain * 5.0 / 3.0,
       start - plain * 5.0 / 3.0 * 0.2},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    cScopeSignal* s = Source(0, {});
    // Kind 4 makes the channel a versus record, the XY case.
    s->SetKind(c.xy ? 4 : 0, 0);
    sDerivedDef* d = DefineDatabase({0});
    Update(*d);
    EXPECT_NEAR(db_->GetHorizontalSpan(kContextWindow1), c.span, 1e-15);
    EXPECT_NEAR(db_->GetHorizontalStart(kContextWindow1), c.position, 1e-15);
    EXPECT_DOUBLE_EQ(db_->GetSampleInterval(kContextWindow1), 1e-6);
    // The window has -0.01 V a row; the increment is expected without the sign.
    EXPECT_NEAR(db_->GetVerticalIncrement(kContextCurrent), 0.01, 1e-7);
  }
}

// Colour grade on channel 2 alone leaves the window source at channel 1, whose window is not
// drawn: the cells take their scales from the channel they count, or every eye measurement on
// them reads 0 s a column.
TEST_F(HistogramKinds, DatabaseScalesComeFromACountedSource) {
  struct sCase {
    const char* name;
    int32_t windowSource;
    std::vector<int32_t> sources;
    double interval, increment;
  };
  // Channel 1 (id 0) at 1 us and 0.01 V a cell; channel 2 (id 1) at 2 us and 0.05 V.
  const sCase cases[] = {
      {"the window source counted", 0, {0, 1}, 1e-6, 0.01},
      {"the window source counted after another", 0, {1, 0}, 1e-6, 0.01},
      {"the window source not counted", 0, {1}, 2e-6, 0.05},
      {"channel 2 as window source", 1, {0, 1}, 2e-6, 0.05},
  };
  // The window source gives the scales if it is among the counted sources, wherever it stands in
  // the list. In the third case it is not, and the scales come from channel 2.
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    Source(0, {});
    // Source has just given channel 2 the standard window, so its own scales have to be set after
    // that call.
    cWindowSig* ws = Source(1, {})->GetWindowSig(0);
    ws->valuePerPixel = -0.05f;
    ws->X().attribute.timePerPixel = 2e-6;
    g_HistogramWindow.source = c.windowSource;
    sDerivedDef* d = DefineDatabase(c.sources);
    ASSERT_NE(d, nullptr);
    Update(*d);
    EXPECT_DOUBLE_EQ(db_->GetSampleInterval(kContextCurrent), c.interval);
    EXPECT_NEAR(db_->GetVerticalIncrement(kContextCurrent), c.increment, 1e-7);
  }
  Source(1, {});  // channel 2's window as the other tests have it
}

TEST_F(HistogramKinds, DatabaseLabelsMarkMixedSerialsAndModels) {
  struct sCase {
    const char* name;
    const char* serial1;
    const char* serial2;
    int32_t model1, model2;
    const char* serial;
    int32_t model;
  };
  // Serial and model are compared separately: a mixed serial reads SERIAL? and keeps the model,
  // while mixed models read 0 and keep the serial.
  const sCase cases[] = {
      {"equal", "AB12", "AB12", 3, 3, "AB12", 3},
      {"serials differ", "AB12", "CD34", 3, 3, "SERIAL?", 3},
      {"models differ", "AB12", "AB12", 3, 4, "AB12", 0},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    cScopeSignal* a = Source(0, {});
    cScopeSignal* b = Source(1, {});
    a->SetSourceSerial(c.serial1, kContextCurrent);
    b->SetSourceSerial(c.serial2, kContextCurrent);
    a->SetSourceModel(c.model1, kContextCurrent);
    b->SetSourceModel(c.model2, kContextCurrent);
    sDerivedDef* d = DefineDatabase({0, 1});
    Update(*d);
    EXPECT_STREQ(db_->GetSourceSerial(kContextCurrent), c.serial);
    EXPECT_EQ(db_->GetSourceModel(kContextCurrent), c.model);
  }
}

TEST_F(HistogramKinds, DatabaseWithoutCellsCountsNothing) {
  Source(0, {{1, 1}});
  // The call inside the assertion also does the work of taking the cells away. It passes when the
  // size is refused or when no cells remain.
  ASSERT_FALSE(db_->SetDatabaseSize(0, 0) && db_->Cells() != nullptr);
  sDerivedDef* d = DefineDatabase({0});
  Update(*d);
  // The sources must not even be asked to draw, since drawing writes straight into the cells.
  EXPECT_TRUE(counted_.empty());
  EXPECT_EQ(db_->GetAcquiredDataCount(), 0);
}

// ---- waveform histograms

class WaveformHistogram : public HistogramKinds {
 protected:
  // A database of one record whose cells the test sets, drawn on channel 1's screen; the
  // histogram definition of `kind`.
  sDerivedDef* Define(int32_t kind) {
    Source(0, {});
    sDerivedDef* db = DefineDatabase({0});
    // One real update gives the database the scales of channel 1. The hits are then wiped and the
    // record count is set to 1, so that the test's own cells count as data.
    Update(*db);
    std::fill(db_->Cells(), db_->Cells() + (kColumns + 1) * kRows, 0u);
    db_->SetAcquiredDataCount(1);
    const int32_t src[1] = {kDb};
    sDerivedRequest r;
    r.sources = src;
    r.sourceCount = 1;
    r.scaleFlags = 7;
    if (DefineDerived(kHistogramDefinition, kind, 4, r) == 0) return nullptr;
    sDerivedDef* d = FindDerived(kHistogramDefinition);
    d->isNew = 1;
    return d;
  }
  // The kind has to be the one given to Define; 5 sums along rows, and the other kind used here,
  // 6, sums along columns.
  void Run(sDerivedDef& d, int32_t kind) {
    d.accumulate = 1;
    (kind == 5 ? AccumulateVertHistogram : AccumulateHorzHistogram)(d);
    d.isNew = 0;
  }
  // Copies the bins, or gives an empty list when the histogram has none.
  std::vector<int32_t> Bins() {
    cHistogramSignal* h = HistogramSignal();
    int32_t n = 0;
    int32_t* b = HistogramBins(*h, &n);
    return b ? std::vector<int32_t>(b, b + n) : std::vector<int32_t>();
  }
  uint32_t& At(int32_t x, int32_t y) { return db_->Cells()[x * kRows + y]; }
  // Limits in the source's units: the grid's row r shows value (200.5 - r) x 0.01.
  static float RowValue(int32_t row) { return static_cast<float>((200.5 - row) * 0.01 - 0.001); }
};

TEST_F(WaveformHistogram, WindowBoundsAndBinLayout) {
  struct sCase {
    const char* name;
    int32_t kind;
    double ax, bx;
    float ay, by;
    int32_t firstRow, lastRow, firstColumn, lastColumn;  // the window in cells
  };
  // The limits 1 us and 3.5 us lie in columns 1 and 3, whichever of the two is given first. A
  // window wholly above the screen comes down to row 0 alone, so its one bin is 11 + 21 + 31 = 63.
  const sCase cases[] = {
      {"vertical", 5, 1e-6, 3.5e-6, RowValue(2), RowValue(4), 2, 4, 1, 3},
      {"vertical, limits swapped", 5, 3.5e-6, 1e-6, RowValue(4), RowValue(2), 2, 4, 1, 3},
      {"horizontal", 6, 1e-6, 3.5e-6, RowValue(2), RowValue(4), 2, 4, 1, 3},
      {"horizontal, limits swapped", 6, 3.5e-6, 1e-6, RowValue(4), RowValue(2), 2, 4, 1, 3},
      {"a window wholly above the screen", 5, 1e-6, 3.5e-6, 5.0f, 6.0f, 0, 0, 1, 3},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    sDerivedDef* d = Define(c.kind);
    ASSERT_NE(d, nullptr);
    // A different value in each cell, so that a window off by one row or column changes the sums.
    for (int32_t col = 0; col < kColumns; ++col)
      for (int32_t row = 0; row < kRows; ++row) At(col, row) = 10 * col + row + 1;
    // A zero inside the window lowers a sum without emptying its bin. Vertically row 3 gives 14 +
    // 0 + 34 = 48, between 75 for row 4 and 69 for row 2; horizontally the columns give 42, 48 and
    // 102.
    At(2, 3) = 0;
    g_HistogramWindow.source = 0;
    g_HistogramWindow.ax = c.ax;
    g_HistogramWindow.bx = c.bx;
    g_HistogramWindow.ay = c.ay;
    g_HistogramWindow.by = c.by;
    Run(*d, c.kind);
    // Vertical: bin 0 is the window's bottom row; horizontal: one bin a column.
    std::vector<int32_t> expected;
    if (c.kind == 5) {
      // Runs from the bottom row upwards, because rows count down the screen while the bins go up
      // in value.
      for (int32_t row = c.lastRow; row >= c.firstRow; --row) {
        int32_t sum = 0;
        for (int32_t col = c.firstColumn; col <= c.lastColumn; ++col) sum += At(col, row);
        expected.push_back(sum);
      }
    } else {
      for (int32_t col = c.firstColumn; col <= c.lastColumn; ++col) {
        int32_t sum = 0;
        for (int32_t row = c.firstRow; row <= c.lastRow; ++row) sum += At(col, row);
        expected.push_back(sum);
      }
    }
    EXPECT_EQ(Bins(), expected);
  }
}

TEST_F(WaveformHistogram, HorizontalOriginIsTheSmallerEffectiveTime) {
  for (bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "Ax above Bx" : "Ax below Bx");
    sDerivedDef* d = Define(6);
    g_HistogramWindow.ax = swapped ? 3.5e-6 : 1.2e-6;
    g_HistogramWindow.bx = swapped ? 1.2e-6 : 3.5e-6;
    g_HistogramWindow.ay = RowValue(2);
    g_HistogramWindow.by = RowValue(4);
    // One hit within the window, so the histogram is not empty.
    At(1, 3) = 1;
    Run(*d, 6);
    // Column 1's centre.
    EXPECT_DOUBLE_EQ(HistogramSignal()->GetSampleOrigin(kContextWindow1), 1.5e-6);
    // Columns 1 to 3 make three bins, so the last index is 2 in either order of the limits.
    EXPECT_EQ(HistogramSignal()->GetLastIndex(kContextWindow1), 2);
  }
}

TEST_F(WaveformHistogram, EmptyAndSaturatedBins) {
  sDerivedDef* d = Define(5);
  // Columns 1 and 2 and rows 2 to 4, so three bins with the bottom row first. Row 3 has no hits,
  // and its bin holds the marker kEmptyBin.
  g_HistogramWindow.ax = 1e-6;
  g_HistogramWindow.bx = 2.5e-6;
  g_HistogramWindow.ay = RowValue(2);
  g_HistogramWindow.by = RowValue(4);
  At(1, 4) = 5;           // bin 0
  At(1, 2) = 0x78000000;  // bin 2: above the largest count with its neighbour
  At(2, 2) = 7;
  Run(*d, 5);
  cHistogramSignal* h = HistogramSignal();
  // The sum for row 2 goes past the largest count and is held at kLargestBin; that held value is
  // also what enters the total below.
  EXPECT_EQ(Bins(), std::vector<int32_t>({5, kEmptyBin, kLargestBin}));
  EXPECT_TRUE(h->TestSignalFlags(kSomeBinEmpty, kContextCurrent));
  EXPECT_EQ(h->PeakCount(), 5);  // the saturated bin does not raise the maximum
  EXPECT_FLOAT_EQ(h->TotalHits(), 5.0f + kLargestBin);
  EXPECT_EQ(h->GetAcquiredDataCount(), 1);
}

TEST_F(WaveformHistogram, SmoothingIsAThreePointMedian) {
  sDerivedDef* d = Define(6);
  g_HistogramWindow.ax = 0.0;
  g_HistogramWindow.bx = 5.5e-6;
  g_HistogramWindow.ay = RowValue(0);
  g_HistogramWindow.by = RowValue(1);
  g_HistogramWindow.smoothing = 1;
  // One sum for each of columns 0 to 5. The expected medians are 4, 4, 7, 7, 7, 2, with both ends
  // left as they are.
  const std::vector<int32_t> sums = {4, 9, 1, 7, 7, 2};
  for (int32_t c = 0; c < 6; ++c) At(c, 0) = sums[c];
  Run(*d, 6);
  std::vector<int32_t> median = sums;
  for (size_t i = 1; i + 1 < sums.size(); ++i) {
    // Reads the unsmoothed sums, not the medians already found; smoothing in place would feed
    // results into their neighbours.
    std::vector<int32_t> t = {sums[i - 1], sums[i], sums[i + 1]};
    std::sort(t.begin(), t.end());
    median[i] = t[1];
  }
  EXPECT_EQ(Bins(), median);
}

TEST_F(WaveformHistogram, NothingSummedWithoutDataOrWindowSource) {
  struct sCase {
    const char* name;
    int32_t source;
    int32_t databaseRecords;
  };
  const sCase cases[] = {
      {"database empty", 0, 0}, {"no window source", -1, 1}, {"source 55", 55, 1}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    sDerivedDef* d = Define(5);
    g_HistogramWindow.source = c.source;
    db_->SetAcquiredDataCount(c.databaseRecords);
    // A nonzero count beforehand, so the 0 expected below has to have been written by the run.
    HistogramSignal()->SetAcquiredDataCount(9);
    Run(*d, 5);
    EXPECT_EQ(HistogramSignal()->GetAcquiredDataCount(), 0);
    EXPECT_EQ(d->runCounters[0], 0);
  }
}

// ---- the measurement histogram

class MeasHistogram : public HistogramKinds {
 protected:
  sDerivedDef* Define() {
    Source(0, {});
    const int32_t src[1] = {0};
    sDerivedRequest r;
    r.sources = src;
    r.sourceCount = 1;
    r.measurementSlot = 0;
    r.scaleFlags = 7;
    if (DefineDerived(kHistogramDefinition, 7, 7, r) == 0) return nullptr;
    sDerivedDef* d = FindDerived(kHistogramDefinition);
    d->isNew = 1;
    return d;
  }
  // Hands the values over as the trend of slot 0, with status 0 for each, and runs one
  // accumulation. The trend holds bare pointers into values_ and status_, which is why both are
  // members and the pointers are set again whenever the contents change.
  void Feed(sDerivedDef& d, std::vector<float> values) {
    values_ = std::move(values);
    status_.assign(values_.size(), 0);
    eval_.trendExists = true;
    eval_.trend.values = values_.data();
    eval_.trend.status = status_.data();
    eval_.trend.count = static_cast<int32_t>(values_.size());
    eval_.trend.source = 0;
    d.accumulate = 1;
    AccumulateMeasHistogram(d);
    d.isNew = 0;
  }
  std::vector<float> values_;
  std::vector<uint8_t> status_;
};

TEST_F(MeasHistogram, EqualResultsGiveTheSmallestSpanAndInterval) {
  sDerivedDef* d = Define();
  Feed(*d, {2.0f, 2.0f, 2.0f});
  cHistogramSignal* h = HistogramSignal();
  // Equal results have a span of 0, which is replaced by 1e-12. The 1024 bins cover three times
  // the span, so there is still a usable bin width, and the three results share one bin.
  EXPECT_DOUBLE_EQ(h->GetHorizontalSpan(kContextWindow1), 1e-12);
  EXPECT_DOUBLE_EQ(h->GetSampleInterval(kContextWindow1), 1e-12 * 3.0 / 1024.0);
  EXPECT_EQ(h->GetLastIndex(kContextWindow1), 1023);
  EXPECT_EQ(h->PeakCount(), 3);
  EXPECT_EQ(h->GetAcquiredDataCount(), 1);
}

TEST_F(MeasHistogram, ResultsOutsideTheBinsLandAtTheEndsUntilRebinned) {
  sDerivedDef* d = Define();
  Feed(*d, {1.0f, 2.0f});  // bins cover 0 .. 3 in 3/1024 steps
  cHistogramSignal* h = HistogramSignal();
  const double origin = h->GetSampleOrigin(kContextCurrent);
  const double width = h->GetSampleInterval(kContextCurrent);
  // Results from 1 to 2 have a span of 1, and the bins add one span on each side: 0 to 3. So 1.0
  // falls at 341.3 and 2.0 at 682.7, in bins 341 and 682.
  EXPECT_DOUBLE_EQ(origin, 0.0);
  EXPECT_DOUBLE_EQ(width, 3.0 / 1024.0);
  int32_t n = 0;
  int32_t* bins = HistogramBins(*h, &n);
  ASSERT_EQ(n, 1024);
  EXPECT_EQ(bins[341], 1);  // 1.0
  EXPECT_EQ(bins[682], 1);  // 2.0
  // The top of the range (and anything not finite or failed) in the last bin or nowhere.
  status_ = {0, 0, 5};
  // The third result is a good value, but its status 5 marks it as failed, so bin 341 must stay at
  // 1.
  values_ = {static_cast<float>(origin + width * 1023), NAN, 1.0f};
  eval_.trend.values = values_.data();
  eval_.trend.status = status_.data();
  eval_.trend.count = 3;
  d->accumulate = 1;
  // Called directly, since Feed would set the status values back to 0.
  AccumulateMeasHistogram(*d);
  EXPECT_EQ(bins[1023], 1);
  EXPECT_EQ(bins[341], 1);
}

TEST_F(MeasHistogram, RebinningMergesIntoCentredGroups) {
  sDerivedDef* d = Define();
  Feed(*d, {1.0f, 2.0f});
  cHistogramSignal* h = HistogramSignal();
  int32_t n = 0;
  int32_t* bins = HistogramBins(*h, &n);
  ASSERT_EQ(n, 1024);
  // Empty bins hold the marker, not 0. Merging must pass over it: the first group is 2, 3 and an
  // empty bin, and has to come to 5.
  std::fill(bins, bins + n, kEmptyBin);
  bins[0] = 2;
  bins[1] = 3;
  bins[1023] = 4;
  EXPECT_DOUBLE_EQ(RebinHistogram(*h, 3), 342.5);
  // 1024 bins in threes make 341 full groups and one of a single bin, 342 in all. Centred, they
  // leave 341 empty bins on each side and fill bins 341 to 682.
  for (int32_t i = 0; i < 341; ++i) ASSERT_EQ(bins[i], kEmptyBin) << i;
  EXPECT_EQ(bins[341], 5);
  EXPECT_EQ(bins[682], 4);  // the last, shorter group
  for (int32_t i = 683; i < 1024; ++i) ASSERT_EQ(bins[i], kEmptyBin) << i;
  EXPECT_EQ(h->PeakCount(), 5);
}

TEST_F(MeasHistogram, WithoutResultsTheRecordCountIsZeroAndTheBinsStay) {
  sDerivedDef* d = Define();
  Feed(*d, {1.0f, 2.0f});
  // The values are still there, but a count of 0 says that there are no results.
  eval_.trend.count = 0;
  d->accumulate = 1;
  AccumulateMeasHistogram(*d);
  EXPECT_EQ(HistogramSignal()->GetAcquiredDataCount(), 0);
  int32_t n = 0;
  EXPECT_EQ(HistogramBins(*HistogramSignal(), &n)[341], 1);
}

TEST_F(MeasHistogram, NewRecordsAddToTheBinsUntilTheTimeBaseMoves) {
  struct sCase {
    const char* name;
    double lastIntervalFactor;  // the source's sample interval at the last record, to the others
    float hits;
    int32_t records;
  };
  // Three results in each of four records make 12 hits. When the interval doubles before the
  // fourth, that record alone remains, with 3 hits.
  const sCase cases[] = {
      {"same time base: every record adds", 1.0, 12.0f, 4},
      {"time base moved: the last record starts over", 2.0, 3.0f, 1},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    sDerivedDef* d = Define();
    ASSERT_NE(d, nullptr);
    cScopeSignal* s = g_pSignalMgr->Signal(0);
    const double interval = s->GetSampleInterval(kContextCurrent);
    for (int32_t record = 0; record < 4; ++record) {
      if (record == 3) s->SetSampleInterval(interval * c.lastIntervalFactor, kContextCurrent);
      // A new record raises its channel's time-change bit, as the acquisition does.
      d->horizontalChange[0] = 1;
      Feed(*d, {1.0f + 0.01f * record, 1.5f, 2.0f});
      // Feed leaves the change bits alone, unlike Update, so the bit is cleared here.
      d->horizontalChange[0] = 0;
    }
    cHistogramSignal* h = HistogramSignal();
    EXPECT_FLOAT_EQ(h->TotalHits(), c.hits);
    EXPECT_EQ(h->GetAcquiredDataCount(), c.records);
    // Puts the channel's interval back before the next case reads it as its starting value.
    s->SetSampleInterval(interval, kContextCurrent);
  }
}

TEST_F(MeasHistogram, RecountReadsTheBinsBack) {
  sDerivedDef* d = Define();
  Feed(*d, {1.0f, 1.0f, 2.0f});
  cHistogramSignal* h = HistogramSignal();
  // Both figures are spoiled first, so the values below can only have come from the bins.
  h->SetPeakCount(0);
  h->SetTotalHits(0);
  RecountHistogram(*h);
  EXPECT_EQ(h->PeakCount(), 2);
  EXPECT_FLOAT_EQ(h->TotalHits(), 3.0f);
}

// ---- eye folding

TEST_F(HistogramKinds, EyeFoldingDrawsOncePerQualifyingEdge) {
  struct sCase {
    const char* name;
    int32_t selection;
    std::vector<double> edges;
    uint32_t hits;  // of the one point
  };
  // The channel's record ends well before 500 us, and -5 us lies ahead of its start. With
  // selection 1 the first of the three edges does not qualify, so two draws remain.
  const sCase cases[] = {
      {"every edge in the record", 3, {10e-6, 20e-6, 30e-6}, 3},
      {"edges outside the record add nothing", 3, {-5e-6, 20e-6, 500e-6}, 1},
      {"selection: the first edge never qualifies", 1, {10e-6, 20e-6, 30e-6}, 2},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A single point, so its cell counts how many times the trace was drawn.
    cScopeSignal* s = Source(0, {{4, 4}});
    nb_->eye = true;
    nb_->selection = c.selection;
    eval_.clockEdges = c.edges;
    sDerivedDef* d = DefineDatabase({0});
    Update(*d);
    EXPECT_EQ(Cell(4, 4), c.hits);
    EXPECT_DOUBLE_EQ(s->GetHorizontalStart(0), 0.0);  // the position is put back
  }
}

// With the mask test running every drawn edge is counted, as failing when its trace met a mask
// region; the failing-edge list keeps the first 10,000 times.
TEST_F(HistogramKinds, EyeFoldingWithTheMaskTestCountsTheFailingEdges) {
  struct sCase {
    const char* name;
    int32_t edges;
    bool inRegion;
    int64_t failing;
    size_t listed;
  };
  const sCase cases[] = {
      {"no region met", 3, false, 0, 0},
      {"every edge fails", 3, true, 3, 3},
      {"the list stops at 10,000", 10001, true, 10001, 10000},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The fold results are global and add up over updates, so each case starts from zero.
    g_EyeMaskFold = sEyeMaskFold();
    Source(0, {{4, 4}});
    db_->RegionMap().assign(static_cast<size_t>(kColumns + 1) * kRows, 0);
    // Marks the cell that the one point falls in, which makes each drawn trace meet a region.
    if (c.inRegion) db_->RegionMap()[4 * kRows + 4] = 1;
    nb_->eye = true;
    nb_->mask = true;
    eval_.clockEdges.clear();
    // Edges 1 ns apart from 10 us: even 10,001 of them reach no further than 20 us.
    for (int32_t i = 0; i < c.edges; ++i) eval_.clockEdges.push_back(10e-6 + i * 1e-9);
    sDerivedDef* d = DefineDatabase({0});
    Update(*d);
    EXPECT_EQ(g_EyeMaskFold.foldedEdges, c.edges);
    EXPECT_EQ(g_EyeMaskFold.failingEdges, c.failing);
    ASSERT_EQ(g_EyeMaskFold.failingTimes.size(), c.listed);
    if (c.listed > 0) {
      EXPECT_DOUBLE_EQ(g_EyeMaskFold.failingTimes.front(), 10e-6);
    }
    // An empty map stops the scripted accumulation from counting region hits.
    db_->RegionMap().clear();
  }
  g_EyeMaskFold = sEyeMaskFold();
}

// The library eye: the jitter library's diagram of the middle of an NRZ record counted into the
// cells, a recovered unit interval outside 300 to 500 ps or too small an amplitude adding
// nothing and leaving no message, too few crossings asking for more points.
TEST_F(HistogramKinds, TheLibraryEyeCountsTheDiagramOfAClockItCanRecover) {
  constexpr int32_t kSamplesABit = 20, kBits = 700;
  constexpr int32_t kEyeColumns = 100, kEyeRows = 400;
  struct sCase {
    const char* name;
    double dt;
    int16_t high;  // the high level, codes (the low one its negative)
    int32_t transitions;  // 0: a pseudo-random stream
    bool hits;
    bool asksForPoints;  // message 133 in slot 211; else none there
  };
  // A bit is 20 samples long, so 20 ps a sample gives a unit interval of 400 ps, 14.5 ps gives 290
  // ps and 25.5 ps gives 510 ps; the last two lie just outside the accepted range.
  const sCase cases[] = {
      {"400 ps", 20e-12, 1000, 0, true, false},
      {"290 ps", 14.5e-12, 1000, 0, false, false},
      {"510 ps", 25.5e-12, 1000, 0, false, false},
      {"an amplitude below the minimum", 20e-12, 40, 0, false, false},
      {"a single crossing", 20e-12, 1000, 1, false, true},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(db_->SetDatabaseSize(kEyeColumns, kEyeRows));
    std::vector<int16_t> codes(static_cast<size_t>(kSamplesABit * kBits));
    // A seven-bit shift register fed back from its two top bits. The start value must not be 0, or
    // the stream would stay at 0.
    uint32_t lfsr = 0x5A;
    int32_t bit = 0;
    for (size_t k = 0; k < codes.size(); ++k) {
      if (k % kSamplesABit == 0) {
        const uint32_t next = ((lfsr >> 6) ^ (lfsr >> 5)) & 1u;
        lfsr = ((lfsr << 1) | next) & 0x7Fu;
        // With a transition asked for, the first half of the record is low and the second half
        // high, which leaves a single crossing.
        bit = c.transitions == 0 ? static_cast<int32_t>(next) : (k >= codes.size() / 2 ? 1 : 0);
      }
      codes[k] = static_cast<int16_t>(bit != 0 ? c.high : -c.high);
    }
    // Source comes first because it fills the channel with zeros; the bit stream then replaces
    // that record and keeps the window.
    cScopeSignal* s = Source(0, {});
    ASSERT_NE(Record(0, codes), nullptr);
    const double ui = kSamplesABit * c.dt;
    for (int32_t w = 0; w < 2; ++w) {
      s->SetSampleInterval(c.dt, w);
      s->SetHorizontalSpan(2.0 * ui, w);
      s->SetHorizontalStart(0.0, w);
    }
    nb_->eye = true;
    nb_->library = true;
    nb_->eyeSettings = sEyeLibrarySettings{};
    nb_->eyeSettings.bitRate = 1.0 / ui;
    nb_->eyeSettings.analyseUnitIntervals = 600;
    if (c.hits) ShowUserMessageWith(148, "", 211);  // what an earlier update left
    sDerivedDef* d = DefineDatabase({0});
    Update(*d);
    uint32_t total = 0;
    for (int32_t i = 0; i < (kEyeColumns + 1) * kEyeRows; ++i) total += db_->Cells()[i];
    EXPECT_EQ(total > 0, c.hits) << total;
    const sUserMessage* m = nullptr;
    // Active messages number their slots from 0, while the slot numbers used elsewhere here start
    // at 1.
    for (const sActiveMessage& e : ActiveMessageElements())
      if (e.slot + 1 == 211) m = GetUserMessage(211);
    if (c.asksForPoints) {
      ASSERT_NE(m, nullptr);
      // 600 unit intervals at 20 samples each come to about 12,000 points, and the message asks
      // for one more. The bit rate is used as it was stored, so the rounding follows the settings.
      const double points = std::trunc(600 / (nb_->eyeSettings.bitRate * c.dt)) + 1;
      const std::string wanted = "At least " + std::to_string(static_cast<int64_t>(points));
      EXPECT_NE(std::string(m->text).find(wanted), std::string::npos) << m->text;
    } else {
      EXPECT_EQ(m, nullptr);
    }
    // The library's handles have to be closed on the refused cases too, not just after a drawn
    // eye.
    EXPECT_EQ(QuaverOpenHandles(), 0);
    // Takes the message out of slot 211, so that the next case does not find it.
    ShowUserMessage(-211);
  }
  nb_->library = false;
}

// The compliance eye of a de-emphasised stream (a bit repeating its predecessor at half the
// level of a transition bit): at the bit centre the transition component draws only the full
// levels and the repeated component only the half levels; a mask region on its lines counts;
// a record shorter than the compliance span asks for more points.
TEST_F(HistogramKinds, TheComplianceEyeDrawsTheComponentsItIsGiven) {
  constexpr int32_t kSamplesABit = 20, kBits = 700;
  constexpr int32_t kEyeColumns = 100, kEyeRows = 400, kCentreColumn = 50;
  constexpr double kDt = 20e-12;
  const double ui = kSamplesABit * kDt;
  std::vector<int16_t> codes(static_cast<size_t>(kSamplesABit * kBits));
  uint32_t lfsr = 0x5A;
  int32_t bit = 0, previous = 0;
  int16_t level = 0;
  for (size_t k = 0; k < codes.size(); ++k) {
    if (k % kSamplesABit == 0) {
      previous = bit;
      bit = static_cast<int32_t>(((lfsr >> 6) ^ (lfsr >> 5)) & 1u);
      lfsr = ((lfsr << 1) | static_cast<uint32_t>(bit)) & 0x7Fu;
      // A bit that differs from the one before is sent at 1000, a repeated one at 500.
      const int16_t size = bit != previous ? 1000 : 500;
      level = static_cast<int16_t>(bit != 0 ? size : -size);
    }
    codes[k] = level;
  }
  // The rows hit in the column of the bit centre.
  auto centreRows = [&] {
    std::vector<int32_t> rows;
    for (int32_t r = 0; r < kEyeRows; ++r)
      if (db_->Cells()[kCentreColumn * kEyeRows + r] != 0) rows.push_back(r);
    return rows;
  };
  struct sCase {
    const char* name;
    uint32_t components;
    int32_t complianceBits;
    bool asksForPoints;
  };
  // Bit 0 of the mask selects the transition component and bit 1 the repeated one; 0x1F contains
  // both. The last case asks for 800 bits of a record that holds 700.
  const sCase cases[] = {
      {"transition bits", 0x1, 600, false},
      {"repeated bits", 0x2, 600, false},
      {"both", 0x1F, 600, false},
      {"a span longer than the record", 0x1F, 800, true},
  };
  // Holds the rows of the first three cases. The fourth leaves the loop body early, before it
  // would write past the end.
  std::vector<int32_t> rowsOf[3];
  for (size_t i = 0; i < std::size(cases); ++i) {
    const sCase& c = cases[i];
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(db_->SetDatabaseSize(kEyeColumns, kEyeRows));
    cScopeSignal* s = Source(0, {});
    ASSERT_NE(Record(0, codes), nullptr);
    // The screen shows the bit with half a unit interval on each side.
    for (int32_t w = 0; w < 2; ++w) {
      s->SetSampleInterval(kDt, w);
      s->SetHorizontalSpan(2.0 * ui, w);
      // Two unit intervals starting one before time 0 put the bit centre in the middle of the
      // screen, at column 50 of 100.
      s->SetHorizontalStart(-ui, w);
    }
    nb_->eye = true;
    nb_->library = true;
    nb_->compliance = true;
    nb_->eyeSettings = sEyeLibrarySettings{};
    nb_->eyeSettings.bitRate = 1.0 / ui;
    nb_->eyeSettings.analyseUnitIntervals = 500;
    nb_->eyeSettings.complianceUnitIntervals = c.complianceBits;
    nb_->eyeSettings.componentMask = c.components;
    sDerivedDef* d = DefineDatabase({0});
    Update(*d);
    const sUserMessage* m = nullptr;
    for (const sActiveMessage& e : ActiveMessageElements())
      if (e.slot + 1 == 211) m = GetUserMessage(211);
    EXPECT_EQ(m != nullptr, c.asksForPoints);
    if (c.asksForPoints) {
      EXPECT_TRUE(centreRows().empty());
      ShowUserMessage(-211);
      continue;
    }
    rowsOf[i] = centreRows();
    EXPECT_FALSE(rowsOf[i].empty());
    EXPECT_NEAR(g_CompliancePeriodError, 0.0, ui * 1e-6);
    EXPECT_EQ(QuaverOpenHandles(), 0);
  }
  // The full levels lie farther from the middle row than the half levels, and both sets
  // together are what both components drew.
  auto spread = [](const std::vector<int32_t>& rows) {
    return rows.empty() ? 0 : rows.back() - rows.front();
  };
  EXPECT_GT(spread(rowsOf[0]), spread(rowsOf[1]));
  for (int32_t r : rowsOf[0])
    EXPECT_EQ(std::count(rowsOf[1].begin(), rowsOf[1].end(), r), 0) << r;
  // The two sets share no row, as just checked, so joined and sorted they can be compared directly
  // with the rows of the combined case.
  std::vector<int32_t> both = rowsOf[0];
  both.insert(both.end(), rowsOf[1].begin(), rowsOf[1].end());
  std::sort(both.begin(), both.end());
  EXPECT_EQ(both, rowsOf[2]);

  // Mask counting: a region on the full-level rows of the centre column is met by the lines.
  db_->RegionMap().assign(static_cast<size_t>(kEyeColumns + 1) * kEyeRows, 0);
  // 0x4 is bit 2, so the hits have to appear under region 2 and make up the whole total.
  for (int32_t r : rowsOf[0]) db_->RegionMap()[kCentreColumn * kEyeRows + r] = 0x4;
  // Clears the counters so that they hold the hits of the direct call below and nothing from the
  // cases above.
  db_->RegionCounters() = cDatabaseSignal::sRegionCounters();
  // The last case left 800 here, which would only ask for more points again.
  nb_->eyeSettings.complianceUnitIntervals = 600;
  nb_->eyeSettings.componentMask = 0x1;
  uint32_t largest = 0;
  EXPECT_GT(AccumulateComplianceEye(0, &largest, true), 0);
  EXPECT_GT(db_->RegionCounters().total, 0u);
  EXPECT_EQ(db_->RegionCounters().region[2], db_->RegionCounters().total);
  db_->RegionMap().clear();
  // Back to the defaults, which leaves the scripted accumulation in charge.
  nb_->library = nb_->compliance = false;
  EXPECT_EQ(QuaverOpenHandles(), 0);
}

TEST(EyePointColumn, TheRightEndCountsInTheLastColumn) {
  struct sCase {
    double x;
    // A hundred columns over 2.0 from 0.5 are about 0.02 wide, and a point goes to the nearest:
    // 0.509 is less than half a column in and stays at 0, 0.511 is more and goes to 1. The right
    // end 2.5 belongs to column 99, and points outside give -1.
    int32_t column;
  } cases[] = {{0.5, 0}, {2.5, 99}, {1.5, 50}, {0.509, 0}, {0.511, 1}, {0.4, -1}, {2.6, -1}};
  for (const sCase& c : cases) EXPECT_EQ(EyePointColumn(c.x, 0.5, 2.0, 100), c.column) << c.x;
}

}  // namespace histogram_kinds_test
