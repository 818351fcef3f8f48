/*
 * Replaces, reads, opens and cleans up whole regular files on the host, reporting failures through
 * FileProblem or errno. A replacement writes a uniquely named temporary file in the target's
 * folder, syncs it, closes it and renames it over the target, in that order; small owner structs
 * close the descriptor and unlink the temporary file on early returns. The cleanup recognises
 * leftovers by parsing the same name pattern, so the two must change together. Process-wide
 * atomics hold the injected failure, the name counter and the count of bytes read.
 */
#include "platform/os/host_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace plat {
namespace {

using testhooks::ReplaceStep;

constexpr int kTempAttempts = 100;
constexpr size_t kReadChunk = 65536;

std::atomic<ReplaceStep> g_faultStep{ReplaceStep::kNone};
std::atomic<int> g_faultError{0};
std::atomic<uint64_t> g_bytesRead{0};
std::atomic<uint32_t> g_tempSequence{0};

// The injected error for `step`, or 0.
int Injected(ReplaceStep step) { return g_faultStep.load() == step ? g_faultError.load() : 0; }

// Returns false in every case, so a caller can report and leave in one statement; a null `problem`
// drops the text.
bool Fail(FileProblem* problem, const std::string& path, std::string_view what, int error) {
  if (problem) *problem = DescribeFileProblem(path, what, error);
  return false;
}

// "/x/a.txt" gives "/x", "/a.txt" gives "/" and a bare "a.txt" gives ".", so the result can be
// opened as a folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes everything; 0 or the errno of the failure.
int WriteRaw(int fd, std::string_view data) {
  size_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on from `done`; a signal before any
  // byte was written just repeats the call.
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

int WriteAll(int fd, std::string_view data) {
  if (int e = Injected(ReplaceStep::kWrite)) {
    // A disk that fills up part-way: some bytes reach the file before the failure.
    if (int w = WriteRaw(fd, data.substr(0, data.size() / 2))) return w;
    return e;
  }
  return WriteRaw(fd, data);
}

// An open file descriptor, closed when it goes.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  // Hands the descriptor over, so the destructor does not close a number that may by then belong
  // to another file.
  int Release() {
    const int f = fd;
    fd = -1;
    return f;
  }
};

// A temporary file beside the target that removes itself unless it was renamed.
struct TempFile {
  // Set only once the file has been created here; a name that was already taken is therefore never
  // unlinked.
  std::string path;
  bool placed = false;
  ~TempFile() {
    if (!path.empty() && !placed) ::unlink(path.c_str());
  }
};

}  // namespace

FileProblem DescribeFileProblem(const std::string& path, std::string_view what, int error) {
  std::string text = path;
  text += ": ";
  text += what;
  if (error != 0) {
    text += ": ";
    text += std::strerror(error);
  }
  return {std::move(text), error};
}

bool ReplaceFile(const std::string& hostPath, std::string_view data, FileProblem* problem,
                 const ReplaceOptions& options) {
  const std::string folder = FolderOf(hostPath);
  struct stat old {};
  const bool exists = ::stat(hostPath.c_str(), &old) == 0;
  // Only ENOENT means a new file; any other error leaves it unknown what is there, so nothing is
  // replaced.
  if (!exists && errno != ENOENT) return Fail(problem, hostPath, "cannot reach the file", errno);
  if (exists && !S_ISREG(old.st_mode)) {
    return Fail(problem, hostPath, "not a regular file", S_ISDIR(old.st_mode) ? EISDIR : 0);
  }

  TempFile temp;
  Fd fd(-1);
  const std::string prefix =
      folder + "/." + NameOf(hostPath) + ".tmp-" + std::to_string(::getpid());
  // The pid keeps processes apart and the counter keeps threads apart: pid 42 starts with
  // "/d/.a.txt.tmp-42-1" for "/d/a.txt". O_EXCL refuses a name left by an earlier process with the
  // same pid, and the next number is tried.
  for (int attempt = 0; attempt < kTempAttempts && fd.fd < 0; ++attempt) {
    const std::string candidate = prefix + "-" + std::to_string(++g_tempSequence);
    if (int e = Injected(ReplaceStep::kCreate)) {
      return Fail(problem, hostPath, "cannot create a temporary file", e);
    }
    fd.fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, options.mode);
    if (fd.fd >= 0) {
      temp.path = candidate;
    } else if (errno != EEXIST) {
      return Fail(problem, hostPath, "cannot create a temporary file", errno);
    }
  }
  if (fd.fd < 0) return Fail(problem, hostPath, "cannot create a temporary file", EEXIST);
  // The mode given to open was cut by the umask, so the old file's permission bits are set
  // explicitly; the mask drops the file type.
  if (exists) ::fchmod(fd.fd, old.st_mode & 07777);

  if (int e = WriteAll(fd.fd, data)) return Fail(problem, hostPath, "cannot write", e);
  // The data must be on disk before the rename, or a power loss could leave the target's name on
  // incomplete contents.
  int e = Injected(ReplaceStep::kSync);
  if (e == 0 && ::fsync(fd.fd) != 0) e = errno;
  if (e != 0) return Fail(problem, hostPath, "cannot sync", e);
  // Some file systems report a delayed write error only at close, so the result counts as part of
  // the write.
  if (::close(fd.Release()) != 0) return Fail(problem, hostPath, "cannot write", errno);
  if (options.beforeRename && !options.beforeRename(temp.path, problem)) return false;

  e = Injected(ReplaceStep::kRename);
  if (e == 0 && ::rename(temp.path.c_str(), hostPath.c_str()) != 0) e = errno;
  if (e != 0) return Fail(problem, hostPath, "cannot replace", e);
  // The temporary name no longer exists, so the destructor must not unlink it.
  temp.placed = true;

  // The rename is done; a folder that cannot be synced (some file systems refuse) leaves it done.
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd >= 0) ::fsync(dir.fd);
  return true;
}

bool ReadFilePrefix(const std::string& hostPath, size_t limit, std::string* out,
                    FileProblem* problem) {
  out->clear();
  // A FIFO, device or socket is refused before it is opened (opening some has effects of its
  // own), and the open does not block on what replaced the file since.
  struct stat before {};
  if (::stat(hostPath.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
    return Fail(problem, hostPath, "not a regular file", S_ISDIR(before.st_mode) ? EISDIR : 0);
  }
  Fd fd(::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.fd < 0) return Fail(problem, hostPath, "cannot open", errno);
  struct stat st {};
  // Checks the file actually opened, since the path may have changed after the stat above.
  if (::fstat(fd.fd, &st) != 0) return Fail(problem, hostPath, "cannot read", errno);
  if (!S_ISREG(st.st_mode)) {
    return Fail(problem, hostPath, "not a regular file", S_ISDIR(st.st_mode) ? EISDIR : 0);
  }
  while (out->size() < limit) {
    // A limit of 100000 is read as 65536 and then 34464 bytes, if each read is full.
    const size_t want = std::min(kReadChunk, limit - out->size());
    const size_t at = out->size();
    // Grows first so read can fill the string directly, then shrinks to what arrived; on an error
    // it goes back to `at`.
    out->resize(at + want);
    const ssize_t n = ::read(fd.fd, out->data() + at, want);
    if (n < 0) {
      out->resize(at);
      if (errno == EINTR) continue;
      return Fail(problem, hostPath, "cannot read", errno);
    }
    out->resize(at + static_cast<size_t>(n));
    g_bytesRead += static_cast<uint64_t>(n);
    if (n == 0) break;
  }
  return true;
}

namespace {
// The pid of a replacement's temporary file name ".<name>.tmp-<pid>-<n>"; 0 for any other name.
pid_t TemporaryOwner(const std::string& name) {
  constexpr std::string_view kMark = ".tmp-";
  if (name.size() < 2 || name[0] != '.') return 0;
  const size_t mark = name.rfind(kMark);
  if (mark == std::string::npos || mark < 2) return 0;
  const size_t dash = name.find('-', mark + kMark.size());
  if (dash == std::string::npos || dash + 1 >= name.size()) return 0;
  const std::string pid = name.substr(mark + kMark.size(), dash - mark - kMark.size());
  const std::string sequence = name.substr(dash + 1);
  const auto digits = [](const std::string& s) {
    // The length bound keeps std::stol from throwing on an overlong number.
    return !s.empty() && s.size() < 12 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(pid) || !digits(sequence)) return 0;
  return static_cast<pid_t>(std::stol(pid));
}
}  // namespace

int RemoveStaleTemporaries(const std::string& hostFolder) {
  DIR* dir = ::opendir(hostFolder.c_str());
  if (dir == nullptr) return 0;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    const pid_t owner = TemporaryOwner(name);
    // kill treats zero and negative pids as process groups, so they must not get that far.
    if (owner <= 0) continue;
    // Our own, or a process that still runs: it may still be writing.
    if (owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
    stale.push_back(name);
  }
  ::closedir(dir);
  int removed = 0;
  for (const std::string& name : stale) {
    const std::string path = hostFolder + "/" + name;
    struct stat st {};
    // lstat does not follow links, so a symbolic link with a matching name stays.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0)
      ++removed;
  }
  return removed;
}

bool ReadWholeRegularFile(const std::string& hostPath, size_t maxBytes, std::string* out,
                          FileProblem* problem) {
  // One byte more than allowed is requested: with a maximum of 10, getting 11 proves the file too
  // large without reading the rest.
  if (!ReadFilePrefix(hostPath, maxBytes + 1, out, problem)) return false;
  if (out->size() <= maxBytes) return true;
  out->clear();
  if (problem) {
    *problem = {hostPath + ": larger than " + std::to_string(maxBytes) + " bytes", EFBIG};
  }
  return false;
}

std::FILE* OpenRegularFile(const std::string& hostPath, const char* mode) {
  if (hostPath.empty() || mode == nullptr || *mode == '\0') {
    errno = EINVAL;
    return nullptr;
  }
  const bool plus = std::strchr(mode, '+') != nullptr;
  int flags = 0;
  switch (*mode) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
  }
  struct stat st {};
  // A missing file passes this check; open then creates it or fails with ENOENT, depending on the
  // mode.
  if (::stat(hostPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return nullptr;
  }
  const int fd = ::open(hostPath.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return nullptr;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, mode);
  // A successful fdopen makes the stream own the descriptor; on failure it still has to be closed
  // here.
  if (f == nullptr) ::close(fd);
  return f;
}

namespace testhooks {
void FailReplaceAt(ReplaceStep step, int error) {
  // The error goes in before the step, so a thread that sees the new step also finds its error.
  g_faultError.store(error);
  g_faultStep.store(step);
}
uint64_t BytesReadFromHostFiles() { return g_bytesRead.load(); }
}  // namespace testhooks

}  // namespace plat
