// The DISK tree in process over a scratch root: the disk directory, and every command that takes
// a name refusing one outside the user folders (nothing read, written or deleted). The messages
// themselves (113, 105) need the instrument's message table: the running instrument shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "remote/commands/disk_directory.h"
#include "remote/commands/tests/setting_commands_fixture.h"

namespace disk_commands_test {

using setting_test::SettingCommands;

constexpr int32_t kFileNameError = -257;
constexpr int32_t kTooMuchData = -223;

class DiskCommands : public SettingCommands {
 protected:
  void SetUp() override {
    SettingCommands::SetUp();
    ForgetDiskDirectory();
    root.WriteFile("drives/c/scope/cal/framecal.dat", "calibration");
    root.WriteFile("drives/c/scope/bin/vantor.cfg", "program");
    root.WriteFile("drives/c/scope/data/mine.txt", "user data");
  }
  void TearDown() override {
    ForgetDiskDirectory();
    SettingCommands::TearDown();
  }
};

TEST_F(DiskCommands, TheDiskDirectoryIsEmptyUntilChosen) {
  EXPECT_EQ(Ask(":DISK:PWD?"), "");
  Internal(":DISK:CDIR ROOT");
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(Ask(":DISK:PWD?"), "C:\\scope\\data");
  Internal(":DISK:CDIR \"c:\\scope\\missing\"");
  EXPECT_EQ(Ask(":DISK:PWD?"), "C:\\scope\\data") << "a failed choice keeps the old one";
}

TEST_F(DiskCommands, MakingARelativeFolderBeforeAChoiceIsRefused) {
  Internal(":DISK:MDIR \"newdir\"");
  EXPECT_FALSE(std::filesystem::exists(root.Host("drives/c/scope/data/newdir")));
  EXPECT_FALSE(std::filesystem::exists(root.Host("drives/c/newdir")));
  Internal(":DISK:MDIR \"c:\\scope\\data\\newdir\"");
  EXPECT_TRUE(std::filesystem::is_directory(root.Host("drives/c/scope/data/newdir")));
}

TEST_F(DiskCommands, NamesOutsideTheUserFoldersAreRefusedAndNothingChanges) {
  std::filesystem::create_directory_symlink(root.Host("drives/c/scope/cal"),
                                            root.Host("drives/c/scope/data/link"));
  const char* commands[] = {
      ":DISK:DEL \"c:\\scope\\cal\\framecal.dat\"",
      ":DISK:DEL \"..\\cal\\framecal.dat\"",
      ":DISK:DEL \"c:\\scope\\data\\link\\framecal.dat\"",
      ":DISK:DEL \"c:\\scope\\bin\\vantor.cfg\"",
      ":DISK:COPY \"c:\\scope\\data\\mine.txt\",\"c:\\scope\\cal\\framecal.dat\"",
      ":DISK:COPY \"c:\\scope\\data\\mine.txt\",\"c:\\scope\\data\\link\\framecal.dat\"",
      ":DISK:COPY \"c:\\scope\\cal\\framecal.dat\",\"c:\\scope\\data\\stolen.dat\"",
      ":DISK:MDIR \"c:\\scope\\bin\\evil\"",
      ":DISK:CDIR \"c:\\scope\\cal\"",
      ":DISK:STOR CHAN1,\"c:\\scope\\cal\\framecal.dat\"",
      ":DISK:STOR SETUP,\"c:\\scope\\bin\\x.set\"",
      ":DISK:LOAD \"c:\\scope\\cal\\x.wfm\",WMEM1",
      ":WMEM1:LFF \"c:\\scope\\cal\\x.wfm\"",
  };
  for (const char* command : commands) {
    Internal(command);
    EXPECT_EQ(Error(), 0) << command;
    EXPECT_EQ(root.ReadFile("drives/c/scope/cal/framecal.dat"), "calibration") << command;
    EXPECT_EQ(root.ReadFile("drives/c/scope/bin/vantor.cfg"), "program") << command;
    EXPECT_FALSE(std::filesystem::exists(root.Host("drives/c/scope/data/stolen.dat"))) << command;
    EXPECT_FALSE(std::filesystem::exists(root.Host("drives/c/scope/bin/evil"))) << command;
    EXPECT_EQ(Ask(":DISK:PWD?"), "") << command;
  }
  const std::string refused = Internal(":DISK:GETFILE? \"c:\\scope\\cal\\framecal.dat\"");
  EXPECT_EQ(refused, "#11") << "nothing of the file is sent (one zero byte, where the text ends)";
}

// A name past the path limit of 260 characters is refused with an error (a string longer than
// the parser takes is refused before the handler) and makes nothing.
TEST_F(DiskCommands, OverLongNamesAreRefused) {
  for (size_t length : {size_t{250}, size_t{300}}) {
    const std::string name(length, 'a');
    for (const char* command : {":DISK:DEL", ":DISK:MDIR", ":DISK:STOR CHAN1,"}) {
      Internal(std::string(command) + " \"c:\\scope\\data\\" + name + "\"");
      const int error = Error();
      EXPECT_TRUE(error == kFileNameError || error == kTooMuchData) << command << " " << error;
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(root.Host("drives/c/scope/data")))
    EXPECT_EQ(entry.path().filename(), "mine.txt");
}

TEST_F(DiskCommands, FilesAreReadBackDeletedAndCopiedInTheUserFolders) {
  Internal(":DISK:CDIR ROOT");
  EXPECT_EQ(Internal(":DISK:GETFILE? \"mine.txt\""), "#19user data\n");
  EXPECT_EQ(Internal(":DISK:GETFILE? \"missing.txt\""), "#11");
  Internal(":DISK:COPY \"mine.txt\",\"copy.txt\"");
  EXPECT_EQ(root.ReadFile("drives/c/scope/data/copy.txt"), "user data");
  Internal(":DISK:DEL \"copy.txt\"");
  EXPECT_FALSE(std::filesystem::exists(root.Host("drives/c/scope/data/copy.txt")));
}



TEST_F(DiskCommands, DirectoryAnswersTheLineCountThenTheLines) {
  const std::string reply = Internal(":DISK:DIR?");
  const size_t first = reply.find('\n');
  ASSERT_NE(first, std::string::npos) << reply;
  const int count = std::stoi(reply.substr(0, first));
  const std::string lines = reply.substr(first + 1);
  EXPECT_EQ(count, std::count(lines.begin(), lines.end(), '\n')) << reply;
  EXPECT_NE(lines.find(" Directory of C:\\scope\\data\n"), std::string::npos) << reply;
  EXPECT_NE(lines.find(" mine.txt\n"), std::string::npos) << reply;
  EXPECT_FALSE(std::filesystem::exists(root.Host("drives/c/scope/temp/dir.lst")));
  EXPECT_EQ(Internal(":DISK:DIR? \"c:\\scope\\cal\""), "0\n") << "a refused folder is not listed";
  EXPECT_EQ(Internal(":DISK:DIR? \"c:\\scope\\none\""), "0\n");
}

}  // namespace disk_commands_test
