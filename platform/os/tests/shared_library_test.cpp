#include "platform/os/shared_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace shared_library_test {

using CosFn = double(double);

double NotFromTheLibrary(double) { return -1; }

// What opening a library and finding functions in it says, present or missing.
TEST(SharedLibrary, SaysWhichLibraryOrFunctionIsMissing) {
  struct sCase {
    const char* library;
    const char* function;
    bool found;
    const char* problemNames;  // "" when there must be no problem
  } cases[] = {
      {"libm.so.6", "cos", true, ""},
      {"libm.so.6", "no_such_function_here", false, "no_such_function_here"},
      {"libvantor-no-such-library.so.1", "cos", false, "libvantor-no-such-library.so.1"},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(std::string(c.library) + " " + c.function);
    plat::cSharedLibrary library(c.library);
    CosFn* fn = &NotFromTheLibrary;  // Find sets it either way
    EXPECT_EQ(library.Find(c.function, fn), c.found);
    EXPECT_EQ(fn != nullptr, c.found);
    if (c.found) EXPECT_DOUBLE_EQ(fn(0.5), std::cos(0.5));
    if (*c.problemNames) {
      EXPECT_NE(library.Problem().find(c.problemNames), std::string::npos) << library.Problem();
    } else {
      EXPECT_EQ(library.Problem(), "");
    }
  }
}

struct sMathCalls {
  CosFn* cos = nullptr;
  CosFn* sin = nullptr;
};

// A table is whole or not given at all; the first missing function is the one named.
TEST(SharedLibrary, ATableWithAMissingFunctionIsNotGiven) {
  std::string error = "unchanged";
  const auto whole = plat::LoadLibraryCalls<sMathCalls>("libm.so.6", [](plat::cSharedLibrary& l, sMathCalls& c) {
    l.Find("cos", c.cos);
    l.Find("sin", c.sin);
  });
  const sMathCalls* calls = whole.Get(&error);
  ASSERT_NE(calls, nullptr);
  EXPECT_EQ(error, "unchanged");
  EXPECT_DOUBLE_EQ(calls->sin(0.5), std::sin(0.5));

  const auto partial = plat::LoadLibraryCalls<sMathCalls>("libm.so.6", [](plat::cSharedLibrary& l, sMathCalls& c) {
    l.Find("cos_missing_one", c.cos);
    l.Find("sin_missing_two", c.sin);
  });
  EXPECT_EQ(partial.Get(&error), nullptr);
  EXPECT_NE(error.find("cos_missing_one"), std::string::npos) << error;
  EXPECT_EQ(error.find("sin_missing_two"), std::string::npos) << error;
  EXPECT_EQ(partial.Get(nullptr), nullptr);
}

}  // namespace shared_library_test
