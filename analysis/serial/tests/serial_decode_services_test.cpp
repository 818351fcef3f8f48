// The measurement setup's one-time table set-up reaches the 8b10b table through the settings
// model's contract.
#include "analysis/serial/serial_decode_services.h"

#include <gtest/gtest.h>

#include <memory>

#include "analysis/serial/symbol_table_8b10b.h"

namespace serial_decode_services_test {

TEST(SerialDecodeServices, TheFirstSetUpBuildsTheTableAndLaterOnesDoNothing) {
  EXPECT_FALSE(InitSerialDecodeTables());  // nothing installed: no table to build
  InstallSerialSettingsNeighbours(std::make_unique<cSerialDecodeServices>());
  const bool unbuilt = !g_8b10bTable.IsBuilt();
  EXPECT_EQ(InitSerialDecodeTables(), unbuilt);
  EXPECT_TRUE(g_8b10bTable.IsBuilt());
  EXPECT_EQ(g_8b10bTable.GetEntry(256).name, "D31.7");
  EXPECT_FALSE(InitSerialDecodeTables());
  InstallSerialSettingsNeighbours(nullptr);
}

}  // namespace serial_decode_services_test
