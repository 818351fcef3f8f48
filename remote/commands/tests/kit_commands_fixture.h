// The fixture of handler tests over test controls: the remote interface over the control
// database with the groups a test declares in its kit, the internal session to talk to it, and
// its error queue.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "remote/control_handlers.h"
#include "remote/tests/remote_test_support.h"
#include "settings/control_db.h"
#include "settings/tests/control_test_kit.h"

namespace kit_test {

class KitCommands : public remote_test::RemoteTest {
 protected:
  // Declares the test's controls in `kit` (installed over the database's groups).
  virtual void Declare(settings_test::Kit& kit) = 0;
  void SetUp() override {
    RemoteTest::SetUp();
    settings_test::StartDatabase();
    InitRemoteEnumTables();
    Declare(kit_);
    kit_.Install();
    ASSERT_EQ(Start(), 0);
    Internal("*CLS");
    FlushControlChanges();
  }
  // The number of the oldest error of the internal session (0: none).
  static int Error() { return std::stoi(Internal(":SYST:ERR? STR")); }
  // The reply without its line end.
  static std::string Ask(const std::string& query) {
    std::string r = Internal(query);
    if (!r.empty() && r.back() == '\n') r.pop_back();
    return r;
  }

 private:
  settings_test::Kit kit_;
};

}  // namespace kit_test
