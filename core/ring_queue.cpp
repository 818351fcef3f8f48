/*
 * Elements sit in fixed-stride slots, and readPos and writePos walk them in a circle. The two
 * positions are equal both when the queue is empty and when it is full, so count alone tells these
 * apart. An element enters through RingQueuePut, or in place through RingQueueReserve and then
 * RingQueueCommit, and leaves through RingQueueGet or RingQueueDrop. A success does not clear
 * lastError; RingQueueInit and RingQueueReset do.
 */
#include "core/ring_queue.h"

#include <cstring>

namespace {

uint8_t* Storage(sRingQueue* q) { return reinterpret_cast<uint8_t*>(q + 1); }

uint8_t* Advance(sRingQueue* q, uint8_t* pos) {
  pos += q->stride;
  // lastSlot is the start of the last slot, not the end of the storage: with 3 elements of 8 bytes
  // it is offset 16, so stepping on from 16 gives 24 and wraps to 0.
  return pos > q->lastSlot ? Storage(q) : pos;
}

bool Full(const sRingQueue* q) { return q->count >= q->capacity; }

}  // namespace

int32_t RingQueueInit(sRingQueue* q, int32_t capacity, int32_t elementSize, int32_t waitWhenFull,
                      int32_t optionFlag, int32_t optionValue) {
  const bool sound =
      elementSize >= kRingQueueMinElement && elementSize <= kRingQueueMaxElement && capacity > 0;
  q->elementSize = sound ? elementSize : 0;
  q->stride = q->elementSize;
  q->count = 0;
  q->capacity = sound ? capacity : 0;
  q->waitWhenFull = waitWhenFull;
  q->optionFlag = optionFlag;
  q->optionValue = optionFlag ? optionValue : 0;
  q->busy = 0;
  q->lastError = kRingQueueNoError;
  q->readPos = Storage(q);
  q->writePos = Storage(q);
  q->lastSlot = sound ? Storage(q) + (capacity - 1) * q->stride : Storage(q);
  return sound ? 1 : 0;
}

int32_t RingQueuePut(sRingQueue* q, const void* element) {
  // A put during a reservation takes busy from -1 to 0, and the decrement restores -1, so the
  // pending commit still works.
  if (q->busy++ != 0) {
    --q->busy;
    q->lastError = kRingQueueBusy;
    return 0;
  }
  int32_t done = 0;
  if (Full(q)) {
    q->lastError = kRingQueueFull;
  } else {
    std::memcpy(q->writePos, element, static_cast<size_t>(q->elementSize));
    q->writePos = Advance(q, q->writePos);
    ++q->count;
    done = 1;
  }
  --q->busy;
  return done;
}

void* RingQueueReserve(sRingQueue* q) {
  if (q->busy != 0) {
    q->lastError = kRingQueueBusy;
    return nullptr;
  }
  if (Full(q)) {
    q->lastError = kRingQueueFull;
    return nullptr;
  }
  q->busy = -1;
  return q->writePos;
}

int32_t RingQueueCommit(sRingQueue* q) {
  if (q->busy != -1) {
    q->lastError = kRingQueueBusy;
    return 0;
  }
  // Room was checked by the reserve, and puts are refused until this commit, so count cannot have
  // grown since.
  q->writePos = Advance(q, q->writePos);
  ++q->count;
  q->busy = 0;
  return 1;
}

int32_t RingQueueGet(sRingQueue* q, void* out) {
  if (q->count == 0) {
    q->lastError = kRingQueueEmpty;
    return 0;
  }
  std::memcpy(out, q->readPos, static_cast<size_t>(q->elementSize));
  q->readPos = Advance(q, q->readPos);
  --q->count;
  return 1;
}

const void* RingQueuePeek(const sRingQueue* q) { return q->count == 0 ? nullptr : q->readPos; }

int32_t RingQueueDrop(sRingQueue* q) {
  if (q->count == 0) {
    q->lastError = kRingQueueEmpty;
    return 0;
  }
  q->readPos = Advance(q, q->readPos);
  --q->count;
  return 1;
}

void RingQueueReset(sRingQueue* q) {
  q->count = 0;
  // This also drops an open reservation: a commit that follows fails as busy.
  q->busy = 0;
  q->lastError = kRingQueueNoError;
  q->readPos = Storage(q);
  q->writePos = Storage(q);
}

int32_t RingQueueCount(const sRingQueue* q) { return q->count; }
