// The fetch machinery of the buffer managers: record cache, record buffers, strategy choice.
#include <algorithm>
#include <cstring>

#include "core/instrument_info.h"
#include "core/options.h"
#include "drivers/scope_device.h"
#include "drivers/scope_ioctl.h"
#include "platform/device/region.h"
#include "signals/acquisition_neighbours.h"
#include "signals/base_signal.h"
#include "signals/buffer_mgr.h"
#include "signals/buffer_pool.h"
#include "signals/common_buffer.h"
#include "signals/data_strategy.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"
#include "signals/simulated_data.h"
#include "signals/window_sig.h"

namespace {
// Sizes of the per-signal record buffers 0-4: one-point display, peak-detect display, large
// (measure) record and the two side areas.
constexpr int32_t kRecordBufferBytes[5] = {0x80000, 0x100000, 0x200000, 64, 64};

// Gives the byte width of one output point per data type. Fetch uses it to step over a neighbour
// point it had to read along, so a wrong width here would hand out a pointer into the middle of a
// point.
int32_t BytesPerPointOfType(int32_t type) {
  switch (type) {
    case 0: case 9: return 4;
    case 7: return 8;
    default: return 2;
  }
}
}  // namespace

// Gathers the manager's and the signal's state and leaves the arithmetic to the free function of
// the same name. Span and interval come from the current context, but the last index comes from
// the stored one. Without an owner those three inputs keep the defaults of the struct.
int32_t cSignalBufferMgr::PointCount(int32_t first, int32_t last, int32_t count) const {
  sPointCountInputs in;
  // Either the strategy choice (allPoints_) or a flag on the signal itself is enough to ask for
  // every point.
  in.allPoints = allPoints_ != 0 ||
                 (owner_ != nullptr && owner_->TestSignalFlags(kSignalFlagEveryPoint, kContextCurrent));
  if (owner_ != nullptr) {
    in.span = owner_->GetHorizontalSpan(kContextCurrent);
    in.interval = owner_->GetSampleInterval(kContextCurrent);
    in.storedLastIndex = owner_->GetLastIndex(kContextStored);
  }
  in.outputLength = outputLength_;
  in.lengthMultiplier = lengthMultiplier_;
  in.rollDisplay = g_BufferMgrSettings.rollDisplay.load() != 0;
  return ::PointCount(first, last, count, in);
}

// The choice is made on bytes, not points, so the count is first converted with the width of the
// type and of the strategy's elements.
int32_t cSignalBufferMgr::ChooseRecordFor(int32_t count, int32_t fetchMode, int32_t type) {
  sRecordSizes sizes;
  sizes.displayBufferSize = displayBufferSize_;
  // Once the large record is split into shared regions, one region is the limit, because
  // FetchOtherSignal writes into a single region and not into the whole record.
  sizes.largeCapacity = regions_[0].size > 0 ? regions_[0].size : largeBufferSize_;
  return ::ChooseRecord(BytesForPoints(count, type, GetElementSize(), g_BufferMgrSettings.maxFunctionDepth),
                        fetchMode, type, sizes);
}

// Can be called again at no cost: slots that already have a block are skipped, and a slot whose
// allocation failed is tried once more. A failed slot keeps an empty descriptor.
void cSignalBufferMgr::EnsureHeapRecordBuffers() {
  for (int32_t r = 0; r < 5; ++r) {
    if (heapRecords_[r]) continue;
    heapRecords_[r] = plat::AllocateZeroed(kRecordBufferBytes[r]);
    sBufferDesc& d = recordBuffers_[r];
    d = sBufferDesc{};
    if (!heapRecords_[r]) continue;
    d.data = heapRecords_[r].get();
    // Heap blocks have no bus address, so the physical field simply repeats the pointer value.
    d.physical = reinterpret_cast<uintptr_t>(d.data);
    d.size = kRecordBufferBytes[r];
  }
  displayBufferSize_ = recordBuffers_[0].size;
  largeBufferSize_ = recordBuffers_[2].size;
}

// Builds the descriptor a strategy works on. A record number outside 0-4 starts from an empty
// descriptor; the second large record and the common record get their memory from the two special
// cases below.
void cSignalBufferMgr::GetRecordBuffer(int32_t count, int32_t type, int32_t record, sBufferDesc& out) {
  out = sBufferDesc{};
  sBufferDesc target = record >= 0 && record < 5 ? recordBuffers_[record] : sBufferDesc{};
  if (record == kRecordLargeSecond && secondLarge_) {
    target.data = secondLarge_.get();
    target.physical = reinterpret_cast<uintptr_t>(target.data);
    // The second large block is allocated with the size of the first, so the first one's size
    // holds for both.
    target.size = recordBuffers_[kRecordLarge].size;
  }
  if (record == kRecordCommon) {
    cCommonBufferMgr* common = GetCommonBufferMgr();
    const int32_t bytes = BytesForPoints(count, type, GetElementSize(), g_BufferMgrSettings.maxFunctionDepth);
    // A loan that cannot be placed leaves the buffer empty: the strategy then writes nothing.
    if (common == nullptr || owner_ == nullptr || !common->Acquire(owner_->GetId(), bytes, type, target))
      target = sBufferDesc{};
  }
  // When the strategy reads the stored record, data must point at the source and the record buffer
  // travels as the software destination. Otherwise the record buffer itself is data. The size is
  // in both cases that of the buffer written to, not that of the source.
  if (sourceIsRecord_) {
    out.data = typed_[kMainRecord].data;
    SetSoftwareDestination(out, target.data);
    out.size = target.size;
  } else {
    out = target;
  }
}

// A cached record counts only on an exact match of range, count and type; a request for a part of
// a cached range is fetched anew. The context is part of the key, so a record fetched in one
// context is not reused in another.
bool cSignalBufferMgr::IsRecordStale(int32_t first, int32_t last, int32_t count, int32_t type, int32_t record) const {
  const sCachedFetch& r = records_[record];
  if (!r.valid || r.first != first || r.last != last || r.count != count || r.type != type) return true;
  if (owner_ == nullptr || r.context != owner_->GetCurrentContext()) return true;
  // The memory of the common record is on loan, so a matching key is not enough: the common
  // manager must also confirm that it still holds this signal's data.
  if (record == kRecordCommon) {
    cCommonBufferMgr* common = GetCommonBufferMgr();
    const int32_t bytes = BytesForPoints(PointCount(first, last, count), type, const_cast<cSignalBufferMgr*>(this)->GetElementSize(),
                                         g_BufferMgrSettings.maxFunctionDepth);
    return common == nullptr || common->IsNotCached(owner_->GetId(), bytes, type) != 0;
  }
  return false;
}

// Picks between two large records so that two different requests can stay cached side by side. A
// hit comes first, then an unused record, then the one not used last. Example: A goes to the first
// and B to the second; C then replaces A, because B was used last.
int32_t cSignalBufferMgr::LargeRecordFor(int32_t first, int32_t last, int32_t count, int32_t type) {
  // A hit also updates lastLarge_, which is what protects the record just read from being replaced
  // by the next miss.
  for (const int32_t r : {kRecordLarge, kRecordLargeSecond})
    if (!IsRecordStale(first, last, count, type, r)) return lastLarge_ = r;
  if (!records_[kRecordLarge].valid) return lastLarge_ = kRecordLarge;
  const int32_t bytes = recordBuffers_[kRecordLarge].size;
  // The second block is allocated only when a second request really needs it. If that fails, the
  // first record is simply reused.
  if (!secondLarge_ && bytes > 0) secondLarge_ = plat::AllocateZeroed(static_cast<size_t>(bytes));
  if (!secondLarge_) return lastLarge_ = kRecordLarge;
  if (!records_[kRecordLargeSecond].valid) return lastLarge_ = kRecordLargeSecond;
  return lastLarge_ = lastLarge_ == kRecordLarge ? kRecordLargeSecond : kRecordLarge;
}

// Stores the key that IsRecordStale compares. The caller must pass the same counted number of
// points that it uses for the lookup, or the record will not be found again.
void cSignalBufferMgr::RememberRecord(int32_t first, int32_t last, int32_t count, int32_t type, int32_t record) {
  sCachedFetch& r = records_[record];
  r.first = first;
  r.last = last;
  r.count = count;
  r.type = type;
  r.context = owner_ ? owner_->GetCurrentContext() : 0;
  r.valid = 1;
}

// Narrows the caller's variables in place and reports whether anything is left. With a last index
// of 999, -5..1200 becomes 0..999, while 1500..2000 becomes 1500..999 and is refused.
bool cSignalBufferMgr::ClampRange(int32_t& first, int32_t& last) const {
  if (owner_ == nullptr) return false;
  const int32_t lastIndex = owner_->GetLastIndex(kContextCurrent);
  first = std::max(first, 0);
  last = std::min(last, lastIndex);
  return first <= last;
}

// Common path of the typed fetches: clamp the range, count the points, choose a record, and run
// the strategy's operation unless the record already holds the answer. The descriptor returned
// belongs to the manager and is overwritten by later fetches, so callers must not free it or hold
// on to it.
const sSignalDataDesc* cSignalBufferMgr::Fetch(int32_t first, int32_t last, int32_t count, int32_t type, FetchOp op,
                                               int32_t keep) {
  cScopeSignal* signal = owner_;
  if (signal == nullptr || signal->GetAcquiredDataCount() == 0 || strategy_ == nullptr || count == 0 ||
      !ClampRange(first, last)) {
    // Callers get an emptied descriptor and not a null pointer, so they can read the count without
    // a check.
    lastResult_.Zero();
    return &lastResult_;
  }
  // One point alone cannot be reduced by the hardware path: two are fetched and the one asked for
  // is handed out.
  const int32_t askedFirst = first, askedLast = last;
  const bool single = first == last && sourceIsRecord_ == 0;
  const int32_t lastIndex = signal->GetLastIndex(kContextCurrent);
  // The neighbour is the point after, except at the end of the record. With a last index of 999,
  // asking for 0 fetches 0..1 and asking for 999 fetches 998..999. A record of one point has no
  // neighbour and is fetched as it is.
  if (single) {
    if (last == lastIndex && first > 0)
      --first;
    else if (last < lastIndex)
      ++last;
  }
  // The command switch overrides the caller's count, so both the number of points and the fetch
  // mode below follow from the all-points request.
  const int32_t mode = g_CmdSwitches.noDataReduction ? kCountAllPoints : count;
  int32_t n = PointCount(first, last, mode);
  const int32_t fetchMode = ToFetchMode(mode);
  sSignalDataDesc* result = &lastResult_;
  int32_t r = ChooseRecordFor(n, fetchMode, type);
  sBufferDesc buffer;
  // With keep set to 1 the result lives in the chosen record and can be found again; with other
  // values it goes to lastResult_ and no key is stored.
  if (keep == 1) {
    if (r == kRecordLarge) r = LargeRecordFor(first, last, n, type);
    result = &records_[r].desc;
    if (IsRecordStale(first, last, n, type, r)) {
      GetRecordBuffer(PointCount(first, last, count), type, r, buffer);
      result->Zero();
      // Must come before n is replaced below: the next lookup compares against the counted number,
      // not against the all-points marker.
      RememberRecord(first, last, n, type, r);
      // In mode 1 the strategy is given the all-points marker. The counted number was needed only
      // to choose the record and to form its key.
      if (fetchMode == 1) n = kCountAllPoints;
      (strategy_->*op)(signal, first, last, n, fetchMode, buffer, 1, *result);
      // The data went somewhere else than the record's buffer: nothing cached can be trusted.
      if ((type == 0 || type == 1 || type == 2) && signal->TestSignalFlags(kSignalFlagEveryPoint, kContextCurrent) &&
          result->data != buffer.data) {
        for (sCachedFetch& c : records_) c.valid = 0;
      }
    }
    // The window that asked learns the geometry of what it will draw.
    if (fetchMode == 0 || fetchMode == 1) {
      if (cWindowSig* w = signal->GetWindowSig(signal->GetCurrentContext()))
        w->UpdateFromData(result->count, result->xIncrement, result->xFirst);
    }
  } else {
    GetRecordBuffer(PointCount(first, last, count), type, r, buffer);
    lastResult_.Zero();
    if (fetchMode == 1) n = kCountAllPoints;
    (strategy_->*op)(signal, first, last, n, fetchMode, buffer, 0, lastResult_);
  }
  // The trimming to one point is done on a copy. Cutting the cached descriptor itself would spoil
  // it for the next hit, which expects both points there.
  if (single) {
    if (result != &lastResult_) lastResult_.Copy(*result);
    lastResult_.count = lastResult_.count > 0 ? 1 : 0;
    // The range was widened downwards, so the point asked for is the second one. For type 0 the
    // pointer moves by 4 bytes, for type 7 by 8.
    if (askedFirst != first && lastResult_.data != nullptr)
      lastResult_.data = static_cast<uint8_t*>(lastResult_.data) + BytesPerPointOfType(type);
    (void)askedLast;
    return &lastResult_;
  }
  return result;
}

// Data type n is served by the strategy's fetch of that type.
#define VANTOR_FETCH(n, keepArg, op)                                                                               \
  const sSignalDataDesc* cSignalBufferMgr::FetchType##n(int32_t first, int32_t last, int32_t count KEEP_PARAM_##keepArg) { \
    return Fetch(first, last, count, n, &cDataStrategy::op, KEEP_VALUE_##keepArg);                                   \
  }
// The comma belongs to the macro, so that the variant without a keep parameter expands to nothing
// and leaves a valid parameter list.
#define KEEP_PARAM_1 , int32_t keep
#define KEEP_VALUE_1 keep
#define KEEP_PARAM_0
// Types without a keep parameter always go through the record cache.
#define KEEP_VALUE_0 1
VANTOR_FETCH(1, 1, FetchScaledLfd)
VANTOR_FETCH(0, 1, FetchScaledPeak)
VANTOR_FETCH(4, 1, FetchScaledGlitch)
VANTOR_FETCH(3, 0, FetchScaledTimingSd)
VANTOR_FETCH(6, 0, FetchGlitch)
VANTOR_FETCH(5, 0, FetchTimingSd)
VANTOR_FETCH(7, 0, FetchKandorWords)
VANTOR_FETCH(8, 1, FetchLfd)
VANTOR_FETCH(9, 1, FetchPeak)
VANTOR_FETCH(10, 1, FetchSamples)
#undef VANTOR_FETCH
#undef KEEP_PARAM_1
#undef KEEP_VALUE_1
#undef KEEP_PARAM_0
#undef KEEP_VALUE_0

const sSignalDataDesc* cSignalBufferMgr::FetchRaw(int32_t first, int32_t last) {
  // No count is asked for here, and the number of acquired points is not checked as it is in
  // Fetch; only an empty range or a missing owner or strategy ends the call early.
  if (owner_ == nullptr || strategy_ == nullptr || !ClampRange(first, last)) {
    lastResult_.Zero();
    return &lastResult_;
  }
  // Every point of the range is wanted, so the count is plain arithmetic: 100..199 gives 100. Type
  // 11 in the key keeps raw records apart from those of the typed fetches.
  const int32_t n = last - first + 1;
  int32_t r = ChooseRecordFor(n, 1, 11);
  if (r == kRecordLarge) r = LargeRecordFor(first, last, n, 11);
  if (IsRecordStale(first, last, n, 11, r)) {
    sBufferDesc buffer;
    GetRecordBuffer(n, 11, r, buffer);
    records_[r].desc.Zero();
    strategy_->FetchFullRecord(owner_, first, last, buffer, 1, records_[r].desc);
    RememberRecord(first, last, n, 11, r);
  }
  return &records_[r].desc;
}

// Reads the packed bits of another signal with this manager's strategy and into this manager's
// buffers. The other signal has to be known to the signal manager and to hold acquired data.
const sSignalDataDesc* cSignalBufferMgr::FetchOtherSignal(int32_t id, int32_t first, int32_t last, int32_t count) {
  cScopeSignal* other = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
  if (other == nullptr || other->GetAcquiredDataCount() == 0 || strategy_ == nullptr || count == 0 || first > last) {
    lastResult_.Zero();
    return &lastResult_;
  }
  const int32_t n = PointCount(first, last, count);
  const int32_t fetchMode = ToFetchMode(count);
  const int32_t r = ChooseRecordFor(n, fetchMode, 12);
  sBufferDesc buffer;
  GetRecordBuffer(n, 12, r, buffer);
  sSharedRegion* region = nullptr;
  // The large record is shared out only if the constructor split it; otherwise it is used whole,
  // like the other records.
  if (r == kRecordLarge && regions_[0].size > 0) {
    // A signal gets its own region back if it has one, then the first free one. If all three are
    // busy, all are marked free and the first is taken: with signals 5, 6 and 7 in place, 8 takes
    // the first region and 9 then takes the second.
    for (sSharedRegion& g : regions_)
      if (g.owner == id) { region = &g; break; }
    if (region == nullptr)
      for (sSharedRegion& g : regions_)
        if (!g.busy) { region = &g; break; }
    if (region == nullptr) {
      for (sSharedRegion& g : regions_) g.busy = 0;
      region = &regions_[0];
    }
    buffer.size = region->size;
    SetSoftwareDestination(buffer, SoftwareDestination(buffer) + region->offset);
    // When data points at the stored record it is the source to read, so only the destination may
    // move by the region's offset.
    if (!sourceIsRecord_ && buffer.data) buffer.data += region->offset;
  }
  records_[r].desc.Zero();
  // Counts as a use of the first large record, so that with both large records valid
  // LargeRecordFor replaces the second one next.
  if (r == kRecordLarge) lastLarge_ = kRecordLarge;
  strategy_->FetchPackedBits(other, first, last, n, fetchMode, buffer, records_[r].desc);
  if (region != nullptr) {
    region->owner = id;
    // A fetch that brought no points leaves its region free for another signal.
    region->busy = records_[r].desc.count > 0 ? 1 : 0;
    // The region overwrote part of the large record, so what was cached there no longer holds. The
    // key has no room for a signal id, which is why the region itself remembers its owner.
    records_[kRecordLarge].valid = 0;
  } else {
    RememberRecord(first, last, n, 12, r);
  }
  return &records_[r].desc;
}

// Without a strategy two bytes per point are assumed.
int32_t cSignalBufferMgr::GetElementSize() { return strategy_ ? strategy_->BytesPerPoint(owner_) : 2; }

void cSignalBufferMgr::ReleaseBuffers() {
  // The loan has to be returned before the keys are cleared, because its size is worked out again
  // from the remembered count and type. The manager's own record buffers are not freed here, only
  // their contents are forgotten.
  if (records_[kRecordCommon].valid && owner_ != nullptr) {
    const sCachedFetch& c = records_[kRecordCommon];
    if (cCommonBufferMgr* common = GetCommonBufferMgr())
      common->Release(owner_->GetId(),
                      BytesForPoints(c.count, c.type, GetElementSize(), g_BufferMgrSettings.maxFunctionDepth), c.type);
  }
  for (sCachedFetch& c : records_) {
    c.valid = 0;
    c.desc.Zero();
  }
}

void cSignalBufferMgr::InitStrategy() {
  strategy_ = SelectStrategyForSignal();
  outputLength_ = GetDefaultRecordLength();
}

void cSignalBufferMgr::InitStrategyFor(int32_t averaged, uint32_t flags) {
  strategy_ = SelectStrategy(averaged, flags);
  outputLength_ = GetDefaultRecordLength();
}

// Returns 0 when the request is refused or no block could be had, 1 when a new block is in place
// and 2 when the present one is kept. After a 1 the old samples are gone: nothing is copied
// across.
int32_t cSignalBufferMgr::EnsureCapacity(int32_t type, int32_t count) {
  if (count <= 0 || (type != 2 && type != 3 && type != 5)) return 0;
  const int32_t element = type == 3 ? 4 : 2;
  // Capacities are compared in points, while the buffer stores bytes: 4096 bytes are 1024 points
  // for type 3 and 2048 for types 2 and 5.
  const int32_t cap = typed_[type].capacity / element;
  const int32_t next = NextTypedCapacity(cap, count, g_BufferMgrSettings.maxFunctionDepth);
  if (next <= 0) return 0;
  if (typed_[type].data != nullptr && next == cap) return 2;
  // The main record may be only another name for this buffer. That has to be noted now, since the
  // pointer is about to be released.
  const bool main = typed_[kMainRecord].data == typed_[type].data;
  // The old buffer goes first, so that its bytes count no more against the pool's limit.
  uint8_t* old = typed_[type].data;
  FreeTypedBuffer(type);
  // Only a block that came from the pool goes back to it.
  if (old != nullptr && old == pooled_.block[type]) {
    GetBufferPool()->Free(old);
    pooled_.block[type] = nullptr;
  }
  // Cleared before the allocation, so that a failure does not leave the main record pointing at
  // released memory.
  if (main) typed_[kMainRecord] = sTypedBuffer{};
  const int32_t owner = owner_ ? owner_->GetId() : -1;
  uint8_t* block = GetBufferPool()->Allocate(next * element, true, owner);
  if (block == nullptr) return 0;  // the pool has marked the signal and told the view
  SetTypedBuffer(block, next * element, type);
  // typed_ holds the pointer for use, pooled_ holds it for ownership. Without this entry the block
  // would never be returned to the pool.
  pooled_.block[type] = block;
  // Restores the alias dropped above. The first buffer of type 2 also becomes the main record when
  // there is none yet.
  if (main || (type == 2 && typed_[kMainRecord].data == nullptr)) AliasTypedBuffer(2, kMainRecord);
  return 1;
}

// Returns the blocks still held when the manager goes away; the raw pointers in typed_ do not do
// that.
cSignalBufferMgr::sPooledBlocks::~sPooledBlocks() {
  for (uint8_t*& b : block)
    if (b != nullptr) {
      GetBufferPool()->Free(b);
      b = nullptr;
    }
}

// ---- the managers ----

bool cAcquiredSignalBufferMgr::MapDriverBuffers() {
  // The members are written only after every check has passed, so a failure leaves nothing half
  // mapped and the constructor can fall back to heap blocks.
  if (!g_hScopeDevice || owner_ == nullptr) return false;
  const uint32_t id = static_cast<uint32_t>(owner_->GetId());
  sBufferInfo info[6] = {};  // the driver fills three
  DWORD returned = 0;
  if (!plat::device::Control(g_hScopeDevice, IOCTL_SCOPE_GET_CHANNEL_BUFFERS, &id, sizeof(id), info, sizeof(info),
                             &returned) ||
      returned < 3 * sizeof(sBufferInfo))
    return false;
  const sBufferInfo& b0 = info[0];
  const sBufferInfo& b1 = info[1];
  const sBufferInfo& b2 = info[2];
  // The large buffer holds the status word, the large record and the two 64-byte side areas.
  if (b0.size == 0 || b1.size == 0 || b2.size < 4 + 128) return false;
  auto* p0 = static_cast<uint8_t*>(plat::device::Resolve(b0.userAddress, b0.size));
  auto* p1 = static_cast<uint8_t*>(plat::device::Resolve(b1.userAddress, b1.size));
  // The side areas end 4 bytes past the buffer the driver describes; when its mapping does not
  // hold those bytes the large record gives them up, so that nothing is written outside.
  auto* p2 = static_cast<uint8_t*>(plat::device::Resolve(b2.userAddress, size_t{b2.size} + 4));
  const uint32_t shortfall = p2 ? 0 : 4;
  if (p2 == nullptr) p2 = static_cast<uint8_t*>(plat::device::Resolve(b2.userAddress, b2.size));
  if (p0 == nullptr || p1 == nullptr || p2 == nullptr) return false;
  // The driver reports unsigned sizes, the descriptors hold signed ones; a size beyond the signed
  // range is cut instead of turning negative.
  const auto clip = [](uint32_t v) { return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v); };
  auto* status = reinterpret_cast<uint32_t*>(p2);
  // Example for a buffer of 4096 bytes: the large record gets 3968, and status word, record and
  // side areas end at 4 + 3968 + 128 = 4100. Without the extra 4 bytes it gets 3964 and all ends
  // at 4096.
  const uint32_t large = b2.size - 128 - shortfall;
  // All five descriptors share the one status word at the start of the large buffer.
  driverBuffers_[0] = {p0, b0.physicalAddress, status, b2.physicalAddress, clip(b0.size)};
  driverBuffers_[1] = {p1, b1.physicalAddress, status, b2.physicalAddress, clip(b1.size)};
  driverBuffers_[2] = {p2 + 4, uint64_t{b2.physicalAddress} + 4, status, b2.physicalAddress, clip(large)};
  driverBuffers_[3] = {p2 + 4 + large, uint64_t{b2.physicalAddress} + 4 + large, status, b2.physicalAddress, 64};
  driverBuffers_[4] = {p2 + 4 + large + 64, uint64_t{b2.physicalAddress} + 4 + large + 64, status,
                       b2.physicalAddress, 64};
  // The software strategies see the same memory with only its address and size.
  for (int32_t i = 0; i < 5; ++i) {
    plainBuffers_[i] = sBufferDesc{};
    plainBuffers_[i].data = driverBuffers_[i].data;
    plainBuffers_[i].size = driverBuffers_[i].size;
    recordBuffers_[i] = plainBuffers_[i];
  }
  displayBufferSize_ = driverBuffers_[0].size;
  largeBufferSize_ = driverBuffers_[2].size;
  return true;
}

cAcquiredSignalBufferMgr::cAcquiredSignalBufferMgr(cScopeSignal* signal, const cBaseSigMemInstaller* installer)
    : cSignalBufferMgr(signal, installer) {
  // Without the driver's channel buffers the record buffers are heap blocks of the same sizes.
  mapped_ = MapDriverBuffers() ? 1 : 0;
  if (!mapped_) {
    EnsureHeapRecordBuffers();
    for (int32_t i = 0; i < 5; ++i) {
      plainBuffers_[i] = sBufferDesc{};
      plainBuffers_[i].data = recordBuffers_[i].data;
      plainBuffers_[i].size = recordBuffers_[i].size;
      // The hardware view of heap memory: the blocks themselves and one status word (the side
      // areas have no address the hardware could use).
      driverBuffers_[i] = sBufferDesc{};
      driverBuffers_[i].status = &heapStatusWord_;
      driverBuffers_[i].statusPhysical = reinterpret_cast<uintptr_t>(&heapStatusWord_);
      driverBuffers_[i].size = recordBuffers_[i].size;
      if (i < 3) {
        driverBuffers_[i].data = recordBuffers_[i].data;
        driverBuffers_[i].physical = reinterpret_cast<uintptr_t>(recordBuffers_[i].data);
      }
    }
  }
  standard_ = std::make_unique<cStandardDataStrategy>();
  simulated_ = std::make_unique<cPhakeDataStrategy>();
  // The family's data path reads the board's channel buffers: it is asked for only when the
  // driver handed them out. On heap blocks the standard strategy reads the record as stored.
  if (mapped_) hardware_ = AcquisitionNeighbours().CreateDataStrategy(1);
  outputLength_ = GetDefaultRecordLength();
  // Has to follow the creation of the strategies and the setup of both buffer views, since the
  // choice returns one of those objects and copies one of those views.
  strategy_ = SelectStrategyForSignal();
  const int32_t kind = signal ? signal->GetKind(kContextCurrent) : 0;
  if (kind == 2 || kind == 3) {
    // Three equal regions, each rounded down to a multiple of 4 bytes. A large record of 2097152
    // bytes gives regions of 699048 bytes at offsets 0, 699048 and 1398096; the few bytes left
    // over stay unused.
    const int32_t s = largeBufferSize_ / 3 / 4 * 4;
    for (int32_t i = 0; i < 3; ++i) regions_[i] = sSharedRegion{0, i * s, s, -1};
  }
}

cAcquiredSignalBufferMgr::~cAcquiredSignalBufferMgr() = default;

// Decides between software and board. With the buffer check flag and signal flag 0x400 set, signal
// 3 with 16 averages is handled by the standard strategy, while signal 3 with one average and
// signal 5 with 16 go to the hardware.
bool cAcquiredSignalBufferMgr::UseStandardStrategy() const {
  if (owner_ == nullptr || !g_InstrumentInfo.GetBufferCheckFlag()) return true;
  const int32_t id = owner_->GetId();
  if (id > 36 || !owner_->TestSignalFlags(0x400, kContextCurrent)) return true;
  // An averaged analog channel is averaged in software.
  return !(owner_->GetAveragingCount(kContextCurrent) <= 1 || id >= 4);
}

void cAcquiredSignalBufferMgr::SetHardwareStrategy(std::unique_ptr<cDataStrategy> strategy) {
  // strategy_ is a plain pointer into the object that the next line destroys, so it must be
  // dropped first.
  if (strategy_ == hardware_.get()) strategy_ = nullptr;
  hardware_ = std::move(strategy);
  InitStrategy();
}

cDataStrategy* cAcquiredSignalBufferMgr::SelectStrategyForSignal() {
  // A bus keeps the strategy it has, and its buffers and flags stay untouched.
  if (owner_ != nullptr && owner_->GetCategory() == kCategoryBus) return strategy_;
  if (g_BufferMgrSettings.simulatedData.load()) {
    // Each branch must set sourceIsRecord_, allPoints_ and the record buffers together:
    // GetRecordBuffer and PointCount rely on them matching the strategy returned.
    sourceIsRecord_ = 0;
    allPoints_ = 0;
    for (int32_t i = 0; i < 5; ++i) recordBuffers_[i] = PlainBuffer(i);
    return simulated_.get();
  }
  if (hardware_ && !UseStandardStrategy()) {
    // The board reduces the data itself, unless every point is wanted.
    sourceIsRecord_ = 0;
    allPoints_ = 0;
    // Driver descriptors carry the physical addresses and the status word. A hardware strategy
    // installed later on a manager without mapped buffers gets the plain view.
    for (int32_t i = 0; i < 5; ++i) recordBuffers_[i] = mapped_ ? driverBuffers_[i] : PlainBuffer(i);
    // The flag is kept the same in both contexts, 0 and 1, so that switching between them does not
    // change how the data is treated.
    for (int32_t w = 0; w < 2 && owner_ != nullptr; ++w) {
      if (g_CmdSwitches.noDataReduction)
        owner_->ClearSignalFlagBits(0x10000, sContext{w});
      else
        owner_->SetSignalFlagBits(0x10000, sContext{w});
    }
    return hardware_.get();
  }
  // The standard strategy reads the stored record as it is.
  sourceIsRecord_ = 1;
  allPoints_ = 1;
  for (int32_t i = 0; i < 5; ++i) recordBuffers_[i] = PlainBuffer(i);
  if (owner_ != nullptr) {
    owner_->ClearSignalFlagBits(0x10000, sContext{0});
    owner_->ClearSignalFlagBits(0x10000, sContext{1});
  }
  return standard_.get();
}

// There is no choice of strategy here: the data is read from the stored record, so the two flags
// are set once to match the standard strategy.
cNonAcquiredSignalBufferMgr::cNonAcquiredSignalBufferMgr(cScopeSignal* signal, const cBaseSigMemInstaller* installer)
    : cSignalBufferMgr(signal, installer) {
  EnsureHeapRecordBuffers();
  standard_ = std::make_unique<cStandardDataStrategy>();
  outputLength_ = GetDefaultRecordLength();
  sourceIsRecord_ = 1;
  allPoints_ = 1;
  strategy_ = standard_.get();
}

// Type 1 uses the display record and the other types the large one; what does not fit goes to the
// common buffers. With a display record of 524288 bytes, a type 1 request of exactly that size
// still fits.
int32_t cNonAcquiredSignalBufferMgr::ChooseRecordFor(int32_t count, int32_t fetchMode, int32_t type) {
  if (!allPoints_) return cSignalBufferMgr::ChooseRecordFor(count, fetchMode, type);
  const int32_t bytes = BytesForPoints(count, type, GetElementSize(), g_BufferMgrSettings.maxFunctionDepth);
  if (type == 1) return bytes <= displayBufferSize_ ? kRecordDisplay : kRecordCommon;
  return bytes <= largeBufferSize_ ? kRecordLarge : kRecordCommon;
}

// Sets up no record buffers: its fetches work directly on the main record and share the single
// descriptor result_.
cDataOnlySignalBufferMgr::cDataOnlySignalBufferMgr(cScopeSignal* signal, const cBaseSigMemInstaller* installer)
    : cSignalBufferMgr(signal, installer) {
  standard_ = std::make_unique<cStandardDataStrategy>();
  result_.Init();
}

namespace {
// Names only the source. No destination or size is given, so the strategy has no record buffer to
// write to.
sBufferDesc MainRecordOnly(uint8_t* main) {
  sBufferDesc b;
  b.data = main;
  return b;
}
}  // namespace

// The count goes to the strategy as given, in mode 1, without passing through PointCount or the
// record cache. The next fetch of this manager reuses the same descriptor, so a caller must finish
// with one result before asking for another.
const sSignalDataDesc* cDataOnlySignalBufferMgr::FetchType8(int32_t first, int32_t last, int32_t count, int32_t keep) {
  if (owner_ != nullptr && ClampRange(first, last))
    standard_->FetchLfd(owner_, first, last, count, 1, MainRecordOnly(typed_[kMainRecord].data), keep, result_);
  return &result_;
}

const sSignalDataDesc* cDataOnlySignalBufferMgr::FetchType10(int32_t first, int32_t last, int32_t count, int32_t keep) {
  if (owner_ != nullptr && ClampRange(first, last))
    standard_->FetchSamples(owner_, first, last, count, 1, MainRecordOnly(typed_[kMainRecord].data), keep, result_);
  return &result_;
}

// Shares result_ with the two typed fetches above, so a raw fetch also replaces what they
// returned.
const sSignalDataDesc* cDataOnlySignalBufferMgr::FetchRaw(int32_t first, int32_t last) {
  if (owner_ != nullptr && ClampRange(first, last))
    standard_->FetchFullRecord(owner_, first, last, MainRecordOnly(typed_[kMainRecord].data), 1, result_);
  return &result_;
}
