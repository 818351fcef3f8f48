// The ring set-up: the acquired, dropped and re-arm sets, the ring built anew and its records
// sent back to their first trigger, over a settings double.
#include "acquisition/acq_ring_setup.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "acquisition/acq_loop.h"
#include "core/analysis_requests.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_mgr.h"

namespace acq_ring_setup_test {

sSignalSet Set(int32_t size, std::initializer_list<int32_t> ids) {
  sSignalSet s(size);
  for (int32_t id : ids) s.Add(id);
  return s;
}

// The settings as a test sets them.
struct Settings : cAcqRingNeighbours {
  sSignalSet DisplayedChannels() override { return displayed; }
  sSignalSet ExtraChannels() override { return extra; }
  bool AdvancedTriggerMode5() override { return mode5; }
  sSignalSet TriggerSources() override { return triggers; }
  sSignalSet ExternalTriggerInputs() override { return external; }
  // A control other than 4 and 5 of group 2 reads as 0, so set-up code that asks for a further
  // setting gets a zero and no test fails on the lookup itself.
  int32_t ControlInt(int32_t group, int32_t id) override {
    if (group == 2 && id == 4) return realTime;
    if (group == 2 && id == 5) return averaging;
    return 0;
  }
  sSignalSet displayed{36}, extra{36}, triggers{38}, external{38};
  bool mode5 = false;
  uint32_t DisplayChangeBits(int32_t id) override { return display[id & 63]; }
  void SetDisplayChangeBits(int32_t id, uint32_t bits) override { display[id & 63] = bits; }
  int32_t realTime = 1, averaging = 0;
  uint32_t display[64] = {};
};

// The display change bits the re-arm set gives its channels.
struct MarkedChannels : cAnalysisNeighbours {
  // Bits pile up by OR and only for context 10. A mark made in another context, or for a signal
  // outside 0 to 63, is dropped silently, so a test that finds no mark may be looking at the wrong
  // context.
  void AddChangeBits(int32_t signal, uint32_t bits, int32_t context) override {
    if (context == 10 && signal >= 0 && signal < 64) marked[signal] |= bits;
  }
  uint32_t marked[64] = {};
};

struct RingSetup : ::testing::Test {
  // The signal manager comes first because ClearChangeBits reaches the signals through it and does
  // nothing without one. The three sets are globals that outlive a test, so they are emptied
  // before the ring is initialised.
  void SetUp() override {
    EnsureSignalMgr(sSignalMgrConfig());
    auto s = std::make_unique<Settings>();
    settings = s.get();
    // Ownership goes with the move, so the raw pointer has to be taken beforehand and is good only
    // while this double stays installed.
    InstallAcqRingNeighbours(std::move(s));
    auto a = std::make_unique<MarkedChannels>();
    analysis = a.get();
    InstallAnalysisNeighbours(std::move(a));
    g_AcquiredChannels.Clear();
    g_DroppedChannels.Clear();
    g_RearmChannels.Clear();
    InitAcqRing();
    // Taking the request also clears it, so a test reads only what its own set-up armed.
    TakeFirstTrigAction();
    ClearChangeBits();
  }
  void TearDown() override {
    for (int32_t id = 0; id < 36; ++id) SetAnalysedForReaders(id, false);
    ClearChangeBits();
    InitAcqRing();
    TakeFirstTrigAction();
    InstallAcqRingNeighbours(nullptr);
    InstallAnalysisNeighbours(nullptr);
    DeleteSignalMgr();
  }
  static void ClearChangeBits() {
    for (int32_t id = 0; id < 36; ++id)
      if (cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr)
        for (const int32_t c : {kContextIncoming1, kContextIncoming2, kContextIncomingCurrent}) {
          s->SetHorizontalChangeBits(0, c);
          s->SetVerticalChangeBits(0, c);
        }
  }
  uint32_t DisplayBits(int32_t id) const { return settings->display[id]; }
  Settings* settings = nullptr;
  MarkedChannels* analysis = nullptr;
};

// In the mode 5 case, display {0} and trigger sources {2, 36, 37} give {0, 2}: Aux and Line are no
// channels and stay out. The first case has source 2 as well, but with the mode off it is not
// acquired. The cases run on one fixture, so a ring size of 1 after a rebuild also shows that old
// records are replaced.
TEST_F(RingSetup, TheRingAcquiresTheDisplayedExtraAndModeFiveTriggerChannels) {
  const struct {
    const char* what;
    sSignalSet displayed, extra, triggers;
    bool mode5;
    sSignalSet acquired;
  } cases[] = {
      {"displayed", Set(36, {0, 1}), Set(36, {}), Set(38, {2}), false, Set(36, {0, 1})},
      {"extra", Set(36, {0}), Set(36, {3}), Set(38, {}), false, Set(36, {0, 3})},
      {"mode 5 source", Set(36, {0}), Set(36, {}), Set(38, {2, 36, 37}), true, Set(36, {0, 2})},
      {"mode 5, Aux and Line alone", Set(36, {}), Set(36, {}), Set(38, {36, 37}), true, Set(36, {})},
  };
  for (const auto& c : cases) {
    settings->displayed = c.displayed;
    settings->extra = c.extra;
    settings->triggers = c.triggers;
    settings->mode5 = c.mode5;
    ConstructAcqRing();
    EXPECT_FALSE(MembersDiffer(g_AcquiredChannels, c.acquired)) << c.what;
    if (c.acquired.IsEmpty()) {
      EXPECT_EQ(AcqRingSize(), 0) << c.what;
      continue;
    }
    ASSERT_EQ(AcqRingSize(), 1) << c.what;
    const sAcqRecord* r = AcqRingRecord(0);
    EXPECT_FALSE(MembersDiffer(r->sources, c.acquired)) << c.what;
    EXPECT_FALSE(MembersDiffer(r->savedSources, c.acquired)) << c.what;
    EXPECT_EQ(r->pending, 1) << c.what;
    EXPECT_EQ(r->currentLoop, &cFindFirstTrig::Instance()) << c.what;
    // Exactly the single-precision period, and none in mode 5.
    EXPECT_EQ(r->statusTimeout, c.mode5 ? 0.0 : 0.029999999329447746) << c.what;
    EXPECT_TRUE(g_RearmChannels.IsEmpty()) << c.what;
  }
}

// A channel acquired although it is not displayed (an operand of a displayed function) is
// analysed for the signals that read it; it stops being so once it is displayed or no longer
// acquired.
TEST_F(RingSetup, AChannelAcquiredButNotDisplayedIsAnalysedForItsReaders) {
  auto forReaders = [](int32_t id) {
    return (SignalAnalysisRecord(id)->windowMask & kAnalysedForReaders) != 0u;
  };
  // The order of the rows matters, because the mark on id 1 must be set, removed, set, removed and
  // set again by consecutive builds. Id 0 is either displayed or not acquired in each row, so it
  // never gets the mark.
  const struct {
    const char* what;
    sSignalSet displayed, extra;
    bool channel2;
  } cases[] = {
      {"an extra channel not displayed", Set(36, {0}), Set(36, {1}), true},
      {"displayed as well", Set(36, {0, 1}), Set(36, {1}), false},
      {"extra again", Set(36, {0}), Set(36, {1}), true},
      {"no longer acquired", Set(36, {0}), Set(36, {}), false},
      {"alone and not displayed", Set(36, {}), Set(36, {1}), true},
  };
  for (const auto& c : cases) {
    settings->displayed = c.displayed;
    settings->extra = c.extra;
    ConstructAcqRing();
    EXPECT_EQ(forReaders(1), c.channel2) << c.what;
    EXPECT_FALSE(forReaders(0)) << c.what;
  }
}

TEST_F(RingSetup, ChannelsLeavingAcquisitionAreDroppedUntilTheyComeBack) {
  settings->displayed = Set(36, {0, 1});
  ConstructAcqRing();
  EXPECT_TRUE(g_DroppedChannels.IsEmpty());
  settings->displayed = Set(36, {0});
  ConstructAcqRing();
  EXPECT_FALSE(MembersDiffer(g_DroppedChannels, Set(36, {1})));
  ASSERT_EQ(AcqRingSize(), 1);
  EXPECT_FALSE(MembersDiffer(AcqRingRecord(0)->sources, Set(36, {0})));
  settings->displayed = Set(36, {0, 1});
  ConstructAcqRing();
  EXPECT_TRUE(g_DroppedChannels.IsEmpty());
  EXPECT_FALSE(MembersDiffer(AcqRingRecord(0)->sources, Set(36, {0, 1})));
  // Every channel off: no record, nothing to re-arm, the old channels dropped.
  g_RearmChannels.Add(0);
  settings->displayed = Set(36, {});
  ConstructAcqRing();
  EXPECT_EQ(AcqRingSize(), 0);
  // Channel 0 was put in by hand just before, so an empty set shows that the rebuild removes it
  // even when it makes no record.
  EXPECT_TRUE(g_RearmChannels.IsEmpty());
  EXPECT_FALSE(MembersDiffer(g_DroppedChannels, Set(36, {0, 1})));
}

TEST_F(RingSetup, OnlyAChangedAcquiredSetArmsTheFirstTriggerRequest) {
  settings->displayed = Set(36, {0});
  settings->realTime = 1;
  ConstructAcqRing();
  // The value is the real-time setting, 1 or 0, and -1 means that no request is armed; 0 is
  // therefore a real answer and must not be taken for none.
  EXPECT_EQ(TakeFirstTrigAction(), 1);
  ConstructAcqRing();
  EXPECT_EQ(TakeFirstTrigAction(), -1) << "the same channels";
  settings->displayed = Set(36, {0, 2});
  settings->realTime = 0;
  ConstructAcqRing();
  EXPECT_EQ(TakeFirstTrigAction(), 0) << "equivalent time";
}

TEST_F(RingSetup, TheRecordCarriesTheAveraging) {
  settings->displayed = Set(36, {0});
  // Only 1 counts as averaging: 2 gives 0. Starting with 1 lets the later turns show a flag left
  // over from the previous record.
  for (const int32_t averaging : {1, 0, 2}) {
    settings->averaging = averaging;
    ConstructAcqRing();
    ASSERT_EQ(AcqRingSize(), 1);
    EXPECT_EQ(AcqRingRecord(0)->averaging, averaging == 1 ? 1 : 0) << averaging;
  }
}

TEST_F(RingSetup, MarkingWithARearmSetThatMeetsNoRecordChangesNothing) {
  settings->displayed = Set(36, {0});
  ConstructAcqRing();
  sAcqRecord* r = AcqRingRecord(0);
  // A new record has pending 1 and the first-trigger loop. Moving it off both values lets an
  // unwanted reset show up below.
  r->pending = 0;
  r->currentLoop = &cReportNextTrig::Instance();
  g_RearmChannels.Add(3);
  MarkAcqRing();
  EXPECT_EQ(r->pending, 0);
  EXPECT_EQ(r->currentLoop, &cReportNextTrig::Instance());
  EXPECT_EQ(AcqRingCursor(), 0);
  EXPECT_TRUE(AcqRingAtMark());
  EXPECT_TRUE(g_RearmChannels.IsEmpty());
}

TEST_F(RingSetup, APendingChangeSendsEveryRecordBackToItsFirstTrigger) {
  settings->displayed = Set(36, {0, 1});
  ConstructAcqRing();
  sAcqRecord* r = AcqRingRecord(0);
  // The window number is added to kContextIncoming1 to pick the context. Only channel id 1
  // changes, yet the whole acquired set {0, 1} goes into the re-arm set, and MarkAcqRing then
  // resets the record.
  for (const int32_t window : {0, 1}) {
    r->pending = 0;
    r->currentLoop = &cReportNextTrig::Instance();
    ClearChangeBits();
    g_pSignalMgr->Signal(1)->SetHorizontalChangeBits(0x800, kContextIncoming1 + window);
    EXPECT_EQ(CheckRearmAllChannels(), 1) << window;
    EXPECT_FALSE(MembersDiffer(g_RearmChannels, g_AcquiredChannels)) << window;
    MarkAcqRing();
    EXPECT_EQ(r->pending, 1) << window;
    EXPECT_EQ(r->currentLoop, &cFindFirstTrig::Instance()) << window;
  }
  // Without a pending change the re-arm set keeps only acquired channels.
  ClearChangeBits();
  g_RearmChannels = Set(36, {1, 5});
  // Id 5 is not acquired, so {1, 5} shrinks to {1}; a return of 0 means no full re-arm, not that
  // the set is empty.
  EXPECT_EQ(CheckRearmAllChannels(), 0);
  EXPECT_FALSE(MembersDiffer(g_RearmChannels, Set(36, {1})));
}

TEST_F(RingSetup, AChangedTriggerSourceIsHandledByWhatItIs) {
  settings->displayed = Set(36, {0});
  ConstructAcqRing();
  // 0x5A24 in all. A source that is not acquired loses the low twelve bits and gains 0x81, giving
  // 0x5081; an external input ends at 0x5000; an acquired one keeps 0x5A24. Source 3 is not
  // acquired either, so being external is what decides there.
  const uint32_t old = 0x5A20 | 0x4;
  const struct {
    const char* what;
    bool external;
    int32_t source;
    uint32_t bits;
  } cases[] = {{"not acquired", false, 2, (old & ~0xFFFu) | 0x81},
               {"external input", true, 3, old & ~0xFFFu},
               {"acquired", false, 0, old}};
  for (const auto& c : cases) {
    // Without this, bit 64 left by the previous case would satisfy the last check.
    ClearChangeBits();
    settings->external = c.external ? Set(38, {c.source}) : Set(38, {});
    settings->triggers = Set(38, {c.source});
    settings->display[c.source] = old;
    CheckRearmAllChannels();
    EXPECT_EQ(DisplayBits(c.source), c.bits) << c.what;
    EXPECT_NE(g_pSignalMgr->Signal(0)->GetHorizontalChangeBits(kContextIncoming1) & 64u, 0u)
        << c.what << ": the trigger change reaches window 0";
  }
}

TEST_F(RingSetup, AChannelNewlyAcquiredWithAChangeIsReArmedAndMarkedForAFreshStart) {
  settings->displayed = Set(36, {0});
  ConstructAcqRing();
  ClearChangeBits();
  // Channel 2 comes on with a display change; no window change is pending.
  settings->display[1] = 0x1;
  settings->displayed = Set(36, {0, 1});
  // Called directly, so the re-arm set can be examined before the ring is marked with it. Id 0 was
  // acquired already and must stay unmarked.
  ASSERT_EQ(SetUpAcqChannels(), 1);
  EXPECT_FALSE(MembersDiffer(g_RearmChannels, Set(36, {1})));
  EXPECT_NE(analysis->marked[1] & 2u, 0u) << "the re-arm set applied";
  EXPECT_EQ(analysis->marked[0], 0u);
  g_RearmChannels.Clear();
}

}  // namespace acq_ring_setup_test
