/*
 * Supplies the fixed system colours and the brushes that windows paint with. A brush handle takes
 * one of three forms: a small number (a colour index plus one), a pointer into the stock array, or
 * a pointer to a brush made on request and owned by g_made. ResolveBrush tells them apart and
 * copies the brush out. The mutex guards g_made alone, since the colours and stock brushes are not
 * changed after start-up.
 */
#include "platform/ui/sys_colours.h"

#include <array>
#include <memory>
#include <mutex>
#include <unordered_map>

struct HBRUSH__ {
  gfx::Brush brush;
};

namespace ui {

namespace {

// The position is the colour's index: GetSysColor(5) gives the window's white.
constexpr std::array<COLORREF, kSysColourCount> kSysColours = {
    RGB(192, 192, 192),  // scroll bar
    RGB(0, 128, 128),    // desktop
    RGB(0, 0, 128),      // active caption
    RGB(128, 128, 128),  // inactive caption
    RGB(192, 192, 192),  // menu
    RGB(255, 255, 255),  // window
    RGB(0, 0, 0),        // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(255, 255, 255),  // caption text
    RGB(192, 192, 192),  // active border
    RGB(192, 192, 192),  // inactive border
    RGB(128, 128, 128),  // application work space
    RGB(0, 0, 128),      // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(192, 192, 192),  // button face
    RGB(128, 128, 128),  // button shadow
    RGB(128, 128, 128),  // grey text
    RGB(0, 0, 0),        // button text
    RGB(192, 192, 192),  // inactive caption text
    RGB(255, 255, 255),  // button highlight
    RGB(0, 0, 0),        // 3-D dark shadow
    RGB(223, 223, 223),  // 3-D light
    RGB(0, 0, 0),        // tooltip text
    RGB(255, 255, 225),  // tooltip background
};

std::array<HBRUSH__, kSysColourCount> MakeStock() {
  std::array<HBRUSH__, kSysColourCount> a{};
  for (size_t i = 0; i < a.size(); ++i) a[i].brush = gfx::Brush::Solid(kSysColours[i]);
  return a;
}
std::array<HBRUSH__, kSysColourCount> g_sysColoursStock = MakeStock();

std::mutex g_sysColoursMutex;
std::unordered_map<HBRUSH, std::unique_ptr<HBRUSH__>> g_made;

HBRUSH SysColoursMake(const gfx::Brush& b) {
  auto owned = std::make_unique<HBRUSH__>(HBRUSH__{b});
  // Taken before the move below; the brush itself stays where it is, so the address serves as both
  // key and handle.
  HBRUSH h = owned.get();
  std::lock_guard<std::mutex> guard(g_sysColoursMutex);
  g_made.emplace(h, std::move(owned));
  return h;
}

bool IsStock(HBRUSH h) {
  // Compares addresses without reading through `h`, so an unknown handle does no harm here.
  for (const HBRUSH__& b : g_sysColoursStock)
    if (&b == h) return true;
  return false;
}

}  // namespace

COLORREF GetSysColor(int index) {
  return index >= 0 && index < kSysColourCount ? kSysColours[static_cast<size_t>(index)] : 0;
}

HBRUSH GetSysColorBrush(int index) {
  return index >= 0 && index < kSysColourCount ? &g_sysColoursStock[static_cast<size_t>(index)]
                                               : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  return SysColoursMake(gfx::Brush::Solid(colour & 0xFFFFFF));
}

HBRUSH CreatePatternBrush(const std::array<uint8_t, 8>& rows, COLORREF fore, COLORREF back) {
  return SysColoursMake(gfx::Brush::Pattern(rows, fore & 0xFFFFFF, back & 0xFFFFFF));
}

BOOL DeleteObject(HBRUSH brush) {
  std::lock_guard<std::mutex> guard(g_sysColoursMutex);
  // Erasing frees the brush. Stock brushes and small-number handles are not in the map, so they
  // give FALSE and remain usable.
  return g_made.erase(brush) ? TRUE : FALSE;
}

bool ResolveBrush(HBRUSH handle, gfx::Brush* out) {
  if (!handle || !out) return false;
  const auto value = reinterpret_cast<uintptr_t>(handle);
  // Tested before the handle is treated as a pointer: 6 stands for kSysColours[5].
  if (value >= 1 && value <= kSysColourCount) {  // COLOR_x + 1
    *out = gfx::Brush::Solid(kSysColours[value - 1]);
    return true;
  }
  if (IsStock(handle)) {
    *out = handle->brush;
    return true;
  }
  // Held through the copy so that DeleteObject on another thread cannot free the brush midway; a
  // deleted handle is not found and gives false.
  std::lock_guard<std::mutex> guard(g_sysColoursMutex);
  if (!g_made.count(handle)) return false;
  *out = handle->brush;
  return true;
}

}  // namespace ui
