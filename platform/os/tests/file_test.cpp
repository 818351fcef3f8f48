/*
 * Tests the File class, a stdio-like stream addressed by Windows paths. Drive C: is the folder
 * drives/c under the temporary root, so a test can write through File and compare the raw host
 * bytes, or plant host bytes and read them through File. Text mode turns line ends into CR LF and
 * back, while positions and lengths count stored bytes. Failures are told by the return value
 * together with GetLastError, and buffered data reaches the disk by Flush, Close or the end of the
 * object's life.
 */
#include "platform/os/file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/os/vfs.h"
#include "testing/temp_root.h"

using plat::GetLastError;
using plat::crt::File;
namespace vfs = plat::vfs;

namespace file_test {

class FileTest : public vantor::testing::TempRootTest {
 protected:
  // Starts each test in the root of C:, whatever directory an earlier test left current.
  void SetUp() override { ASSERT_TRUE(vfs::SetCurrentDirectory("C:\\")); }
  void Put(const std::string& relative, std::string_view bytes) {
    root.WriteFile("drives/c/" + relative, bytes);
  }
  // Returns the bytes as stored, with no text translation.
  std::string Get(const std::string& relative) { return root.ReadFile("drives/c/" + relative); }
  std::string ReadAll(const char* path, const char* mode) {
    File f;
    EXPECT_TRUE(f.Open(path, mode)) << path;
    std::string out;
    char buf[7];  // small, so reads cross buffer ends
    size_t n;
    while ((n = f.Read(buf, 1, sizeof buf)) > 0) out.append(buf, n);
    return out;
  }
};


TEST_F(FileTest, TextModeWritesCrLfAndReadsItBack) {
  const std::string text = "line one\nline two\r\n\nlast\n";
  {
    File f;
    ASSERT_TRUE(f.Open("C:\\log.txt", "w"));
    EXPECT_TRUE(f.IsText());
    EXPECT_EQ(f.Write(text.data(), 1, text.size()), text.size());
    ASSERT_TRUE(f.Close());
  }
  // Each \n gains a CR even when one already stands before it, so \r\n is stored as \r\r\n.
  // Reading joins only the last CR with the LF, which gives the original text back.
  EXPECT_EQ(Get("log.txt"), "line one\r\nline two\r\r\n\r\nlast\r\n");
  EXPECT_EQ(ReadAll("C:\\log.txt", "r"), text);
  EXPECT_EQ(ReadAll("C:\\log.txt", "rb"), Get("log.txt"));

  // Binary writes keep every byte.
  {
    File f;
    ASSERT_TRUE(f.Open("C:\\raw.bin", "wb"));
    // No Close here: leaving the block destroys the File, which writes out what it buffered.
    EXPECT_EQ(f.Write(text.data(), 1, text.size()), text.size());
  }
  EXPECT_EQ(Get("raw.bin"), text);
}

TEST_F(FileTest, TextInputEndsAtCtrlZ) {
  Put("dir.lst", std::string("first\r\nsecond\x1A") + "after\r\n");
  File f;
  ASSERT_TRUE(f.Open("C:\\dir.lst", "rt"));
  char line[64];
  ASSERT_TRUE(f.Gets(line, sizeof line));
  EXPECT_STREQ(line, "first\n");
  ASSERT_TRUE(f.Gets(line, sizeof line));
  EXPECT_STREQ(line, "second");
  EXPECT_EQ(f.Gets(line, sizeof line), nullptr);
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.Getc(), EOF);
  // first and its CR LF take 7 bytes and second takes 6, so the position is 13: the end mark is
  // not consumed.
  EXPECT_EQ(f.Tell(), 13);  // on the 0x1A

  EXPECT_EQ(ReadAll("C:\\dir.lst", "rb"), Get("dir.lst"));  // binary reads past it
}

TEST_F(FileTest, LoneCrStaysAndCrLfAcrossTheReadBufferJoins) {
  // The CR lands at offset 65535 and the LF at 65536, so a read of 64 KiB ends between them and
  // the pair has to be joined across two reads.
  std::string big(65535, 'x');
  Put("big.txt", big + "\r\nend\rx\r");
  File f;
  ASSERT_TRUE(f.Open("C:\\big.txt", "r"));
  std::string line;
  ASSERT_TRUE(f.GetLine(line));
  EXPECT_EQ(line, big);
  // Both line-end bytes count: 65535 + 2.
  EXPECT_EQ(f.Tell(), 65537);
  ASSERT_TRUE(f.GetLine(line));
  // A CR not followed by LF is ordinary data, also as the very last byte of the file.
  EXPECT_EQ(line, "end\rx\r");
  EXPECT_FALSE(f.GetLine(line));
  EXPECT_TRUE(f.Eof());
}

TEST_F(FileTest, GetsCutsLongLinesAndAlwaysTerminates) {
  Put("l.txt", "abcdef\r\nxy");
  File f;
  ASSERT_TRUE(f.Open("C:\\l.txt", "r"));
  char buf[4];
  std::vector<std::string> parts;
  while (f.Gets(buf, sizeof buf)) parts.push_back(buf);
  // Four bytes hold three characters and the terminator. The CR LF counts as a single \n, which
  // here comes alone because the line's text filled the two pieces before it.
  EXPECT_EQ(parts, (std::vector<std::string>{"abc", "def", "\n", "xy"}));
  EXPECT_EQ(f.Gets(buf, 0), nullptr);
  EXPECT_EQ(f.Gets(nullptr, 10), nullptr);
}

TEST_F(FileTest, OpeningAFolderOrAMissingFileFails) {
  std::filesystem::create_directories(root.Host("drives/c/scope/data"));
  File f;
  for (const char* mode : {"r", "rb", "w", "a", "r+"}) {
    EXPECT_FALSE(f.Open("C:\\scope\\data", mode)) << mode;
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << mode;
  }
  EXPECT_FALSE(f.Open("C:\\scope\\data\\none.txt", "r"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A missing folder gives a different error from a missing file in a folder that exists.
  EXPECT_FALSE(f.Open("C:\\scope\\none\\x.txt", "w"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(f.Open("A:\\x.txt", "w"));
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
  EXPECT_FALSE(f.Open("\\\\.\\Scope0", "rb"));
  // The mode must start with a known letter and hold only known ones, and x is refused together
  // with r.
  for (const char* mode : {"", "q", "rz", "rx", "ab+?"}) {
    EXPECT_FALSE(f.Open("C:\\x.txt", mode)) << mode;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << mode;
  }
  EXPECT_FALSE(f.IsOpen());
}

TEST_F(FileTest, ModesAppendUpdateAndCase) {
  std::filesystem::create_directories(root.Host("drives/c/scope/temp"));
  {
    File f;
    ASSERT_TRUE(f.Open("C:\\scope\\temp\\dir.lst", "w"));
    EXPECT_EQ(f.Puts("one\n"), 0);
  }
  {
    File f;  // another case of the name is the same file
    ASSERT_TRUE(f.Open("C:\\SCOPE\\TEMP\\DIR.LST", "a"));
    // Path gives the name as stored on disk, not as it was asked for.
    EXPECT_EQ(f.Path(), "C:\\scope\\temp\\dir.lst");
    EXPECT_EQ(f.Puts("two\n"), 0);
  }
  EXPECT_EQ(Get("scope/temp/dir.lst"), "one\r\ntwo\r\n");
  {
    File f;  // a new file keeps the case it was given
    ASSERT_TRUE(f.Open("C:\\scope\\TEMP\\CalLog.TXT", "wb"));
  }
  EXPECT_TRUE(std::filesystem::exists(root.Host("drives/c/scope/temp/CalLog.TXT")));
  {
    File f;
    ASSERT_TRUE(f.Open("C:\\scope\\temp\\dir.lst", "r+b"));
    EXPECT_EQ(f.Getc(), 'o');
    // One byte has been read, so N overwrites the n at offset 1 and the next read returns the e at
    // offset 2.
    EXPECT_EQ(f.Putc('N'), 'N');  // writes where reading stopped
    EXPECT_EQ(f.Getc(), 'e');
    ASSERT_TRUE(f.Seek(0, SEEK_END));
    // Two lines of three letters and CR LF make 2 * 5 = 10 bytes.
    EXPECT_EQ(f.Tell(), 10);
    EXPECT_EQ(f.Write("!", 1, 1), 1u);
  }
  EXPECT_EQ(Get("scope/temp/dir.lst"), "oNe\r\ntwo\r\n!");
  {
    File f;
    ASSERT_TRUE(f.Open("C:\\scope\\temp\\dir.lst", "w+"));
    EXPECT_EQ(f.Length(), 0);
    // x demands a new file, so the existing one makes the open fail.
    EXPECT_FALSE(f.Open("C:\\scope\\temp\\dir.lst", "wx"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  }
  File ro;
  ASSERT_TRUE(ro.Open("C:\\scope\\temp\\dir.lst", "r"));
  // Writing to a stream opened for reading stores nothing and sets the error flag.
  EXPECT_EQ(ro.Write("x", 1, 1), 0u);
  EXPECT_TRUE(ro.Error());
}

TEST_F(FileTest, SeekTellUngetAndFormattedOutput) {
  {
    File f;
    ASSERT_TRUE(f.Open("C:\\n.txt", "w"));
    // The result counts characters before translation: 13 + 1 + 2 + 1 = 17. The file holds 18
    // bytes because of the added CR.
    EXPECT_EQ(f.Printf("%E|%d\n", 1234.5, 42), 17);
  }
  EXPECT_EQ(Get("n.txt"), "1.234500E+003|42\r\n");
  File f;
  ASSERT_TRUE(f.Open("C:\\n.txt", "r"));
  ASSERT_TRUE(f.Seek(6, SEEK_SET));
  EXPECT_EQ(f.Getc(), '0');
  EXPECT_EQ(f.Tell(), 7);
  EXPECT_EQ(f.Ungetc('Z'), 'Z');
  // Ungetc moves the position back by one, and the next read returns the pushed character, not the
  // stored 0.
  EXPECT_EQ(f.Tell(), 6);
  EXPECT_EQ(f.Getc(), 'Z');
  // 18 - 4 = 14, where the 4 of 42 stands. The later \n read takes two bytes, 16 and 17, and ends
  // at 18.
  ASSERT_TRUE(f.Seek(-4, SEEK_END));
  EXPECT_EQ(f.Getc(), '4');
  EXPECT_EQ(f.Getc(), '2');
  EXPECT_EQ(f.Getc(), '\n');
  EXPECT_EQ(f.Tell(), 18);
  EXPECT_EQ(f.Getc(), EOF);
  EXPECT_TRUE(f.Eof());
  // A successful seek clears the end-of-file state. It lands on 16, so going back 100 more would
  // be before the start and is refused.
  ASSERT_TRUE(f.Seek(-2, SEEK_CUR));
  EXPECT_FALSE(f.Eof());
  EXPECT_FALSE(f.Seek(-100, SEEK_CUR));
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(f.Length(), 18);
}

TEST_F(FileTest, CreateDispositions) {
  File f;
  ASSERT_TRUE(f.Create("C:\\c.bin", GENERIC_WRITE, CREATE_NEW));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(f.Write("a\nb", 1, 3), 3u);  // binary
  ASSERT_TRUE(f.Close());
  EXPECT_EQ(Get("c.bin"), "a\nb");

  // Names are compared without case, so this is the file just made.
  EXPECT_FALSE(f.Create("C:\\C.BIN", GENERIC_WRITE, CREATE_NEW));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_FALSE(f.Create("C:\\none.bin", GENERIC_READ, OPEN_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // Truncating needs write access, so asking for it with read access alone is an invalid request.
  EXPECT_FALSE(f.Create("C:\\c.bin", GENERIC_READ, TRUNCATE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(f.Create("C:\\c.bin", GENERIC_READ, 9));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  ASSERT_TRUE(f.Create("C:\\c.bin", GENERIC_READ, OPEN_ALWAYS));
  // The last error carries information after success too: it tells a caller whether the file was
  // opened or newly made.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);  // success, but it was there
  char buf[8] = {};
  EXPECT_EQ(f.Read(buf, 1, sizeof buf), 3u);
  f.Close();
  ASSERT_TRUE(f.Create("C:\\c.bin", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(f.Length(), 0);
  f.Close();

  // Read-only files refuse every way of writing.
  ASSERT_TRUE(vfs::SetFileAttributes("C:\\c.bin", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(f.Create("C:\\c.bin", GENERIC_WRITE, OPEN_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(f.Open("C:\\c.bin", "a"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // CREATE_ALWAYS would empty the file, so it is refused even though only read access is asked
  // for.
  EXPECT_FALSE(f.Create("C:\\c.bin", GENERIC_READ, CREATE_ALWAYS));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(f.Open("C:\\c.bin", "rb"));
}

TEST_F(FileTest, WritingMarksTheFileForBackup) {
  Put("w.txt", "x");
  ASSERT_TRUE(vfs::SetFileAttributes("C:\\w.txt", FILE_ATTRIBUTE_HIDDEN));
  {
    File f;
    ASSERT_TRUE(f.Open("C:\\w.txt", "rb"));
  }
  // Opening for reading leaves the attributes alone; the append below adds the archive bit and
  // keeps the hidden one.
  EXPECT_EQ(vfs::GetFileAttributes("C:\\w.txt"), FILE_ATTRIBUTE_HIDDEN);
  {
    File f;
    ASSERT_TRUE(f.Open("C:\\w.txt", "a"));
    f.Puts("more");
  }
  EXPECT_EQ(vfs::GetFileAttributes("C:\\w.txt"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
}

TEST_F(FileTest, AFullDiskIsReportedWhenTheDataIsWritten) {
  // Linux fails each write to /dev/full with ENOSPC, so the link acts as a file on a full disk.
  ASSERT_EQ(::symlink("/dev/full", root.Host("drives/c/full").c_str()), 0);
  File f;
  ASSERT_TRUE(f.Open("C:\\full", "wb"));
  EXPECT_EQ(f.Write("data", 1, 4), 4u);  // buffered
  // The four bytes were only buffered, so Close is the first call that can report the failure; its
  // result must not be ignored.
  EXPECT_FALSE(f.Close());
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);

  ASSERT_TRUE(f.Open("C:\\full", "wb"));
  f.Write("data", 1, 4);
  EXPECT_FALSE(f.Flush());
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_TRUE(f.Error());
}

TEST_F(FileTest, TimesOfAnOpenFile) {
  Put("t.bin", "abc");
  vfs::FileTime when = vfs::FileTimeFromUnix(1'000'000'000);
  ASSERT_TRUE(vfs::SetFileTimes("C:\\t.bin", nullptr, nullptr, &when));
  File f;
  ASSERT_TRUE(f.Open("C:\\t.bin", "rb"));
  vfs::FileTime write = 0, created = 0;
  // A null pointer skips a time the caller does not want.
  ASSERT_TRUE(f.GetTimes(&created, nullptr, &write));
  EXPECT_EQ(write, when);
  EXPECT_NE(created, 0u);
}

TEST_F(FileTest, MovedFileKeepsWorking) {
  File a;
  ASSERT_TRUE(a.Open("C:\\m.txt", "w"));
  a.Puts("hello\n");
  // The move takes over the open file together with any text still buffered, so both lines arrive
  // once and in order.
  File b(std::move(a));
  EXPECT_FALSE(a.IsOpen());
  ASSERT_TRUE(b.IsOpen());
  b.Puts("world\n");
  File c;
  c = std::move(b);
  EXPECT_TRUE(c.Close());
  EXPECT_EQ(Get("m.txt"), "hello\r\nworld\r\n");
}

}  // namespace file_test
