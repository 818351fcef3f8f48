// One fuzz input through a session: shared by the fuzz target and the test that replays the
// seed corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "remote/lang/testing/test_tree.h"

namespace pxl_fuzz {

// Runs the input and reads the error queue dry; returns the response text.
inline std::string RunOne(const uint8_t* data, size_t size) {
  if (size == 0) return {};
  uint8_t form = data[0];
  ++data;
  --size;
  pxl_testing::Session s(nullptr, (form & 2) != 0);
  std::string reply;
  if (form & 1) {
    std::vector<uint16_t> codes;
    for (size_t i = 0; i + 1 < size; i += 2)
      codes.push_back(static_cast<uint16_t>((data[i] | (data[i + 1] << 8)) % 263));
    reply = s.RunCodes(codes);
  } else {
    reply = s.Run(std::string(reinterpret_cast<const char*>(data), size));
  }
  s.Errors();
  return reply;
}

}  // namespace pxl_fuzz
