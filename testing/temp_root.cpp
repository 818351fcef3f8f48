/*
 * Swaps VANTOR_ROOT to a fresh temporary folder in the constructor and restores the former setting
 * in the destructor, calling plat::ResetRoot after each change. The variable belongs to the whole
 * process, so overlapping objects must be destroyed in reverse order.
 */
#include "testing/temp_root.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/os/root.h"

namespace vantor::testing {

TempRoot::TempRoot() {
  if (const char* old = std::getenv("VANTOR_ROOT")) {
    saved_ = old;
    hadSaved_ = true;
  }
  std::string tmpl = (std::filesystem::temp_directory_path() / "vantor-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so tmpl then names the created folder.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  ::setenv("VANTOR_ROOT", path_.c_str(), 1);
  plat::ResetRoot();
}

TempRoot::~TempRoot() {
  std::error_code ec;
  // The error_code overload reports a failed removal instead of throwing, which matters in a
  // destructor.
  std::filesystem::remove_all(path_, ec);
  if (hadSaved_) ::setenv("VANTOR_ROOT", saved_.c_str(), 1);
  else ::unsetenv("VANTOR_ROOT");
  plat::ResetRoot();
}

std::string TempRoot::Host(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

void TempRoot::WriteFile(std::string_view relative, std::string_view bytes) const {
  std::filesystem::path p = Host(relative);
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempRoot::ReadFile(std::string_view relative) const {
  std::ifstream in(Host(relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vantor::testing
