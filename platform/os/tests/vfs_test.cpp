/*
 * Checks a file layer that accepts Windows paths and serves them from host folders, with drive C
 * under drives/c of a temporary root. Tests usually plant files directly on the host, call the
 * layer with differently cased or slashed paths, then compare the results with host contents and
 * the Windows last error. Path text is normalized first, then matched to host names without regard
 * to case, and the file operations, searches and sandbox build on that result. The current
 * directory, test hooks, configuration and last error outlive a single call, so tests reset or set
 * them before relying on them.
 */
#include "platform/os/vfs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/os/config.h"
#include "platform/os/win_error.h"
#include "testing/temp_root.h"

namespace vfs = plat::vfs;
namespace fs = std::filesystem;
using plat::GetLastError;

namespace vfs_test {

// Gives each test the same starting point: current directory C:\, extended attributes enabled and
// real free-space figures. The helpers write through the host and bypass the layer, so the exact
// case on disk is known.
class VfsTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    // The current directory is kept by the layer rather than by this object, so one left by an
    // earlier test would change the meaning of relative paths.
    ASSERT_TRUE(vfs::SetCurrentDirectory("C:\\"));
    vfs::testhooks::DisableXattrs(false);
    vfs::testhooks::SetFreeSpace(nullptr);
  }
  void TearDown() override {
    vfs::testhooks::DisableXattrs(false);
    // A free-space hook may capture locals of the test that installed it. It has to be gone before
    // another test asks for space, or it would refer to dead variables.
    vfs::testhooks::SetFreeSpace(nullptr);
  }
  // A host file on drive C.
  void Put(const std::string& relative, std::string_view bytes = "x") {
    root.WriteFile("drives/c/" + relative, bytes);
  }
  void Dir(const std::string& relative) { fs::create_directories(root.Host("drives/c/" + relative)); }
  std::string C(const std::string& relative) { return root.Host("drives/c/" + relative); }
};

// Keeps the order of the entries, so comparing the result with a list checks sorting as well as
// content.
std::vector<std::string> Names(const std::vector<vfs::FindData>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}


TEST_F(VfsTest, FullPathNameTable) {
  // The folder must exist first, because SetCurrentDirectory refuses a missing one.
  Dir("scope/data");
  ASSERT_TRUE(vfs::SetCurrentDirectory("c:\\scope\\data"));
  EXPECT_EQ(vfs::GetCurrentDirectory(), "C:\\scope\\data");
  // Normalization works name by name. Trailing dots and blanks are cut from each part, so "scope."
  // becomes "scope", and "..." becomes empty and disappears. ".." removes the previous part but
  // stops at the root: from C:\scope\data, "..\..\..\..\x" gives C:\x. A drive letter without a
  // backslash means the current directory on the current drive, but the root on another one.
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"C:\\scope\\data\\x.wfm", "C:\\scope\\data\\x.wfm"},
      {"c:/scope/data/x.wfm", "C:\\scope\\data\\x.wfm"},   // both separators, drive case
      {"C:\\SCOPE/Data\\X.WFM", "C:\\SCOPE\\Data\\X.WFM"},  // names keep the case given
      {"x.wfm", "C:\\scope\\data\\x.wfm"},                  // relative to the current directory
      {"..\\setups\\a.set", "C:\\scope\\setups\\a.set"},
      {"\\ShutDown.bmp", "C:\\ShutDown.bmp"},                // drive-relative root
      {"/ShutDown.bmp", "C:\\ShutDown.bmp"},
      {"C:x.txt", "C:\\scope\\data\\x.txt"},                 // current drive: current directory
      {"A:x.txt", "A:\\x.txt"},                              // another drive: its root
      {"C:", "C:\\scope\\data"},
      {"C:\\", "C:\\"},
      {"C:\\..\\..\\x", "C:\\x"},                            // ".." never above the root
      {"..\\..\\..\\..\\x", "C:\\x"},
      {"C:\\..", "C:\\"},
      {"C:\\scope\\.\\data\\\\\\x", "C:\\scope\\data\\x"},
      {"C:\\scope\\data\\x.txt. . ", "C:\\scope\\data\\x.txt"},  // trailing dots and blanks
      {"C:\\scope.\\data \\x", "C:\\scope\\data\\x"},
      {"C:\\scope\\data\\", "C:\\scope\\data"},
      {"C:\\a\\...\\b", "C:\\a\\b"},
      {" lead", "C:\\scope\\data\\ lead"},                   // leading blanks stay
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_TRUE(vfs::FullPathName(c.in, out)) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST_F(VfsTest, BadPathsFailWithTheirWindowsErrors) {
  // The drive prefix takes 3 characters, the folder 250, the separator 1 and the name 5, giving
  // 259. That is the longest path that fits the Win32 limit of 260 with its terminator.
  std::string maxOk = "C:\\" + std::string(250, 'a') + "\\" + std::string(5, 'b');  // 259
  ASSERT_EQ(maxOk.size(), 259u);
  std::string out;
  EXPECT_TRUE(vfs::FullPathName(maxOk, out));
  // The row with 256 letters is 259 characters in total, so it fails on the length of one name and
  // not on the whole path. In the row with 3000 dots, the dots and ".." fold away, yet the
  // 300-letter name remains too long. The string with a NUL is built with an explicit length of 8,
  // since otherwise it would end at "ab".
  struct Case {
    std::string in;
    DWORD error;
  } cases[] = {
      {"", ERROR_PATH_NOT_FOUND},
      {maxOk + "c", ERROR_FILENAME_EXCED_RANGE},                        // 260 characters
      {"C:\\" + std::string(256, 'n'), ERROR_FILENAME_EXCED_RANGE},     // one name too long
      {std::string(100000, 'z'), ERROR_FILENAME_EXCED_RANGE},
      {"x\\" + std::string(3000, '.') + "\\..\\" + std::string(300, 'q'), ERROR_FILENAME_EXCED_RANGE},
      {std::string("C:\\ab\0cd", 8), ERROR_BAD_PATHNAME},               // embedded NUL
      {"C:\\a<b", ERROR_INVALID_NAME},
      {"C:\\a*b", ERROR_INVALID_NAME},
      {"C:\\a?b", ERROR_INVALID_NAME},
      {"C:\\a\"b", ERROR_INVALID_NAME},
      {"C:\\a|b", ERROR_INVALID_NAME},
      {"C:\\a:b", ERROR_INVALID_NAME},
      {"C:\\a\tb", ERROR_INVALID_NAME},
      {"1:\\x", ERROR_INVALID_NAME},
      {"\\\\server\\share\\x", ERROR_BAD_NETPATH},
      {"\\\\.\\Scope0", ERROR_FILE_NOT_FOUND},                          // a device, not a file
  };
  for (const auto& c : cases) {
    // Clearing the error first keeps a number left by the previous row from passing for this one.
    plat::SetLastError(0);
    EXPECT_FALSE(vfs::FullPathName(c.in, out)) << c.in.substr(0, 40);
    EXPECT_EQ(GetLastError(), c.error) << c.in.substr(0, 40);
    vfs::Resolved r;
    // Resolve and Exists must refuse the same input as FullPathName, so bad text does not reach
    // the host through another entry point.
    EXPECT_FALSE(vfs::Resolve(c.in, r));
    EXPECT_FALSE(vfs::Exists(c.in));
  }
  // Device paths are recognised with either kind of slash, although FullPathName rejects them as
  // files.
  EXPECT_TRUE(vfs::IsDevicePath("\\\\.\\Scope0"));
  EXPECT_TRUE(vfs::IsDevicePath("//./Monolite0"));
  EXPECT_FALSE(vfs::IsDevicePath("C:\\scope"));
}

TEST_F(VfsTest, ResolveMatchesNamesExactlyThenWithoutCase) {
  Put("scope/Data/ReadMe.TXT");
  vfs::Resolved r;
  // Both returned paths carry the case found on disk, not the case asked for, so "DATA" comes back
  // as "Data".
  ASSERT_TRUE(vfs::Resolve("c:\\SCOPE\\DATA\\readme.txt", r));
  EXPECT_EQ(r.hostPath, C("scope/Data/ReadMe.TXT"));
  EXPECT_EQ(r.winPath, "C:\\scope\\Data\\ReadMe.TXT");
  EXPECT_EQ(r.drive, 'C');
  EXPECT_TRUE(r.exists);

  // A new last name keeps its case; its folder is found without regard to case.
  ASSERT_TRUE(vfs::Resolve("C:\\scope\\data\\NewFile.Txt", r));
  EXPECT_EQ(r.hostPath, C("scope/Data/NewFile.Txt"));
  EXPECT_FALSE(r.exists);
  EXPECT_TRUE(r.parentExists);
  // Resolving succeeds even when folders are missing, and the unknown parts keep the caller's
  // case. A caller about to create something has to look at parentExists, not just at the return
  // value.
  ASSERT_TRUE(vfs::Resolve("C:\\nope\\Deeper\\x.txt", r));
  EXPECT_EQ(r.hostPath, C("nope/Deeper/x.txt"));
  EXPECT_FALSE(r.parentExists);

  // Several names differing only in case: the exact one, else the first in byte order.
  Put("dup/abc");
  Put("dup/Abc");
  Put("dup/ABC");
  ASSERT_TRUE(vfs::Resolve("C:\\dup\\aBc", r));
  // Upper-case letters come before lower-case ones in ASCII, so ABC sorts ahead of Abc and abc.
  // "aBc" has no exact match and falls to ABC, while "Abc" below finds its exact name even though
  // ABC sorts first.
  EXPECT_EQ(r.hostPath, C("dup/ABC"));
  ASSERT_TRUE(vfs::Resolve("C:\\DUP\\Abc", r));
  EXPECT_EQ(r.hostPath, C("dup/Abc"));

  EXPECT_EQ(vfs::ToHostPath("c:/scope/data/README.txt"), C("scope/Data/ReadMe.TXT"));
  EXPECT_TRUE(vfs::Exists("C:\\SCOPE"));
  EXPECT_TRUE(vfs::IsDirectory("C:\\SCOPE"));
  EXPECT_FALSE(vfs::IsDirectory("C:\\scope\\data\\readme.txt"));
}

TEST_F(VfsTest, DriveMapFromConfiguration) {
  vfs::Resolved r;
  // C: always exists; A: while its folder does; an unmapped drive is a drive without media.
  EXPECT_EQ(vfs::GetLogicalDrives(), 1u << 2);
  // Drive letters map to bits from A = 0, so C alone is 1 << 2 = 4. A drive without a folder
  // reports "not ready" rather than "not found", as an empty floppy drive would.
  EXPECT_FALSE(vfs::Resolve("A:\\x.msk", r));
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
  EXPECT_FALSE(vfs::Exists("Q:\\x"));
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
  std::string full;
  EXPECT_TRUE(vfs::FullPathName("q:\\x", full));  // the text alone is fine
  EXPECT_EQ(full, "Q:\\x");

  // Creating the folder is enough to make drive A appear; no configuration reload comes between.
  fs::create_directories(root.Host("drives/a"));
  ASSERT_TRUE(vfs::Resolve("a:\\x.msk", r));
  EXPECT_EQ(r.hostPath, root.Host("drives/a/x.msk"));

  std::string elsewhere = root.Host("outside/dvd");
  fs::create_directories(elsewhere);
  fs::create_directories(root.Host("rel/e"));
  // Drive D gets an absolute host folder and E a relative one, which is taken from the temporary
  // root. The written file takes effect through Reload.
  root.WriteFile("platform.conf", "drive.d = " + elsewhere + "\ndrive.e = rel/e\ndrive.a =\n");
  plat::config::Reload();
  ASSERT_TRUE(vfs::Resolve("D:\\Upgrade\\vantoupg.hdr", r));
  EXPECT_EQ(r.hostPath, elsewhere + "/Upgrade/vantoupg.hdr");
  ASSERT_TRUE(vfs::Resolve("E:\\temp", r));
  EXPECT_EQ(r.hostPath, root.Host("rel/e/temp"));
  EXPECT_FALSE(vfs::Resolve("A:\\x", r));  // switched off by the empty value
  // Bits 2, 3 and 4 stand for C, D and E, giving 28. Bit 0 is absent although drives/a still
  // exists, because the empty setting outranks the folder.
  EXPECT_EQ(vfs::GetLogicalDrives(), (1u << 2) | (1u << 3) | (1u << 4));
}

TEST_F(VfsTest, CurrentDirectoryIsTheLayersOwn) {
  Dir("scope/data");
  Put("scope/file.txt");
  char hostCwd[4096];
  // Remembers the process's real working directory for comparison at the end.
  ASSERT_TRUE(::getcwd(hostCwd, sizeof hostCwd));

  // The error tells which part failed: a missing last name, a missing folder before it, a file in
  // place of a folder, or a drive without media. After the four refusals the directory must still
  // be C:\.
  EXPECT_FALSE(vfs::SetCurrentDirectory("C:\\scope\\nothing"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(vfs::SetCurrentDirectory("C:\\nothing\\deeper"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(vfs::SetCurrentDirectory("C:\\scope\\file.txt"));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_FALSE(vfs::SetCurrentDirectory("R:\\"));
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
  EXPECT_EQ(vfs::GetCurrentDirectory(), "C:\\");

  ASSERT_TRUE(vfs::SetCurrentDirectory("SCOPE\\DATA"));
  // The stored text keeps the caller's case, SCOPE\DATA, while the host paths derived from it
  // below use the real lower-case folders.
  EXPECT_EQ(vfs::GetCurrentDirectory(), "C:\\SCOPE\\DATA");
  EXPECT_EQ(vfs::ToHostPath("dir.lst"), C("scope/data/dir.lst"));
  EXPECT_EQ(vfs::ToHostPath("..\\file.txt"), C("scope/file.txt"));
  char after[4096];
  ASSERT_TRUE(::getcwd(after, sizeof after));
  EXPECT_STREQ(after, hostCwd);  // the host's never changes
}

TEST(WinError, ErrnoToWindowsNumbers) {
  // Several errno values share one Windows code: EACCES, EPERM and EISDIR become "access denied".
  // The unknown 12345 falls back to the general failure.
  struct Case {
    int err;
    DWORD code;
  } cases[] = {
      {0, ERROR_SUCCESS},          {ENOENT, ERROR_FILE_NOT_FOUND}, {ENOTDIR, ERROR_PATH_NOT_FOUND},
      {EACCES, ERROR_ACCESS_DENIED}, {EPERM, ERROR_ACCESS_DENIED}, {EISDIR, ERROR_ACCESS_DENIED},
      {EEXIST, ERROR_ALREADY_EXISTS}, {ENOSPC, ERROR_DISK_FULL},   {EROFS, ERROR_WRITE_PROTECT},
      {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE}, {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
      {EMFILE, ERROR_TOO_MANY_OPEN_FILES}, {EXDEV, ERROR_NOT_SAME_DEVICE},
      {EIO, ERROR_GEN_FAILURE},     {ENOMEDIUM, ERROR_NOT_READY},   {12345, ERROR_GEN_FAILURE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plat::Win32FromErrno(c.err), c.code) << c.err;
    // 999 matches no expected code, so the row with errno 0 also proves that success is written
    // over the old value.
    plat::SetLastError(999);
    EXPECT_EQ(plat::SetLastErrorFromErrno(c.err), c.code);
    EXPECT_EQ(GetLastError(), c.code);
  }
  vantor::testing::TempRoot root;
  root.WriteFile("dir/file", "x");
  // ENOENT alone cannot say whether the file or its folder is missing, and Windows has separate
  // numbers for the two. With the path at hand the parent is examined: "dir" is a folder, "nodir"
  // is absent and "dir/file" is no folder, so the last two give "path not found". EACCES is not
  // refined this way.
  EXPECT_EQ(plat::Win32FromErrnoForPath(ENOENT, root.Host("dir/missing")), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(plat::Win32FromErrnoForPath(ENOENT, root.Host("nodir/missing")), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(plat::Win32FromErrnoForPath(ENOENT, root.Host("dir/file/below")), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(plat::Win32FromErrnoForPath(EACCES, root.Host("nodir/missing")), ERROR_ACCESS_DENIED);
}

// The chain from the host's failures to the numbers the instrument turns into its file codes.
TEST_F(VfsTest, OperationsReportWindowsErrors) {
  Put("scope/data/a.wfm");
  Put("scope/data/sub/inner.txt");
  // The rows share one file tree. That works because each operation is expected to fail and so
  // leaves nothing changed for the next row; an operation that succeeds would upset later rows as
  // well as its own.
  struct Case {
    const char* what;
    std::function<bool()> op;
    DWORD error;
  } cases[] = {
      {"delete missing", [] { return vfs::DeleteFile("C:\\scope\\data\\missing.wfm"); }, ERROR_FILE_NOT_FOUND},
      {"delete in missing folder", [] { return vfs::DeleteFile("C:\\scope\\gone\\a.wfm"); }, ERROR_PATH_NOT_FOUND},
      {"delete below a file", [] { return vfs::DeleteFile("C:\\scope\\data\\a.wfm\\x"); }, ERROR_PATH_NOT_FOUND},
      {"delete a folder", [] { return vfs::DeleteFile("C:\\scope\\data\\sub"); }, ERROR_ACCESS_DENIED},
      {"make existing folder", [] { return vfs::CreateDirectory("C:\\scope\\DATA"); }, ERROR_ALREADY_EXISTS},
      {"make folder over file", [] { return vfs::CreateDirectory("C:\\scope\\data\\a.wfm"); }, ERROR_ALREADY_EXISTS},
      {"make folder without parent", [] { return vfs::CreateDirectory("C:\\x\\y"); }, ERROR_PATH_NOT_FOUND},
      {"remove full folder", [] { return vfs::RemoveDirectory("C:\\scope\\data\\sub"); }, ERROR_DIR_NOT_EMPTY},
      {"remove a file", [] { return vfs::RemoveDirectory("C:\\scope\\data\\a.wfm"); }, ERROR_DIRECTORY},
      {"remove a drive's root", [] { return vfs::RemoveDirectory("C:\\"); }, ERROR_ACCESS_DENIED},
      {"remove missing", [] { return vfs::RemoveDirectory("C:\\scope\\none"); }, ERROR_FILE_NOT_FOUND},
      {"copy missing", [] { return vfs::CopyFile("C:\\none", "C:\\x", false); }, ERROR_FILE_NOT_FOUND},
      {"copy a folder", [] { return vfs::CopyFile("C:\\scope\\data", "C:\\x", false); }, ERROR_ACCESS_DENIED},
      {"copy into missing folder", [] { return vfs::CopyFile("C:\\scope\\data\\a.wfm", "C:\\no\\x", false); }, ERROR_PATH_NOT_FOUND},
      {"move missing", [] { return vfs::MoveFile("C:\\none", "C:\\x"); }, ERROR_FILE_NOT_FOUND},
      {"attributes missing", [] { return vfs::GetFileAttributes("C:\\none") != INVALID_FILE_ATTRIBUTES; }, ERROR_FILE_NOT_FOUND},
      {"no media", [] { return vfs::DeleteFile("A:\\x.msk"); }, ERROR_NOT_READY},
  };
  for (const auto& c : cases) {
    plat::SetLastError(0);
    EXPECT_FALSE(c.op()) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
}

TEST_F(VfsTest, FoldersAndFiles) {
  EXPECT_TRUE(vfs::CreateDirectories("C:\\Scope\\Data\\Deep\\er"));
  EXPECT_TRUE(fs::is_directory(C("Scope/Data/Deep/er")));
  // The existing folders are matched without regard to case, so no second "scope" appears beside
  // "Scope" on the case-sensitive host.
  EXPECT_TRUE(vfs::CreateDirectories("c:\\scope\\data\\deep\\er"));  // already there: fine
  EXPECT_TRUE(vfs::CreateDirectory("C:\\scope\\data\\NewOne"));
  EXPECT_TRUE(fs::is_directory(C("Scope/Data/NewOne")));
  Put("Scope/Data/file");
  // A file in the middle of the path means the path cannot exist, while a file at its very end
  // means the name is already taken. The two calls therefore end in different errors.
  EXPECT_FALSE(vfs::CreateDirectories("C:\\scope\\data\\file\\below"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(vfs::CreateDirectories("C:\\scope\\data\\file"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

  // The current directory, or a folder holding it, stays while it is current.
  ASSERT_TRUE(vfs::SetCurrentDirectory("C:\\scope\\data\\deep\\er"));
  EXPECT_FALSE(vfs::RemoveDirectory("C:\\scope\\data\\deep\\er"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  // Leaving the folder lifts the sharing violation, and the same removal then succeeds under
  // another spelling.
  ASSERT_TRUE(vfs::SetCurrentDirectory("C:\\"));
  EXPECT_TRUE(vfs::RemoveDirectory("C:\\SCOPE\\DATA\\DEEP\\ER"));
  EXPECT_FALSE(fs::exists(C("Scope/Data/Deep/er")));

  EXPECT_TRUE(vfs::DeleteFile("c:\\scope\\DATA\\FILE"));
  EXPECT_FALSE(fs::exists(C("Scope/Data/file")));
}

TEST_F(VfsTest, MoveFile) {
  Put("scope/data/a.wfm", "AAA");
  Put("scope/data/b.wfm", "BBB");
  // Without the replace flag an existing target stops the move. "B.WFM" has to be recognised as
  // b.wfm first; a plain host rename would see a free name and create a second file.
  EXPECT_FALSE(vfs::MoveFile("C:\\scope\\data\\a.wfm", "C:\\scope\\data\\B.WFM"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(root.ReadFile("drives/c/scope/data/b.wfm"), "BBB");
  EXPECT_TRUE(vfs::MoveFile("C:\\scope\\data\\a.wfm", "C:\\scope\\data\\B.WFM", true));
  // The replaced file keeps its name on disk, b.wfm, rather than taking the B.WFM that was asked
  // for.
  EXPECT_EQ(root.ReadFile("drives/c/scope/data/b.wfm"), "AAA");
  EXPECT_FALSE(fs::exists(C("scope/data/a.wfm")));

  // Renaming to another case of the same name changes the case.
  EXPECT_TRUE(vfs::MoveFile("C:\\scope\\data\\b.wfm", "C:\\scope\\data\\Beta.WFM"));
  // Source and target resolve to the same file here, so the check for an existing target must not
  // count the source itself, or a change of case could not be made without the replace flag.
  EXPECT_TRUE(vfs::MoveFile("C:\\scope\\data\\beta.wfm", "C:\\scope\\data\\BETA.wfm"));
  EXPECT_TRUE(fs::exists(C("scope/data/BETA.wfm")));
  EXPECT_FALSE(fs::exists(C("scope/data/Beta.WFM")));

  // Folders move too, into another folder.
  Dir("scope/temp");
  EXPECT_TRUE(vfs::MoveFile("C:\\scope\\data", "C:\\scope\\temp\\old"));
  EXPECT_TRUE(fs::exists(C("scope/temp/old/BETA.wfm")));
  // A drive's root cannot be moved.
  EXPECT_FALSE(vfs::MoveFile("C:\\", "C:\\x"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  // Across drives on different host folders: the file arrives and the source is gone.
  fs::create_directories(root.Host("drives/a"));
  EXPECT_TRUE(vfs::MoveFile("C:\\scope\\temp\\old\\BETA.wfm", "A:\\beta.wfm"));
  // Contents are compared as well as existence, since a move between drives may have to copy the
  // data and then delete the source.
  EXPECT_EQ(root.ReadFile("drives/a/beta.wfm"), "AAA");
  EXPECT_FALSE(fs::exists(C("scope/temp/old/BETA.wfm")));
}

TEST_F(VfsTest, CopyFile) {
  Put("scope/data/src.set", "SETUP");
  // A non-default attribute and an old write time are set so that the copy can be shown to carry
  // both.
  ASSERT_TRUE(vfs::SetFileAttributes("C:\\scope\\data\\src.set", FILE_ATTRIBUTE_SYSTEM));
  // The time lies in 2001, so a copy stamped with the current time could not match it by accident.
  vfs::FileTime old = vfs::FileTimeFromUnix(1'000'000'000);
  ASSERT_TRUE(vfs::SetFileTimes("C:\\scope\\data\\src.set", nullptr, nullptr, &old));

  EXPECT_TRUE(vfs::CopyFile("C:\\scope\\data\\SRC.SET", "C:\\scope\\data\\Copy.set", true));
  EXPECT_EQ(root.ReadFile("drives/c/scope/data/Copy.set"), "SETUP");
  vfs::FileInfo info;
  ASSERT_TRUE(vfs::GetFileInfo("C:\\scope\\data\\copy.set", info));
  EXPECT_EQ(info.lastWriteTime, old);
  // The source has SYSTEM alone; the copy gains ARCHIVE on top, which marks it as newly written.
  EXPECT_EQ(info.attributes, FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(info.size, 5u);

  Put("scope/data/src.set", "NEWER");
  // The last argument means "fail if the target exists". The refusal must come before the target
  // is touched, so the old text is read back afterwards.
  EXPECT_FALSE(vfs::CopyFile("C:\\scope\\data\\src.set", "C:\\scope\\data\\copy.set", true));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(root.ReadFile("drives/c/scope/data/Copy.set"), "SETUP");
  // With the flag false the contents are replaced, but the file keeps the name Copy.set.
  EXPECT_TRUE(vfs::CopyFile("C:\\scope\\data\\src.set", "C:\\scope\\data\\copy.set", false));
  EXPECT_EQ(root.ReadFile("drives/c/scope/data/Copy.set"), "NEWER");

  // Onto itself (under another case) would destroy it: refused, contents kept.
  EXPECT_FALSE(vfs::CopyFile("C:\\scope\\data\\src.set", "C:\\SCOPE\\DATA\\SRC.SET", false));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(root.ReadFile("drives/c/scope/data/src.set"), "NEWER");

  // Nothing of the copying is left behind in the folder.
  std::vector<vfs::FindData> all;
  // The exact listing would expose a temporary file left by any of the copies above, including the
  // refused ones.
  ASSERT_TRUE(vfs::FindAll("C:\\scope\\data\\*", all));
  EXPECT_EQ(Names(all), (std::vector<std::string>{".", "..", "Copy.set", "src.set"}));
}

TEST_F(VfsTest, AttributesRoundTripAndReadOnlyIsHonoured) {
  // The same expectations run against both ways of storing attributes. The pass with extended
  // attributes must come first, because it ends by checking that attributes.tab does not exist.
  for (bool sideTable : {false, true}) {
    SCOPED_TRACE(sideTable ? "side table" : "extended attribute");
    vfs::testhooks::DisableXattrs(sideTable);
    // Separate folders keep attributes stored in the first pass from influencing the second.
    std::string dir = sideTable ? "t" : "x";
    Put(dir + "/f.txt");
    Dir(dir + "/sub");
    std::string f = "C:\\" + dir + "\\F.TXT";
    // A host file with nothing stored for it reads as ARCHIVE.
    EXPECT_EQ(vfs::GetFileAttributes(f), FILE_ATTRIBUTE_ARCHIVE);  // as written on the instrument
    EXPECT_EQ(vfs::GetFileAttributes("C:\\" + dir + "\\sub"), FILE_ATTRIBUTE_DIRECTORY);
    for (DWORD a : {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM,
                    FILE_ATTRIBUTE_ARCHIVE,
                    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                        FILE_ATTRIBUTE_ARCHIVE}) {
      ASSERT_TRUE(vfs::SetFileAttributes(f, a));
      EXPECT_EQ(vfs::GetFileAttributes(f), a);
    }
    ASSERT_TRUE(vfs::SetFileAttributes(f, FILE_ATTRIBUTE_NORMAL | 0x4000 /* ignored */));
    // An explicit NORMAL must be remembered as a setting. If it were treated as "nothing stored",
    // the file would read as ARCHIVE again.
    EXPECT_EQ(vfs::GetFileAttributes(f), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(vfs::SetFileAttributes("C:\\" + dir + "\\sub", FILE_ATTRIBUTE_HIDDEN));
    // The DIRECTORY bit comes from the file system rather than from the caller: HIDDEN alone was
    // set, yet both are read back.
    EXPECT_EQ(vfs::GetFileAttributes("C:\\" + dir + "\\SUB"),
              FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);

    // On a POSIX host, deleting or renaming over a file depends on the folder's permissions, not
    // on the file's own. The layer therefore has to refuse delete, overwriting copy and replacing
    // move itself.
    ASSERT_TRUE(vfs::SetFileAttributes(f, FILE_ATTRIBUTE_READONLY));
    Put(dir + "/other.txt", "other");
    EXPECT_FALSE(vfs::DeleteFile(f));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(vfs::CopyFile("C:\\" + dir + "\\other.txt", f, false));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(vfs::MoveFile("C:\\" + dir + "\\other.txt", f, true));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The single "x" written at the start shows that none of the refused calls altered the file.
    EXPECT_EQ(root.ReadFile("drives/c/" + dir + "/f.txt"), "x");

    // The attributes travel with a rename and are forgotten with a delete.
    ASSERT_TRUE(vfs::MoveFile(f, "C:\\" + dir + "\\g.txt"));
    EXPECT_EQ(vfs::GetFileAttributes("C:\\" + dir + "\\g.txt"), FILE_ATTRIBUTE_READONLY);
    // Read-only must be cleared before the delete, which would otherwise be denied as above.
    ASSERT_TRUE(vfs::SetFileAttributes("C:\\" + dir + "\\g.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(vfs::DeleteFile("C:\\" + dir + "\\g.txt"));
    // A new file under the old name must start from the default. ARCHIVE here, instead of the
    // NORMAL set before the delete, shows that the stored entry went with the old file.
    Put(dir + "/g.txt");
    EXPECT_EQ(vfs::GetFileAttributes("C:\\" + dir + "\\g.txt"), FILE_ATTRIBUTE_ARCHIVE);

    // The table file appears in the second pass and is absent in the first, which shows that the
    // hook really switched the storage.
    EXPECT_EQ(fs::exists(root.Host("drives/attributes.tab")), sideTable);
  }
  // A host file nobody may write reads as read-only.
  Put("ro.txt");
  ::chmod(C("ro.txt").c_str(), 0444);
  // The loop ends with the side table switched on, so this read-only bit is derived from mode 0444
  // while that storage is active.
  EXPECT_EQ(vfs::GetFileAttributes("C:\\ro.txt"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
}

TEST(VfsWildcard, WindowsMatchingRules) {
  // "?" takes one character but not a dot, and may take none before a dot. So "memory?.wfm"
  // matches memory1.wfm and memory.wfm, but in memory12.wfm the "2" stands where the dot is due.
  // "*.*" also accepts names without a dot, and "*." accepts nothing but those. "*.msk" does not
  // match mask.mskx; Windows itself can do so through the short name.
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "anything.at.all", true},      {"*.*", "noext", true},
      {"*.*", "a.b", true},                {"*.*", ".", true},
      {"*.msk", "Mask1.MSK", true},        {"*.msk", "mask.mskx", false},
      {"*.msk", "msk", false},             {"*.uidat", "x.UiDat", true},
      {"*.wfm", "a.b.wfm", true},          {"memory?.wfm", "memory1.wfm", true},
      {"memory?.wfm", "memory12.wfm", false}, {"memory?.wfm", "memory.wfm", true},
      {"a?b", "a.b", false},               {"a?b", "axb", true},
      {"setup?.set", "SETUP9.SET", true},  {"abc.*", "abc", true},
      {"abc.*", "abc.txt", true},          {"abc.*", "abcd", false},
      {"*.", "noext", true},               {"*.", "has.ext", false},
      {"dir.lst", "DIR.LST", true},        {"dir.lst", "dir.lsx", false},
      {"*a*", "xxAxx", true},              {"*.txt", ".txt", true},
      {"", "", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vfs::MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

TEST_F(VfsTest, EnumerationWithWildcards) {
  // The files are created out of order and in mixed case, so the sorted results below cannot come
  // from creation order. The sizes of 5 and 1 bytes tell the two masks apart.
  Put("scope/masks/b.MSK", "12345");
  Put("scope/masks/A.msk", "1");
  Put("scope/masks/c.mskx");
  Put("scope/masks/LongFileName.text");
  Put("scope/masks/LongFileNames.text");
  Put("scope/masks/readme.txt");
  Dir("scope/masks/Folder");

  std::vector<vfs::FindData> e;
  ASSERT_TRUE(vfs::FindAll("C:\\SCOPE\\MASKS\\*.MSK", e));
  // Sorting ignores case: in plain byte order A and b would also come this way, but the longer
  // list below places Folder after c.mskx.
  EXPECT_EQ(Names(e), (std::vector<std::string>{"A.msk", "b.MSK"}));
  EXPECT_EQ(e[1].size, 5u);
  EXPECT_EQ(e[1].attributes, FILE_ATTRIBUTE_ARCHIVE);

  ASSERT_TRUE(vfs::FindAll("c:/scope/masks/*.*", e));
  // The vector still holds the two earlier matches when it is passed in. An exact list of nine
  // shows that FindAll replaces the contents instead of appending.
  EXPECT_EQ(Names(e), (std::vector<std::string>{".", "..", "A.msk", "b.MSK", "c.mskx", "Folder",
                                                "LongFileName.text", "LongFileNames.text",
                                                "readme.txt"}));
  EXPECT_EQ(e[0].attributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(e[5].attributes, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(e[5].size, 0u);
  // A short name takes six letters, a tilde and a number, then three letters of the extension.
  // Both long names begin with LONGFI and shorten to TEX, so the second in listing order gets ~2.
  EXPECT_EQ(e[6].shortName, "LONGFI~1.TEX");
  EXPECT_EQ(e[7].shortName, "LONGFI~2.TEX");
  EXPECT_EQ(e[8].shortName, "");  // already an 8.3 name
  EXPECT_EQ(e[2].shortName, "");
  struct stat st {};
  ASSERT_EQ(::stat(C("scope/masks/b.MSK").c_str(), &st), 0);
  // The host's nanoseconds go through the same conversion as the expected value, so the listing
  // must not round to whole seconds.
  EXPECT_EQ(e[3].lastWriteTime, vfs::FileTimeFromUnix(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec)));

  // A drive's root has no "." and "..".
  ASSERT_TRUE(vfs::FindAll("C:\\*", e));
  EXPECT_EQ(Names(e), (std::vector<std::string>{"scope"}));

  // The current directory, and FindFirst/FindNext.
  ASSERT_TRUE(vfs::SetCurrentDirectory("C:\\scope\\masks"));
  vfs::Finder finder;
  vfs::FindData d;
  // A pattern without a folder searches the current directory. "?.msk" leaves A.msk and b.MSK, so
  // the third request runs out.
  ASSERT_TRUE(finder.First("?.msk", d));
  EXPECT_EQ(d.name, "A.msk");
  ASSERT_TRUE(finder.Next(d));
  EXPECT_EQ(d.name, "b.MSK");
  EXPECT_FALSE(finder.Next(d));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);

  // Running out after a match gives "no more files", but a search that never matches gives "file
  // not found". The same finder is reused without closing, since First begins a new search.
  EXPECT_FALSE(finder.First("*.wfm", d));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(finder.First("C:\\scope\\none\\*.*", d));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // A file used as a folder counts as a missing path, the same as a folder that does not exist.
  EXPECT_FALSE(finder.First("C:\\scope\\masks\\a.msk\\*", d));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(finder.First("C:\\scope\\masks\\a<b", d));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  ASSERT_TRUE(finder.First("C:\\scope\\masks\\README.TXT", d));  // one name: an existence test
  EXPECT_EQ(d.name, "readme.txt");
}

TEST_F(VfsTest, SandboxAllowsOnlyTheUserFolders) {
  // The folders exist so that denials come from the sandbox rules and not from missing paths.
  Dir("scope/data");
  Dir("scope/cal");
  Dir("scope/bin");
  Dir("scope/setups");
  fs::create_directories(root.Host("drives/a"));
  Put("scope/cal/framecal.dat");
  // A default sandbox comes with its own rules; in the table they admit the scope folder and drive
  // A but refuse bin, cal and the root of C.
  vfs::Sandbox box;
  // Rules apply to the normalized path, so spelling cannot alter the verdict: scope\data\..\cal
  // becomes scope\cal, and "cal." loses its dot. Names are compared whole, which is why
  // "calibration" is allowed although "cal" is denied.
  struct Case {
    const char* path;
    bool allowed;
  } cases[] = {
      {"C:\\scope\\data\\x.wfm", true},
      {"c:/SCOPE/Data/New/deeper.txt", true},
      {"C:\\scope", true},
      {"C:\\scope\\calibration\\x", true},       // whole names, not text prefixes
      {"A:\\mask.msk", true},
      {"C:\\scope\\bin", false},
      {"C:\\scope\\bin\\vantor.exe", false},
      {"C:\\SCOPE\\CAL\\FRAMECAL.DAT", false},
      {"C:\\scope\\cal.\\framecal.dat", false},    // trailing dot dropped: still cal
      {"C:\\scope\\data\\..\\cal\\framecal.dat", false},
      {"C:\\scope\\data\\..\\..\\windows\\x", false},
      {"..\\..\\..\\..\\scope\\bin\\x", false},
      {"C:\\x.txt", false},
      {"C:\\", false},
  };
  for (const auto& c : cases) {
    plat::SetLastError(0);
    EXPECT_EQ(box.Check(c.path), c.allowed) << c.path;
    // The last error is defined here for refusals alone, so allowed paths are not checked for one.
    if (!c.allowed) {
      EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << c.path;
    }
  }
  vfs::Resolved r;
  // The optional second argument hands back the resolved path, so the caller can open what was
  // judged without resolving it again.
  ASSERT_TRUE(box.Check("c:\\scope\\DATA\\x.wfm", &r));
  EXPECT_EQ(r.hostPath, C("scope/data/x.wfm"));

  // Links inside an allowed folder cannot lead into a denied one, out of the drives, or to a
  // target that cannot be judged; a link that stays inside is fine.
  ASSERT_EQ(::symlink("../cal", C("scope/data/tocal").c_str()), 0);
  // These links cover an absolute target outside the drives, a target that does not exist, a
  // neighbouring allowed folder and another allowed drive.
  ASSERT_EQ(::symlink("/etc", C("scope/data/etc").c_str()), 0);
  ASSERT_EQ(::symlink((root.path() + "/nowhere/file").c_str(), C("scope/data/dangling").c_str()), 0);
  ASSERT_EQ(::symlink("../setups", C("scope/data/tosetups").c_str()), 0);
  ASSERT_EQ(::symlink(root.Host("drives/a").c_str(), C("scope/data/floppy").c_str()), 0);
  EXPECT_FALSE(box.Check("C:\\scope\\data\\tocal\\framecal.dat"));
  EXPECT_FALSE(box.Check("C:\\scope\\data\\TOCAL"));
  // new.dat does not exist, so the verdict has to follow the link in the existing part of the path
  // and then add the missing name.
  EXPECT_FALSE(box.Check("C:\\scope\\data\\tocal\\new.dat"));
  EXPECT_FALSE(box.Check("C:\\scope\\data\\etc\\passwd"));
  EXPECT_FALSE(box.Check("C:\\scope\\data\\dangling"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(box.Check("C:\\scope\\data\\tosetups\\a.set"));
  // A link is judged by where it lands. This one leaves drive C but arrives on drive A, which is
  // allowed.
  EXPECT_TRUE(box.Check("C:\\scope\\data\\floppy\\a.msk"));

  // A path that does not resolve keeps its own error.
  EXPECT_FALSE(box.Check("D:\\x"));
  // Callers can tell a forbidden path from an unusable one, because "access denied" does not
  // replace the error from resolving.
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
  EXPECT_FALSE(box.Check("C:\\scope\\data\\a|b"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  EXPECT_FALSE(box.Check("\\\\.\\Scope0"));

  // Rules of one's own.
  vfs::Sandbox custom = vfs::Sandbox::Empty();
  // An empty sandbox permits nothing until Allow is called, and then just that folder and what
  // lies under it.
  EXPECT_FALSE(custom.Check("C:\\scope\\data\\x"));
  custom.Allow("C:\\scope\\data");
  EXPECT_TRUE(custom.Check("C:\\scope\\data\\x"));
  EXPECT_FALSE(custom.Check("C:\\scope\\setups\\x"));
  // The default rules accepted this same link, because setups was allowed there. Here data alone
  // is.
  EXPECT_FALSE(custom.Check("C:\\scope\\data\\tosetups\\x"));  // the link leaves the folder
}

TEST_F(VfsTest, FreeSpaceAndVolume) {
  vfs::FreeSpace space;
  ASSERT_TRUE(vfs::GetDiskFreeSpace("C:\\scope", space));
  // The figures come from the real host disk, so the test can check their relation but no fixed
  // amounts.
  EXPECT_GT(space.total, 0u);
  EXPECT_LE(space.freeToCaller, space.total);
  EXPECT_FALSE(vfs::GetDiskFreeSpace("A:\\", space));
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);

  std::vector<char> asked;
  // The hook captures the local vector by reference and is removed in TearDown.
  vfs::testhooks::SetFreeSpace([&](char drive, vfs::FreeSpace& out) {
    asked.push_back(drive);
    out.freeToCaller = 10'000'000;
    out.totalFree = 10'000'000;
    out.total = 20'000'000;
    return true;
  });
  ASSERT_TRUE(vfs::GetDiskFreeSpace("relative\\name", space));
  EXPECT_EQ(space.freeToCaller, 10'000'000u);
  // A relative path is charged to the drive of the current directory, and the hook is asked
  // exactly once.
  EXPECT_EQ(asked, std::vector<char>{'C'});

  vfs::VolumeInfo v1, v2;
  ASSERT_TRUE(vfs::GetVolumeInformation("C:\\", v1));
  // A folder inside the drive must give the same volume as its root.
  ASSERT_TRUE(vfs::GetVolumeInformation("c:\\scope\\data", v2));
  EXPECT_EQ(v1.serial, v2.serial);  // stable without configuration
  EXPECT_EQ(v1.label, "");
  // The serial is given as hexadecimal text and read back as a number. Values from Set apply to
  // the next query without a Reload.
  plat::config::Set("drive.c.serial", "0x1C2B3A49");
  plat::config::Set("drive.c.label", "SCOPE");
  ASSERT_TRUE(vfs::GetVolumeInformation("C:\\", v1));
  EXPECT_EQ(v1.serial, 0x1C2B3A49u);
  EXPECT_EQ(v1.label, "SCOPE");
}

TEST(VfsTime, FileTimesAndDosDates) {
  // File times count 100-nanosecond units from 1601. The distance to 1970 is 11,644,473,600
  // seconds, and multiplied by ten million it gives this constant.
  EXPECT_EQ(vfs::FileTimeFromUnix(0), 116444736000000000ULL);
  // 999 nanoseconds are just 9 units and vanish when converted back to whole seconds.
  EXPECT_EQ(vfs::FileTimeToUnixSeconds(vfs::FileTimeFromUnix(1'234'567'890, 999)), 1'234'567'890);

  // 5 March 2004, 9:07:08 (the listing example): day 5, month 3, year 24; 9, 7, 4 (2-second units).
  vfs::FileTime t = vfs::FileTimeFromUnix(1078477628);
  // The date word holds the day in bits 0 to 4, the month in 5 to 8 and the years since 1980
  // above: 24 * 512 + 3 * 32 + 5 = 12389. The time word is 9 * 2048 + 7 * 32 + 4 = 18660.
  WORD date = 0, time = 0;
  ASSERT_TRUE(vfs::FileTimeToDosDateTime(t, date, time));
  EXPECT_EQ(date & 0x1F, 5);
  EXPECT_EQ((date >> 5) & 0x0F, 3);
  EXPECT_EQ(1980 + (date >> 9), 2004);
  EXPECT_EQ(time >> 11, 9);
  EXPECT_EQ((time >> 5) & 0x3F, 7);
  EXPECT_EQ((time & 0x1F) * 2, 8);
  // The round trip is exact because 8 seconds is an even number; an odd second would come back one
  // lower.
  EXPECT_EQ(vfs::DosDateTimeToFileTime(date, time), t);
  ASSERT_TRUE(vfs::FileTimeToDosDateTime(vfs::FileTimeFromUnix(1078477629), date, time));
  EXPECT_EQ((time & 0x1F) * 2, 8);  // odd seconds round down
  // This is the last second of 1979. The year field starts at 1980 and cannot go below zero, so
  // the conversion fails here and succeeds one second later.
  EXPECT_FALSE(vfs::FileTimeToDosDateTime(vfs::FileTimeFromUnix(315532799), date, time));  // 1979
  EXPECT_TRUE(vfs::FileTimeToDosDateTime(vfs::FileTimeFromUnix(315532800), date, time));
  EXPECT_EQ(date, (0 << 9) | (1 << 5) | 1);
  ASSERT_TRUE(vfs::FileTimeToDosDateTime(vfs::FileTimeFromUnix(951782400), date, time));  // 2000-02-29
  // 2000 is a leap year despite being a century year, as it divides by 400; the word is 20 * 512 +
  // 2 * 32 + 29 = 10333.
  EXPECT_EQ(date, (20 << 9) | (2 << 5) | 29);

  // Local time with summer time: 1 July 2004 12:00 UTC is 14:00 in Central Europe.
  const char* oldTz = std::getenv("TZ");
  // The value is copied because setenv may invalidate the text getenv pointed to. The old pointer
  // serves afterwards just to tell whether TZ was set at all.
  std::string saved = oldTz ? oldTz : "";
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  ::tzset();
  vfs::FileTime summer = vfs::FileTimeFromUnix(1088683200);
  vfs::FileTime local = vfs::FileTimeToLocal(summer);
  // The offset must be the one in force on the date being converted, not today's: 7200 seconds in
  // July and 3600 in January, whenever the test runs.
  EXPECT_EQ(vfs::FileTimeToUnixSeconds(local) - 1088683200, 7200);
  EXPECT_EQ(vfs::LocalToFileTime(local), summer);
  vfs::FileTime winter = vfs::FileTimeFromUnix(1072958400);  // 1 January 2004 12:00 UTC
  EXPECT_EQ(vfs::FileTimeToUnixSeconds(vfs::FileTimeToLocal(winter)) - 1072958400, 3600);
  EXPECT_EQ(vfs::LocalToFileTime(vfs::FileTimeToLocal(winter)), winter);
  // The zone belongs to the whole process, so it is restored, or removed if it was unset, and
  // tzset makes the C library take up the change.
  if (oldTz) ::setenv("TZ", saved.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

TEST_F(VfsTest, FileTimesSetAndRead) {
  Put("t.txt", "abc");
  // The half second is 5,000,000 file-time units. Reading the same value back shows that times are
  // not cut to whole seconds.
  vfs::FileTime when = vfs::FileTimeFromUnix(1078477628, 500'000'000);
  // The arguments are creation, access and write time. Creation is passed as null, and further
  // down it is checked merely for not being zero.
  ASSERT_TRUE(vfs::SetFileTimes("C:\\T.TXT", nullptr, &when, &when));
  vfs::FileInfo info;
  ASSERT_TRUE(vfs::GetFileInfo("c:\\t.txt", info));
  EXPECT_EQ(info.lastWriteTime, when);
  EXPECT_EQ(info.lastAccessTime, when);
  EXPECT_EQ(info.size, 3u);
  EXPECT_NE(info.creationTime, 0u);
  EXPECT_FALSE(vfs::SetFileTimes("C:\\none.txt", nullptr, nullptr, &when));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace vfs_test
