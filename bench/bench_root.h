// A scratch instrument root for a benchmark: a temporary folder holding drives/c/scope, removed
// when the object goes. For programs the benchmark starts it is only a path to hand them; with
// kBecomeRoot it is also this process's VANTOR_ROOT while it lives.
#pragma once
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/os/root.h"

class cBenchRoot {
 public:
  enum eUse { kForChildren, kBecomeRoot };

  explicit cBenchRoot(eUse use = kForChildren) : use_(use) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vantor-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl;
    std::filesystem::create_directories(path_ + "/drives/c/scope");
    if (use_ == kBecomeRoot) {
      ::setenv("VANTOR_ROOT", path_.c_str(), 1);
      plat::ResetRoot();
    }
  }
  ~cBenchRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    if (use_ == kBecomeRoot) {
      ::unsetenv("VANTOR_ROOT");
      plat::ResetRoot();
    }
  }
  cBenchRoot(const cBenchRoot&) = delete;
  cBenchRoot& operator=(const cBenchRoot&) = delete;

  const std::string& Path() const { return path_; }

 private:
  eUse use_;
  std::string path_;
};
