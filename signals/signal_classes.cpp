/*
 * Sets up the signal classes, which differ mainly in where their samples live. Acquired signals
 * get a manager over the installer's regions, memories start on one common static block, and
 * digital channels and buses make just a display. The database holds no cells until
 * SetDatabaseSize succeeds; its cell access, clearing, fading and region map take their extent
 * from the dimensions stored there.
 */
#include "signals/signal_classes.h"

#include <algorithm>

#include <cstring>

#include "signals/signal_buffer_mgr.h"

uint8_t* MemoryPlaceholderBlock() {
  alignas(8) static uint8_t block[kMemoryPlaceholderBytes];
  return block;
}

cAcquiredSignal::~cAcquiredSignal() = default;

void cAcquiredSignal::CreateBufferMgr(const cBaseSigMemInstaller* installer) {
  AdoptNewBufferMgr(new cAcquiredSignalBufferMgr(this, installer));
  CreateWindowSigs();
  EnsureDisplay();
}

cBaseDigitalSignal::~cBaseDigitalSignal() { ReplaceHolder(new cBufferHolder(nullptr)); }

void cBaseDigitalSignal::CreateBufferMgr(const cBaseSigMemInstaller*) {
  if (GetDisplay() == nullptr) RecreateDisplay();
}

cMemorySignal::cMemorySignal(int32_t id, int32_t index, const sSignalTemplate& st, const sAxisTemplate& h,
                             const sAxisTemplate& v, cBaseFilter* filter)
    : cDerivedSignal(id, index, kCategoryMemory, st, h, v, 0, filter) {
  SetAcquiredDataCount(1);
  // Index 0 gives m1 and 3 gives m4; an index outside that range falls back to m1.
  const char label[3] = {'m', static_cast<char>('1' + (index >= 0 && index < 4 ? index : 0)), 0};
  SetLabel(label, kContextWindow1);
}

void cMemorySignal::CreateBufferMgr(const cBaseSigMemInstaller* installer) {
  cScopeSignal::CreateBufferMgr(installer);
  if (cSignalBufferMgr* m = GetBufferMgr()) {
    m->SetTypedBuffer(MemoryPlaceholderBlock(), kMemoryPlaceholderBytes, 2);
    // An alias is a copy of the address, so the main record must be bound again after type 2
    // changes.
    m->AliasTypedBuffer(2, kMainRecord);
  }
}

int32_t cMemorySignal::PointCount(const cScopeSignal& s) const {
  // The last index is inclusive, so 999 means 1000 points and -1 means an empty record.
  const int32_t n = s.GetLastIndex(kContextCurrent) + 1;
  return n > 0 ? n : 0;
}

cDatabaseSignal::cDatabaseSignal(int32_t id, int32_t index, const sSignalTemplate& st, const sAxisTemplate& h,
                                 const sAxisTemplate& v, cBaseFilter* filter)
    : cFuncBaseSignal(id, index, kCategoryDatabase, st, h, v, 1, filter) {
  SetAcquiredDataCount(1);
  // One vertical step of the colour-grade record, in every context that has a value.
  for (int32_t c = 0; c < kSlotCount; ++c) SetVerticalIncrement(0.000625, c);
  SetLabel("m1", kContextWindow1);
  SetVerticalChangeBitsOr(0x80, kContextCurrent);
  SetVerticalChangeBitsOr(0x80, kContextIncomingCurrent);
}

void cDatabaseSignal::CreateBufferMgr(const cBaseSigMemInstaller* installer) {
  AdoptNewBufferMgr(new cDataOnlySignalBufferMgr(this, installer));
  CreateWindowSigs();
  EnsureDisplay();
}

// The old record and map are dropped before the new size is tried, so a failure leaves the
// database empty rather than at its former size. A zero in either dimension asks for no record and
// returns true.
bool cDatabaseSignal::SetDatabaseSize(int32_t columns, int32_t rows) {
  cSignalBufferMgr* m = GetBufferMgr();
  regionMap_.clear();
  regionMap_.shrink_to_fit();
  regionsWritten_ = false;
  regionMapDue_ = false;
  largest_ = 0;
  if (m) m->FreeTypedBuffer(2);
  columns_ = 0;
  rows_ = 0;
  bool ok = true;
  if (columns > 0 && rows > 0 && columns < 0xFFFF && rows <= 0xFFFF) {
    // 600 columns by 360 rows give 601 x 360 = 216,360 cells, or 865,440 bytes. The 64-bit product
    // lets the size be tested against the 32-bit limit of the allocation without overflowing.
    const int64_t cells = (int64_t{columns} + 1) * rows;
    if (m != nullptr && cells * 4 <= INT32_MAX && m->AllocTypedBuffer(2, static_cast<int32_t>(cells * 4))) {
      m->AliasTypedBuffer(2, kMainRecord);
      regionMapDue_ = true;
      columns_ = static_cast<uint16_t>(columns);
      rows_ = static_cast<uint16_t>(rows);
    } else {
      ok = false;
    }
  } else if (columns != 0 && rows != 0) {
    ok = false;
  }
  if (m && columns_ == 0) m->SetTypedBuffer(nullptr, 0, kMainRecord);
  SetAcquiredDataCount(0);
  SetVerticalChangeBitsOr(0x80, kContextCurrent);
  return ok;
}

std::vector<uint16_t>& cDatabaseSignal::RegionMap() {
  regionsWritten_ = true;
  // Made once per sizing. Without a record nothing is due and the vector returned is empty.
  if (regionMapDue_) {
    regionMapDue_ = false;
    regionMap_.assign((size_t{columns_} + 1) * rows_, 0);
  }
  return regionMap_;
}

uint32_t* cDatabaseSignal::Cells() const {
  cSignalBufferMgr* m = GetBufferMgr();
  if (m == nullptr || columns_ == 0 || rows_ == 0) return nullptr;
  return reinterpret_cast<uint32_t*>(m->GetTypedBuffer(2));
}

void cDatabaseSignal::ClearDatabase() {
  hits_ = 0;
  largest_ = 0;
  cSignalBufferMgr* m = GetBufferMgr();
  if (m == nullptr || columns_ == 0) return;
  m->FillTypedWords(2, (int32_t{columns_} + 1) * rows_, 0);
}

void cDatabaseSignal::DecayDatabase(double factor) {
  uint32_t* cells = Cells();
  if (cells == nullptr) return;
  const double keep = std::clamp(factor, 0.0, 1.0);
  // Rounding down takes a count of 5 to 2 at a factor of 0.5, and a count of 1 to 0 at any factor
  // below 1.
  auto fade = [keep](uint32_t n) { return static_cast<uint32_t>(n * keep); };
  const int64_t count = (int64_t{columns_} + 1) * rows_;
  for (int64_t i = 0; i < count; ++i) cells[i] = fade(cells[i]);
  // The same rounding keeps the largest count equal to the fullest cell, if it was so before.
  largest_ = fade(largest_);
}

void cBusSignal::CreateBufferMgr(const cBaseSigMemInstaller*) {
  if (GetDisplay() == nullptr) RecreateDisplay();
}

cDigitalMarkerSignal::cDigitalMarkerSignal(int32_t id, int32_t index, const sSignalTemplate& st,
                                           const sAxisTemplate& h, const sAxisTemplate& v, cBaseFilter* filter,
                                           int32_t depth)
    : cBusSignal(id, index, st, h, v, filter) {
  // A depth of 0 or less gives empty buffers; otherwise each of the six holds depth values.
  const size_t n = depth > 0 ? static_cast<size_t>(depth) : 0;
  for (auto& b : shortBuffers_) b = plat::ZeroedArray<int16_t>(n);
  for (auto& b : wordBuffers_) b = plat::ZeroedArray<int32_t>(n);
  for (auto& d : descriptors_) d.Init();
}
