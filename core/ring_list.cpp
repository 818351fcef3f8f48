/*
 * Runs a circular list over a node array and a matching array of payload words. Each node is
 * either in the ring or on the free chain: insertions move it from the chain with TakeFree and
 * LinkBefore, and removals send it back with GiveBack. The ring has no null end, so walks are
 * bounded by the count. DListInit must succeed before anything can be inserted.
 */
#include "core/ring_list.h"

#include <cstring>

namespace {

using Node = sDList::Node;

// The node keeps its payload pointer, but its links are stale until LinkBefore sets them.
Node* TakeFree(sDList* list) {
  Node* n = list->freeList;
  if (!n) {
    list->error = sDList::kErrorFull;
    return nullptr;
  }
  list->freeList = n->next;
  if (list->freeList) list->freeList->prev = nullptr;
  return n;
}

void GiveBack(sDList* list, Node* n) {
  // To the front of the free chain; with the chain empty the node becomes its only entry.
  n->prev = nullptr;
  n->next = list->freeList;
  if (list->freeList) list->freeList->prev = n;
  list->freeList = n;
}

// Links `n` into the ring in front of `before` (an empty ring: n alone).
void LinkBefore(sDList* list, Node* n, Node* before) {
  if (!before) {
    n->next = n->prev = n;
  } else {
    n->next = before;
    n->prev = before->prev;
    // Must come before the next line, which overwrites the only link to the old predecessor.
    before->prev->next = n;
    before->prev = n;
  }
  ++list->count;
}

// Reads the first two payload bytes in the machine's byte order; on a little-endian machine a
// first word of 0x00020001 has key 1.
uint16_t KeyOf(const uint32_t* payload) {
  uint16_t key;
  std::memcpy(&key, payload, sizeof key);
  return key;
}

size_t ElementBytes(const sDList* list) { return list->elementWords * sizeof(uint32_t); }

}  // namespace

bool DListInit(sDList* list, uint32_t count, uint32_t elementSize) {
  list->count = 0;
  list->error = 0;
  list->cursor = list->mark = list->freeList = nullptr;
  if (count == 0 || count > sDList::kMaxNodes || elementSize % 4 != 0 || elementSize == 0) {
    list->nodes.reset();
    list->words.reset();
    list->capacity = 0;
    list->elementWords = 0;
    return false;
  }
  const uint32_t words = elementSize / 4;
  if (!list->nodes || list->capacity != count || list->elementWords != words) {
    list->nodes.reset(new Node[count]);
    list->words.reset(new uint32_t[static_cast<size_t>(count) * words]());
  }
  list->capacity = count;
  list->elementWords = words;
  // Nodes are pushed from last to first, so node 0 ends up at the front of the free chain and is
  // taken first.
  for (uint32_t i = count; i-- > 0;) {
    Node* n = &list->nodes[i];
    // Each node owns a fixed slice of the words: with 3 words per element, node 2 starts at word
    // 6.
    n->payload = &list->words[static_cast<size_t>(i) * words];
    GiveBack(list, n);
  }
  return true;
}

int DListInsertAtCursor(sDList* list, const void* data) {
  Node* n = TakeFree(list);
  if (!n) return 0;
  std::memcpy(n->payload, data, ElementBytes(list));
  // Inserting A, B, C in turn reads C, B, A from the cursor, while the mark stays on A.
  LinkBefore(list, n, list->cursor);
  if (!list->mark) list->mark = n;
  list->cursor = n;
  return 1;
}

// Relies on the mark being at the smallest key. DListSaveCursor moves the mark, so a caller mixing
// the two must put it back before inserting.
int DListInsertOrdered(sDList* list, const void* data) {
  const uint16_t key = KeyOf(static_cast<const uint32_t*>(data));
  Node* at = list->mark;
  uint32_t i = 0;
  for (; i < list->count; ++i, at = at->next) {
    const uint16_t k = KeyOf(at->payload);
    if (k == key) {
      std::memcpy(at->payload, data, ElementBytes(list));
      return 1;
    }
    if (k > key) break;
  }
  Node* n = TakeFree(list);
  if (!n) return 0;
  std::memcpy(n->payload, data, ElementBytes(list));
  // Walked the whole ring: the new node is the largest and closes the ring in front of the mark.
  LinkBefore(list, n, at);
  // The count already includes the new node. With 10 and 20 in the ring, 5 stops at i = 0 and
  // takes the mark; 30 walks both, is linked in front of 10, and leaves the mark there.
  if (!list->mark || (i == 0 && list->count > 1)) list->mark = n;  // new smallest starts the ring
  if (!list->cursor) list->cursor = n;
  return 1;
}

int DListFindKey(sDList* list, uint16_t key, void** payload) {
  Node* at = list->mark;
  for (uint32_t i = 0; i < list->count; ++i, at = at->next) {
    if (KeyOf(at->payload) == key) {
      if (payload) *payload = at->payload;
      return 1;
    }
  }
  if (payload) *payload = nullptr;
  return 0;
}

int DListStep(sDList* list, int direction) {
  if (!list->cursor) return 0;
  // In a ring of one node, both directions lead back to the same node.
  list->cursor = direction == 1 ? list->cursor->next : list->cursor->prev;
  return 1;
}

int DListSaveCursor(sDList* list) {
  if (!list->cursor) return 0;
  list->mark = list->cursor;
  return 1;
}

int DListRestoreCursor(sDList* list) {
  if (!list->mark) return 0;
  list->cursor = list->mark;
  return 1;
}

// Turns true again after a full round, which lets a caller that steps from the mark know when to
// stop.
bool DListAtMark(const sDList* list) { return list->cursor && list->cursor == list->mark; }
bool DListIsEmpty(const sDList* list) { return list->count == 0; }
uint32_t DListCount(const sDList* list) { return list->count; }

int DListCurrent(sDList* list, void** payload) {
  if (!list->cursor) {
    list->error = sDList::kErrorEmpty;
    if (payload) *payload = nullptr;
    return 0;
  }
  // Points into the pool itself, so writing through it changes the element, and the bytes last
  // only until the node is reused.
  if (payload) *payload = list->cursor->payload;
  return 1;
}

int DListRemoveCurrent(sDList* list) {
  Node* n = list->cursor;
  if (!n) {
    list->error = sDList::kErrorEmpty;
    return 0;
  }
  if (list->count == 1) {
    list->cursor = list->mark = nullptr;
  } else {
    n->prev->next = n->next;
    n->next->prev = n->prev;
    list->cursor = n->next;
    // The next node holds the next larger key in an ordered ring, so the order read from the mark
    // survives the removal.
    if (list->mark == n) list->mark = n->next;
  }
  --list->count;
  GiveBack(list, n);
  return 1;
}

int DListTakeCurrent(sDList* list, void* data) {
  if (!list->cursor) {
    list->error = sDList::kErrorEmpty;
    return 0;
  }
  // `data` must have room for a whole element; the copy is made before the node goes back to the
  // free chain.
  std::memcpy(data, list->cursor->payload, ElementBytes(list));
  return DListRemoveCurrent(list);
}

// Ends because removing the last node sets the cursor to null.
void DListClear(sDList* list) {
  while (list->cursor) DListRemoveCurrent(list);
}

int DListCopy(const sDList* source, sDList* destination) {
  if (source->elementWords != destination->elementWords) return 0;
  if (source->count > destination->capacity) {
    destination->error = sDList::kErrorFull;
    return 0;
  }
  // A ring copied onto itself would otherwise be emptied before it was read.
  if (source == destination) return 1;
  DListClear(destination);
  Node* from = source->cursor;
  Node* first = nullptr;
  for (uint32_t i = 0; i < source->count; ++i, from = from->next) {
    // Cannot run out: the ring was just cleared, and the count was checked against the capacity
    // above.
    Node* n = TakeFree(destination);
    std::memcpy(n->payload, from->payload, ElementBytes(source));
    LinkBefore(destination, n, first);  // in front of the first: at the end of the ring
    if (!first) first = n;
    if (from == source->mark) destination->mark = n;
  }
  destination->cursor = first;
  if (first && !destination->mark) destination->mark = first;
  return 1;
}
