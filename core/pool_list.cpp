/*
 * Keeps fixed-size records in one byte array cut into equal strides, each a pair of links followed
 * by the payload a caller sees. An insertion gets a node from TakeFree, which uses returned nodes
 * first, then the next untaken one, and Link joins it into the chain. A payload pointer that comes
 * back from a caller is turned into its node by NodeOf, which tests it against the stride and the
 * in-use bytes. Init has to run first, because every insertion fails while the capacity is 0.
 */
#include "core/pool_list.h"

#include <cstring>

cPoolList::~cPoolList() = default;

void cPoolList::Init(uint32_t count, uint32_t elementSize) {
  // Payloads are rounded up to whole 8-byte units so that every node, and the payload behind its
  // links, stays aligned for any record a caller keeps in it.
  const size_t payloadBytes = (static_cast<size_t>(elementSize) + 7u) & ~size_t{7};
  // With 16-byte headers (64-bit pointers), elements of 10 bytes get 16 payload bytes and a stride
  // of 32.
  const size_t stride = kHeader + payloadBytes;
  if (count != capacity_ || stride != stride_) {
    pool_ = plat::ZeroedArray<uint8_t>();
    inUse_ = plat::ZeroedArray<uint8_t>();
  } else if (untaken_ > 0 && !inUse_.empty()) {
    // Only the first untaken_ flags can be set, so clearing those is enough; this must happen
    // before untaken_ is reset below.
    std::memset(inUse_.data(), 0, untaken_);
  }
  stride_ = stride;
  capacity_ = count;
  elementSize_ = elementSize;
  count_ = 0;
  error_ = 0;
  head_ = tail_ = nullptr;
  // The free nodes are those no insertion has taken yet, in pool order: the first insertion
  // takes the first node.
  free_ = nullptr;
  untaken_ = 0;
}

bool cPoolList::MakePool() {
  if (!pool_.empty()) return true;
  if (capacity_ == 0) return false;
  pool_ = plat::ZeroedArray<uint8_t>(capacity_ * stride_);
  inUse_ = plat::ZeroedArray<uint8_t>(capacity_);
  if (!pool_.empty() && !inUse_.empty()) return true;
  // Both arrays are dropped when either is missing, because a non-empty pool_ alone counts as a
  // made pool above. A later insertion then tries again.
  pool_ = plat::ZeroedArray<uint8_t>();
  inUse_ = plat::ZeroedArray<uint8_t>();
  return false;
}

cPoolList::Node* cPoolList::NodeOf(const void* payload) const {
  if (!payload || pool_.empty()) return nullptr;
  const uint8_t* base = pool_.data();
  const uint8_t* p = static_cast<const uint8_t*>(payload);
  if (p < base + kHeader) return nullptr;
  // With a header of 16 and a stride of 32, the payload of node 2 lies at base + 80: 80 - 16 = 64,
  // which divides evenly and gives index 2.
  const size_t offset = static_cast<size_t>(p - base) - kHeader;
  if (offset % stride_ != 0) return nullptr;
  const size_t index = offset / stride_;
  // untaken_ never exceeds the capacity, so this also turns away pointers past the pool, before
  // the flag is read. The flag turns away removed elements until their node is used again.
  if (index >= untaken_ || !inUse_[index]) return nullptr;
  return NodeAt(index);
}

// The node comes back marked in use but with stale links, so the caller must pass it to Link at
// once.
cPoolList::Node* cPoolList::TakeFree(const void* data) {
  Node* n = free_;
  if (n) {
    free_ = n->next;
  } else if (untaken_ < capacity_ && MakePool()) {
    n = NodeAt(untaken_++);
  } else {
    error_ = kErrorFull;
    return nullptr;
  }
  const size_t index = static_cast<size_t>(reinterpret_cast<uint8_t*>(n) - pool_.data()) / stride_;
  inUse_[index] = 1;
  if (data) {
    std::memcpy(PayloadOf(n), data, elementSize_);
  } else {
    // A reused node, or a pool kept by Init, still holds old bytes, so they are cleared here.
    std::memset(PayloadOf(n), 0, elementSize_);
  }
  return n;
}

// `prev` and `next` must be neighbours already, or both null for an empty list; a null side makes
// the node the head or the tail.
void cPoolList::Link(Node* node, Node* prev, Node* next) {
  node->prev = prev;
  node->next = next;
  if (prev) prev->next = node; else head_ = node;
  if (next) next->prev = node; else tail_ = node;
  ++count_;
}

void* cPoolList::InsertAfter(void* payload, const void* data) {
  Node* after = nullptr;
  if (payload) {
    after = NodeOf(payload);
    // Checked before a node is taken, so a foreign payload costs no node and leaves the error code
    // alone.
    if (!after) return nullptr;
  } else {
    after = tail_;
  }
  Node* n = TakeFree(data);
  if (!n) return nullptr;
  Link(n, after, after ? after->next : head_);
  return PayloadOf(n);
}

void* cPoolList::InsertBefore(void* payload, const void* data) {
  Node* before = nullptr;
  if (payload) {
    before = NodeOf(payload);
    if (!before) return nullptr;
  } else {
    before = head_;
  }
  Node* n = TakeFree(data);
  if (!n) return nullptr;
  Link(n, before ? before->prev : tail_, before);
  return PayloadOf(n);
}

size_t cPoolList::KeySize(uint32_t keyType) {
  switch (keyType) {
    case kKeyByte: return 1;
    case kKeyWord: return 2;
    case kKeyDword: return 4;
    case kKeyDwordPair: return 8;
    default: return 0;
  }
}

// Keys are copied out with memcpy because a caller's key need not be aligned; words are read in
// the machine's byte order.
int cPoolList::CompareKeys(uint32_t keyType, const uint8_t* a, const uint8_t* b) {
  auto cmp = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  switch (keyType) {
    case kKeyByte: return cmp(a[0], b[0]);
    case kKeyWord: {
      uint16_t x, y;
      std::memcpy(&x, a, 2);
      std::memcpy(&y, b, 2);
      return cmp(x, y);
    }
    case kKeyDword: {
      uint32_t x, y;
      std::memcpy(&x, a, 4);
      std::memcpy(&y, b, 4);
      return cmp(x, y);
    }
    case kKeyDwordPair: {
      uint32_t x[2], y[2];
      std::memcpy(x, a, 8);
      std::memcpy(y, b, 8);
      const int first = cmp(x[0], y[0]);
      // The second word decides only on a tie: {1, 9} sorts before {2, 0}.
      return first ? first : cmp(x[1], y[1]);
    }
    default: return 0;
  }
}

void* cPoolList::InsertOrdered(uint32_t mode, uint32_t keyType, const void* data) {
  if (mode > kOrderedUnique) return InsertAfter(nullptr, data);
  const size_t keySize = KeySize(keyType);
  if (keySize == 0 || keySize > elementSize_ || !data) return nullptr;
  const uint8_t* key = static_cast<const uint8_t*>(data);
  Node* n = head_;
  for (; n; n = n->next) {
    const int c = CompareKeys(keyType, PayloadOf(n), key);
    if (c == 0 && mode == kOrderedReplace) {
      // The element keeps its address and its place, and no node is used, so replacing also works
      // in a full pool.
      std::memcpy(PayloadOf(n), data, elementSize_);
      return PayloadOf(n);
    }
    if (c == 0 && mode == kOrderedUnique) return nullptr;
    if (c > 0) break;  // equal keys keep their order: the new one goes after them
  }
  Node* fresh = TakeFree(data);
  if (!fresh) return nullptr;
  // With keys 3, 5, 5, 8, a new 5 stops at 8 and goes between the second 5 and 8. When no larger
  // key was found, n is null and the new node becomes the tail.
  Link(fresh, n ? n->prev : tail_, n);
  return PayloadOf(fresh);
}

void* cPoolList::Remove(void* payload) {
  if (!head_) {
    error_ = kErrorEmpty;
    return nullptr;
  }
  Node* n = NodeOf(payload);
  if (!n) return nullptr;
  if (n->prev) n->prev->next = n->next; else head_ = n->next;
  if (n->next) n->next->prev = n->prev; else tail_ = n->prev;
  --count_;
  const size_t index = static_cast<size_t>(reinterpret_cast<uint8_t*>(n) - pool_.data()) / stride_;
  inUse_[index] = 0;
  n->prev = nullptr;
  // The last node returned is the first one reused.
  n->next = free_;
  free_ = n;
  return payload;
}

void* cPoolList::FindByKey(uint32_t keyType, const void* key) const {
  const size_t keySize = KeySize(keyType);
  if (keySize == 0 || keySize > elementSize_ || !key) return nullptr;
  // Walks the whole list without relying on key order, so it also works on lists filled by plain
  // insertion.
  for (Node* n = head_; n; n = n->next) {
    if (CompareKeys(keyType, PayloadOf(n), static_cast<const uint8_t*>(key)) == 0) {
      return PayloadOf(n);
    }
  }
  return nullptr;
}

void* cPoolList::FindBytes(const void* data) const {
  if (!data) return nullptr;
  for (Node* n = head_; n; n = n->next) {
    // Compares whole records, so padding bytes inside a caller's struct have to match too.
    if (std::memcmp(PayloadOf(n), data, elementSize_) == 0) return PayloadOf(n);
  }
  return nullptr;
}

void* cPoolList::First() const { return head_ ? PayloadOf(head_) : nullptr; }
void* cPoolList::Last() const { return tail_ ? PayloadOf(tail_) : nullptr; }

void* cPoolList::Next(const void* payload) const {
  // A removed element has no next one here, so a loop that removes while walking must fetch the
  // next payload before calling Remove.
  Node* n = NodeOf(payload);
  return n && n->next ? PayloadOf(n->next) : nullptr;
}

void* cPoolList::Prev(const void* payload) const {
  Node* n = NodeOf(payload);
  return n && n->prev ? PayloadOf(n->prev) : nullptr;
}
