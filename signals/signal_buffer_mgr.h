// A signal's buffer manager: owns or maps the signal's sample memory (the acquisition regions the
// memory installer gives it, or the heap) and keeps its typed buffers. Types: 2 the main sample
// record, 3 the 32-bit record, 4 the deep record, 5 the auxiliary (x) record; entry 10 is the main
// record the signal reads, normally an alias of type 2.
//
// This holds construction from the installer's regions, the typed buffers and the memory check
// the signal manager runs; caching, fetches and data strategies are added here.
#pragma once
#include <cstdint>

class cScopeSignal;
class cBaseSigMemInstaller;

constexpr int32_t kTypedBufferCount = 11;
constexpr int32_t kMainRecord = 10;

struct sTypedBuffer {
  uint8_t* data = nullptr;
  int32_t capacity = 0;  // bytes
  bool owned = false;    // allocated here (the installer's regions and shared blocks are not)
};

class cSignalBufferMgr {
 public:
  // Binds the signal's regions: A as type 2 (capacity the region's size), B as type 5, C as type 3
  // and D as type 4; the main record starts as an alias of type 2.
  cSignalBufferMgr(cScopeSignal* signal, const cBaseSigMemInstaller* installer);
  virtual ~cSignalBufferMgr();
  cSignalBufferMgr(const cSignalBufferMgr&) = delete;
  cSignalBufferMgr& operator=(const cSignalBufferMgr&) = delete;

  // Whether the manager has its acquisition memory (acquired signals: the type-2 region).
  virtual bool IsMemoryValid() const { return true; }

  uint8_t* GetTypedBuffer(int32_t type) const { return Valid(type) ? typed_[type].data : nullptr; }
  int32_t GetTypedCapacity(int32_t type) const { return Valid(type) ? typed_[type].capacity : 0; }
  // Binds an address (not owned), and the capacity when it is 0 or more.
  void SetTypedBuffer(uint8_t* data, int32_t capacity, int32_t type);
  // Binds a new zeroed heap block of `bytes` (owned); false when it cannot be had.
  bool AllocTypedBuffer(int32_t type, int32_t bytes);
  // Unbinds the buffer, freeing it when it was allocated here.
  void FreeTypedBuffer(int32_t type);
  // The data address (and capacity) of `from` copied into `to`.
  void AliasTypedBuffer(int32_t from, int32_t to);
  // Fill up to the capacity: count 16-bit or 32-bit values (nothing without a buffer or count).
  void FillTypedShorts(int32_t type, int32_t count, int16_t value);
  void FillTypedWords(int32_t type, int32_t count, int32_t value);

  // The acquisition thread's first step when it starts: the signal manager (and with it every
  // signal) is built, then the colour-grade database gets its 600 x 360 record.
  static void StartUp();

  cScopeSignal* Owner() const { return owner_; }
  void SetOwner(cScopeSignal* s) { owner_ = s; }

 protected:
  static bool Valid(int32_t type) { return type >= 0 && type < kTypedBufferCount; }
  cScopeSignal* owner_;
  sTypedBuffer typed_[kTypedBufferCount];
};

// Manager of the acquired channels: its memory is the installer's regions.
class cAcquiredSignalBufferMgr : public cSignalBufferMgr {
 public:
  using cSignalBufferMgr::cSignalBufferMgr;
  // The sample region, and for an analog channel its deep-memory region too.
  bool IsMemoryValid() const override;
};

// Manager of memories and functions: heap records grown as needed.
class cNonAcquiredSignalBufferMgr : public cSignalBufferMgr {
 public:
  using cSignalBufferMgr::cSignalBufferMgr;
};

// Manager of the signals that only hold a data record (histogram, database, serial trigger).
class cDataOnlySignalBufferMgr : public cSignalBufferMgr {
 public:
  using cSignalBufferMgr::cSignalBufferMgr;
};
