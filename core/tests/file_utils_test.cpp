/*
 * Checks the file helpers: turning system errors into message numbers, cutting and editing path
 * text, keeping user paths inside permitted folders, and the checked file and disk-space calls.
 * The fixture installs a recorder in place of the user messages, so a test can compare the
 * returned code with what the user would have seen. The message services, the current directory,
 * the free-space hook, the box suppression and InternalDiskOperation are shared by the whole
 * process, so a test that changes one must not leave it changed for the next.
 */
#include "core/file_utils.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/os/root.h"
#include "platform/os/vfs.h"
#include "testing/temp_root.h"

namespace {

using vantor::testing::TempRootTest;

// What the file layer reported to the user.
struct Reports {
  // Numbers shown alone; the refusal to delete a read-only file arrives here.
  std::vector<int> messages;
  // Numbers shown together with a text, such as the path of a file that could not be found for
  // deletion.
  std::vector<std::pair<int, std::string>> messagesWith;
  std::vector<std::string> boxes;
};
// Lives outside the recorder, because InstallFileMessageServices takes over the recorder's
// ownership and the tests still have to read the results.
Reports gReports;

class RecordingServices : public cFileMessageServices {
 public:
  void ShowUserMessage(int n) override { gReports.messages.push_back(n); }
  // The third argument is not recorded. The answer is fixed, and DeleteFileChecked returns its own
  // error code instead of it.
  int ShowUserMessageWith(int n, const char* text, int) override {
    gReports.messagesWith.emplace_back(n, text);
    return 205;
  }
  void ShowMessageBox(const char* text) override { gReports.boxes.emplace_back(text); }
};

void InstallRecorder() {
  // Cleared first, so that each test starts with empty lists.
  gReports = Reports{};
  InstallFileMessageServices(std::make_unique<RecordingServices>());
}

class FileUtilsTest : public TempRootTest {
 protected:
  void SetUp() override {
    InstallRecorder();
    // Relative paths and paths without a drive letter are resolved against this directory, so it
    // must not depend on the test that ran before.
    plat::vfs::SetCurrentDirectory("C:\\");
    ASSERT_TRUE(plat::vfs::CreateDirectories("C:\\scope\\data"));
  }
  // Undoes the settings that would otherwise reach later tests. InternalDiskOperation is not among
  // them because a disk-space check clears it.
  void TearDown() override {
    InstallFileMessageServices(nullptr);
    plat::vfs::testhooks::SetFreeSpace(nullptr);
    SuppressDiskMessageBoxes(false);
  }
};

// Several errors share one message: 2, 3 and 9 all give 105. Values without a message of their
// own, such as 0xFFFFFFFF, end at 102, and 161 is the one that gives a negative code.
TEST(MapWin32Error, WindowsErrorsToTheInstrumentsMessages) {
  const struct {
    DWORD win32;
    int code;
  } cases[] = {{0, 0},     {2, 105},  {3, 105},   {5, 111},   {7, 104},   {8, 114},
               {9, 105},   {14, 106}, {19, 108},  {20, 110},  {21, 107},  {22, 107},
               {24, 108},  {28, 109}, {31, 50},   {32, 102},  {34, 110},  {1, 102},
               {43, 102},  {44, 102}, {80, 102},  {82, 103},  {112, 106}, {161, -67},
               {183, 104}, {206, 102}, {0xFFFFFFFF, 102}};
  for (const auto& c : cases) EXPECT_EQ(MapWin32Error(c.win32), c.code) << c.win32;
}

// Only a dot in the last path part starts an extension, so C:\dir.wfm\x has none, and a dot at the
// very end counts as none too. An extension can be found and still have type 0, as .BMP shows.
TEST(PathNames, TypesExtensionsAndParts) {
  const struct {
    const char* path;
    int type;
    const char* ext;
  } cases[] = {{"C:\\scope\\data\\x.wfm", 1, ".WFM"}, {"x.set", 6, ".SET"}, {"x.bmp", 0, ".BMP"},
               {"a.TxT", 2, ".TXT"},  {"b.csv", 3, ".CSV"}, {"c.Tsv", 4, ".TSV"},
               {"C:\\dir.wfm\\x", 0, ""},  {"x.", 0, ""},  {"x", 0, ""},
               {"C:/a.b/c.d.wfm", 1, ".WFM"}};
  for (const auto& c : cases) {
    EXPECT_EQ(GetFileTypeFromExtension(c.path), c.type) << c.path;
    EXPECT_EQ(GetExtensionUpper(c.path), c.ext) << c.path;
  }
  EXPECT_EQ(GetFileNamePart("C:\\scope\\data\\x.wfm"), "x.wfm");
  EXPECT_EQ(GetFileNamePart("C:/scope/x.wfm"), "x.wfm");
  EXPECT_EQ(GetFileNamePart("x.wfm"), "x.wfm");
  EXPECT_EQ(GetFileNamePart("C:\\scope\\"), "");
}

TEST(PathNames, InPlaceEdits) {
  const struct {
    const char* in;
    const char* out;
  } collapse[] = {{"C:\\scope\\\\data\\\\", "C:\\scope\\data"}, {"C:\\", "C:\\"},
                  {"C:\\\\", "C:\\"}, {"a\\\\\\b", "a\\b"}, {"", ""}};
  for (const auto& c : collapse) {
    std::string p = c.in;
    CollapseBackslashes(p);
    EXPECT_EQ(p, c.out) << c.in;
  }
  std::string p = "C:\\data\\x";
  SetDefaultExtension(p, ".wfm");
  EXPECT_EQ(p, "C:\\data\\x.wfm");
  // The path already has an extension, so the default does not replace it.
  SetDefaultExtension(p, ".set");
  EXPECT_EQ(p, "C:\\data\\x.wfm");
  // The dot in data.d belongs to the folder. The dot at the end is used for the new extension,
  // which may be given with or without its own dot.
  p = "C:\\data.d\\x.";
  SetDefaultExtension(p, "set");
  EXPECT_EQ(p, "C:\\data.d\\x.set");

  p = "C:\\data\\ / \\  ";
  TrimTrailingSlashesAndBlanks(p);
  EXPECT_EQ(p, "C:\\data");
}

TEST_F(FileUtilsTest, FullPathsAndDirectoriesUseTheProgramsCurrentDirectory) {
  ASSERT_TRUE(plat::vfs::SetCurrentDirectory("C:\\scope\\data"));
  std::string p = "x.wfm";
  EXPECT_EQ(MakeFullPath(p), 0);
  EXPECT_EQ(p, "C:\\scope\\data\\x.wfm");
  // The second step up is already at the root and stays there: C:\a\.. is C:\, one more .. is
  // still C:\, and b follows.
  p = "C:\\a\\..\\..\\b";
  EXPECT_EQ(MakeFullPath(p), 0);
  EXPECT_EQ(p, "C:\\b");
  // The character | is not allowed in a name; the call reports 1 and leaves the text as it was.
  p = "C:\\bad|name";
  EXPECT_EQ(MakeFullPath(p), 1);
  EXPECT_EQ(p, "C:\\bad|name");

  EXPECT_EQ(GetDirectoryPart("C:\\scope\\setups\\s.set"), "C:\\scope\\setups\\");
  // A drive letter without a backslash gives the root of that drive, while a bare name gives the
  // current directory.
  EXPECT_EQ(GetDirectoryPart("A:s.set"), "A:\\");
  EXPECT_EQ(GetDirectoryPart("s.set"), "C:\\scope\\data\\");
  EXPECT_EQ(GetPathOrCurrentDir(""), "C:\\scope\\data\\");
  EXPECT_EQ(GetPathOrCurrentDir("..\\setups\\s.set"), "C:\\scope\\setups\\");
  EXPECT_EQ(GetDriveLetter("x.wfm"), 'C');
  EXPECT_EQ(GetDriveLetter("a:\\x.wfm"), 'A');
  EXPECT_EQ(GetDriveLetter(""), 'C');
  // Nothing here moved the current directory.
  EXPECT_EQ(plat::vfs::GetCurrentDirectory(), "C:\\scope\\data");
}

TEST_F(FileUtilsTest, UserPathsOnlyInTheUserFolders) {
  ASSERT_TRUE(plat::vfs::CreateDirectories("C:\\scope\\cal"));
  ASSERT_TRUE(plat::vfs::CreateDirectories("C:\\scope\\config"));
  ASSERT_TRUE(plat::MakeDirs(root.Host("drives/a")));  // a floppy in the drive

  std::string p = "C:\\scope\\data\\\\My.wfm";
  EXPECT_EQ(ValidateUserPath(p), 0);
  // An accepted path is rewritten in place, with doubled backslashes collapsed and letters in
  // upper case, so callers go on with the changed text.
  EXPECT_EQ(p, "C:\\SCOPE\\DATA\\MY.WFM");

  // The folder is judged after .. has been resolved: data\..\config starts in a permitted folder
  // but ends in config and is refused. Permission is given folder by folder, so C:\scope itself is
  // refused while C:\scope\data passes.
  const struct {
    const char* path;
    int code;
  } cases[] = {
      {"C:\\scope\\cal\\framecal.dat", 113},
      {"C:\\SCOPE\\CAL", 113},
      {"C:\\scope\\bin\\vantor.exe", 113},
      {"C:\\scope\\config\\Uxtend.txt", 113},  // the user menu runs programs
      {"C:\\scope\\data\\..\\config\\Uxtend.txt", 113},
      {"C:\\scope\\probes\\p.prbcfg", 113},
      {"C:\\scope", 113},
      {"C:\\x.wfm", 113},
      {"D:\\x.wfm", 113},
      {"C:\\scope\\data\\bad|name", 113},
      {"C:\\scope\\setups\\setup0.set", 0},
      {"C:\\scope\\memories\\memory1.wfm", 0},
      {"C:\\scope\\masks\\users\\m.msk", 0},
      {"C:\\scope\\temp\\t.txt", 0},
      {"C:\\scope\\data", 0},
      {"A:\\x.wfm", 0},
      {"a:x.wfm", 0},
  };
  for (const auto& c : cases) {
    std::string path = c.path;
    EXPECT_EQ(ValidateUserPath(path), c.code) << c.path;
    if (c.code != 0) {
      EXPECT_EQ(path, c.path);  // a refused path is left as it was
    }
  }
}

TEST_F(FileUtilsTest, UserPathsCannotLeaveThroughALink) {
  ASSERT_TRUE(plat::vfs::CreateDirectories("C:\\scope\\cal"));
  const std::string data = plat::vfs::ToHostPath("C:\\scope\\data");
  const std::string cal = plat::vfs::ToHostPath("C:\\scope\\cal");
  // The link sits in a permitted folder and points to cal. The text of the path looks acceptable,
  // so the refusal depends on following the link to its real place.
  ASSERT_EQ(::symlink(cal.c_str(), (data + "/cal").c_str()), 0);
  std::string p = "C:\\scope\\data\\cal\\framecal.dat";
  EXPECT_EQ(ValidateUserPath(p), 113);
}

TEST_F(FileUtilsTest, FloppyMissingIsLeftToTheOperation) {
  std::string p = "A:\\x.wfm";
  // Validation passes although no floppy is present; the missing disk shows only when the file is
  // created.
  EXPECT_EQ(ValidateUserPath(p), 0);
  EXPECT_EQ(p, "A:\\X.WFM");
  auto file = CreateFileInDir(p, GENERIC_WRITE, CREATE_ALWAYS);
  EXPECT_EQ(file, nullptr);
  // The error has to be read before another call can replace it.
  EXPECT_EQ(MapWin32Error(plat::GetLastError()), kFileErrNoDisk);
}

// The kind matters for category 0, where w.csv fails with kind 1 and passes with kind 2. Category
// 7 takes an unlisted extension such as .xyz, but still wants a name and an extension. The name is
// checked before the extension, so an empty path reports the missing name.
TEST_F(FileUtilsTest, ExtensionsByCategory) {
  const struct {
    int category;
    const char* path;
    int kind;
    int result;
    const char* box;
  } cases[] = {
      {1, "scr.ps", 0, 0, nullptr},
      {1, "scr.JPG", 0, 0, nullptr},
      {1, "scr.png", 0, 1, "File type/extension incompatible"},
      {0, "w.csv", 1, 1, "File type/extension incompatible"},
      {0, "w.csv", 2, 0, nullptr},
      {0, "w.wfm", 0, 0, nullptr},
      {0, "w.tsv", 3, 0, nullptr},
      {0, "w.wfm", 4, 1, nullptr},  // an unknown kind fails without a box
      {0, "w.wfm", -1, 1, nullptr},
      {2, "s.Set", 0, 0, nullptr},
      {3, "m.msk", 0, 0, nullptr},
      {3, "m.set", 0, 1, "File type/extension incompatible"},
      {7, "anything.xyz", 0, 0, nullptr},
      {2, "", 0, 1, "No filename specified"},
      {2, "C:\\scope\\", 0, 1, "No filename specified"},
      {7, "noext", 0, 1, "No file extension specified"},
      {2, "dir.set\\noext", 0, 1, "No file extension specified"},
  };
  for (const auto& c : cases) {
    gReports.boxes.clear();
    EXPECT_EQ(CheckFileExtension(true, c.category, c.path, c.kind), c.result) << c.path;
    if (c.box) {
      // An assertion that ends the test, because the next line reads the first element.
      ASSERT_EQ(gReports.boxes.size(), 1u) << c.path;
      EXPECT_EQ(gReports.boxes[0], c.box);
    } else {
      EXPECT_TRUE(gReports.boxes.empty()) << c.path;
    }
    gReports.boxes.clear();
    // Without boxes the result must stay the same; the first argument decides only whether the
    // user is told.
    EXPECT_EQ(CheckFileExtension(false, c.category, c.path, c.kind), c.result);
    EXPECT_TRUE(gReports.boxes.empty());
  }
}

TEST_F(FileUtilsTest, CheckedWriteReadCloseAndDelete) {
  auto file = CreateFileInDir("C:\\scope\\data\\f.bin", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(file, nullptr);
  const char data[] = "0123456789";
  EXPECT_EQ(WriteFileChecked(file.get(), data, 10), 0);
  EXPECT_EQ(CloseHandleChecked(file), 0);
  // Closing empties the caller's pointer, which makes the second close harmless.
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(CloseHandleChecked(file), 0);  // no file: nothing to do

  // Names are found without regard to case, as on Windows.
  file = OpenFileForReadInDir("c:\\SCOPE\\data\\F.BIN");
  ASSERT_NE(file, nullptr);
  char buffer[32] = {};
  DWORD got = 0;
  EXPECT_EQ(ReadFileChecked(file.get(), buffer, 4, &got), 0);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(GetLastReadCount(), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  // Four of the ten bytes are already read, so a request for 32 returns the remaining 6 with
  // result 0. Callers that need a full buffer must compare the count.
  EXPECT_EQ(ReadFileChecked(file.get(), buffer, 32, &got), 0);  // a short read is no error
  EXPECT_EQ(got, 6u);
  EXPECT_EQ(WriteFileChecked(file.get(), data, 1), kFileErrReadOnly);  // opened for reading
  EXPECT_EQ(CloseHandleChecked(file), 0);

  EXPECT_EQ(WriteFileChecked(nullptr, data, 1), 102);
  EXPECT_EQ(ReadFileChecked(nullptr, buffer, 1), 102);

  EXPECT_EQ(OpenFileForReadInDir("C:\\scope\\data\\missing.bin"), nullptr);
  EXPECT_EQ(MapWin32Error(plat::GetLastError()), kFileErrNotFound);
  // A missing folder gives the same code as a missing file.
  EXPECT_EQ(CreateFileInDir("C:\\nofolder\\x.bin", GENERIC_WRITE, CREATE_ALWAYS), nullptr);
  EXPECT_EQ(MapWin32Error(plat::GetLastError()), kFileErrNotFound);

  EXPECT_EQ(DeleteFileChecked("C:\\scope\\data\\f.bin"), 0);
  EXPECT_FALSE(plat::vfs::Exists("C:\\scope\\data\\f.bin"));
  // The failures above were only returned. Showing them is left to the caller, unlike a failed
  // delete, which shows its own message.
  EXPECT_TRUE(gReports.messages.empty());
  EXPECT_TRUE(gReports.messagesWith.empty());
}

TEST_F(FileUtilsTest, DeleteFailuresAreShown) {
  EXPECT_EQ(DeleteFileChecked("C:\\scope\\data\\gone.wfm"), 105);
  ASSERT_EQ(gReports.messagesWith.size(), 1u);
  EXPECT_EQ(gReports.messagesWith[0].first, 105);
  EXPECT_EQ(gReports.messagesWith[0].second, "C:\\scope\\data\\gone.wfm");

  auto file = CreateFileInDir("C:\\scope\\data\\ro.wfm", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(CloseHandleChecked(file), 0);
  ASSERT_TRUE(plat::vfs::SetFileAttributes("C:\\scope\\data\\ro.wfm", FILE_ATTRIBUTE_READONLY));
  // The file exists but may not be deleted, so the message carries the number without the path.
  EXPECT_EQ(DeleteFileChecked("C:\\scope\\data\\ro.wfm"), 111);
  ASSERT_EQ(gReports.messages.size(), 1u);
  EXPECT_EQ(gReports.messages[0], 111);
  EXPECT_TRUE(plat::vfs::Exists("C:\\scope\\data\\ro.wfm"));

  // A file that is a folder, and a path that is no path.
  EXPECT_EQ(DeleteFileChecked("C:\\scope\\data"), 111);
  EXPECT_EQ(DeleteFileChecked("C:\\scope\\data\\a|b"), 102);
}

TEST_F(FileUtilsTest, DiskSpaceKeepsAReserveOnTheSystemDisk) {
  ASSERT_TRUE(plat::MakeDirs(root.Host("drives/d")));
  // The hook answers for every drive letter alike, so C and D differ below only by the reserve.
  plat::vfs::testhooks::SetFreeSpace([](char, plat::vfs::FreeSpace& out) {
    out.freeToCaller = 10'000'000;
    out.total = out.totalFree = 20'000'000;
    return true;
  });
  uint64_t freeBytes = 0;
  EXPECT_EQ(GetDiskFreeBytes("C:\\scope\\data\\x.wfm", freeBytes), 0);
  EXPECT_EQ(freeBytes, 10'000'000u);

  // With 10,000,000 bytes free even a single byte is refused, so the reserve on C is at least that
  // large. A request for 0 bytes still passes, as the relative path below shows.
  EXPECT_EQ(CheckDiskSpace("C:\\scope\\data\\x.wfm", 1), 106);  // inside the reserve
  ASSERT_EQ(gReports.boxes.size(), 1u);
  EXPECT_EQ(gReports.boxes[0],
            "Sorry, Lumetra cannot store this file because there is insufficient space available "
            "on the disk you specified.");
  EXPECT_EQ(CheckDiskSpace("D:\\x.wfm", 1), 0);
  // An exact fit is accepted; one byte more is refused.
  EXPECT_EQ(CheckDiskSpace("D:\\x.wfm", 10'000'000), 0);
  EXPECT_EQ(CheckDiskSpace("D:\\x.wfm", 10'000'001), 106);
  EXPECT_EQ(CheckDiskSpace("x.wfm", 0), 0);  // relative: the current directory's drive C
  EXPECT_EQ(CheckDiskSpace("x.wfm", 1), 106);

  // An internal operation keeps no reserve, words its box so, and lasts for one check.
  gReports.boxes.clear();
  InternalDiskOperation = 1;
  EXPECT_EQ(CheckDiskSpace("C:\\scope\\temp\\Current.msk", 9'000'000), 0);
  EXPECT_EQ(InternalDiskOperation.load(), 0);
  // The same request now fails, because the check before it used up the flag and the reserve
  // applies again.
  EXPECT_EQ(CheckDiskSpace("C:\\scope\\temp\\Current.msk", 9'000'000), 106);
  InternalDiskOperation = 1;
  EXPECT_EQ(CheckDiskSpace("C:\\scope\\temp\\Current.msk", 20'000'000), 106);
  EXPECT_EQ(InternalDiskOperation.load(), 0);
  // One box comes from the ordinary refusal and one from the internal refusal after it, so index 1
  // holds the internal wording.
  ASSERT_EQ(gReports.boxes.size(), 2u);
  EXPECT_EQ(gReports.boxes[1],
            "Lumetra was unable to perform an internal disk operation because there is "
            "insufficient space available on the disk.");

  gReports.boxes.clear();
  SuppressDiskMessageBoxes(true);
  // Suppression hides the box only; the caller still gets 106.
  EXPECT_EQ(CheckDiskSpace("C:\\x", 10'000'000), 106);
  EXPECT_TRUE(gReports.boxes.empty());
}

TEST_F(FileUtilsTest, DiskSpaceOfAMissingDrive) {
  // Starts at 1 so that the reset to 0 on failure can be seen.
  uint64_t freeBytes = 1;
  EXPECT_EQ(GetDiskFreeBytes("E:\\x.wfm", freeBytes), kFileErrNoDisk);
  EXPECT_EQ(freeBytes, 0u);
  InternalDiskOperation = 1;
  EXPECT_EQ(CheckDiskSpace("E:\\x.wfm", 1), kFileErrNoDisk);
  EXPECT_EQ(InternalDiskOperation.load(), 0);  // cleared on every path
  EXPECT_TRUE(gReports.boxes.empty());
}

}  // namespace
