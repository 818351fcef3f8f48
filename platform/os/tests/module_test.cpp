#include "platform/os/module.h"

#include <gtest/gtest.h>

namespace module_test {

int Add(int a, int b) { return a + b; }
int Twice(int a) { return 2 * a; }
int Zero() { return 0; }

// Brings functions of any signature to the one pointer type the export table holds. Such a pointer
// may be called only after a cast back to its exact type, as the tests do for Add and Twice.
template <class F>
plat::FARPROC P(F* f) {
  return reinterpret_cast<plat::FARPROC>(f);
}

// Each test gets its own stand-ins and removes them again.
class Module : public ::testing::Test {
 protected:
  void SetUp() override {
    // An entry is name, ordinal, function. Ordinal 0 means the export has none, and a null name
    // makes it reachable by ordinal alone.
    plat::module::Register("FakeLib.DLL", {{"Add", 1, P(&Add)}, {"Twice", 0, P(&Twice)},
                                           {nullptr, 10, P(&Zero)}});
    plat::module::Register("hhctrl.ocx", {{"HtmlHelpA", 14, P(&Zero)}});
  }
  void TearDown() override {
    // Works without the extension because ".dll" is added; hhctrl.ocx needs its own. One test has
    // already removed fakelib by now, so the result is not checked.
    plat::module::Unregister("fakelib");
    plat::module::Unregister("hhctrl.ocx");
  }
};


TEST_F(Module, LooksLibrariesUpByFileName) {
  struct Case {
    const char* name;
    bool found;
  };
  const Case cases[] = {
      {"fakelib.dll", true},
      {"FAKELIB", true},
      {"C:\\WINNT\\system32\\FakeLib.dll", true},
      {"c:/scope/bin/fakelib.DLL", true},
      {"fakelib.ocx", false},
      {"fakelib.", false},   // a trailing dot asks for the name without extension
      {"hhctrl.ocx", true},
      {"HHCTRL", false},     // ".dll" is added to a name without extension
      {"hhctrl.ocx.", true},
      {"kvinetdr.dll", false},
      {"", false},
      {"C:\\WINNT\\system32\\", false},
  };
  for (const auto& c : cases) {
    // Cleared so that an error left by the previous case cannot pass for this one's.
    plat::SetLastError(0);
    plat::HMODULE h = plat::LoadLibrary(c.name);
    EXPECT_EQ(h != nullptr, c.found) << c.name;
    if (h) {
      EXPECT_TRUE(plat::FreeLibrary(h));
    } else {
      EXPECT_EQ(plat::GetLastError(), ERROR_MOD_NOT_FOUND) << c.name;
    }
  }
  EXPECT_EQ(plat::module::LoadCount("fakelib.dll"), 0);
}

TEST_F(Module, FindsFunctionsByNameAndOrdinal) {
  plat::HMODULE h = plat::LoadLibrary("FakeLib");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(plat::LoadLibrary("fakelib.dll"), h);  // one library, counted twice
  EXPECT_EQ(plat::module::LoadCount("FAKELIB.DLL"), 2);

  auto add = reinterpret_cast<int (*)(int, int)>(plat::GetProcAddress(h, "Add"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  auto twice = reinterpret_cast<int (*)(int)>(plat::GetProcAddress(h, "Twice"));
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice(21), 42);
  // The cast selects lookup by ordinal; a bare literal 0 could also convert to a null name
  // pointer.
  EXPECT_EQ(plat::GetProcAddress(h, static_cast<WORD>(1)), P(&Add));
  EXPECT_EQ(plat::GetProcAddress(h, static_cast<WORD>(10)), P(&Zero));

  plat::SetLastError(0);
  EXPECT_EQ(plat::GetProcAddress(h, "add"), nullptr);  // names are case-sensitive
  EXPECT_EQ(plat::GetLastError(), ERROR_PROC_NOT_FOUND);
  plat::SetLastError(0);
  EXPECT_EQ(plat::GetProcAddress(h, static_cast<WORD>(0)), nullptr);  // "no ordinal" is no ordinal
  EXPECT_EQ(plat::GetLastError(), ERROR_PROC_NOT_FOUND);
  plat::SetLastError(0);
  // Twice is second in the table but was registered without an ordinal, so its position must not
  // serve as one.
  EXPECT_EQ(plat::GetProcAddress(h, static_cast<WORD>(2)), nullptr);
  EXPECT_EQ(plat::GetLastError(), ERROR_PROC_NOT_FOUND);
  plat::SetLastError(0);
  // The empty name must not match the export registered with a null name.
  EXPECT_EQ(plat::GetProcAddress(h, ""), nullptr);
  EXPECT_EQ(plat::GetLastError(), ERROR_PROC_NOT_FOUND);

  EXPECT_TRUE(plat::FreeLibrary(h));
  EXPECT_TRUE(plat::FreeLibrary(h));
  EXPECT_EQ(plat::module::LoadCount("fakelib"), 0);
}

TEST_F(Module, HandlesOfRemovedOrReplacedLibrariesStopWorking) {
  plat::HMODULE h = plat::LoadLibrary("fakelib");
  ASSERT_NE(h, nullptr);
  // The same library in another spelling: this replaces the registration while h is still loaded.
  plat::module::Register("FAKELIB.dll", {{"Add", 0, P(&Add)}});
  plat::SetLastError(0);
  EXPECT_EQ(plat::GetProcAddress(h, "Add"), nullptr);
  EXPECT_EQ(plat::GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(plat::FreeLibrary(h));

  plat::HMODULE h2 = plat::LoadLibrary("fakelib");
  ASSERT_NE(h2, nullptr);
  // A reused handle value would let the stale h reach the replacement.
  EXPECT_NE(h2, h);
  EXPECT_EQ(plat::GetProcAddress(h2, "Twice"), nullptr);  // the replacement's exports only
  EXPECT_TRUE(plat::module::Unregister("fakelib"));
  EXPECT_FALSE(plat::module::Unregister("fakelib"));
  EXPECT_EQ(plat::GetProcAddress(h2, "Add"), nullptr);
  EXPECT_EQ(plat::LoadLibrary("fakelib"), nullptr);
  EXPECT_EQ(plat::GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_FALSE(plat::FreeLibrary(nullptr));
  EXPECT_EQ(plat::GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace module_test
