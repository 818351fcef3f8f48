// The DISK tree in process over a scratch root: the disk directory, and every command that takes
// a name refusing one outside the user folders (nothing read, written or deleted). The messages
// themselves (113, 105) need the instrument's message table: the running instrument shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/vfs.h"
#include "remote/commands/disk_directory.h"
#include "remote/commands/instrument_neighbours.h"
#include "remote/commands/tests/setting_commands_fixture.h"

namespace disk_commands_test {

using setting_test::SettingCommands;

// The tests send DISK commands and then look at the host files under the scratch root, since what
// was or was not touched there is the real result. Relative names are resolved against the disk
// directory that CDIR chooses, which is state shared by the commands, so the fixture clears it
// around each test. Names leading outside the user folders must leave both the files and that
// directory as they were. Screen images go through a replaceable neighbour object, here one that
// records each request.
constexpr int32_t kFileNameError = -257;
constexpr int32_t kTooMuchData = -223;

class DiskCommands : public SettingCommands {
 protected:
  void SetUp() override {
    SettingCommands::SetUp();
    // The chosen directory outlives the command that set it, so it is cleared here and again in
    // TearDown; several tests rely on starting with none.
    ForgetDiskDirectory();
    // The files in cal and bin lie outside the user folders. Each has its own text, so an
    // overwrite shows as well as a deletion.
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
  // ROOT means the user data folder, not the root of drive C.
  EXPECT_EQ(Ask(":DISK:PWD?"), "C:\\scope\\data");
  Internal(":DISK:CDIR \"c:\\scope\\missing\"");
  EXPECT_EQ(Ask(":DISK:PWD?"), "C:\\scope\\data") << "a failed choice keeps the old one";
}

TEST_F(DiskCommands, MakingARelativeFolderBeforeAChoiceIsRefused) {
  Internal(":DISK:MDIR \"newdir\"");
  // Both places where the relative name could have landed are checked: the data folder and the
  // root of the drive. An absolute name, as used next, needs no chosen directory.
  EXPECT_FALSE(std::filesystem::exists(root.Host("drives/c/scope/data/newdir")));
  EXPECT_FALSE(std::filesystem::exists(root.Host("drives/c/newdir")));
  Internal(":DISK:MDIR \"c:\\scope\\data\\newdir\"");
  EXPECT_TRUE(std::filesystem::is_directory(root.Host("drives/c/scope/data/newdir")));
}

TEST_F(DiskCommands, NamesOutsideTheUserFoldersAreRefusedAndNothingChanges) {
  // The link sits in the data folder but points to cal, so a path through it looks allowed by its
  // text alone. The commands that use it are refused only if the place it leads to is what counts.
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
    // The refusal puts no error in the queue, so the proof lies in the checks that follow: files
    // unchanged, nothing new made, no directory chosen.
    EXPECT_EQ(Error(), 0) << command;
    EXPECT_EQ(root.ReadFile("drives/c/scope/cal/framecal.dat"), "calibration") << command;
    EXPECT_EQ(root.ReadFile("drives/c/scope/bin/vantor.cfg"), "program") << command;
    EXPECT_FALSE(std::filesystem::exists(root.Host("drives/c/scope/data/stolen.dat"))) << command;
    EXPECT_FALSE(std::filesystem::exists(root.Host("drives/c/scope/bin/evil"))) << command;
    // CDIR to the cal folder is among the commands, so the directory must still be empty after it.
    EXPECT_EQ(Ask(":DISK:PWD?"), "") << command;
  }
  const std::string refused = Internal(":DISK:GETFILE? \"c:\\scope\\cal\\framecal.dat\"");
  EXPECT_EQ(refused, "#11") << "nothing of the file is sent (one zero byte, where the text ends)";
}

// A name past the path limit of 260 characters is refused with an error (a string longer than
// the parser takes is refused before the handler) and makes nothing.
TEST_F(DiskCommands, OverLongNamesAreRefused) {
  // The folder prefix adds 14 characters: 250 makes a path of 264, just past the limit, and 300
  // makes 314. Either error is accepted for either length.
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
  // The answer is a block: one digit for the length, the length 9, then the nine bytes of the
  // file.
  EXPECT_EQ(Internal(":DISK:GETFILE? \"mine.txt\""), "#19user data\n");
  // A missing file gets the same answer as a refused one.
  EXPECT_EQ(Internal(":DISK:GETFILE? \"missing.txt\""), "#11");
  Internal(":DISK:COPY \"mine.txt\",\"copy.txt\"");
  EXPECT_EQ(root.ReadFile("drives/c/scope/data/copy.txt"), "user data");
  Internal(":DISK:DEL \"copy.txt\"");
  EXPECT_FALSE(std::filesystem::exists(root.Host("drives/c/scope/data/copy.txt")));
}



TEST_F(DiskCommands, DirectoryAnswersTheLineCountThenTheLines) {
  // No directory has been chosen in this test, yet the listing is of the data folder.
  const std::string reply = Internal(":DISK:DIR?");
  const size_t first = reply.find('\n');
  ASSERT_NE(first, std::string::npos) << reply;
  const int count = std::stoi(reply.substr(0, first));
  const std::string lines = reply.substr(first + 1);
  // The first line counts the lines after it and does not include itself.
  EXPECT_EQ(count, std::count(lines.begin(), lines.end(), '\n')) << reply;
  EXPECT_NE(lines.find(" Directory of C:\\scope\\data\n"), std::string::npos) << reply;
  EXPECT_NE(lines.find(" mine.txt\n"), std::string::npos) << reply;
  // No listing file may remain in the temp folder once the answer is out.
  EXPECT_FALSE(std::filesystem::exists(root.Host("drives/c/scope/temp/dir.lst")));
  EXPECT_EQ(Internal(":DISK:DIR? \"c:\\scope\\cal\""), "0\n") << "a refused folder is not listed";
  // A missing folder answers a count of 0, just as a refused one does.
  EXPECT_EQ(Internal(":DISK:DIR? \"c:\\scope\\none\""), "0\n");
}

// The screen image a SIMage asks for, written as a small file where it was asked for.
struct sImageCall {
  std::string path;
  // The -1 values mark fields that no request has filled.
  int32_t format = -1, area = -1, palette = -1;
  bool factors = false;
};
// This is kept outside the saver because the saver is handed over to the command code; each case
// clears it before its command.
std::vector<sImageCall> g_images;
// Stands in for the instrument's screen saver: it records what the command asked for and writes a
// short text at the given path, so both the arguments and the final file name can be checked.
class cImageSaver : public cInstrumentCommandNeighbours {
 public:
  bool SaveScreenImage(const std::string& path, int32_t format, bool factors, int32_t area,
                       int32_t palette) override {
    g_images.push_back({path, format, area, palette, factors});
    return plat::vfs::ReplaceFileContents(path, "image");
  }
};

// This is a marker for the table below, not an error code; the codes in the table are zero or
// negative, so it cannot be mistaken for one.
constexpr int kOnScreen = 1;

TEST_F(DiskCommands, TheScreenImageIsSavedInTheDiskDirectory) {
  InstallInstrumentCommandNeighbours(std::make_unique<cImageSaver>());
  Internal(":DISK:CDIR ROOT");
  struct Case {
    const char* command;
    const char* file;  // in c:\scope\data; empty: none written
    // With no options the request is format 1, area 0, palette 0, and the name gains .pcx. GIF,
    // GRAT and INV give 2, 1 and 1. An extension already in the name stays even when the format
    // differs: shot3.bmp with JPEG is saved under that name as format 4.
    int32_t format, area, palette;
    bool factors;
    int error;  // kOnScreen: the refusal is the screen message alone
  } cases[] = {
      {":DISK:SIM \"shot\"", "shot.pcx", 1, 0, 0, true, 0},
      {":DISK:SIMAGE \"shot2\",GIF,GRAT,OFF,INV,ON", "shot2.gif", 2, 1, 1, false, 0},
      {":DISK:SIM \"shot3.bmp\",JPEG", "shot3.bmp", 4, 0, 0, true, 0},
      {":DISK:SIM \"shot4.txt\"", "", -1, -1, -1, false, -257},
      {":DISK:SIM \"c:\\scope\\cal\\shot5\"", "", -1, -1, -1, false, kOnScreen},
  };
  for (const Case& c : cases) {
    g_images.clear();
    Internal(c.command);
    const int error = std::stoi(Internal(":SYST:ERR? STR"));
    if (c.error != kOnScreen) EXPECT_EQ(error, c.error) << c.command;
    // An empty file name means the command must be refused before the saver is called. The case
    // ends here because there is no recorded request to compare.
    if (*c.file == 0) {
      EXPECT_TRUE(g_images.empty()) << c.command;
      continue;
    }
    // This has to be an ASSERT, since the lines after it index the first request.
    ASSERT_EQ(g_images.size(), 1u) << c.command;
    EXPECT_EQ(g_images[0].format, c.format) << c.command;
    EXPECT_EQ(g_images[0].area, c.area) << c.command;
    EXPECT_EQ(g_images[0].palette, c.palette) << c.command;
    EXPECT_EQ(g_images[0].factors, c.factors) << c.command;
    EXPECT_EQ(root.ReadFile(std::string("drives/c/scope/data/") + c.file), "image") << c.command;
  }
  // Without a format option the name would have gained .pcx, so this is where a wrongly saved
  // image would be.
  EXPECT_FALSE(std::filesystem::exists(root.Host("drives/c/scope/cal/shot5.pcx")));
  // Takes the recording saver out again, so that later tests in the process do not save through
  // it.
  InstallInstrumentCommandNeighbours(nullptr);
}

}  // namespace disk_commands_test
