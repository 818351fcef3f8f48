#include "acquisition/nvram.h"


cMonolNvRamStream* g_pNvRamStream = nullptr;
cMonolNvRam* g_pNvBankSelect = nullptr;
cMonolNvRam* g_pNvBank1Valid = nullptr;
cMonolNvRam* g_pNvBank2Valid = nullptr;
cMonolNvRam* g_pNvStartupMarker = nullptr;
cMonolNvRam* g_pNvAcqCycleByte = nullptr;

cMonolNvRamStream::cMonolNvRamStream(size_t size) : bytes_(size, 0) {}

void cMonolNvRamStream::Read(void* buffer, size_t n) {
  auto* out = static_cast<uint8_t*>(buffer);
  for (size_t i = 0; i < n; ++i, ++position_) {
    out[i] = position_ < bytes_.size() ? bytes_[position_] : 0;
  }
}

void cMonolNvRamStream::Write(const void* buffer, size_t n) {
  WriteAt(buffer, n, position_);
  position_ += n;
}

void cMonolNvRamStream::WriteAt(const void* buffer, size_t n, size_t position) {
  if (position >= bytes_.size()) return;
  const size_t room = bytes_.size() - position;
  const auto* in = static_cast<const uint8_t*>(buffer);
  for (size_t i = 0; i < n && i < room; ++i) bytes_[position + i] = in[i];
}

uint8_t cMonolNvRamStream::Sum(size_t n) const {
  uint8_t sum = 0;
  for (size_t i = 0; i < n && i < bytes_.size(); ++i) sum = static_cast<uint8_t>(sum + bytes_[i]);
  return sum;
}
