/*
 * Wraps one owned stream that is held only while open, so a null pointer is the closed state that
 * reads and writes test for. Opening drops the previous stream first.
 */
#include "gui/scope_file.h"

#include <cstdio>
#include <cstring>

#include "platform/os/file.h"

namespace {
// Indexed by eMode, so the order must match its values.
constexpr const char* kModes[] = {"rb", "wb", "ab"};
}  // namespace

CScopeFile::CScopeFile() = default;
CScopeFile::~CScopeFile() { Close(); }

bool CScopeFile::Open(const std::string& path, int32_t mode) {
  Close();
  if (mode < kRead || mode > kAppend) return false;
  // Kept local until it opens, so a failed open leaves file_ null.
  auto file = std::make_unique<plat::crt::File>();
  if (!file->Open(path, kModes[mode])) return false;
  file_ = std::move(file);
  return true;
}

void CScopeFile::Close() {
  if (file_) file_->Close();
  file_.reset();
}

bool CScopeFile::IsOpen() const { return file_ != nullptr; }

bool CScopeFile::Exists(const std::string& path) {
  plat::crt::File probe;
  if (!probe.Open(path, "r")) return false;
  probe.Close();
  return true;
}

size_t CScopeFile::Read(void* buffer, size_t count) {
  return file_ ? file_->Read(buffer, 1, count) : 0;
}

size_t CScopeFile::Write(const void* data, size_t count) {
  return file_ ? file_->Write(data, 1, count) : 0;
}

void CScopeFile::WriteLine(const std::string& text) {
  if (file_) file_->Printf("%s\n", text.c_str());
}

bool CScopeFile::ReadLine(std::string& line) {
  if (!file_) return false;
  char buffer[kMaxLineChars + 1];
  // The buffer holds 254 characters and the terminator, so a 300-character line arrives as 254,
  // then 46. An empty line still holds its line feed and returns true.
  if (!file_->Gets(buffer, sizeof buffer) || buffer[0] == '\0') return false;
  const char* end = std::strchr(buffer, '\n');
  line.assign(buffer, end ? static_cast<size_t>(end - buffer) : std::strlen(buffer));
  return true;
}

int64_t CScopeFile::GetLength() {
  if (!file_ || !file_->Seek(0, SEEK_END)) return 0;
  return file_->Tell();
}
