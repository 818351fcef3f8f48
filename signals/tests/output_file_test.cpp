#include "signals/output_file.h"

#include <gtest/gtest.h>

#include "core/user_messages.h"
#include "platform/os/vfs.h"
#include "testing/temp_root.h"

namespace output_file_test {

using OutputFileTest = vantor::testing::TempRootTest;

TEST_F(OutputFileTest, CreatesAndOverwrites) {
  InitUserMessages();
  root.WriteFile("drives/c/scope/data/old.wfm", "previous contents");
  FileHandle f = CreateOutputFile("C:\\scope\\data\\old.wfm", 4, false);
  ASSERT_TRUE(f);
  EXPECT_EQ(WriteFileChecked(f.get(), "abcd", 4), 0);
  EXPECT_EQ(CloseHandleChecked(f), 0);
  // The old text was longer than four bytes, so equality also proves that no tail of it survived.
  EXPECT_EQ(root.ReadFile("drives/c/scope/data/old.wfm"), "abcd");
  FileHandle g = CreateOutputFile("C:\\scope\\data\\new.wfm", 0, false);
  EXPECT_TRUE(g);
}

TEST_F(OutputFileTest, ReadOnlyTargetNeedsTheRetry) {
  InitUserMessages();
  root.WriteFile("drives/c/scope/data/ro.wfm", "keep");
  ASSERT_TRUE(plat::vfs::SetFileAttributes("C:\\scope\\data\\ro.wfm", FILE_ATTRIBUTE_READONLY));
  // Without retry: no file and no message.
  EXPECT_FALSE(CreateOutputFile("C:\\scope\\data\\ro.wfm", 4, false));
  EXPECT_EQ(root.ReadFile("drives/c/scope/data/ro.wfm"), "keep");
  // With retry the mark is taken away and the file made.
  FileHandle f = CreateOutputFile("C:\\scope\\data\\ro.wfm", 4, true);
  ASSERT_TRUE(f);
  EXPECT_EQ(WriteFileChecked(f.get(), "new!", 4), 0);
  EXPECT_EQ(CloseHandleChecked(f), 0);
  EXPECT_EQ(root.ReadFile("drives/c/scope/data/ro.wfm"), "new!");
}

TEST_F(OutputFileTest, MissingFolderFailsWithAnError) {
  InitUserMessages();
  // The retry flag doesn't help when the folder is missing. The message list is checked once,
  // after both failures, so it doesn't tell which call reported.
  EXPECT_FALSE(CreateOutputFile("C:\\scope\\nowhere\\deeper\\x.wfm", 4, true));
  EXPECT_FALSE(CreateOutputFile("Q:\\x.wfm", 4, false));
  EXPECT_FALSE(ActiveUserMessages().empty());
}

}  // namespace output_file_test
