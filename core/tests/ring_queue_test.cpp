// The fixed-capacity ring queue: order and wrap, a full queue, reserve and commit, the busy
// guard, and the element sizes it refuses.
#include "core/ring_queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Owns the memory of one queue, since RingQueueInit works on a block supplied by the caller. The
// vector of uint64_t gives 8-byte alignment, and because the byte count is used as a number of
// elements the block is larger than asked for. The pointer from q() is good only as long as this
// object lives.
class Queue {
 public:
  Queue(int32_t capacity, int32_t size) : block_(RingQueueBytes(capacity, size) + 8) {
    made_ = RingQueueInit(q(), capacity, size, 0, 0, 0);
  }
  sRingQueue* q() { return reinterpret_cast<sRingQueue*>(block_.data()); }
  int32_t made() const { return made_; }

 private:
  std::vector<uint64_t> block_;
  int32_t made_ = 0;
};

// All ten slots can be filled, so no slot is given up to tell full from empty. The round number in
// each value, such as 105 against 5, would expose an element left over from an earlier round.
TEST(RingQueue, TenPutsAndGetsKeepTheOrderAndThePositionsWrap) {
  Queue queue(10, 4);
  sRingQueue* q = queue.q();
  for (int32_t round = 0; round < 3; ++round) {
    for (int32_t i = 0; i < 10; ++i) {
      const int32_t v = round * 100 + i;
      ASSERT_EQ(RingQueuePut(q, &v), 1) << round << " " << i;
    }
    EXPECT_EQ(RingQueueCount(q), 10);
    for (int32_t i = 0; i < 10; ++i) {
      int32_t v = -1;
      ASSERT_EQ(RingQueueGet(q, &v), 1);
      EXPECT_EQ(v, round * 100 + i);
    }
    int32_t v = 0;
    EXPECT_EQ(RingQueueGet(q, &v), 0);
    EXPECT_EQ(q->lastError, kRingQueueEmpty);
  }
  // Out of step: the read position trails the write position by seven across the wraps.
  int32_t next = 0, expected = 0;
  // Seven puts and then 25 pairs of put and get make 32 writes into ten slots, so the write
  // position wraps three times while the queue holds seven or eight elements.
  for (int32_t i = 0; i < 7; ++i, ++next) ASSERT_EQ(RingQueuePut(q, &next), 1);
  for (int32_t i = 0; i < 25; ++i, ++next, ++expected) {
    ASSERT_EQ(RingQueuePut(q, &next), 1) << i;
    int32_t v = -1;
    ASSERT_EQ(RingQueueGet(q, &v), 1);
    EXPECT_EQ(v, expected);
  }
  EXPECT_EQ(RingQueueCount(q), 7);
}

TEST(RingQueue, APutIntoAFullQueueFailsAndKeepsTheContents) {
  Queue queue(3, 4);
  sRingQueue* q = queue.q();
  for (int32_t v : {7, 8, 9}) ASSERT_EQ(RingQueuePut(q, &v), 1);
  const int32_t extra = 99;
  EXPECT_EQ(RingQueuePut(q, &extra), 0);
  EXPECT_EQ(q->lastError, kRingQueueFull);
  EXPECT_EQ(RingQueueReserve(q), nullptr);
  EXPECT_EQ(RingQueueCount(q), 3);
  for (int32_t want : {7, 8, 9}) {
    int32_t v = 0;
    ASSERT_EQ(RingQueueGet(q, &v), 1);
    EXPECT_EQ(v, want);
  }
}

TEST(RingQueue, ReserveFillsInPlaceAndACommitWithoutReserveFails) {
  Queue queue(2, 4);
  sRingQueue* q = queue.q();
  // With nothing reserved, a commit reports the busy code, the same one a blocked put gives.
  EXPECT_EQ(RingQueueCommit(q), 0);
  EXPECT_EQ(q->lastError, kRingQueueBusy);
  void* slot = RingQueueReserve(q);
  ASSERT_NE(slot, nullptr);
  const int32_t v = 42;
  std::memcpy(slot, &v, sizeof v);
  EXPECT_EQ(RingQueueCount(q), 0) << "counted only at the commit";
  EXPECT_EQ(RingQueueCommit(q), 1);
  EXPECT_EQ(RingQueueCommit(q), 0) << "one commit per reserve";
  ASSERT_NE(RingQueuePeek(q), nullptr);
  EXPECT_EQ(*static_cast<const int32_t*>(RingQueuePeek(q)), 42);
  // Peeking twice removed nothing, so one drop succeeds and the next finds the queue empty.
  EXPECT_EQ(RingQueueDrop(q), 1);
  EXPECT_EQ(RingQueueDrop(q), 0);
  EXPECT_EQ(q->lastError, kRingQueueEmpty);
}

// A put while another put is under way (an interrupting routine), or while a reserved slot
// waits for its commit, fails busy and leaves the queue alone.
TEST(RingQueue, APutInsideAPutOrAReservationFailsBusy) {
  Queue queue(4, 4);
  sRingQueue* q = queue.q();
  const int32_t v = 5;
  q->busy = 1;  // as inside a put
  EXPECT_EQ(RingQueuePut(q, &v), 0);
  EXPECT_EQ(q->lastError, kRingQueueBusy);
  // The refused put must leave the flag set, because it belongs to the put already under way.
  EXPECT_EQ(q->busy, 1);
  EXPECT_EQ(RingQueueCount(q), 0);
  RingQueueReset(q);
  ASSERT_NE(RingQueueReserve(q), nullptr);
  EXPECT_EQ(RingQueuePut(q, &v), 0);
  EXPECT_EQ(q->lastError, kRingQueueBusy);
  EXPECT_EQ(RingQueueReserve(q), nullptr);
  // Resetting also gives up the slot that was reserved and not committed, which is why the put
  // below succeeds.
  RingQueueReset(q);
  EXPECT_EQ(q->lastError, kRingQueueNoError);
  EXPECT_EQ(RingQueuePut(q, &v), 1);
}

TEST(RingQueue, ElementSizesOutsideOneTo255AreRefusedAndEveryPutFails) {
  struct Case {
    int32_t capacity, size, made;
  } cases[] = {{4, 0, 0}, {4, 256, 0}, {4, -1, 0}, {0, 4, 0}, {4, 1, 1}, {2, 255, 1}};
  for (const Case& c : cases) {
    // The block must be allocated for a positive size, so 0 and -1 are replaced by 1 here. For
    // those two cases the constructor has therefore asked for a queue of 1-byte elements, and the
    // refused RingQueueInit below must leave it unusable, not merely return 0.
    Queue queue(c.capacity, c.size > 0 ? c.size : 1);
    sRingQueue* q = queue.q();
    EXPECT_EQ(RingQueueInit(q, c.capacity, c.size, 0, 0, 0), c.made) << c.size;
    // Large enough for the 255 bytes that the biggest accepted element copies.
    uint8_t element[256] = {1};
    EXPECT_EQ(RingQueuePut(q, element), c.made) << c.size;
    if (!c.made) {
      EXPECT_EQ(RingQueueReserve(q), nullptr);
    }
  }
}

}  // namespace
