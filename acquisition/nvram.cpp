#include "acquisition/nvram.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/os/host_file.h"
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
bool g_saveProblemReported = false;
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
  // Replaced in one step, so that a crash leaves the previous contents whole.
  const std::string path = plat::RootPath(kStoreFile);
  plat::FileProblem problem;
  if (!plat::MakeDirs(plat::RootPath("sim"))) {
    problem = plat::DescribeFileProblem(plat::RootPath("sim"), "cannot make the folder",
                                        errno == EEXIST ? ENOTDIR : errno);
  } else if (plat::ReplaceFile(path, bytes, &problem)) {
    g_saveProblemReported = false;
    return;
  }
  // Said once until a save succeeds again: every cell write tries anew.
  if (!g_saveProblemReported) {
    std::fprintf(stderr, "Vantor: the NVRAM could not be stored: %s.\n", problem.text.c_str());
    g_saveProblemReported = true;
  }
}

void AttachNvRamStore() {
  const auto cells = Cells();
  const size_t count = cells.size();
  // Only the bytes the layout uses are read: a longer file is read to that length.
  const size_t layout = count + (g_pNvRamStream ? g_pNvRamStream->Size() : 0);
  std::string bytes;
  plat::FileProblem problem;
  if (plat::ReadFilePrefix(plat::RootPath(kStoreFile), layout, &bytes, &problem)) {
    for (size_t i = 0; i < count && i < bytes.size(); ++i)
      if (*cells[i]) (*cells[i])->Write(static_cast<uint8_t>(bytes[i]));  // not attached yet
    if (g_pNvRamStream && bytes.size() > count) {
      g_pNvRamStream->Rewind();
      g_pNvRamStream->Write(bytes.data() + count, bytes.size() - count);
      g_pNvRamStream->Rewind();
    }
  } else if (problem.error != ENOENT) {
    std::fprintf(stderr, "Vantor: the NVRAM could not be read: %s; it starts from its defaults.\n",
                 problem.text.c_str());
  }
  g_saveProblemReported = false;
  g_storeAttached = true;
}

void DetachNvRamStore() {
  if (!g_storeAttached) return;
  SaveNvRamStore();
  g_storeAttached = false;
}
