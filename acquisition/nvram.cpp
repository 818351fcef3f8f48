#include "acquisition/nvram.h"

#include <array>
#include <cstdio>
#include <string>

#include "platform/os/root.h"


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

namespace {
bool g_storeAttached = false;
constexpr const char* kStoreFile = "sim/display_nvram.bin";

// The cells in the order of the file, before the stream's bytes.
std::array<cMonolNvRam**, 5> Cells() {
  return {&g_pNvBankSelect, &g_pNvBank1Valid, &g_pNvBank2Valid, &g_pNvStartupMarker,
          &g_pNvAcqCycleByte};
}
}  // namespace

void cMonolNvRam::Write(uint8_t value) {
  value_ = value;
  if (g_storeAttached) SaveNvRamStore();
}

void SaveNvRamStore() {
  if (!g_pNvRamStream) return;
  std::string bytes;
  for (cMonolNvRam** cell : Cells()) bytes.push_back(static_cast<char>(*cell ? (*cell)->Read() : 0));
  std::string stream(g_pNvRamStream->Size(), '\0');
  const size_t saved = g_pNvRamStream->Position();
  g_pNvRamStream->Rewind();
  g_pNvRamStream->Read(stream.data(), stream.size());
  g_pNvRamStream->Rewind();
  std::string skip(saved, '\0');
  g_pNvRamStream->Read(skip.data(), saved);  // puts the position back
  bytes += stream;
  // Written aside and renamed, so that a crash leaves the previous contents whole.
  const std::string path = plat::RootPath(kStoreFile);
  plat::MakeDirs(plat::RootPath("sim"));
  const std::string temp = path + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) == 0 && ok) std::rename(temp.c_str(), path.c_str());
}

void AttachNvRamStore() {
  const std::string path = plat::RootPath(kStoreFile);
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    const auto cells = Cells();
    const size_t count = cells.size();
    std::string bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
    for (size_t i = 0; i < count && i < bytes.size(); ++i)
      if (*cells[i]) (*cells[i])->Write(static_cast<uint8_t>(bytes[i]));  // not attached yet
    if (g_pNvRamStream && bytes.size() > count) {
      g_pNvRamStream->Rewind();
      g_pNvRamStream->Write(bytes.data() + count, bytes.size() - count);
      g_pNvRamStream->Rewind();
    }
  }
  g_storeAttached = true;
}

void DetachNvRamStore() {
  if (!g_storeAttached) return;
  SaveNvRamStore();
  g_storeAttached = false;
}
