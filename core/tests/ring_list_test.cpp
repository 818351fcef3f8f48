/*
 * Drives a circular list whose nodes come from a pool sized once by DListInit and whose payloads
 * are records of one fixed size. Two positions steer it: the mark, where a reading of the ring
 * begins, and the cursor, where inserting, stepping, taking and removing act. The tests fill a
 * list, move the cursor, then compare the key under the cursor and the keys read from the mark.
 * Calls return 1 or 0, and the reason for a refusal is left in the list's error field.
 */
#include "core/ring_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The key stands first because the list is told only the record's size, so ordered insertion and
// lookup must find the key at a fixed place in the payload.
struct Rec {
  uint16_t key;
  uint16_t tag;
  uint32_t value;
};
// Some tests pass 8 and others sizeof(Rec) as the element size, so the two must agree. It is also
// a whole number of words, which DListInit insists on.
static_assert(sizeof(Rec) == 8);

// Gives 0xFFFF when there is no current node. That is also a real key in the ordered insertion
// test, so the EXPECT is what tells the two cases apart.
uint16_t CursorKey(sDList* list) {
  void* p = nullptr;
  EXPECT_EQ(DListCurrent(list, &p), 1);
  return p ? static_cast<Rec*>(p)->key : 0xFFFF;
}

// The keys read once round the ring from the mark.
std::vector<uint16_t> KeysFromMark(sDList* list) {
  std::vector<uint16_t> out;
  // Counting nodes instead of looking for the mark again ends the walk even if the links are
  // wrong. An empty ring has a null mark, which is not followed because the count is 0.
  const sDList::Node* n = list->mark;
  for (uint32_t i = 0; i < list->count; ++i, n = n->next) {
    out.push_back(static_cast<const Rec*>(static_cast<const void*>(n->payload))->key);
  }
  return out;
}

TEST(RingListTest, InitRefusesBadShapes) {
  sDList list;
  EXPECT_FALSE(DListInit(&list, 256, 8));
  EXPECT_FALSE(DListInit(&list, 4, 6));  // not whole words
  EXPECT_FALSE(DListInit(&list, 0, 8));
  const Rec r{1, 0, 0};
  EXPECT_EQ(DListInsertAtCursor(&list, &r), 0);  // no pool: full
  // A refused shape does not spoil the list for a later good one. 255 nodes is the largest pool
  // accepted, as 256 was refused above.
  EXPECT_TRUE(DListInit(&list, 255, 8));
  for (int i = 0; i < 255; ++i) ASSERT_EQ(DListInsertAtCursor(&list, &r), 1);
  EXPECT_EQ(DListInsertAtCursor(&list, &r), 0);
  EXPECT_EQ(list.error, sDList::kErrorFull);
}

// Starting from 1, the 2 goes in front of 1, which in a ring is also behind it, giving 1 2. The 3
// then goes in front of 2, giving 1 3 2 when read from the mark.
TEST(RingListTest, InsertAtCursorGoesInFrontAndBecomesCursor) {
  sDList list;
  ASSERT_TRUE(DListInit(&list, 8, sizeof(Rec)));
  for (uint16_t k : {1, 2, 3}) {
    const Rec r{k, 0, 0};
    ASSERT_EQ(DListInsertAtCursor(&list, &r), 1);
    EXPECT_EQ(CursorKey(&list), k);
  }
  // The first node is the mark; each later one went in front of the previous cursor.
  EXPECT_EQ(KeysFromMark(&list), (std::vector<uint16_t>{1, 3, 2}));
  EXPECT_FALSE(DListAtMark(&list));
  ASSERT_EQ(DListStep(&list, 1), 1);  // 3 -> 2
  ASSERT_EQ(DListStep(&list, 1), 1);  // 2 -> 1, the ring closes
  EXPECT_TRUE(DListAtMark(&list));
  ASSERT_EQ(DListStep(&list, -1), 1);
  EXPECT_EQ(CursorKey(&list), 2);
}

TEST(RingListTest, OneNodeRingAndRemovingTheLastNode) {
  sDList list;
  ASSERT_TRUE(DListInit(&list, 2, sizeof(Rec)));
  const Rec r{7, 0, 0};
  DListInsertAtCursor(&list, &r);
  // A single node is its own neighbour, so a step succeeds and lands on the same node. A step of 0
  // also succeeds without moving.
  EXPECT_EQ(DListStep(&list, 1), 1);
  EXPECT_EQ(CursorKey(&list), 7);
  EXPECT_EQ(DListStep(&list, 0), 1);
  EXPECT_EQ(CursorKey(&list), 7);
  EXPECT_TRUE(DListAtMark(&list));

  EXPECT_EQ(DListRemoveCurrent(&list), 1);
  EXPECT_TRUE(DListIsEmpty(&list));
  EXPECT_EQ(list.cursor, nullptr);
  EXPECT_EQ(list.mark, nullptr);
  EXPECT_FALSE(DListAtMark(&list));
  EXPECT_EQ(DListStep(&list, 1), 0);
  EXPECT_EQ(DListSaveCursor(&list), 0);
  EXPECT_EQ(DListRestoreCursor(&list), 0);
  // Starts non-null, so the null expected below shows that a failed call clears the pointer.
  void* p = &list;
  EXPECT_EQ(DListCurrent(&list, &p), 0);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(DListRemoveCurrent(&list), 0);
  EXPECT_EQ(list.error, sDList::kErrorEmpty);
}

TEST(RingListTest, RemovalMovesCursorAndMarkToTheNextNode) {
  sDList list;
  ASSERT_TRUE(DListInit(&list, 4, sizeof(Rec)));
  for (uint16_t k : {30, 20, 10}) {
    const Rec r{k, 0, k};
    DListInsertAtCursor(&list, &r);  // ring from mark: 30 10 20, cursor 10
  }
  // No cursor was saved in this test, so restoring goes to the mark, which is still the first node
  // inserted.
  ASSERT_EQ(DListRestoreCursor(&list), 1);
  EXPECT_EQ(CursorKey(&list), 30);
  Rec out{};
  ASSERT_EQ(DListTakeCurrent(&list, &out), 1);
  EXPECT_EQ(out.value, 30u);
  EXPECT_EQ(CursorKey(&list), 10);
  EXPECT_TRUE(DListAtMark(&list));  // the mark followed
  EXPECT_EQ(KeysFromMark(&list), (std::vector<uint16_t>{10, 20}));
  // The freed node is reused, and the pool never runs dry of what was given back.
  for (uint16_t k : {1, 2}) {
    const Rec r{k, 0, 0};
    EXPECT_EQ(DListInsertAtCursor(&list, &r), 1);
  }
  // The two nodes left after the take and the two just added fill the pool of four.
  const Rec extra{3, 0, 0};
  EXPECT_EQ(DListInsertAtCursor(&list, &extra), 0);
  DListClear(&list);
  EXPECT_TRUE(DListIsEmpty(&list));
  for (uint16_t k : {1, 2, 3, 4}) {
    const Rec r{k, 0, 0};
    EXPECT_EQ(DListInsertAtCursor(&list, &r), 1);
  }
}

TEST(RingListTest, OrderedInsertionFromTheMarkReplacesEqualKeys) {
  sDList list;
  ASSERT_TRUE(DListInit(&list, 8, sizeof(Rec)));
  for (uint16_t k : {50, 10, 40, 0xFFFF, 30, 10}) {
    const Rec r{k, 0, k == 10 ? 1u : 0u};
    ASSERT_EQ(DListInsertOrdered(&list, &r), 1);
  }
  // Six inserts leave five nodes because the second 10 takes the place of the first. The mark has
  // moved from 50 to the smallest key, and 0xFFFF comes last because keys compare as unsigned.
  EXPECT_EQ(KeysFromMark(&list), (std::vector<uint16_t>{10, 30, 40, 50, 0xFFFF}));
  EXPECT_EQ(DListCount(&list), 5u);
  void* found = nullptr;
  ASSERT_EQ(DListFindKey(&list, 40, &found), 1);
  EXPECT_EQ(static_cast<Rec*>(found)->key, 40);
  EXPECT_EQ(DListFindKey(&list, 41, &found), 0);
  EXPECT_EQ(found, nullptr);
  // The cursor stayed on the first node inserted.
  EXPECT_EQ(CursorKey(&list), 50);
}

TEST(RingListTest, CopyKeepsOrderCursorAndMark) {
  sDList src, dst, small, other;
  ASSERT_TRUE(DListInit(&src, 8, sizeof(Rec)));
  ASSERT_TRUE(DListInit(&dst, 8, sizeof(Rec)));
  ASSERT_TRUE(DListInit(&small, 2, sizeof(Rec)));
  ASSERT_TRUE(DListInit(&other, 8, 4));
  for (uint16_t k : {1, 2, 3, 4}) {
    const Rec r{k, 0, 0};
    DListInsertOrdered(&src, &r);  // ring 1 2 3 4, mark 1, cursor 1
  }
  DListStep(&src, 1);
  DListStep(&src, 1);  // cursor on 3
  // Gives the destination a node of its own, to show that a copy replaces the old contents instead
  // of adding to them.
  const Rec old{9, 0, 0};
  DListInsertAtCursor(&dst, &old);

  EXPECT_EQ(DListCopy(&src, &other), 0);  // element sizes differ
  EXPECT_EQ(DListCopy(&src, &small), 0);  // too small
  EXPECT_EQ(small.error, sDList::kErrorFull);
  ASSERT_EQ(DListCopy(&src, &dst), 1);
  EXPECT_EQ(DListCount(&dst), 4u);
  EXPECT_EQ(CursorKey(&dst), 3);
  EXPECT_EQ(KeysFromMark(&dst), (std::vector<uint16_t>{1, 2, 3, 4}));
  // The copies are the destination's own nodes.
  EXPECT_EQ(DListFindKey(&dst, 9, nullptr), 0);
  DListClear(&src);
  EXPECT_EQ(DListCount(&dst), 4u);
}

}  // namespace
