// A circular list with a cursor and a mark, over a pool of at most 255 nodes fixed when it is
// initialised (it never allocates afterwards). The cursor is the node being worked on; the mark
// is a saved node and the ring's reference start (look-ups and ordered insertion read the ring
// from the mark). Elements are records of whole 32-bit words, copied in and out.
#pragma once
#include <cstdint>
#include <memory>

struct sDList {
  static constexpr uint32_t kMaxNodes = 255;
  static constexpr uint32_t kErrorFull = 1;
  static constexpr uint32_t kErrorEmpty = 2;

  struct Node {
    Node* next = nullptr;
    Node* prev = nullptr;
    uint32_t* payload = nullptr;
  };

  sDList() = default;
  sDList(const sDList&) = delete;
  sDList& operator=(const sDList&) = delete;

  uint32_t elementWords = 0;
  uint32_t capacity = 0;
  uint32_t count = 0;
  uint32_t error = 0;
  Node* cursor = nullptr;
  Node* mark = nullptr;
  Node* freeList = nullptr;
  std::unique_ptr<Node[]> nodes;
  std::unique_ptr<uint32_t[]> words;
};

// Empties the ring and makes its pool: `count` (at most 255) nodes of `elementSize` bytes (a
// whole number of words). False, leaving the ring without a pool, for a bad count or size.
bool DListInit(sDList* list, uint32_t count, uint32_t elementSize);
// Inserts a copy of `data` in front of the cursor and makes it the cursor (in an empty ring it
// becomes cursor and mark). 1, or 0 with error 1 when full.
int DListInsertAtCursor(sDList* list, const void* data);
// Keeps the ring, read from the mark, ordered by the payload's leading unsigned 16-bit key; an
// element with an equal key has its payload replaced. The cursor stays where it was. 1, or 0
// with error 1 when full.
int DListInsertOrdered(sDList* list, const void* data);
// Searches the ring from the mark for the leading 16-bit key; 1 and the node's payload, or 0
// and null.
int DListFindKey(sDList* list, uint16_t key, void** payload);
// Moves the cursor to the next node (direction 1) or to the previous one; 0 when empty.
int DListStep(sDList* list, int direction);
// mark := cursor; cursor := mark. 0 when there is none.
int DListSaveCursor(sDList* list);
int DListRestoreCursor(sDList* list);
// True when the ring is not empty and the cursor is the mark.
bool DListAtMark(const sDList* list);
bool DListIsEmpty(const sDList* list);
uint32_t DListCount(const sDList* list);
// The cursor's payload; 0 and error 2 (payload null) when empty.
int DListCurrent(sDList* list, void** payload);
// Removes the cursor node (copying its payload out first for DListTakeCurrent). The cursor moves
// to the next node, the mark too when it was the removed node; removing the last node empties
// both. 0 and error 2 when empty.
int DListRemoveCurrent(sDList* list);
int DListTakeCurrent(sDList* list, void* data);
// Returns every node to the pool.
void DListClear(sDList* list);
// Replaces the destination's contents with the source's nodes, read from the source's cursor,
// with cursor and mark on the copies of the source's cursor and mark. 0 (destination unchanged)
// when the element sizes differ or the destination's pool is too small (error 1).
int DListCopy(const sDList* source, sDList* destination);
