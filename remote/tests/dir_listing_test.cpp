// The directory listing over a scratch root: the grouped numbers, the entry lines, an empty
// folder, and a short listing that replaces a long one whole.
#include "remote/dir_listing.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os/vfs.h"
#include "testing/temp_root.h"

namespace {

using vantor::testing::TempRootTest;

// Expected texts are right-justified to 16 characters, so 999 gets 13 leading blanks. A longer
// number is not cut: the last case fills 22. That case also ends in 568 although the value ends in
// 567, because above 2^53 a double holds only even integers at this size; the expected text is the
// value after rounding to a double.
TEST(DirListing, FormatThousandsGroupsAndRightJustifies) {
  const struct {
    int64_t value;
    const char* text;
  } cases[] = {
      {999, "             999"},     {1000, "           1,000"},
      {1200000, "       1,200,000"}, {0, "               0"},
      {1234, "           1,234"},    {12345678901234567, "12,345,678,901,234,568"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatThousands(c.value), c.text) << c.value;
}

// Fixture whose helper makes a folder current and lists it, since WriteDirectoryListing takes no
// folder argument.
class DirListingFiles : public TempRootTest {
 protected:
  // The listing of folder C:\scope\<name>.
  std::string List(const char* name) {
    const std::string folder = std::string("C:\\scope\\") + name;
    // Creates the folder for tests that wrote no file into it, such as "empty" and "short".
    plat::vfs::CreateDirectories(folder);
    EXPECT_TRUE(plat::vfs::SetCurrentDirectory(folder));
    std::string text;
    EXPECT_EQ(WriteDirectoryListing(&text), 0);
    return text;
  }
};

TEST_F(DirListingFiles, AFileLineHasTheClassicColumns) {
  root.WriteFile("drives/c/scope/list/README.TXT", std::string(1234, 'x'));
  root.WriteFile("drives/c/scope/list/NOEXT", "12");
  // DOS packing: years since 1980 from bit 9, month from bit 5, then the day. The time below keeps
  // seconds in two-second units, so 8 is stored as 4 and an odd second could not be expected back.
  WORD date = static_cast<WORD>(((2004 - 1980) << 9) | (3 << 5) | 5);
  WORD time = static_cast<WORD>((9 << 11) | (7 << 5) | (8 / 2));
  const plat::vfs::FileTime stamp =
      plat::vfs::LocalToFileTime(plat::vfs::DosDateTimeToFileTime(date, time));
  // Stamped after WriteFile, since writing would set a new time, and before the listing is taken.
  ASSERT_TRUE(plat::vfs::SetFileTimes("C:\\scope\\list\\README.TXT", nullptr, nullptr, &stamp));
  const std::string text = List("list");
  // The date reads day, month, two-digit year: 5 March 2004 gives 05-03-04. The size takes the 16
  // columns of FormatThousands.
  EXPECT_NE(text.find("README   TXT           1,234  05-03-04  9:07:08 README.TXT\n"),
            std::string::npos)
      << text;
  // Without an extension the column keeps its three blanks.
  EXPECT_NE(text.find("NOEXT    "
                      "   "
                      "               2  "),
            std::string::npos)
      << text;
  // The total is the sum of both sizes: 1,234 + 2 = 1,236.
  EXPECT_NE(text.find("\n       2 file(s)              1,236 bytes\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" Directory of C:\\scope\\list\n"), std::string::npos) << text;
}

TEST_F(DirListingFiles, AFolderWithOnlyDotAndDotDot) {
  const std::string text = List("empty");
  EXPECT_NE(text.find("\n.              <DIR>          "), std::string::npos) << text;
  EXPECT_NE(text.find("\n..             <DIR>          "), std::string::npos) << text;
  // The dot entries count as folders and not as files, hence 0 files here and 2 dirs below.
  EXPECT_NE(text.find("\n       0 file(s)                  0 bytes\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n       2 dir(s)    "), std::string::npos) << text;
}

TEST_F(DirListingFiles, AShortListingLeavesNothingOfALongerOne) {
  for (int i = 0; i < 20; ++i)
    root.WriteFile("drives/c/scope/long/file" + std::to_string(i) + ".dat", "data");
  // Both calls write the same dir.lst, so the long listing must come first for leftovers to be
  // possible.
  List("long");
  const std::string shortListing = List("short");
  std::string file = root.ReadFile("drives/c/scope/temp/dir.lst");
  std::string expected;
  // The returned text ends lines with \n and the file with \r\n, so the text is converted before
  // the whole file is compared.
  for (char c : shortListing) {
    if (c == '\n') expected += '\r';
    expected += c;
  }
  EXPECT_EQ(file, expected);
}

}  // namespace
