// The signal display families on the instrument's signals: which family a signal gets, which
// strategy and iterator a digital display makes, the digital iterators over known words, the
// histogram's rows, buses without bits, the dim-peaks settings and the real-time eye's folding.
#include <gtest/gtest.h>

#include <typeinfo>
#include <utility>
#include <vector>

#include "display/digital_iterators.h"
#include "display/digital_strategies.h"
#include "display/display_debug_settings.h"
#include "display/histogram_strategies.h"
#include "display/mask_folding.h"
#include "display/signal_display.h"
#include "display/text_win.h"
#include "signals/level_side.h"
#include "display/tests/signal_draw_fixture.h"
#include "signals/buffer_mgr.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_classes.h"

namespace signal_families_test {

using display_test::kPoints;
using display_test::kWaveformBits;

constexpr uint32_t kDigitalValued = 0x20000;
constexpr int32_t kFirstDigital = 4;
constexpr int32_t kFirstBus = 36;
constexpr int32_t kFirstMemory = 40;
constexpr int32_t kFirstFunction = 44;
constexpr int32_t kHistogram = 52;
constexpr int32_t kDatabase = 53;

// The folding analysis as a test scripts it.
struct Folding : cMaskFoldingNeighbours {
  bool on = false;
  std::vector<double> times;
  int32_t state = 0, edges = kFoldAll;
  int32_t cancelAt = -1;  // the update that reports a cancel
  std::vector<double> percents;
  std::vector<bool> oneSided;  // by interval; empty: over the samples
  bool MaskFoldingOn() override { return on; }
  bool FindClockRecovery(int32_t, sClockRecoveryView* out) override {
    if (times.empty()) return false;
    out->signal = 0;
    out->times = times.data();
    out->count = static_cast<int32_t>(times.size());
    return true;
  }
  int32_t JitterAnalysisState() override { return state; }
  int32_t JitterEdgeSelection() override { return edges; }
  bool IsSignalOneSidedOfLevel(cScopeSignal* s, double from, double to, double level) override {
    for (size_t k = 1; k < times.size(); ++k)
      if (times[k] == to && k < oneSided.size()) return oneSided[k];
    return ::IsSignalOneSidedOfLevel(s, from, to, level);
  }
  bool ProgressUpdate(int32_t, double, double percent) override {
    percents.push_back(percent);
    return static_cast<int32_t>(percents.size()) == cancelAt;
  }
};

class SignalFamiliesTest : public display_test::SignalDrawFixture {
 protected:
  void TearDown() override {
    InstallMaskFoldingNeighbours(nullptr);
    g_DisplayDebug = sDisplayDebugSettings();
    g_BufferMgrSettings.simulatedData = 1;
    SignalDrawFixture::TearDown();
  }
  Folding& InstallFolding() {
    auto f = std::make_unique<Folding>();
    Folding& ref = *f;
    InstallMaskFoldingNeighbours(std::move(f));
    return ref;
  }
  // A digital signal (or bus) showing the words over the record, read as stored.
  cScopeSignal* Words(int32_t id, const std::vector<uint16_t>& words, bool simulated = false) {
    g_BufferMgrSettings.simulatedData = simulated ? 1 : 0;
    cScopeSignal* d = g_pSignalMgr->Signal(id);
    // The digital channels and the buses share one manager, whose strategy the channels choose.
    d->GetBufferMgr()->SetOwner(g_pSignalMgr->Signal(kFirstDigital));
    const int32_t n = static_cast<int32_t>(words.size());
    EXPECT_NE(vantor::testing::ShowRecord(*d, n, [&](int32_t i) { return static_cast<int16_t>(words[i]); }),
              nullptr);
    d->RecreateDisplay();
    return d;
  }
  static std::vector<uint16_t> Ramp(int32_t n) {
    std::vector<uint16_t> w(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) w[static_cast<size_t>(i)] = static_cast<uint16_t>(i);
    return w;
  }
  static cWaveformSignalDisplay* DisplayOf(cScopeSignal* s) {
    return dynamic_cast<cWaveformSignalDisplay*>(s->GetDisplay());
  }
  // The real-time eye of a sawtooth that repeats every 100 us, in a window one period wide
  // centred on 0.
  void ShowSawtooth(Folding& f) {
    f.on = true;
    for (int32_t i = 0; i < kPoints; ++i) record[i] = static_cast<int16_t>((i % 100) * 30 - 1500);
    s->SetHorizontalSpan(100e-6, 0);
    s->SetHorizontalStart(-50e-6, 0);
    s->RecreateDisplay();
    ASSERT_NE(dynamic_cast<cMaskFoldingSignalDisplay*>(s->GetDisplay()), nullptr);
  }
  std::vector<uint16_t> Fold() {
    if (cScopeGraphics* g = ScopeGraphics()) g->ClearAllPlanes();
    DrawnSignals().Clear();
    s->SetVerticalChangeBitsOr(kDisplayChanged, 0);
    s->Redisplay();
    return Picture();
  }
  static std::vector<uint16_t> Picture() {
    std::vector<uint16_t> p;
    for (int32_t x = 0; x <= 500; ++x)
      for (int32_t y = 0; y <= 400; ++y)
        p.push_back(static_cast<uint16_t>(g_pDisplayFrameBuffer->Word(x, y) & kWaveformBits));
    return p;
  }
};

TEST_F(SignalFamiliesTest, EachSignalGetsTheDisplayOfItsFamily) {
  Folding& folding = InstallFolding();
  struct Case {
    int32_t id;
    int32_t kind;
    bool digitalValued, folding;
    const std::type_info& family;
  } cases[] = {
      {0, 0, false, false, typeid(cAnalogSignalDisplay)},
      {0, 0, false, true, typeid(cMaskFoldingSignalDisplay)},
      {kFirstMemory, 5, false, true, typeid(cHistogramSignalDisplay)},
      {kFirstMemory, 6, false, false, typeid(cHistogramSignalDisplay)},
      {kFirstMemory, 0, false, true, typeid(cMaskFoldingSignalDisplay)},
      {kFirstMemory, 0, true, false, typeid(cDigitalSignalDisplay)},
      {kFirstMemory, 0, false, false, typeid(cAnalogSignalDisplay)},
      {kFirstFunction, 0, false, true, typeid(cMaskFoldingSignalDisplay)},
      {kFirstFunction + 1, 0, true, true, typeid(cDigitalSignalDisplay)},
      {kFirstFunction + 3, 0, false, true, typeid(cAnalogSignalDisplay)},
      {kFirstFunction + 4, 0, false, true, typeid(cMaskFoldingSignalDisplay)},
      {kHistogram, 6, false, false, typeid(cHistogramSignalDisplay)},
      {kDatabase, 7, false, false, typeid(cColorGradeSignalDisplay)},
      {kFirstDigital, 0, false, false, typeid(cDigitalSignalDisplay)},
      {35, 0, false, true, typeid(cDigitalSignalDisplay)},
      {kFirstBus, 0, false, false, typeid(cDigitalSignalDisplay)},
      {39, 0, false, false, typeid(cDigitalSignalDisplay)},
  };
  for (const Case& c : cases) {
    cScopeSignal* sig = g_pSignalMgr->Signal(c.id);
    ASSERT_NE(sig, nullptr) << c.id;
    folding.on = c.folding;
    sig->SetKind(c.kind, kContextCurrent);
    if (c.digitalValued)
      sig->SetSignalFlagBits(kDigitalValued, kContextCurrent);
    else
      sig->ClearSignalFlagBits(kDigitalValued, kContextCurrent);
    std::unique_ptr<cSignalDisplay> d = CreateSignalDisplay(sig);
    ASSERT_NE(d, nullptr) << c.id;
    EXPECT_EQ(typeid(*d), c.family) << c.id << " kind " << c.kind;
  }
  // The folding display draws through a display of the signal's own kind.
  folding.on = true;
  cScopeSignal* m = g_pSignalMgr->Signal(kFirstMemory);
  m->SetKind(0, kContextCurrent);
  m->SetSignalFlagBits(kDigitalValued, kContextCurrent);
  auto eye = CreateSignalDisplay(m);
  auto* f = dynamic_cast<cMaskFoldingSignalDisplay*>(eye.get());
  ASSERT_NE(f, nullptr);
  EXPECT_NE(dynamic_cast<cDigitalSignalDisplay*>(f->Inner()), nullptr);
}

// The colour-grade legend: each level's first and last count under its bar of the "Color
// Grade" window (the bars at columns 9 + 12k), and nothing in the status line's window.
TEST_F(SignalFamiliesTest, TheColourGradeLegendNamesEachLevelsCounts) {
  if (!FindTextWin("Color Grade")) InitTextWins();
  sTextWin* legend = FindTextWin("Color Grade");
  sTextWin* status = FindTextWin("Msg");
  ASSERT_NE(legend, nullptr);
  ASSERT_NE(status, nullptr);
  ShowTextWin(legend);  // colour grade shows it
  for (int32_t row : {2, 3}) {
    ClearTextWinRow(legend, row);
    ClearTextWinRow(status, row);
  }
  cDatabaseSignal* db = g_pSignalMgr->Database();
  ASSERT_TRUE(db->SetDatabaseSize(10, 8));
  db->SetLargestCount(100);  // halving: 100, 50, 25, 12, 6, 3 and 1 are the levels' tops
  auto display = CreateSignalDisplay(db);
  auto* grade = dynamic_cast<cColorGradeSignalDisplay*>(display.get());
  ASSERT_NE(grade, nullptr);
  grade->DrawColorGradeLegend();
  auto at = [](const std::string& text, size_t column, size_t n) {
    return text.size() >= column + n ? text.substr(column, n) : std::string();
  };
  EXPECT_EQ(at(legend->RowText(2), 81, 4), "51 -");
  EXPECT_EQ(at(legend->RowText(3), 81, 3), "100");
  EXPECT_EQ(at(legend->RowText(2), 9, 3), "1 -");
  EXPECT_EQ(at(legend->RowText(3), 9, 1), "1");
  EXPECT_EQ(status->RowText(2).find_first_not_of(' '), std::string::npos) << status->RowText(2);
}

// Counted records change the database's cells and largest count without raising its change
// bits (its dependents would take that for a moved geometry): the colour grade is drawn again,
// and its legend follows, whenever they moved since the last drawing.
TEST_F(SignalFamiliesTest, TheColourGradeIsDrawnAgainAfterEachCountedRecord) {
  if (!FindTextWin("Color Grade")) InitTextWins();
  sTextWin* legend = FindTextWin("Color Grade");
  ASSERT_NE(legend, nullptr);
  ShowTextWin(legend);
  cDatabaseSignal* db = g_pSignalMgr->Database();
  ASSERT_TRUE(db->SetDatabaseSize(10, 8));
  db->SetCurrentContext(0);
  db->SetKind(7, 0);
  SetDisplayFlags(kDatabase, 0, kShownInWindow);
  db->RecreateDisplay();
  auto* grade = dynamic_cast<cColorGradeSignalDisplay*>(db->GetDisplay());
  ASSERT_NE(grade, nullptr);
  grade->CreateStrategy();
  auto top = [&] {
    const std::string row = legend->RowText(3);
    return row.size() >= 84 ? row.substr(81, 3) : std::string();
  };
  auto record = [&](int32_t records, uint32_t largest) {
    db->SetAcquiredDataCount(records);
    db->SetLargestCount(largest);
    db->SetVerticalChangeBits(0, 0);
    db->SetHorizontalChangeBits(0, 0);
    grade->Draw(0, 0);
  };
  record(1, 100);
  EXPECT_EQ(top(), "100");
  record(2, 200);
  EXPECT_EQ(top(), "200");
  ClearTextWinRow(legend, 3);
  record(2, 200);  // nothing new: not drawn again
  EXPECT_EQ(top(), "   ");
}

TEST_F(SignalFamiliesTest, DigitalDisplaysChooseTheirStrategyAndIterator) {
  struct Case {
    int32_t id;
    bool glitchData;  // the simulated data strategy hands out glitch data
    int32_t style;
    const std::type_info& strategy;
    const std::type_info& iterator;
  } cases[] = {
      {kFirstDigital, false, kDigitalStyleVertical, typeid(cDispNormalDigital),
       typeid(cImplDigitalDisplayIterator)},
      {kFirstDigital, true, kDigitalStyleVertical, typeid(cDispGlitchDigital),
       typeid(cGlitchDigitalDisplayIterator)},
      {kFirstDigital, true, kDigitalStylePoints, typeid(cDispPointsDigital),
       typeid(cGlitchDigitalDisplayIterator)},
      {kFirstBus, false, kDigitalStyleVertical, typeid(cDispBusModeDigital),
       typeid(cImplDigitalDisplayIterator)},
      {kFirstBus, true, kDigitalStylePoints, typeid(cDispBusModeGlitchDigital),
       typeid(cGlitchDigitalDisplayIterator)},
  };
  for (const Case& c : cases) {
    g_DisplayDebug.digitalStyle = c.style;
    cScopeSignal* d = Words(c.id, Ramp(kPoints), c.glitchData);
    d->Redisplay();
    cWaveformSignalDisplay* w = DisplayOf(d);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->GetStrategy(0), nullptr) << c.id;
    EXPECT_EQ(typeid(*w->GetStrategy(0)), c.strategy) << c.id << " style " << c.style;
    ASSERT_NE(w->GetIterator(), nullptr);
    EXPECT_EQ(typeid(*w->GetIterator()), c.iterator) << c.id;
  }
  // Explicit records: the explicit iterator, the clock-recovery one for analog-valued records.
  for (bool valued : {false, true}) {
    cScopeSignal* d = Words(kFirstDigital, Ramp(kPoints));
    d->SetKind(1, kContextCurrent);
    if (valued) d->SetSignalFlagBits(kDigitalValued, kContextCurrent);
    auto* w = dynamic_cast<cDigitalSignalDisplay*>(d->GetDisplay());
    ASSERT_NE(w, nullptr);
    w->CreateIterator();
    EXPECT_EQ(typeid(*w->GetIterator()),
              valued ? typeid(cExplClockRecoveryDisplayIterator) : typeid(cExplDigitalDisplayIterator));
  }
  // A new drawing style alone rebuilds the strategy.
  g_DisplayDebug.digitalStyle = kDigitalStyleVertical;
  cScopeSignal* d = Words(kFirstDigital, Ramp(kPoints));
  d->Redisplay();
  g_DisplayDebug.digitalStyle = kDigitalStylePoints;
  DisplayOf(d)->CreateStrategy();
  EXPECT_EQ(typeid(*DisplayOf(d)->GetStrategy(0)), typeid(cDispPointsDigital));
}

TEST_F(SignalFamiliesTest, BitMasksOfChannelsAndBuses) {
  cBusSignal* bus = g_pSignalMgr->Bus(0);
  ASSERT_NE(bus, nullptr);
  bus->SetBitMask(0x0F0);
  bus->clockSource_ = -1;
  EXPECT_EQ(DigitalBitMask(g_pSignalMgr->Signal(kFirstDigital)), 0x1);
  EXPECT_EQ(DigitalBitMask(g_pSignalMgr->Signal(kFirstDigital + 3)), 0x8);
  EXPECT_EQ(DigitalBitMask(g_pSignalMgr->Signal(kFirstDigital + 17)), 0x2);  // the second pod
  EXPECT_EQ(DigitalBitMask(bus), 0x0F0);
  bus->clockSource_ = kFirstDigital;
  EXPECT_EQ(DigitalBitMask(bus), 0xFFFF);
}

// A clocked bus reads from the sample before the window (to see the clock's level there): from
// sample 0 when the window starts at sample 1.
TEST_F(SignalFamiliesTest, AClockedBusWindowFromSampleOneFetchesFromZero) {
  cBusSignal* bus = g_pSignalMgr->Bus(0);
  bus->SetBitMask(0xFFFF);
  cScopeSignal* b = Words(kFirstBus, Ramp(kPoints));
  b->SetHorizontalStart(1e-6, 0);
  cWindowSig* ws = b->GetWindowSig(0);
  ws->Update();
  ASSERT_EQ(ws->X().attribute.first, 1);
  for (int32_t clock : {-1, kFirstDigital}) {
    bus->clockSource_ = clock;
    cImplDigitalDisplayIterator it(b);
    it.Seek();
    const sDigitalPoint* p = it.Next();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->value, clock == -1 ? 1 : 0) << clock;
  }
}

// The edges of an explicit record look past the samples without offset, and give nothing when
// every sample beyond the window has none.
TEST_F(SignalFamiliesTest, ExplicitEdgesLookPastSamplesWithoutOffset) {
  cScopeSignal* d = Words(kFirstDigital, std::vector<uint16_t>(kPoints, 0));
  d->SetKind(1, 0);
  cSignalBufferMgr* mgr = d->GetBufferMgr();
  auto* raw = reinterpret_cast<uint16_t*>(mgr->GetTypedBuffer(kMainRecord));
  ASSERT_TRUE(mgr->AllocTypedBuffer(5, kPoints * 2));
  auto* offsets = reinterpret_cast<uint16_t*>(mgr->GetTypedBuffer(5));
  d->SetHorizontalStart(400e-6, 0);
  d->SetHorizontalSpan(200e-6, 0);
  cWindowSig* ws = d->GetWindowSig(0);
  ws->Update();
  const int32_t f = ws->X().attribute.first, l = ws->X().attribute.last;
  ASSERT_GT(f, 3);
  ASSERT_LT(l, kPoints - 4);
  cExplDigitalDisplayIterator it(d);
  it.Seek();
  EXPECT_EQ(it.LeftEdge(), nullptr);  // every offset 0
  EXPECT_EQ(it.RightEdge(), nullptr);
  offsets[f - 3] = 100;
  raw[f - 3] = 1;
  offsets[l + 2] = 100;
  raw[l + 2] = 1;
  const sDigitalPoint* left = it.LeftEdge();
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->value, 1);
  const sDigitalPoint* right = it.RightEdge();
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->value, 1);
}

// Points from a list for the state iterator to walk.
class Scripted final : public cDigitalDisplayIterator {
 public:
  Scripted(cScopeSignal* s, std::vector<sDigitalPoint> p) : cDigitalDisplayIterator(s), points_(std::move(p)) {}
  void Seek() override { next_ = 0; }
  const sDigitalPoint* Next() override { return next_ < points_.size() ? &points_[next_++] : nullptr; }
  const sDigitalPoint* LeftEdge() override { return nullptr; }
  const sDigitalPoint* RightEdge() override { return nullptr; }

 private:
  std::vector<sDigitalPoint> points_;
  size_t next_ = 0;
};

// A bus clocked by the first digital channel (bit 0), its own bits 1-3: one record a selected
// clock edge. A clock that toggles at every point gives an edge at every point of the edges it
// selects; a glitch on the clock line always counts.
TEST_F(SignalFamiliesTest, TheStateIteratorYieldsTheSelectedClockEdges) {
  cBusSignal* bus = g_pSignalMgr->Bus(0);
  bus->SetBitMask(0xE);
  bus->clockSource_ = kFirstDigital;
  cScopeSignal* b = Words(kFirstBus, Ramp(kPoints));
  std::vector<sDigitalPoint> toggling;
  for (int32_t i = 0; i < 8; ++i) toggling.push_back({i * 10, (i % 2) | (i << 1), 0});
  struct Case {
    int32_t edge;
    std::vector<int32_t> columns;
  } cases[] = {{0, {20, 40, 60}}, {1, {10, 30, 50, 70}}, {2, {10, 20, 30, 40, 50, 60, 70}}};
  for (const Case& c : cases) {
    bus->clockSlope_ = c.edge;
    Scripted inner(b, toggling);
    cStateDigitalDisplayIterator it(b, &inner);
    it.Seek();
    std::vector<int32_t> columns;
    while (const sDigitalPoint* p = it.Next()) {
      columns.push_back(p->x);
      EXPECT_EQ(p->value, ((p->x / 10) << 1) & 0xE);
    }
    EXPECT_EQ(columns, c.columns) << c.edge;
  }
  // A steady clock: only the points whose glitch word has the clock bit.
  bus->clockSlope_ = 1;
  Scripted glitches(b, {{0, 0, 0}, {10, 2, 1}, {20, 4, 0}, {30, 6, 1}});
  cStateDigitalDisplayIterator it(b, &glitches);
  it.Seek();
  std::vector<int32_t> columns;
  while (const sDigitalPoint* p = it.Next()) columns.push_back(p->x);
  EXPECT_EQ(columns, (std::vector<int32_t>{10, 30}));
}

TEST_F(SignalFamiliesTest, ABusWithoutBitsDrawsNothing) {
  cBusSignal* bus = g_pSignalMgr->Bus(0);
  bus->clockSource_ = -1;
  for (int32_t mask : {0, 0xF}) {
    bus->SetBitMask(mask);
    DrawnSignals().Clear();
    cScopeSignal* b = Words(kFirstBus, Ramp(kPoints));
    b->SetVerticalChangeBitsOr(kDisplayChanged, 0);
    b->Redisplay();
    EXPECT_EQ(DrawnSignals().Test(kFirstBus), mask != 0) << mask;
  }
}

TEST_F(SignalFamiliesTest, HistogramCountsBecomeRowsOfItsArea) {
  cScopeSignal* h = g_pSignalMgr->Signal(kHistogram);
  h->CreateWindowSigs();
  h->SetKind(6, kContextCurrent);
  h->RecreateDisplay();
  auto* d = dynamic_cast<cHistogramSignalDisplay*>(h->GetDisplay());
  ASSERT_NE(d, nullptr);
  cWindowSig* ws = h->GetWindowSig(0);
  ws->firstCode = 0;
  ws->rowOfFirstCode = 300;
  ws->rowOfLastCode = 100;
  ws->pixelsPerCode = -0.5f;
  struct Case {
    int32_t count;
    int32_t row;
  } linear[] = {{0, 300}, {100, 250}, {400, 100}, {1000, 100}, {0x79000000, 300},
                {0x7E000000, 100}, {-50, 300}};
  for (const Case& c : linear) EXPECT_EQ(d->BinToY(c.count, 0), c.row) << c.count;
  // Logarithmic: a decade every 100 codes from a count of 1.
  g_SignalAnalysis[kHistogram].verticalScaleMode = 1;
  h->SetLastIndex(10, 2);
  ws->logScaleFactor = 100.0f;
  ws->logOffset = 0.0f;
  const Case decades[] = {{1, 300}, {10, 250}, {100, 200}, {0, 300}};
  for (const Case& c : decades) EXPECT_EQ(d->BinToY(c.count, 0), c.row) << c.count;
  // Along the value axis the result is held between the first code's and the last code's.
  g_SignalAnalysis[kHistogram].verticalScaleMode = 0;
  h->SetKind(5, kContextCurrent);
  ws->rowOfFirstCode = 0;
  ws->rowOfLastCode = 400;
  ws->pixelsPerCode = 1.0f;
  EXPECT_EQ(d->BinToY(100, 0), 100);
  EXPECT_EQ(d->BinToY(1000, 0), 400);
  EXPECT_EQ(d->BinToY(-5, 0), 0);
}

TEST_F(SignalFamiliesTest, AHistogramWindowWithoutSamplesDrawsNothing) {
  cScopeSignal* h = g_pSignalMgr->Signal(kHistogram);
  h->CreateWindowSigs();
  h->SetKind(6, kContextCurrent);
  h->SetAcquiredDataCount(1);
  h->SetCurrentContext(0);
  cDispHorzHistogram bars(h);
  for (int32_t status : {kWindowNothingInside, kWindowDataBeyondHigh, kWindowValid}) {
    DrawnSignals().Clear();
    h->GetWindowSig(0)->X().status = status;
    bars.Draw(0);
    EXPECT_EQ(DrawnSignals().Test(kHistogram), status == kWindowValid) << status;
  }
}

// Bars are updated through the cache only while no other signal of the histogram's colour slot
// (the memories share it) is shown; otherwise every pass draws whole bars.
TEST_F(SignalFamiliesTest, AShownMemoryKeepsTheHistogramFromItsCache) {
  cScopeSignal* h = g_pSignalMgr->Signal(kHistogram);
  h->CreateWindowSigs();
  cDispHorzHistogram bars(h);
  for (int32_t id = kFirstMemory; id < kFirstFunction; ++id) DisplaySignalOff(id, 0);
  EXPECT_TRUE(bars.CacheUsable());
  SetDisplayFlags(kFirstMemory + 2, 1, DisplayFlags(kFirstMemory + 2, 1) | kShownInWindow);
  EXPECT_FALSE(bars.CacheUsable());
}

TEST_F(SignalFamiliesTest, NewDimPeaksSettingsRebuildTheStrategyAndKeepThePicture) {
  s->Redisplay();
  auto* d = DisplayOf(s);
  const cDisplayStrategy* before = d->GetStrategy(0);
  ASSERT_NE(before, nullptr);
  const std::vector<uint16_t> picture = Picture();
  g_DisplayDebug.taviSlope = 2.5f;
  g_DisplayDebug.taviThreshold = 9;
  s->Redisplay();
  EXPECT_NE(d->GetStrategy(0), before);
  EXPECT_EQ(Picture(), picture);
}

TEST_F(SignalFamiliesTest, TheEyeFoldsEveryUnitIntervalOntoOne) {
  Folding& f = InstallFolding();
  ShowSawtooth(f);
  for (int32_t k = 1; k <= 8; ++k) f.times.push_back(k * 100e-6);
  const std::vector<uint16_t> folded = Fold();
  EXPECT_TRUE(DrawnSignals().Test(0));
  EXPECT_EQ(f.percents.size(), 8u);
  f.times = {300e-6};
  const std::vector<uint16_t> single = Fold();
  int32_t lit = 0;
  for (uint16_t w : single) lit += w != 0;
  EXPECT_GT(lit, 50);
  EXPECT_EQ(folded, single);
  EXPECT_NEAR(s->GetTimeCenter(0), 0.0, 1e-12);  // the window is back where it was
}

// Under the real-time eye the colour-grade database still counts the signal's drawn points:
// the folding display hands out those of the plain display inside it.
TEST_F(SignalFamiliesTest, TheEyeHandsOutThePointsOfItsInnerDisplay) {
  Folding& f = InstallFolding();
  ShowSawtooth(f);
  auto points = [](cSignalDisplay& d, bool batched) {
    std::vector<std::pair<int32_t, int32_t>> out;
    d.RestartPoints();
    if (batched) {
      sPlotPoint batch[7];
      for (int32_t n = 0; (n = d.NextPoints(batch, 7)) > 0;)
        for (int32_t i = 0; i < n; ++i) out.emplace_back(batch[i].column, batch[i].row);
    } else {
      for (int32_t x = 0, y = 0; d.NextPoint(&x, &y);) out.emplace_back(x, y);
    }
    return out;
  };
  auto* eye = dynamic_cast<cMaskFoldingSignalDisplay*>(s->GetDisplay());
  ASSERT_NE(eye, nullptr);
  Fold();  // drawn once: the window is worked out
  const auto inner = points(*eye->Inner(), false);
  EXPECT_GT(inner.size(), 50u);
  EXPECT_EQ(points(*eye, false), inner);
  EXPECT_EQ(points(*eye, true), inner);
}

TEST_F(SignalFamiliesTest, TheEyeKeepsTheIntervalsItIsAskedForAndStopsOnCancel) {
  Folding& f = InstallFolding();
  ShowSawtooth(f);
  f.times = {100e-6, 200e-6, 300e-6, 400e-6, 500e-6};
  f.oneSided = {false, true, false, true, false};
  f.state = kJitterStateRunning;
  struct Case {
    int32_t edges;
    std::vector<double> percents;
  } cases[] = {{kFoldNoTransition, {20, 60}}, {kFoldTransition, {40, 80}}, {kFoldAll, {0, 20, 40, 60, 80}}};
  for (const Case& c : cases) {
    f.edges = c.edges;
    f.percents.clear();
    Fold();
    EXPECT_EQ(f.percents, c.percents) << c.edges;
  }
  // A cancel ends the folding after the interval it came with; the window goes back.
  f.state = 0;
  f.cancelAt = 3;
  f.percents.clear();
  Fold();
  EXPECT_EQ(f.percents, (std::vector<double>{0, 20, 40}));
  EXPECT_NEAR(s->GetTimeCenter(0), 0.0, 1e-12);
  // Times outside the record or out of order fold nothing.
  f.cancelAt = -1;
  f.times = {-5e-6, 2e-3, 300e-6, 200e-6, 400e-6};
  f.percents.clear();
  Fold();
  EXPECT_EQ(f.percents, (std::vector<double>{40, 80}));
}

}  // namespace signal_families_test
