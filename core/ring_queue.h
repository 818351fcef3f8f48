// A small queue of fixed-size elements stored in place after its header, with a guard against
// re-entry and the last error. Whoever makes a queue supplies one block of
// RingQueueBytes(capacity, elementSize) bytes; the elements follow the header in it.
//
// The busy counter is a plain integer: it catches a put begun while another put or a reserved
// slot is still open on the same thread (an interrupting routine), but it is no lock: a queue
// belongs to one thread.
#pragma once
#include <cstddef>
#include <cstdint>

// Last errors.
constexpr int32_t kRingQueueNoError = 0;
constexpr int32_t kRingQueueFull = 1;
constexpr int32_t kRingQueueEmpty = 2;
constexpr int32_t kRingQueueBusy = 3;
// Element sizes a queue takes (the copy counts bytes in one byte).
constexpr int32_t kRingQueueMinElement = 1;
constexpr int32_t kRingQueueMaxElement = 255;

struct sRingQueue {
  int32_t elementSize;
  int32_t stride;
  int32_t count;
  int32_t capacity;
  int32_t waitWhenFull;  // kept; a full queue refuses whatever it says
  int32_t optionFlag;
  int32_t optionValue;  // 0 unless the option flag is set
  int32_t busy;         // 0 idle, 1 inside a put, -1 between reserve and commit
  int32_t lastError;
  uint8_t* readPos;
  uint8_t* writePos;
  uint8_t* lastSlot;
};

// The block a queue of `capacity` elements of `elementSize` bytes needs (header included).
constexpr size_t RingQueueBytes(int32_t capacity, int32_t elementSize) {
  return sizeof(sRingQueue) + static_cast<size_t>(capacity > 0 ? capacity : 0) *
                                  static_cast<size_t>(elementSize > 0 ? elementSize : 0);
}

// An empty queue over the block `queue` heads. Refuses (0) an element size outside 1-255 or a
// capacity below 1: the queue then holds nothing and every put and reserve fails as full.
int32_t RingQueueInit(sRingQueue* queue, int32_t capacity, int32_t elementSize,
                      int32_t waitWhenFull, int32_t optionFlag, int32_t optionValue);
// Copies one element in: 1, or 0 with the error set (full, or busy when a put or a reservation
// is still open); a failed put leaves the queue as it was.
int32_t RingQueuePut(sRingQueue* queue, const void* element);
// The slot to fill in place, counted by the next commit; null with the error set.
void* RingQueueReserve(sRingQueue* queue);
// Counts the reserved element: 1, or 0 with error busy when nothing was reserved.
int32_t RingQueueCommit(sRingQueue* queue);
// Copies the oldest element out and removes it: 1, or 0 (error empty).
int32_t RingQueueGet(sRingQueue* queue, void* out);
// The oldest element in place; null when empty.
const void* RingQueuePeek(const sRingQueue* queue);
// Removes the oldest element: 1, or 0 with error empty.
int32_t RingQueueDrop(sRingQueue* queue);
// Empties the queue and clears the error and the busy counter.
void RingQueueReset(sRingQueue* queue);
int32_t RingQueueCount(const sRingQueue* queue);
