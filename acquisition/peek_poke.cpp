/*
 * Checks a debug request and carries it out on either a host buffer or a mapped board window.
 * Execute picks the space, and each path works out the bytes the request will touch and refuses it
 * before the first access if they run past the end. A peek leaves its result in the request
 * itself.
 */
#include "acquisition/peek_poke.h"

#include <cstring>
#include <utility>

#include "acquisition/board_id.h"
#include "drivers/scope_device.h"
#include "platform/device/mmio.h"

namespace {
constexpr uint32_t kHardwareWordBytes = 4;

// An unknown width gives 0, which Host refuses and DataDigits shows as 8 digits.
uint32_t WidthBytes(int32_t width) {
  switch (width) {
    case sPeekPokeRequest::kByte: return 1;
    case sPeekPokeRequest::kHalf: return 2;
    case sPeekPokeRequest::kWord: return 4;
    default: return 0;
  }
}

// [offset, offset + span) lies in [0, end), without wrapping.
bool Inside(uint64_t offset, uint64_t span, uint64_t end) { return offset + span <= end; }

// The bytes a request touches from its offset on.
uint64_t Span(const sPeekPokeRequest& r, uint32_t unit) {
  // Block units start one byte apart and overlap, so 3 words touch 3 - 1 + 4 = 6 bytes. A count of
  // 0 touches none.
  if (r.operation != sPeekPokeRequest::kBlockPoke) return unit;
  return r.count == 0 ? 0 : static_cast<uint64_t>(r.count) - 1 + unit;
}

// The mapped window of a board slot (slot 1 is the board window).
uint8_t* SlotWindow(int32_t slot) {
  if (slot < 0 || slot >= kScopeSlotCount) return nullptr;
  return slot == 1 ? g_pBoardWindow : g_pSlotWindows[slot];
}

// The default regions: the acquisition board's slot windows.
std::vector<cPeekPoke::sRegion> SlotRegions() {
  // One region per slot in slot order, so a default region's index equals its slot number.
  std::vector<cPeekPoke::sRegion> regions;
  for (int32_t slot = 0; slot < kScopeSlotCount; ++slot)
    regions.push_back({slot, static_cast<uint32_t>(kSlotWindowStandInBytes)});
  return regions;
}
}  // namespace

cPeekPoke::cPeekPoke() : cPeekPoke(SlotRegions()) {}

cPeekPoke::cPeekPoke(std::vector<sRegion> regions)
    : host_(kHostBufferBytes, 0), regions_(std::move(regions)) {}

int32_t cPeekPoke::DataDigits(int32_t width) {
  const uint32_t bytes = WidthBytes(width);
  return static_cast<int32_t>(bytes == 0 ? 8 : 2 * bytes);
}

bool cPeekPoke::Execute(sPeekPokeRequest* r) {
  if (!r) return false;
  if (r->operation < sPeekPokeRequest::kPeek || r->operation > sPeekPokeRequest::kBlockPoke)
    return false;
  // Any space value other than kHardware is handled as host.
  return r->space == sPeekPokeRequest::kHardware ? Hardware(r) : Host(r);
}

bool cPeekPoke::Host(sPeekPokeRequest* r) {
  const uint32_t unit = WidthBytes(r->width);
  if (unit == 0 || !Inside(r->offset, Span(*r, unit), host_.size())) return false;
  uint8_t* at = host_.data() + r->offset;
  if (r->operation == sPeekPokeRequest::kPeek) {
    // Zeroed first, so a byte or half peek leaves the upper bits of data 0.
    uint32_t value = 0;
    std::memcpy(&value, at, unit);  // the host's own byte order
    r->data = value;
    return true;
  }
  const uint32_t steps = r->operation == sPeekPokeRequest::kPoke ? 1 : r->count;
  // Each step overwrites all but the first byte of the one before: halves of 0x3344 with count 3
  // leave 44 44 44 33 on a little-endian host.
  for (uint32_t k = 0; k < steps; ++k) std::memcpy(at + k, &r->data, unit);
  return true;
}

bool cPeekPoke::Hardware(sPeekPokeRequest* r) {
  if (r->region < 0 || static_cast<size_t>(r->region) >= regions_.size()) return false;
  const sRegion& region = regions_[static_cast<size_t>(r->region)];
  if (!IsHwWindowMapped(region.slot)) return false;
  uint8_t* window = SlotWindow(region.slot);
  if (!window) return false;
  // The request's width is ignored here; even a peek needs four bytes before the window's end.
  if (!Inside(r->offset, Span(*r, kHardwareWordBytes), region.windowEnd)) return false;
  auto word = [window](uint64_t at) {
    return reinterpret_cast<volatile uint32_t*>(window + at);
  };
  if (r->operation == sPeekPokeRequest::kPeek) {
    r->data = plat::mmio::Load(word(r->offset));
    return true;
  }
  const uint32_t steps = r->operation == sPeekPokeRequest::kPoke ? 1 : r->count;
  for (uint32_t k = 0; k < steps; ++k) plat::mmio::Store(word(uint64_t{r->offset} + k), r->data);
  return true;
}
