#include <gtest/gtest.h>

#include <vector>

#include "core/signal_set.h"
#include "signals/constant_sets.h"

namespace {

std::vector<int32_t> Members(const sSignalSet& s) {
  std::vector<int32_t> out;
  sSignalSetIter it(s);
  int32_t id = -1;
  while (it.Next(id)) out.push_back(id);
  return out;
}

std::vector<int32_t> Span(int32_t first, int32_t last) {
  std::vector<int32_t> v;
  for (int32_t i = first; i <= last; ++i) v.push_back(i);
  return v;
}

TEST(SignalSet, Constructors) {
  struct Case {
    const char* what;
    sSignalSet set;
    uint32_t highest;
    std::vector<int32_t> members;
  };
  const int32_t ids[] = {9, 2, 2, 40};
  const Case cases[] = {
      {"default", sSignalSet(), 127, {}},
      {"size only", sSignalSet(56), 55, {}},
      {"full 56", sSignalSet(56, 56), 55, Span(0, 55)},
      {"single 3", sSignalSet(56, 3), 55, {3}},
      {"range", sSignalSet(44, 5, 8), 43, {5, 6, 7, 8}},
      {"empty range", sSignalSet(44, 8, 5), 43, {}},
      {"list", sSignalSet(64, ids, 4), 63, {2, 9, 40}},
      {"full 128", sSignalSet(128, 128), 127, Span(0, 127)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.set.highest, c.highest);
    EXPECT_EQ(Members(c.set), c.members);
    EXPECT_EQ(c.set.Count(), static_cast<int32_t>(c.members.size()));
  }
}

TEST(SignalSet, MembersAboveHighestCountButAreNotReached) {
  sSignalSet s(56);
  s.Add(100);
  EXPECT_EQ(s.Count(), 1);
  EXPECT_FALSE(s.IsEmpty());
  EXPECT_TRUE(s.Test(100));
  EXPECT_FALSE(s.Contains(100));
  EXPECT_TRUE(Members(s).empty());
  s.Complement();
  EXPECT_FALSE(s.Test(100));
  EXPECT_EQ(Members(s), Span(0, 55));

  sSignalSet t(56);
  t.Add(56);
  EXPECT_FALSE(t.Contains(56));  // highest + 1
  EXPECT_FALSE(t.Contains(-1));
}

TEST(SignalSet, IdsOutsideTheWordsAreIgnored) {
  sSignalSet s;
  for (int32_t id : {-1, -200, 128, 1000}) {
    s.Add(id);
    EXPECT_FALSE(s.Test(id));
    s.Remove(id);
  }
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(sSignalSet(0).highest, 0u);
  EXPECT_EQ(sSignalSet(500).highest, 127u);
}

TEST(SignalSet, Complement) {
  struct Case {
    sSignalSet set;
    std::vector<int32_t> members;
  };
  const Case cases[] = {
      {sSignalSet(33), Span(0, 32)},
      {sSignalSet(32), Span(0, 31)},
      {sSignalSet(128, 128), {}},
      {sSignalSet(4, 1), {0, 2, 3}},
  };
  for (const Case& c : cases) {
    sSignalSet s = c.set.Complemented();
    EXPECT_EQ(Members(s), c.members);
    EXPECT_EQ(s.Count(), static_cast<int32_t>(c.members.size()));
  }
}

TEST(SignalSet, BinaryOperationsKeepTheLeftSize) {
  sSignalSet a(44, 3);
  sSignalSet b(128, 100);
  b.Add(2);
  sSignalSet u = sSignalSet::Union(a, b);
  EXPECT_EQ(u.highest, 43u);
  EXPECT_TRUE(u.Test(100));
  EXPECT_EQ(Members(u), (std::vector<int32_t>{2, 3}));

  a.UnionWith(a);
  EXPECT_EQ(Members(a), std::vector<int32_t>{3});
  a.UnionWith(b).IntersectWith(sSignalSet(44, 2));
  EXPECT_EQ(Members(a), std::vector<int32_t>{2});
  a.Clear();
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.highest, 43u);
}

TEST(SignalSetIter, EmptyResetAndChannelGroups) {
  sSignalSet empty(56);
  sSignalSetIter it(empty);
  int32_t out = 77;
  EXPECT_FALSE(it.Next(out));
  EXPECT_EQ(out, 77);

  const int32_t ids[] = {0, 2, 5, 9, 21, 30};
  sSignalSet s(56, ids, 6);
  sSignalSetIter g(s);
  std::vector<int32_t> groups;
  int32_t group = -1;
  while (g.NextChannelGroup(group)) groups.push_back(group);
  EXPECT_EQ(groups, (std::vector<int32_t>{0, 2, 4, 5}));

  sSignalSetIter again(s);
  int32_t id = -1;
  ASSERT_TRUE(again.Next(id));
  ASSERT_TRUE(again.Next(id));
  EXPECT_EQ(id, 2);
  again.Reset();
  ASSERT_TRUE(again.Next(id));
  EXPECT_EQ(id, 0);
}

TEST(ConstantSets, SharedSets) {
  EXPECT_EQ(Members(g_AllSignalsButSerialTrigger), Span(0, 54));
  EXPECT_EQ(Members(g_DigitalChannelSet), Span(4, 35));
  EXPECT_EQ(g_DigitalChannelSet.highest, 35u);
  EXPECT_EQ(Members(g_AnalogChannelNumbers), Span(0, 3));
  EXPECT_EQ(Members(g_EverInstalledChannels), std::vector<int32_t>{37});
  EXPECT_EQ(g_EverInstalledChannels.highest, 37u);
  EXPECT_EQ(Members(g_HistogramNumbers), std::vector<int32_t>{0});
  EXPECT_EQ(Members(g_ExistingSources), Span(0, 3));
}

TEST(ConstantSets, OperatorKinds) {
  constexpr int32_t kAverage = 0, kPeak = 1, kAdd = 10, kDivide = 13, kVersus = 14,
                    kIntegrate = 15, kDifferentiate = 16, kFftMag = 19, kFftPhase = 21,
                    kMeasurement = 22, kSmoothing = 23, kMarkers = 24;
  EXPECT_TRUE(OperatorSourceKinds(kVersus).Contains(kAverage));
  EXPECT_FALSE(OperatorSourceKinds(kVersus).Contains(kPeak));
  for (int32_t k = kAdd; k <= kDivide; ++k) {
    EXPECT_TRUE(OperatorSourceKinds(k).Contains(kAverage));
    EXPECT_TRUE(OperatorSourceKinds(k).Contains(kPeak));
  }
  for (int32_t k : {kIntegrate, kDifferentiate}) {
    EXPECT_TRUE(OperatorSourceKinds(k).Contains(kSmoothing));
    EXPECT_FALSE(OperatorSourceKinds(k).Contains(kMeasurement));
    EXPECT_FALSE(OperatorSourceKinds(k).Contains(kMarkers));
  }
  EXPECT_EQ(Members(OperatorOperandModes(kFftPhase)), std::vector<int32_t>{4});
  EXPECT_EQ(Members(OperatorOperandModes(kFftMag)), (std::vector<int32_t>{4, 5}));
  for (int32_t k : {1, 2, 7, 22}) EXPECT_TRUE(OperatorSourceKinds(k).IsEmpty()) << k;
  EXPECT_TRUE(OperatorSourceKinds(33).IsEmpty());
  EXPECT_TRUE(OperatorOperandModes(-1).IsEmpty());
}

TEST(ConstantSets, MeasurementCategories) {
  EXPECT_TRUE(MeasurementCategorySources(0).Contains(39));
  EXPECT_FALSE(MeasurementCategorySources(0).Contains(40));
  EXPECT_TRUE(MeasurementCategorySources(7).IsEmpty());
  EXPECT_EQ(Members(MeasurementCategorySources(9)), (std::vector<int32_t>{40, 41, 42, 43, 52}));
  EXPECT_EQ(Members(MeasurementCategorySources(10)), std::vector<int32_t>{53});
  EXPECT_EQ(Members(MeasurementCategorySources(11)), Span(0, 54));
  EXPECT_TRUE(MeasurementCategorySources(13).IsEmpty());
}

}  // namespace

namespace {

TEST(ConstantSets, MeasurementSourceKinds) {
  // "MeasEnsCnt" takes every kind but the digital markers (24), which only the binary readout
  // and clock recovery take.
  const sSignalSet& ensemble = MeasurementSourceKinds(kMeasKindsEnsemble);
  for (int32_t k = 0; k < 33; ++k) EXPECT_EQ(ensemble.Contains(k), k != 24) << k;
  EXPECT_EQ(Members(MeasurementSourceKinds(kMeasKindsDigitalMarkers)), std::vector<int32_t>{24});
  EXPECT_EQ(Members(MeasurementSourceKinds(kMeasKindsHistogram)), (std::vector<int32_t>{5, 6, 7}));
  EXPECT_TRUE(MeasurementSourceKinds(kMeasKindsNone).IsEmpty());
  EXPECT_TRUE(MeasurementSourceKinds(kMeasKindSetCount).IsEmpty());
  EXPECT_FALSE(MeasurementSourceKinds(kMeasKindsTiming).Contains(24));
  EXPECT_TRUE(MeasurementSourceKinds(kMeasKindsThreshold).Contains(4));
  for (int32_t i = 0; i < kMeasKindSetCount; ++i)
    EXPECT_EQ(MeasurementSourceKinds(i).highest, 32u) << i;
}

}  // namespace
