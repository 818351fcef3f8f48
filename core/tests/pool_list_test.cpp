#include "core/pool_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

struct Pair {
  uint32_t a;
  uint32_t b;
};

std::vector<std::pair<uint32_t, uint32_t>> Pairs(const cPoolList& list) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (void* p = list.First(); p; p = list.Next(p)) {
    Pair v;
    std::memcpy(&v, p, sizeof v);
    out.emplace_back(v.a, v.b);
  }
  return out;
}

std::vector<uint32_t> Words(const cPoolList& list) {
  std::vector<uint32_t> out;
  for (void* p = list.First(); p; p = list.Next(p)) out.push_back(*static_cast<uint32_t*>(p));
  return out;
}

TEST(PoolListTest, FullPoolFailsUntilAnElementIsRemoved) {
  cPoolList list;
  list.Init(2, sizeof(uint32_t));
  const uint32_t one = 1, two = 2, three = 3;
  void* first = list.InsertAfter(nullptr, &one);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(list.InsertAfter(nullptr, &two), nullptr);
  EXPECT_EQ(list.ErrorCode(), 0u);
  EXPECT_EQ(list.InsertAfter(nullptr, &three), nullptr);
  EXPECT_EQ(list.ErrorCode(), cPoolList::kErrorFull);
  EXPECT_EQ(list.Count(), 2u);

  EXPECT_EQ(list.Remove(first), first);
  EXPECT_NE(list.InsertAfter(nullptr, &three), nullptr);
  EXPECT_EQ(Words(list), (std::vector<uint32_t>{2, 3}));
  // The error code stays until the next Init.
  EXPECT_EQ(list.ErrorCode(), cPoolList::kErrorFull);
  list.Init(2, sizeof(uint32_t));
  EXPECT_EQ(list.ErrorCode(), 0u);
  EXPECT_TRUE(list.IsEmpty());
}

TEST(PoolListTest, RemoveFromEmptyListSetsErrorTwo) {
  cPoolList list;
  list.Init(4, 8);
  const uint64_t v = 7;
  void* p = list.InsertBefore(nullptr, &v);
  ASSERT_NE(list.Remove(p), nullptr);
  EXPECT_EQ(list.Remove(p), nullptr);
  EXPECT_EQ(list.ErrorCode(), cPoolList::kErrorEmpty);
}

TEST(PoolListTest, InsertBeforeAndAfterLinkBothWays) {
  cPoolList list;
  list.Init(8, sizeof(uint32_t));
  const uint32_t v[] = {1, 2, 3, 4, 5};
  void* two = list.InsertAfter(nullptr, &v[1]);     // [2]
  list.InsertBefore(nullptr, &v[0]);                // [1 2]  head
  void* four = list.InsertAfter(two, &v[3]);        // [1 2 4]
  list.InsertBefore(four, &v[2]);                   // [1 2 3 4]
  list.InsertAfter(four, &v[4]);                    // [1 2 3 4 5]  tail
  EXPECT_EQ(Words(list), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  std::vector<uint32_t> back;
  for (void* p = list.Last(); p; p = list.Prev(p)) back.push_back(*static_cast<uint32_t*>(p));
  EXPECT_EQ(back, (std::vector<uint32_t>{5, 4, 3, 2, 1}));

  // Removing the head, the tail and a middle element keeps both directions consistent.
  list.Remove(list.First());
  list.Remove(list.Last());
  list.Remove(four);
  EXPECT_EQ(Words(list), (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(*static_cast<uint32_t*>(list.Prev(list.Last())), 2u);
  EXPECT_EQ(list.Count(), 2u);
}

TEST(PoolListTest, PointersThatAreNoElementsAreRefused) {
  cPoolList list;
  list.Init(3, 12);
  const uint8_t data[12] = {9};
  void* p = list.InsertAfter(nullptr, data);
  ASSERT_NE(p, nullptr);
  uint8_t outside[12] = {};
  EXPECT_EQ(list.Remove(outside), nullptr);
  EXPECT_EQ(list.Remove(static_cast<uint8_t*>(p) + 4), nullptr);
  EXPECT_EQ(list.InsertAfter(outside, data), nullptr);
  EXPECT_EQ(list.Next(outside), nullptr);
  ASSERT_EQ(list.Remove(p), p);
  EXPECT_EQ(list.Count(), 0u);
  // A removed element is no longer one of the list's.
  EXPECT_EQ(list.InsertAfter(nullptr, data), p);  // the node is reused
  list.Remove(p);
  EXPECT_EQ(list.Next(p), nullptr);
}

TEST(PoolListTest, PayloadsAreAlignedForRecordsOfDoubles) {
  cPoolList list;
  list.Init(5, 13);
  const uint8_t data[13] = {};
  for (int i = 0; i < 5; ++i) {
    void* p = list.InsertAfter(nullptr, data);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
  }
}

TEST(PoolListTest, OrderedInsertionKeepsDuplicatesInArrivalOrder) {
  cPoolList list;
  list.Init(8, sizeof(Pair));
  for (Pair p : {Pair{2, 5}, Pair{1, 9}, Pair{2, 1}, Pair{2, 5}}) {
    ASSERT_NE(list.InsertOrdered(cPoolList::kOrderedKeepDuplicates, cPoolList::kKeyDwordPair, &p),
              nullptr);
  }
  using P = std::pair<uint32_t, uint32_t>;
  EXPECT_EQ(Pairs(list), (std::vector<P>{{1, 9}, {2, 1}, {2, 5}, {2, 5}}));

  // With a 32-bit key only the first word counts: equal keys stay in arrival order.
  cPoolList byFirst;
  byFirst.Init(8, sizeof(Pair));
  for (Pair p : {Pair{2, 5}, Pair{1, 9}, Pair{2, 1}, Pair{0xFFFFFFFF, 0}, Pair{2, 0}}) {
    byFirst.InsertOrdered(cPoolList::kOrderedKeepDuplicates, cPoolList::kKeyDword, &p);
  }
  EXPECT_EQ(Pairs(byFirst), (std::vector<P>{{1, 9}, {2, 5}, {2, 1}, {2, 0}, {0xFFFFFFFF, 0}}));
}

TEST(PoolListTest, OrderedInsertionModesForAnExistingKey) {
  using P = std::pair<uint32_t, uint32_t>;
  const struct {
    uint32_t mode;
    bool returnsElement;
    std::vector<P> expected;
  } cases[] = {
      {cPoolList::kOrderedKeepDuplicates, true, {{1, 0}, {3, 0}, {3, 7}, {5, 0}}},
      {cPoolList::kOrderedReplace, true, {{1, 0}, {3, 7}, {5, 0}}},
      {cPoolList::kOrderedUnique, false, {{1, 0}, {3, 0}, {5, 0}}},
      {9, true, {{1, 0}, {3, 0}, {5, 0}, {3, 7}}},  // any other mode appends
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    cPoolList list;
    list.Init(4, sizeof(Pair));
    for (Pair p : {Pair{1, 0}, Pair{3, 0}, Pair{5, 0}}) {
      list.InsertOrdered(0, cPoolList::kKeyDword, &p);
    }
    const Pair dup{3, 7};
    void* r = list.InsertOrdered(c.mode, cPoolList::kKeyDword, &dup);
    EXPECT_EQ(r != nullptr, c.returnsElement);
    if (r) {
      EXPECT_EQ(static_cast<Pair*>(r)->b, 7u);
    }
    EXPECT_EQ(Pairs(list), c.expected);
    EXPECT_EQ(list.ErrorCode(), 0u);
  }
}

TEST(PoolListTest, ReplacingNeedsNoFreeNodeButANewKeyDoes) {
  cPoolList list;
  list.Init(2, sizeof(Pair));
  const Pair a{1, 0}, b{2, 0}, b2{2, 9}, c{3, 0};
  list.InsertOrdered(1, cPoolList::kKeyDword, &a);
  list.InsertOrdered(1, cPoolList::kKeyDword, &b);
  EXPECT_NE(list.InsertOrdered(1, cPoolList::kKeyDword, &b2), nullptr);
  EXPECT_EQ(list.ErrorCode(), 0u);
  EXPECT_EQ(list.InsertOrdered(1, cPoolList::kKeyDword, &c), nullptr);
  EXPECT_EQ(list.ErrorCode(), cPoolList::kErrorFull);
}

TEST(PoolListTest, KeysOfEveryWidthCompareUnsigned) {
  struct Rec {
    uint8_t bytes[8];
  };
  const struct {
    uint32_t keyType;
    Rec low, high;
  } cases[] = {
      {cPoolList::kKeyByte, {{0x7F}}, {{0x80}}},
      {cPoolList::kKeyWord, {{0xFF, 0x7F}}, {{0x00, 0x80}}},
      {cPoolList::kKeyDword, {{0xFF, 0xFF, 0xFF, 0x7F}}, {{0, 0, 0, 0x80}}},
      {cPoolList::kKeyDwordPair, {{1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}}, {{2, 0, 0, 0, 0, 0, 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyType);
    cPoolList list;
    list.Init(2, sizeof(Rec));
    list.InsertOrdered(0, c.keyType, &c.high);
    list.InsertOrdered(0, c.keyType, &c.low);
    EXPECT_EQ(std::memcmp(list.First(), &c.low, sizeof(Rec)), 0);
    void* found = list.FindByKey(c.keyType, &c.high);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, list.Last());
  }
}

TEST(PoolListTest, FindByKeyAndFindBytes) {
  cPoolList list;
  list.Init(4, sizeof(Pair));
  const Pair a{4, 1}, b{4, 2}, c{6, 3};
  list.InsertAfter(nullptr, &a);
  void* pb = list.InsertAfter(nullptr, &b);
  list.InsertAfter(nullptr, &c);
  const uint32_t key4 = 4, key5 = 5;
  EXPECT_EQ(list.FindByKey(cPoolList::kKeyDword, &key4), list.First());  // the first match
  EXPECT_EQ(list.FindByKey(cPoolList::kKeyDword, &key5), nullptr);
  EXPECT_EQ(list.FindBytes(&b), pb);
  const Pair missing{4, 3};
  EXPECT_EQ(list.FindBytes(&missing), nullptr);
  // A key wider than the element never matches.
  cPoolList narrow;
  narrow.Init(2, 2);
  const uint16_t w = 4;
  narrow.InsertAfter(nullptr, &w);
  EXPECT_EQ(narrow.FindByKey(cPoolList::kKeyDword, &key4), nullptr);
  EXPECT_EQ(narrow.InsertOrdered(0, cPoolList::kKeyDword, &key4), nullptr);
}

// Which node each insertion takes: the nodes given back come first, most recent first, then those
// never taken, in pool order; a new Init starts again from the first node, and what was an element
// before it is none after.
TEST(PoolListTest, InsertionsTakeGivenBackNodesFirstThenUntakenOnesInPoolOrder) {
  struct Step {
    int remove;    // index into the inserted elements to remove first, or -1
    int expected;  // the pool node the insertion after it takes, -1: none (full)
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"fresh pool", {{-1, 0}, {-1, 1}, {-1, 2}, {-1, 3}, {-1, -1}}},
      {"one given back", {{-1, 0}, {-1, 1}, {-1, 2}, {1, 1}, {-1, 3}, {-1, -1}}},
      {"two given back, last first", {{-1, 0}, {-1, 1}, {-1, 2}, {0, 0}, {-1, 3}}},
      {"given back before any untaken", {{-1, 0}, {0, 0}, {-1, 1}, {-1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cPoolList list;
    list.Init(4, sizeof(uint32_t));
    const uint32_t v = 0;
    uint8_t* first = static_cast<uint8_t*>(list.InsertAfter(nullptr, &v));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(list.Remove(first), nullptr);
    // The node stride, from two neighbours.
    void* a = list.InsertAfter(nullptr, &v);
    void* b = list.InsertAfter(nullptr, &v);
    ASSERT_EQ(a, first);
    const ptrdiff_t stride = static_cast<uint8_t*>(b) - first;
    ASSERT_GT(stride, 0);
    list.Init(4, sizeof(uint32_t));
    std::vector<void*> inserted;
    for (const Step& s : c.steps) {
      if (s.remove >= 0) {
        ASSERT_NE(list.Remove(inserted[s.remove]), nullptr);
        inserted[s.remove] = nullptr;
      }
      void* p = list.InsertAfter(nullptr, &v);
      if (s.expected < 0) {
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(list.ErrorCode(), cPoolList::kErrorFull);
        continue;
      }
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(static_cast<uint8_t*>(p) - first, s.expected * stride);
      inserted.push_back(p);
    }
    // After a new Init the elements are gone and the first node comes first again.
    void* kept = inserted.back();
    list.Init(4, sizeof(uint32_t));
    EXPECT_EQ(list.Remove(kept), nullptr);
    EXPECT_EQ(list.Next(kept), nullptr);
    EXPECT_EQ(list.InsertAfter(nullptr, &v), first);
  }
}

// The pool is made by the first insertion that needs one: looking at, searching or removing from
// a list that never had an element makes none, and a pool that cannot be had (none asked for)
// fails the insertion as a full one.
TEST(PoolListTest, ThePoolIsMadeByTheFirstInsertion) {
  struct Case {
    const char* name;
    uint32_t capacity;
    bool insert;
    bool pool;  // made afterwards
  };
  const Case cases[] = {
      {"initialised only", 8, false, false},
      {"first insertion", 8, true, true},
      {"no element asked for", 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cPoolList list;
    list.Init(c.capacity, sizeof(uint64_t));
    uint64_t key = 5;
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.FindByKey(cPoolList::kKeyDword, &key), nullptr);
    // An insertion refused for its arguments makes none either.
    EXPECT_EQ(list.InsertOrdered(cPoolList::kOrderedKeepDuplicates, cPoolList::kKeyDword, nullptr),
              nullptr);
    EXPECT_EQ(list.Remove(&key), nullptr);
    if (c.insert) {
      void* p = list.InsertAfter(nullptr, &key);
      EXPECT_EQ(p != nullptr, c.capacity > 0);
      if (!p) {
        EXPECT_EQ(list.ErrorCode(), cPoolList::kErrorFull);
      }
    }
    EXPECT_EQ(list.HasPool(), c.pool);
    EXPECT_EQ(list.Capacity(), c.capacity);
  }
}

// A new Init of the same shape keeps the pool made; another shape gives it back until the next
// insertion.
TEST(PoolListTest, AnotherShapeGivesThePoolBack) {
  cPoolList list;
  list.Init(4, sizeof(uint32_t));
  const uint32_t v = 1;
  ASSERT_NE(list.InsertAfter(nullptr, &v), nullptr);
  list.Init(4, sizeof(uint32_t));
  EXPECT_TRUE(list.HasPool());
  EXPECT_TRUE(list.IsEmpty());
  list.Init(6, sizeof(uint32_t));
  EXPECT_FALSE(list.HasPool());
  for (uint32_t n = 0; n < 6; ++n) ASSERT_NE(list.InsertAfter(nullptr, &n), nullptr) << n;
  EXPECT_EQ(list.InsertAfter(nullptr, &v), nullptr);
  EXPECT_EQ(Words(list), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
}

}  // namespace
