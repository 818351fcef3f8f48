// A control request on a device of the seam as a test sends it: its success, the error the seam
// reported, the bytes returned and the output.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/device/device.h"
#include "platform/os/win_error.h"

namespace vantor::testing {

struct sSeamReply {
  bool ok = false;
  DWORD error = 0;
  DWORD returned = 0;
  std::vector<uint8_t> out;
  uint32_t Word(size_t i) const {
    uint32_t w = 0;
    std::memcpy(&w, out.data() + 4 * i, 4);
    return w;
  }
};

inline sSeamReply SendRequest(const plat::device::FileHandle& file, DWORD code,
                              const std::vector<uint8_t>& in, size_t outSize) {
  sSeamReply r;
  r.out.assign(outSize, 0);
  DWORD n = 0xFFFF;
  r.ok = plat::device::Control(file, code, in.empty() ? nullptr : in.data(),
                               static_cast<DWORD>(in.size()), outSize ? r.out.data() : nullptr,
                               static_cast<DWORD>(outSize), &n) != 0;
  r.error = r.ok ? 0 : plat::GetLastError();
  r.returned = n;
  return r;
}

// 32-bit little-endian words as request bytes.
inline std::vector<uint8_t> RequestWords(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> v(words.size() * 4);
  size_t i = 0;
  for (uint32_t w : words) std::memcpy(v.data() + 4 * i++, &w, 4);
  return v;
}

}  // namespace vantor::testing
