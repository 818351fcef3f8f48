// Basic types of the window system that the instrument's code uses as it would on Windows:
// window handles, message parameters, points, sizes and rectangles.
//
// A window handle is a 32-bit id (never a pointer), so it fits the 32-bit fields in which the
// instrument's code keeps it. Handles are never reused while the program runs: a stale handle
// answers as invalid instead of reaching another window.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>

#include "platform/os/wintypes.h"

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using UINT_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using INT_PTR = intptr_t;
using ATOM = WORD;

struct HWND {
  uint32_t value = 0;

  constexpr HWND() = default;
  constexpr HWND(std::nullptr_t) {}  // NOLINT: HWND h = NULL / nullptr, as on Windows
  constexpr explicit HWND(uint32_t v) : value(v) {}
  constexpr explicit operator bool() const { return value != 0; }
  friend constexpr bool operator==(HWND a, HWND b) = default;
};

// "HWND(0x10020)", for logs and test failure messages.
std::ostream& operator<<(std::ostream& os, HWND h);

template <>
struct std::hash<HWND> {
  size_t operator()(HWND h) const noexcept { return std::hash<uint32_t>()(h.value); }
};

// Menus and module instances are opaque handles here; the menu work gives HMENU its meaning.
// A child window's item id travels in the HMENU argument of CreateWindowEx, as on Windows.
struct HMENU__;
using HMENU = HMENU__*;
using HINSTANCE = void*;

struct POINT {
  LONG x = 0;
  LONG y = 0;
  friend constexpr bool operator==(const POINT&, const POINT&) = default;
};

struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
  friend constexpr bool operator==(const SIZE&, const SIZE&) = default;
};

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
  friend constexpr bool operator==(const RECT&, const RECT&) = default;
};

constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) {
  return static_cast<LPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) {
  return static_cast<WPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}
constexpr LRESULT MAKELRESULT(WORD lo, WORD hi) { return MAKELPARAM(lo, hi); }
// Signed coordinates packed in an LPARAM (GET_X_LPARAM / GET_Y_LPARAM).
constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(l))); }
constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(l))); }
