/*
 * Owns the one shared set of register objects over the mapped display board window. Creation
 * resolves the window and places each object at the window base plus a fixed byte offset, and
 * deletion empties the same set again. The set itself is a function-local static that outlives its
 * contents, so callers have to test a member for null before using it.
 */
#include "trigger/drivers/display_board_regs.h"

#include <new>

#include "drivers/display_requests.h"

namespace {

constexpr uint32_t kDisplayMemoryOffset = 0x8E0000;

template <class R>
void Make(std::unique_ptr<R>& member, uint8_t* base, uint32_t offset) {
  // A register the allocator cannot give stays null.
  member.reset(new (std::nothrow) R(base + offset, 0));
}

}  // namespace

sDisplayBoardRegs& DisplayBoardRegs() {
  static sDisplayBoardRegs regs;
  return regs;
}

uint8_t* GetDisplayMemoryBase() {
  uint8_t* window = ResolveDisplayWindow();
  // The test comes before the addition, because null plus 0x8E0000 would look like a usable
  // address.
  return window ? window + kDisplayMemoryOffset : nullptr;
}

// A second call replaces each object with a new one and deletes the old, so pointers taken from
// the set earlier go stale. The cycle member is left as it is.
void CreateDisplayBoardRegs() {
  uint8_t* base = ResolveDisplayWindow();
  if (!base) return;
  sDisplayBoardRegs& r = DisplayBoardRegs();
  Make(r.w800000, base, 0x800000);
  Make(r.r800000, base, 0x800000);
  Make(r.w800004, base, 0x800004);
  Make(r.w800008, base, 0x800008);
  Make(r.r800008, base, 0x800008);
  Make(r.r900000, base, 0x900000);
  r.cellA48000 = base + 0xA48000;
  Make(r.rA4C000, base, 0xA4C000);
  Make(r.rA50000, base, 0xA50000);
  Make(r.wA50004, base, 0xA50004);
  Make(r.rA50004, base, 0xA50004);
  Make(r.wA50008, base, 0xA50008);
  Make(r.wA5000C, base, 0xA5000C);
  Make(r.wA50010, base, 0xA50010);
  Make(r.rA50010, base, 0xA50010);
  Make(r.wA50014, base, 0xA50014);
  Make(r.wA50018, base, 0xA50018);
  Make(r.wA5001C, base, 0xA5001C);
  Make(r.wA5C000, base, 0xA5C000);
  Make(r.wA5C004, base, 0xA5C004);
  Make(r.wA5C006, base, 0xA5C006);
  Make(r.wA5C008, base, 0xA5C008);
  Make(r.wA5C00A, base, 0xA5C00A);
}

void DeleteDisplayBoardRegs() {
  sDisplayBoardRegs& r = DisplayBoardRegs();
  r.w800000.reset();
  r.r800000.reset();
  r.w800004.reset();
  r.w800008.reset();
  r.r800008.reset();
  // CreateDisplayBoardRegs does not make this one, but it is released here with the rest.
  r.cycle.reset();
  r.r900000.reset();
  r.cellA48000 = nullptr;
  r.rA4C000.reset();
  r.rA50000.reset();
  r.wA50004.reset();
  r.rA50004.reset();
  r.wA50008.reset();
  r.wA5000C.reset();
  r.wA50010.reset();
  r.rA50010.reset();
  r.wA50014.reset();
  r.wA50018.reset();
  r.wA5001C.reset();
  r.wA5C000.reset();
  r.wA5C004.reset();
  r.wA5C006.reset();
  r.wA5C008.reset();
  r.wA5C00A.reset();
}
