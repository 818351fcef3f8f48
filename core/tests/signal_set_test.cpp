/*
 * Checks a set of signal ids held as bits for ids 0 to 127, together with its iterator. Each set
 * also has a highest id, which limits what Contains and the iterator reach but not what Test and
 * Count see, and several tests turn on that difference. Contents are compared through the Members
 * and Span helpers, which turn a set or a run of ids into a plain vector.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/signal_set.h"
#include "core/tests/signal_set_members.h"

namespace {

using signal_set_members::Members;
using signal_set_members::Span;

TEST(SignalSet, Constructors) {
  struct Case {
    const char* what;
    sSignalSet set;
    uint32_t highest;
    std::vector<int32_t> members;
  };
  // Unsorted and with 2 given twice: the set counts three members and the iterator yields them in
  // ascending order.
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
  // The size of 56 makes 55 the highest id, yet the bit for 100 is still stored.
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
  // A size of 0 gives highest 0 instead of wrapping below zero, and sizes above 128 are held to
  // 127.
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
    // Count also sees bits above highest, so it would exceed the member list if complementing left
    // any set there: the empty set of size 33 must give 33, not 128.
    EXPECT_EQ(s.Count(), static_cast<int32_t>(c.members.size()));
  }
}

TEST(SignalSet, BinaryOperationsKeepTheLeftSize) {
  sSignalSet a(44, 3);
  sSignalSet b(128, 100);
  b.Add(2);
  // The result takes highest 43 from the left operand, so 100 is stored but not listed.
  sSignalSet u = sSignalSet::Union(a, b);
  EXPECT_EQ(u.highest, 43u);
  EXPECT_TRUE(u.Test(100));
  EXPECT_EQ(Members(u), (std::vector<int32_t>{2, 3}));

  a.UnionWith(a);
  EXPECT_EQ(Members(a), std::vector<int32_t>{3});
  // The union gives 2, 3 and 100, and the intersection with {2} leaves only 2.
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
  // Ids 0 and 2 are groups of their own, while the four ids from 5 to 30 share groups 4 and 5,
  // each reported once.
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

}  // namespace
