// The simulated scope device with the instrument's memory-controller code and HS status object
// over it (sim/tests/sim_instrument_rig.h), as a test fixture on a scratch VANTOR_ROOT.
#pragma once
#include <gtest/gtest.h>

#include "sim/tests/sim_instrument_rig.h"
#include "testing/temp_root.h"

namespace sim_rig {

class SimAcqTest : public ::testing::Test, public cSimInstrument {
 protected:
  void SetUp() override { ASSERT_TRUE(Open()); }
  void TearDown() override { Close(); }

  // One forced record through the instrument's utility.
  bool ForcedRecord() {
    char text[kQuillonTextSize] = {};
    const bool ok = g_pQuillonUtil->RunAcquisition(1, 0, text, 1);
    EXPECT_STREQ(text, "");
    return ok;
  }

  vantor::testing::TempRoot root;
};

}  // namespace sim_rig
