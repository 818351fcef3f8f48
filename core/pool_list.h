// A doubly linked list whose nodes all come from a pool whose size is fixed when the list is
// initialised: the active-message list, the acquisition cycle lists and the remote queues use it
// because they must not grow while the instrument runs. The pool is made by the list's first
// insertion, once; an insertion into a full pool fails (error code 1) instead of growing.
//
// Elements are fixed-size byte records copied in and out; callers hold pointers to an element's
// payload, which stay valid until the element is removed or the list is initialised again.
// Payloads are aligned to 8 bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/os/zeroed_memory.h"

class cPoolList {
 public:
  // Error codes, kept until the next Init.
  static constexpr uint32_t kErrorFull = 1;
  static constexpr uint32_t kErrorEmpty = 2;

  // Leading keys for ordered insertion and look-up: a byte, an unsigned 16-bit word, an unsigned
  // 32-bit word, or two unsigned 32-bit words compared first word first.
  enum KeyType : uint32_t { kKeyByte = 0, kKeyWord = 1, kKeyDword = 2, kKeyDwordPair = 3 };

  // Ordered insertion modes: keep duplicates (after their equals), replace the equal element,
  // refuse a duplicate; any other mode appends at the tail.
  static constexpr uint32_t kOrderedKeepDuplicates = 0;
  static constexpr uint32_t kOrderedReplace = 1;
  static constexpr uint32_t kOrderedUnique = 2;

  cPoolList() = default;
  ~cPoolList();
  cPoolList(const cPoolList&) = delete;
  cPoolList& operator=(const cPoolList&) = delete;

  // Empties the list and fixes its pool at `count` elements of `elementSize` bytes (a pool already
  // made is kept when its shape is unchanged). The pool itself is made, whole, by the first
  // insertion that needs it and never grows after: a list nothing is inserted into costs no
  // memory. A node's memory is first touched when an insertion first takes it, so a large pool
  // that is mostly unused stays mostly out of the resident set. An insertion whose pool cannot be
  // made fails as into a full pool.
  void Init(uint32_t count, uint32_t elementSize);

  // Takes a free node, links it after `payload` (at the tail when null) and copies elementSize
  // bytes of `data` into it (leaves it zeroed when `data` is null). Returns the new payload; null
  // with error 1 when the pool is full, null when `payload` is not an element of this list.
  void* InsertAfter(void* payload, const void* data);
  // The same before `payload` (at the head when null).
  void* InsertBefore(void* payload, const void* data);
  // Ordered insertion by the leading key of `data` (modes above). Returns the new or replaced
  // payload; null when the pool is full (error 1), when mode 2 found the key, or when the key
  // is longer than an element.
  void* InsertOrdered(uint32_t mode, uint32_t keyType, const void* data);

  // Unlinks the element and returns its node to the pool. Returns `payload` (its bytes stay as
  // they were until the node is reused); null with error 2 when the list is empty, null when
  // `payload` is not an element of this list.
  void* Remove(void* payload);

  // The first element whose leading key equals `key` (laid out as in an element), or null.
  void* FindByKey(uint32_t keyType, const void* key) const;
  // The first element whose elementSize bytes equal `data`, or null.
  void* FindBytes(const void* data) const;

  void* First() const;
  void* Last() const;
  // Null at the ends and for a pointer that is no element of this list.
  void* Next(const void* payload) const;
  void* Prev(const void* payload) const;

  uint32_t Count() const { return count_; }
  bool IsEmpty() const { return head_ == nullptr; }
  uint32_t ErrorCode() const { return error_; }
  uint32_t Capacity() const { return capacity_; }
  // Whether the pool is made (an insertion made it since the shape last changed).
  bool HasPool() const { return !pool_.empty(); }
  uint32_t ElementSize() const { return elementSize_; }

 private:
  struct Node {
    Node* next;
    Node* prev;
  };
  static constexpr size_t kHeader = sizeof(Node);

  static uint8_t* PayloadOf(Node* n) { return reinterpret_cast<uint8_t*>(n) + kHeader; }
  Node* NodeOf(const void* payload) const;  // null unless a node in use
  // Makes the pool of the shape Init fixed when it is not made yet; false when it cannot be had.
  bool MakePool();
  Node* TakeFree(const void* data);
  // Links `node` between `prev` and `next` (either null at an end).
  void Link(Node* node, Node* prev, Node* next);
  static int CompareKeys(uint32_t keyType, const uint8_t* a, const uint8_t* b);
  static size_t KeySize(uint32_t keyType);

  Node* NodeAt(size_t index) const {
    return reinterpret_cast<Node*>(const_cast<uint8_t*>(pool_.data()) + index * stride_);
  }

  plat::ZeroedArray<uint8_t> pool_;
  plat::ZeroedArray<uint8_t> inUse_;
  size_t stride_ = 0;
  uint32_t capacity_ = 0;
  uint32_t elementSize_ = 0;
  uint32_t count_ = 0;
  uint32_t error_ = 0;
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  // Nodes given back, most recent first; below them come the nodes no insertion has taken yet,
  // from `untaken_` on in pool order.
  Node* free_ = nullptr;
  uint32_t untaken_ = 0;
};
