// What the memory-controller tests share: their random numbers, their message text and the live
// chip of a slot.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_selftests.h"

// The tests' random numbers span 0..32767 whatever the C library's own range.
inline uint32_t QuillonTestRandom() { return static_cast<uint32_t>(std::rand()) & 0x7FFFu; }

inline void QuillonTestMessage(char* message, const char* text) {
  if (message) std::snprintf(message, kQuillonTestTextBytes, "%s", text);
}

inline cQuillonChip* QuillonTestChip(int32_t slot) {
  return g_pQuillonMgr ? g_pQuillonMgr->Live(slot) : nullptr;
}
