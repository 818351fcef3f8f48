// A signal's buffer manager: owns or maps the signal's sample memory (the acquisition regions the
// memory installer gives it, or the heap) and keeps its typed buffers. Types: 2 the main sample
// record, 3 the 32-bit record, 4 the deep record, 5 the auxiliary (x) record; entry 10 is the main
// record the signal reads, normally an alias of type 2.
//
// Every data request (FetchTypeN, FetchRaw, FetchOtherSignal) is answered through the manager's
// data strategy into one of its cached records and the buffer behind it, and returns a descriptor
// the manager owns, valid until its next fetch into the same record (signals/buffer_fetch.cpp).
// The large record holds two answers: a measurement asks for several kinds of one record in turn
// (reduced samples, peaks, every point), and each kind is read once while the record stays.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/os/zeroed_memory.h"
#include "signals/buffer_mgr.h"
#include "signals/data_desc.h"

class cScopeSignal;
class cBaseSigMemInstaller;
class cDataStrategy;
class cStandardDataStrategy;
class cPhakeDataStrategy;

constexpr int32_t kTypedBufferCount = 11;
constexpr int32_t kMainRecord = 10;

struct sTypedBuffer {
  uint8_t* data = nullptr;
  int32_t capacity = 0;  // bytes
  bool owned = false;    // allocated here (the installer's regions and shared blocks are not)
};

// One cached data record: the request it holds and the answer.
struct sCachedFetch {
  int32_t valid = 0;
  int32_t first = 0;
  int32_t last = 0;
  int32_t count = 0;    // the count the request resolved to
  int32_t context = 0;  // the signal's current context at the fetch
  int32_t type = 0;
  sSignalDataDesc desc;
};

// A third of the large buffer lent to another signal's data (FetchOtherSignal).
struct sSharedRegion {
  int32_t busy = 0;
  int32_t offset = 0;
  int32_t size = 0;  // 0: regions not in use
  int32_t owner = -1;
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

  // ---- Data requests. count: points wanted, or -1 reduced to the output length, -2 every point,
  // -3 reduced times the length multiplier, -4/-5 the special fetch modes. keep 1: through the
  // record cache; 0: a transient answer. The range is clamped to the signal's record.
  virtual const sSignalDataDesc* FetchType1(int32_t first, int32_t last, int32_t count, int32_t keep);
  virtual const sSignalDataDesc* FetchType0(int32_t first, int32_t last, int32_t count, int32_t keep);
  virtual const sSignalDataDesc* FetchType4(int32_t first, int32_t last, int32_t count, int32_t keep);
  virtual const sSignalDataDesc* FetchType3(int32_t first, int32_t last, int32_t count);
  virtual const sSignalDataDesc* FetchType6(int32_t first, int32_t last, int32_t count);
  virtual const sSignalDataDesc* FetchType5(int32_t first, int32_t last, int32_t count);
  virtual const sSignalDataDesc* FetchType7(int32_t first, int32_t last, int32_t count);
  virtual const sSignalDataDesc* FetchType8(int32_t first, int32_t last, int32_t count, int32_t keep);
  virtual const sSignalDataDesc* FetchType9(int32_t first, int32_t last, int32_t count, int32_t keep);
  virtual const sSignalDataDesc* FetchType10(int32_t first, int32_t last, int32_t count, int32_t keep);
  // The data of signal `id` packed into this manager's memory (math sources).
  virtual const sSignalDataDesc* FetchOtherSignal(int32_t id, int32_t first, int32_t last, int32_t count);
  // The raw record first..last described in place.
  virtual const sSignalDataDesc* FetchRaw(int32_t first, int32_t last);
  virtual int32_t GetElementSize();
  // Invalidates every record (after a new acquisition, or when the record changed), giving back
  // the common-buffer loan of record 5.
  void ReleaseBuffers();
  // The strategy for the signal's present attributes, and the output length.
  void InitStrategy();
  // The same for a caller that names the averaging state and the signal flags it has in hand;
  // the managers decide by the signal itself, so the answer is that of InitStrategy.
  void InitStrategyFor(int32_t averaged, uint32_t flags);
  // Types 2, 3 and 5: 0 failure, 1 a new buffer bound, 2 the buffer kept.
  int32_t EnsureCapacity(int32_t type, int32_t count);
  // The points first..last with `count` resolve to, by this manager's settings.
  int32_t PointCount(int32_t first, int32_t last, int32_t count) const;

  cDataStrategy* Strategy() const { return strategy_; }
  const sCachedFetch& Record(int32_t r) const { return records_[r]; }
  int32_t SourceIsRecord() const { return sourceIsRecord_; }
  int32_t AllPoints() const { return allPoints_; }
  int32_t OutputLength() const { return outputLength_; }
  void SetLengthMultiplier(int32_t m) { lengthMultiplier_ = m; }
  const sSharedRegion& Region(int32_t i) const { return regions_[i]; }

  using FetchOp = void (cDataStrategy::*)(cScopeSignal*, int32_t, int32_t, int32_t, int32_t, const sBufferDesc&,
                                          int32_t, sSignalDataDesc&);

 protected:
  static bool Valid(int32_t type) { return type >= 0 && type < kTypedBufferCount; }
  // The strategy for the signal (the base keeps the one it has).
  virtual cDataStrategy* SelectStrategyForSignal() { return strategy_; }
  virtual cDataStrategy* SelectStrategy(int32_t /*averaged*/, uint32_t /*flags*/) { return SelectStrategyForSignal(); }
  virtual int32_t ChooseRecordFor(int32_t count, int32_t fetchMode, int32_t type);
  // The buffer record `record` writes into (software layout: source and destination).
  virtual void GetRecordBuffer(int32_t count, int32_t type, int32_t record, sBufferDesc& out);
  // Binds the buffers of records 0-4 (heap blocks of the standard sizes, made on first use).
  void EnsureHeapRecordBuffers();
  const sSignalDataDesc* Fetch(int32_t first, int32_t last, int32_t count, int32_t type, FetchOp op, int32_t keep);
  bool IsRecordStale(int32_t first, int32_t last, int32_t count, int32_t type, int32_t record) const;
  // The record a request that chose the large record goes to: the one already holding it, else
  // an empty one, else the one of the two used longer ago (the second made on first use; without
  // it the first).
  int32_t LargeRecordFor(int32_t first, int32_t last, int32_t count, int32_t type);
  void RememberRecord(int32_t first, int32_t last, int32_t count, int32_t type, int32_t record);
  // Clamps first..last to the signal's record; false when nothing is left.
  bool ClampRange(int32_t& first, int32_t& last) const;

  cScopeSignal* owner_;
  sTypedBuffer typed_[kTypedBufferCount];

  cDataStrategy* strategy_ = nullptr;
  sCachedFetch records_[kRecordCount];
  int32_t sourceIsRecord_ = 1;
  int32_t allPoints_ = 1;
  int32_t outputLength_ = 4001;
  int32_t largeBufferSize_ = 0;
  int32_t displayBufferSize_ = 0;
  int32_t lengthMultiplier_ = 1;
  sSignalDataDesc lastResult_;
  sBufferDesc recordBuffers_[6];
  plat::ZeroedBytes heapRecords_[5];
  // The second large record's block, and which of the two large records served last.
  plat::ZeroedBytes secondLarge_;
  int32_t lastLarge_ = kRecordLarge;
  sSharedRegion regions_[3];
  std::unique_ptr<cStandardDataStrategy> standard_;
  // Growable records taken from the buffer pool, given back when replaced or with the manager.
  struct sPooledBlocks {
    uint8_t* block[kTypedBufferCount] = {};
    ~sPooledBlocks();
  } pooled_;
};

// Manager of the acquired channels: its memory is the installer's regions. With the driver's
// channel buffers it asks the acquisition interface for the family's data strategy, used where
// the board reduces the data itself. Without them its record buffers are heap blocks. It uses
// the simulated-data strategy while the simulated-data switch is on, else the standard one.
class cAcquiredSignalBufferMgr : public cSignalBufferMgr {
 public:
  cAcquiredSignalBufferMgr(cScopeSignal* signal, const cBaseSigMemInstaller* installer);
  ~cAcquiredSignalBufferMgr() override;
  // The sample region, and for an analog channel its deep-memory region too.
  bool IsMemoryValid() const override;
  // 1 when the record buffers are the driver's channel buffers, 0 heap blocks.
  int32_t IsMapped() const { return mapped_; }
  // The buffers as the hardware sees them (entries 0-4: display, peak detect, large, two side
  // areas; the status word is the first word of the large buffer).
  const sBufferDesc& DriverBuffer(int32_t i) const { return driverBuffers_[i]; }
  // False (the board's data path is to be used) only for a model with the hardware data path,
  // ids up to 36 whose current flags have 0x400, when the channel is not averaged or is digital.
  bool UseStandardStrategy() const;
  // Adopts the board family's hardware data strategy (made by the acquisition interface).
  void SetHardwareStrategy(std::unique_ptr<cDataStrategy> strategy);

 protected:
  cDataStrategy* SelectStrategyForSignal() override;

 private:
  // Asks the scope driver for the channel's three buffers; false without a driver.
  bool MapDriverBuffers();

  const sBufferDesc& PlainBuffer(int32_t i) const { return plainBuffers_[i]; }

  std::unique_ptr<cPhakeDataStrategy> simulated_;
  std::unique_ptr<cDataStrategy> hardware_;
  sBufferDesc plainBuffers_[5];
  uint32_t heapStatusWord_ = 0;  // the status word of the heap buffers
  sBufferDesc driverBuffers_[6];
  int32_t mapped_ = 0;
};

// Manager of memories and functions: heap records grown as needed.
class cNonAcquiredSignalBufferMgr : public cSignalBufferMgr {
 public:
  cNonAcquiredSignalBufferMgr(cScopeSignal* signal, const cBaseSigMemInstaller* installer);

 protected:
  int32_t ChooseRecordFor(int32_t count, int32_t fetchMode, int32_t type) override;
};

// Manager of the signals that only hold a data record (histogram, database, serial trigger): its
// record of 32-bit cells is handed out as it is.
class cDataOnlySignalBufferMgr : public cSignalBufferMgr {
 public:
  cDataOnlySignalBufferMgr(cScopeSignal* signal, const cBaseSigMemInstaller* installer);

  // The record's own description: types 8 and 10 and the raw fetch describe it through the
  // standard strategy; the others answer the last description unchanged.
  const sSignalDataDesc* FetchType1(int32_t, int32_t, int32_t, int32_t) override { return &result_; }
  const sSignalDataDesc* FetchType0(int32_t, int32_t, int32_t, int32_t) override { return &result_; }
  const sSignalDataDesc* FetchType4(int32_t, int32_t, int32_t, int32_t) override { return &result_; }
  const sSignalDataDesc* FetchType3(int32_t, int32_t, int32_t) override { return &result_; }
  const sSignalDataDesc* FetchType6(int32_t, int32_t, int32_t) override { return &result_; }
  const sSignalDataDesc* FetchType5(int32_t, int32_t, int32_t) override { return &result_; }
  const sSignalDataDesc* FetchType7(int32_t, int32_t, int32_t) override { return &result_; }
  const sSignalDataDesc* FetchType9(int32_t, int32_t, int32_t, int32_t) override { return &result_; }
  const sSignalDataDesc* FetchType8(int32_t first, int32_t last, int32_t count, int32_t keep) override;
  const sSignalDataDesc* FetchType10(int32_t first, int32_t last, int32_t count, int32_t keep) override;
  const sSignalDataDesc* FetchRaw(int32_t first, int32_t last) override;
  // 32-bit cells.
  int32_t GetElementSize() override { return 4; }

 private:
  sSignalDataDesc result_;
};
