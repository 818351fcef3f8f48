/*
 * Exercises the folder root and the settings store on top of it, each test against its own
 * temporary root. The settings come from platform.conf in that root, read on Reload; values put in
 * with Set lie over them until ResetRoot. Lookups take a default, which is returned for a missing
 * key or a value that does not parse.
 */
#include "platform/os/config.h"
#include "platform/os/root.h"
#include "testing/temp_root.h"

#include <sys/stat.h>

using vantor::testing::TempRootTest;
namespace config = plat::config;

TEST_F(TempRootTest, RootFollowsVantorRoot) {
  EXPECT_EQ(plat::Root(), root.path());
  EXPECT_EQ(plat::RootPath("registry"), root.path() + "/registry");
}

TEST_F(TempRootTest, ConfigReadsFileWithCommentsCaseAndOverrides) {
  root.WriteFile("platform.conf",
                 "# ports\n"
                 "Net.Telnet.Port = 5023   # not 23\n"
                 "net.socket.port=7777\n"
                 "broken line\n"
                 "flag = yes\n"
                 "hex = 0x1F\n"
                 "bad = 12x\n"
                 "net.socket.port = 7778\n");
  config::Reload();
  EXPECT_EQ(config::GetInt("net.telnet.port", 0), 5023);
  EXPECT_EQ(config::GetInt("NET.SOCKET.PORT", 0), 7778);  // the later line wins
  EXPECT_EQ(config::GetInt("hex", 0), 0x1F);
  EXPECT_EQ(config::GetInt("bad", -1), -1);
  EXPECT_EQ(config::GetInt("missing", 42), 42);
  EXPECT_TRUE(config::GetBool("flag", false));
  EXPECT_EQ(config::Get("missing", "dflt"), "dflt");
  // Entries come in file order, not sorted: telnet first, then socket, whose two lines make one
  // entry.
  auto net = config::WithPrefix("net.");
  ASSERT_EQ(net.size(), 2u);
  EXPECT_EQ(net[1].second, "7778");

  config::Set("net.telnet.port", "6000");
  EXPECT_EQ(config::GetInt("net.telnet.port", 0), 6000);
  plat::ResetRoot();  // overrides end with the root
  EXPECT_EQ(config::GetInt("net.telnet.port", 0), 5023);
}

// The mode reaches the innermost folder, and a plain file already at the path makes the call fail.
TEST(MakeDirs, CreatesNestedFoldersAndRejectsFiles) {
  vantor::testing::TempRoot r;
  EXPECT_TRUE(plat::MakeDirs(r.Host("a/b/c"), 0700));
  struct stat st {};
  ASSERT_EQ(::stat(r.Host("a/b/c").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  r.WriteFile("f", "x");
  EXPECT_FALSE(plat::MakeDirs(r.Host("f")));
}
