/*
 * Keeps a signal's table of typed buffers, where an entry either owns a heap block or borrows an
 * address from the installer or from another entry. Only the owning entry frees a block, and
 * freeing it also clears the entries that borrow it. Aliasing copies address and capacity once, so
 * an alias has to be made again after its source is rebound or reallocated.
 */
#include "signals/signal_buffer_mgr.h"

#include <cstdlib>
#include <cstring>

#include "signals/base_signal.h"
#include "signals/data_strategy.h"
#include "signals/memory_installer.h"
#include "signals/scope_signal.h"
#include "signals/signal_classes.h"
#include "signals/signal_mgr.h"

cSignalBufferMgr::cSignalBufferMgr(cScopeSignal* signal, const cBaseSigMemInstaller* installer) : owner_(signal) {
  if (installer != nullptr && signal != nullptr) {
    const int32_t id = signal->GetId();
    // Tables A-D give types 2, 5, 3 and 4, each with what its region can really hold.
    const int32_t typeOfTable[4] = {2, 5, 3, 4};
    for (int32_t t = 0; t < 4; ++t) {
      if (uint8_t* r = installer->Region(t, id)) {
        int32_t cap = installer->RegionCapacity(t, id);
        // Table 1 is bound at the smaller of its region and the installer's default size, so a
        // later fill of type 5 stops at that limit.
        if (t == 1 && installer->GetDefaultSize() < cap) cap = installer->GetDefaultSize();
        SetTypedBuffer(r, cap, typeOfTable[t]);
      }
    }
  }
  // The main record reads the sample region.
  AliasTypedBuffer(2, kMainRecord);
}

cSignalBufferMgr::~cSignalBufferMgr() {
  for (int32_t t = 0; t < kTypedBufferCount; ++t)
    if (typed_[t].owned) std::free(typed_[t].data);
}

void cSignalBufferMgr::SetTypedBuffer(uint8_t* data, int32_t capacity, int32_t type) {
  if (!Valid(type)) return;
  if (typed_[type].owned && typed_[type].data != data) FreeTypedBuffer(type);
  typed_[type].data = data;
  typed_[type].owned = false;
  // A negative capacity leaves the present one, which is already 0 if an owned block was just
  // freed above.
  if (capacity >= 0) typed_[type].capacity = capacity;
}

bool cSignalBufferMgr::AllocTypedBuffer(int32_t type, int32_t bytes) {
  if (!Valid(type) || bytes <= 0) return false;
  auto* p = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
  if (p == nullptr) return false;
  // The old block goes only once the new one exists, so a failed allocation leaves the entry and
  // its aliases as they were.
  FreeTypedBuffer(type);
  typed_[type] = {p, bytes, true};
  return true;
}

void cSignalBufferMgr::FreeTypedBuffer(int32_t type) {
  if (!Valid(type)) return;
  uint8_t* old = typed_[type].data;
  if (typed_[type].owned) std::free(old);
  typed_[type] = {};
  // An alias of the freed block must not outlive it.
  for (auto& t : typed_)
    if (old != nullptr && t.data == old && !t.owned) t = {};
}

void cSignalBufferMgr::AliasTypedBuffer(int32_t from, int32_t to) {
  if (!Valid(from) || !Valid(to) || from == to) return;
  if (typed_[to].owned) FreeTypedBuffer(to);
  typed_[to].data = typed_[from].data;
  typed_[to].capacity = typed_[from].capacity;
  typed_[to].owned = false;
}

void cSignalBufferMgr::FillTypedShorts(int32_t type, int32_t count, int16_t value) {
  if (!Valid(type) || typed_[type].data == nullptr || count <= 0) return;
  // Capacity counts bytes, so 10 bytes hold at most 5 values and a larger count is cut to that.
  const int32_t n = count < typed_[type].capacity / 2 ? count : typed_[type].capacity / 2;
  auto* p = reinterpret_cast<int16_t*>(typed_[type].data);
  for (int32_t i = 0; i < n; ++i) p[i] = value;
}

void cSignalBufferMgr::FillTypedWords(int32_t type, int32_t count, int32_t value) {
  if (!Valid(type) || typed_[type].data == nullptr || count <= 0) return;
  const int32_t n = count < typed_[type].capacity / 4 ? count : typed_[type].capacity / 4;
  auto* p = reinterpret_cast<int32_t*>(typed_[type].data);
  for (int32_t i = 0; i < n; ++i) p[i] = value;
}

bool cAcquiredSignalBufferMgr::IsMemoryValid() const {
  if (typed_[2].data == nullptr) return false;
  // Signal ids 0 to 3 need the deep record as well; any other id, or no owner, passes on type 2
  // alone.
  const bool analog = owner_ != nullptr && owner_->GetId() >= 0 && owner_->GetId() < 4;
  return !analog || typed_[4].data != nullptr;
}

void cSignalBufferMgr::StartUp() {
  EnsureSignalMgr();
  if (g_pSignalMgr != nullptr && g_pSignalMgr->Database() != nullptr) g_pSignalMgr->Database()->SetDatabaseSize(600, 360);
}
