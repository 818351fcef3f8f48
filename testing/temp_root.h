// Gives a test its own VANTOR_ROOT: a fresh temporary folder, removed again when the test ends,
// so that files, registry hives, locks and configuration never leak between tests.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vantor::testing {

class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative.
  std::string Host(std::string_view relative) const;
  // Writes a host file below the root (folders created as needed).
  void WriteFile(std::string_view relative, std::string_view bytes) const;
  // Reads a host file below the root; empty when missing.
  std::string ReadFile(std::string_view relative) const;

 private:
  std::string path_;
  std::string saved_;
  bool hadSaved_ = false;
};

// Fixture for tests that touch files, the registry or the configuration.
class TempRootTest : public ::testing::Test {
 protected:
  TempRoot root;
};

}  // namespace vantor::testing
