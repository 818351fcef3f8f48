/*
 * Tests the host-side file helpers: replacing a file as a whole, reading with a bound, clearing
 * leftover temporary files and refusing anything that is not a regular file. A replacement goes
 * through a temporary file in the same folder, in the steps create, write, sync and rename, and a
 * test hook can make a chosen step fail. Several tests repeat the check through the drive layer,
 * which takes Windows paths and reports Windows errors. Folder listings are compared in full, so a
 * leftover temporary file shows up as an extra name.
 */
#include "platform/os/host_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>

#include "platform/os/config.h"
#include "platform/os/file.h"
#include "platform/os/vfs.h"
#include "testing/temp_root.h"

using plat::testhooks::ReplaceStep;
using vantor::testing::TempRootTest;

namespace host_file_test {

// Names in a host folder.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  // The directory iterator gives names in no fixed order, so they are sorted before comparison.
  // Dot files are included, which is what makes leftover temporaries visible.
  std::sort(names.begin(), names.end());
  return names;
}

// The injected fault is state shared by the whole process. Clearing it in a destructor also covers
// a test that leaves early on a failed ASSERT, so the fault cannot reach the next test.
struct FaultGuard {
  ~FaultGuard() { plat::testhooks::FailReplaceAt(ReplaceStep::kNone, 0); }
};


TEST_F(TempRootTest, ReplaceFileWritesNewContentsAndKeepsThePermissions) {
  root.WriteFile("d/f.bin", "old");
  ASSERT_EQ(::chmod(root.Host("d/f.bin").c_str(), 0640), 0);
  plat::FileProblem problem;
  ASSERT_TRUE(plat::ReplaceFile(root.Host("d/f.bin"), std::string(100000, 'n'), &problem))
      << problem.text;
  EXPECT_EQ(root.ReadFile("d/f.bin"), std::string(100000, 'n'));
  struct stat st {};
  ASSERT_EQ(::stat(root.Host("d/f.bin").c_str(), &st), 0);
  // The rename puts a new file in place of the old one, so the mode has to be carried over;
  // otherwise the file would get the temporary file's own. The mask covers the set-id and sticky
  // bits as well.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // A new file, and an empty one.
  ASSERT_TRUE(plat::ReplaceFile(root.Host("d/g.bin"), "", &problem)) << problem.text;
  EXPECT_TRUE(std::filesystem::exists(root.Host("d/g.bin")));
  // Exactly the two targets remain; the temporary files are gone after success.
  EXPECT_EQ(Listing(root.Host("d")), (std::vector<std::string>{"f.bin", "g.bin"}));
}

// A failure at each step leaves the old file as it was and no temporary file behind, and says
// which file failed and why.
TEST_F(TempRootTest, ReplaceFileFailureAtEachStepKeepsTheOldFile) {
  FaultGuard guard;
  // Each row names the step to fail, the errno to inject and the words the message must hold for
  // that step.
  const struct {
    ReplaceStep step;
    int error;
    const char* what;
  } cases[] = {
      {ReplaceStep::kCreate, EACCES, "cannot create a temporary file"},
      {ReplaceStep::kWrite, ENOSPC, "cannot write"},
      {ReplaceStep::kSync, EIO, "cannot sync"},
      {ReplaceStep::kRename, EXDEV, "cannot replace"},
  };
  const std::string path = root.Host("d/state.bin");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each pass starts from the old contents again, so a pass that wrongly replaced the file
    // cannot spoil the next one.
    root.WriteFile("d/state.bin", "the old contents");
    plat::testhooks::FailReplaceAt(c.step, c.error);
    plat::FileProblem problem;
    EXPECT_FALSE(plat::ReplaceFile(path, std::string(70000, 'x'), &problem));
    EXPECT_EQ(problem.error, c.error);
    // The message is the path, the step and the system's text for the errno, joined by colons.
    EXPECT_EQ(problem.text, path + ": " + c.what + ": " + std::strerror(c.error));
    EXPECT_EQ(root.ReadFile("d/state.bin"), "the old contents");
    EXPECT_EQ(Listing(root.Host("d")), std::vector<std::string>{"state.bin"});
  }
  // The same through the drives' file layer, which speaks Windows errors.
  root.WriteFile("drives/c/scope/setups/setup1.set", "old setup");
  plat::testhooks::FailReplaceAt(ReplaceStep::kWrite, ENOSPC);
  std::string problem;
  EXPECT_FALSE(plat::vfs::ReplaceFileContents("C:\\scope\\setups\\setup1.set", "new", &problem));
  // ENOSPC is turned into the Windows error, and the message names the drive path the caller gave,
  // not the host path.
  EXPECT_EQ(plat::GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(problem, "C:\\scope\\setups\\setup1.set: cannot write: No space left on device");
  EXPECT_EQ(root.ReadFile("drives/c/scope/setups/setup1.set"), "old setup");
  EXPECT_EQ(Listing(root.Host("drives/c/scope/setups")), std::vector<std::string>{"setup1.set"});
}

TEST_F(TempRootTest, ReplaceFileRefusesWhatIsNoRegularFile) {
  std::filesystem::create_directories(root.Host("d/sub"));
  plat::FileProblem problem;
  EXPECT_FALSE(plat::ReplaceFile(root.Host("d/sub"), "x", &problem));
  EXPECT_EQ(problem.text, root.Host("d/sub") + ": not a regular file: Is a directory");
  // Here the parent folder is missing, so the temporary file has nowhere to go. The helper does
  // not create folders.
  EXPECT_FALSE(plat::ReplaceFile(root.Host("none/f"), "x", &problem));
  EXPECT_EQ(problem.error, ENOENT);
  EXPECT_EQ(Listing(root.Host("d")), std::vector<std::string>{"sub"});

  // The drives' layer: a folder, a read-only file, a missing folder.
  std::filesystem::create_directories(root.Host("drives/c/scope/setups/setup2.set"));
  root.WriteFile("drives/c/scope/setups/ro.set", "kept");
  ASSERT_TRUE(plat::vfs::SetFileAttributes("C:\\scope\\setups\\ro.set", FILE_ATTRIBUTE_READONLY));
  std::string text;
  // Each row must fail with its own Windows error and a message giving the reason in words. Two
  // rows share ERROR_ACCESS_DENIED, so only the text tells a folder from a read-only file.
  const struct {
    const char* path;
    DWORD error;
    const char* problem;
  } cases[] = {
      {"C:\\scope\\setups\\setup2.set", ERROR_ACCESS_DENIED,
       "C:\\scope\\setups\\setup2.set: a folder is in its place"},
      {"C:\\scope\\setups\\ro.set", ERROR_ACCESS_DENIED,
       "C:\\scope\\setups\\ro.set: the file is read-only"},
      {"C:\\scope\\nowhere\\x.set", ERROR_PATH_NOT_FOUND,
       "C:\\scope\\nowhere\\x.set: its folder does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(plat::vfs::ReplaceFileContents(c.path, "new", &text));
    EXPECT_EQ(plat::GetLastError(), c.error);
    EXPECT_EQ(text, c.problem);
  }
  EXPECT_EQ(root.ReadFile("drives/c/scope/setups/ro.set"), "kept");
}

TEST_F(TempRootTest, ReplaceFileContentsKeepsTheStoredAttributes) {
  root.WriteFile("drives/c/scope/setups/setup0.set", "old");
  const char* path = "C:\\scope\\setups\\setup0.set";
  ASSERT_TRUE(plat::vfs::SetFileAttributes(path, FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(plat::vfs::ReplaceFileContents(path, "new"));
  EXPECT_EQ(root.ReadFile("drives/c/scope/setups/setup0.set"), "new");
  // The system and hidden bits survive although the host file behind the name is a new one, and
  // the archive bit is added because the contents were written.
  EXPECT_EQ(plat::vfs::GetFileAttributes(path),
            FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
}

TEST_F(TempRootTest, ReadFilePrefixReadsNoMoreThanItsLimit) {
  root.WriteFile("d/long.bin", std::string(300000, 'a'));
  root.WriteFile("d/short.bin", "abc");
  std::filesystem::create_directories(root.Host("d/dir"));
  std::string out;
  plat::FileProblem problem;
  // The counter runs on for the whole process, so only the difference from this point says
  // anything.
  const uint64_t before = plat::testhooks::BytesReadFromHostFiles();
  ASSERT_TRUE(plat::ReadFilePrefix(root.Host("d/long.bin"), 70000, &out, &problem));
  EXPECT_EQ(out, std::string(70000, 'a'));
  // Comparing the text alone would not notice a reader that loads all 300000 bytes and then cuts;
  // the byte count does.
  EXPECT_EQ(plat::testhooks::BytesReadFromHostFiles() - before, 70000u);
  // A file shorter than the limit is a success and gives what there is.
  ASSERT_TRUE(plat::ReadFilePrefix(root.Host("d/short.bin"), 70000, &out, &problem));
  EXPECT_EQ(out, "abc");

  EXPECT_FALSE(plat::ReadFilePrefix(root.Host("d/dir"), 10, &out, &problem));
  EXPECT_EQ(problem.text, root.Host("d/dir") + ": not a regular file: Is a directory");
  EXPECT_FALSE(plat::ReadFilePrefix(root.Host("d/none"), 10, &out, &problem));
  EXPECT_EQ(problem.error, ENOENT);
  EXPECT_EQ(problem.text, root.Host("d/none") + ": cannot open: No such file or directory");
}

// A replacement killed half-way leaves its temporary file: once its process no longer runs, the
// file goes; one of a running process (this one) and every other name stay.
TEST_F(TempRootTest, StaleTemporariesOfEndedProcessesAreRemoved) {
  // A pid no process has: beyond the largest the kernel hands out.
  const std::string gone = std::to_string((1 << 22) + 1);
  const std::string own = std::to_string(::getpid());
  // A temporary is named by a dot, the target's name, .tmp-, the process id, a dash and a number.
  // Each name here misses one condition: the process still runs, it is a plain file, the id is no
  // number, the last number is absent, or the leading dot is absent.
  const std::vector<std::string> kept = {
      ".setup1.set.tmp-" + own + "-3", "setup1.set", ".setup1.set.tmp-x-1",
      ".setup1.set.tmp-" + gone + "-", "setup2.set.tmp-" + gone + "-1"};
  for (const std::string& name : kept) root.WriteFile("s/" + name, "k");
  root.WriteFile("s/.setup1.set.tmp-" + gone + "-1", "half");
  root.WriteFile("s/.setup9.set.tmp-" + gone + "-12", "half");
  // The two files that fit the whole pattern and belong to the ended process go, whatever target
  // they were meant for.
  EXPECT_EQ(plat::RemoveStaleTemporaries(root.Host("s")), 2);
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Listing(root.Host("s")), expected);
  // A folder that does not exist counts as nothing to remove.
  EXPECT_EQ(plat::RemoveStaleTemporaries(root.Host("none")), 0);
}

TEST_F(TempRootTest, ReadWholeRegularFileRefusesAFileBeyondItsBound) {
  root.WriteFile("d/f.txt", "12345");
  std::string out;
  plat::FileProblem problem;
  // The bound is inclusive: five bytes pass with a limit of 5.
  EXPECT_TRUE(plat::ReadWholeRegularFile(root.Host("d/f.txt"), 5, &out, &problem));
  EXPECT_EQ(out, "12345");
  EXPECT_FALSE(plat::ReadWholeRegularFile(root.Host("d/f.txt"), 4, &out, &problem));
  // Unlike the prefix reader, this one gives no partial contents; it also empties the output,
  // which still held the text of the call before.
  EXPECT_EQ(out, "");
  EXPECT_EQ(problem.text, root.Host("d/f.txt") + ": larger than 4 bytes");
}

// What a bound wait gives a step that would block on a FIFO: the watchdog opens the FIFO's other
// end, which ends a blocked open or read, and the step is reported as blocked.
constexpr auto kWatchdog = std::chrono::seconds(20);

// Runs the step on a thread of its own and returns true if it ends within the watchdog time.
// Otherwise it frees the step and returns false, so that a blocking reader becomes a failed
// expectation and not a hung test run.
bool EndsWithoutBlocking(const std::string& fifo, const std::function<void()>& step) {
  auto done = std::async(std::launch::async, step);
  if (done.wait_for(kWatchdog) == std::future_status::ready) return true;
  // O_NONBLOCK keeps the watchdog from getting stuck itself: with no reader on the FIFO the open
  // fails at once. With one, opening and closing the write end lets the reader's open finish and
  // its read see the end of the file.
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (writer >= 0) ::close(writer);
  // The step uses the caller's variables by reference, so it must have ended before this function
  // returns.
  done.wait();
  return false;
}

// Every reader of the program's files refuses a FIFO, and a link to a device, in place of a file,
// at once and with a named reason: opening a FIFO for reading blocks until a writer comes, and a
// device such as /dev/zero never ends.
TEST_F(TempRootTest, EveryFileReaderRefusesAFifoOrADeviceWithoutBlocking) {
  std::filesystem::create_directories(root.Host("drives/c/scope/setups"));
  const std::string fifo = root.Host("drives/c/scope/setups/setup3.set");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Reading /dev/zero does not block but has no end, so this covers a reader that tests only for
  // FIFOs. It also shows that the link is judged by what it points to.
  std::filesystem::create_symlink("/dev/zero", root.Host("drives/c/scope/setups/zero.set"));
  for (const char* name : {"setup3.set", "zero.set"}) {
    SCOPED_TRACE(name);
    const std::string host = root.Host(std::string("drives/c/scope/setups/") + name);
    const std::string path = std::string("C:\\scope\\setups\\") + name;
    EXPECT_TRUE(EndsWithoutBlocking(fifo, [&] {
      std::string out;
      plat::FileProblem problem;
      EXPECT_FALSE(plat::ReadFilePrefix(host, 1 << 20, &out, &problem));
      // No system error text follows here, unlike for a folder, where the reason Is a directory is
      // added.
      EXPECT_EQ(problem.text, host + ": not a regular file");
      EXPECT_FALSE(plat::ReadWholeRegularFile(host, 1 << 20, &out, &problem));
      EXPECT_EQ(plat::OpenRegularFile(host, "rb"), nullptr);
      // Write mode is checked too, since opening a FIFO for writing waits for a reader just as
      // reading waits for a writer.
      EXPECT_EQ(plat::OpenRegularFile(host, "w"), nullptr);
      plat::crt::File file;
      EXPECT_FALSE(file.Open(path, "rb"));
      EXPECT_EQ(plat::GetLastError(), ERROR_ACCESS_DENIED);
      EXPECT_FALSE(file.Open(path, "r+b"));
      EXPECT_FALSE(file.Create(path, GENERIC_READ, OPEN_EXISTING));
      EXPECT_FALSE(plat::vfs::CopyFile(path, "C:\\scope\\setups\\copy.set", false));
      // The source is refused without leaving an empty target behind.
      EXPECT_FALSE(plat::vfs::Exists("C:\\scope\\setups\\copy.set"));
    }));
  }
  // platform.conf in the same forms: the configuration is empty, and start-up goes on.
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "platform.conf -> /dev/zero" : "platform.conf as a FIFO");
    // The second pass needs the name free, because the FIFO of the first pass still stands there
    // and a link cannot be made over it.
    std::filesystem::remove(root.Host("platform.conf"));
    if (link) std::filesystem::create_symlink("/dev/zero", root.Host("platform.conf"));
    else ASSERT_EQ(::mkfifo(root.Host("platform.conf").c_str(), 0600), 0);
    EXPECT_TRUE(EndsWithoutBlocking(root.Host("platform.conf"), [] {
      plat::config::Reload();
      // With nothing read, the lookup falls back to the caller's default.
      EXPECT_EQ(plat::config::Get("lan.socket.port", "none"), "none");
      EXPECT_EQ(plat::config::FileText(), "");
    }));
  }
}

}  // namespace host_file_test
