/*
 * Implements a buffered file over a host descriptor, with the text-mode rules of the Windows C
 * runtime: "\r\n" becomes '\n' on reading, 0x1A ends a text, and '\n' is written as "\r\n". Open
 * and Create translate their arguments into host flags and meet in OpenResolved. One direction is
 * active at a time: StartReading and StartWriting switch `dir_`, and each first settles what the
 * other left, unwritten bytes or read-ahead. Reads go through Fill, and writes collect in `wbuf_`
 * until FlushWrites. Failed reads and writes set both the last error and `error_`.
 */
#include "platform/os/file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/crt.h"
#include "platform/os/vfs_internal.h"
#include "platform/os/win_error.h"

namespace plat::crt {
namespace {
constexpr size_t kBufferSize = 65536;
constexpr char kCtrlZ = 0x1A;

bool Openable(const struct stat& st, bool forReading) {
  return S_ISREG(st.st_mode) || (!forReading && S_ISCHR(st.st_mode));
}
}  // namespace

File::~File() { Close(); }

File::File(File&& other) noexcept { *this = std::move(other); }

// Takes over the descriptor and both buffers, after closing the file this object held. The source
// ends closed and can be opened again.
File& File::operator=(File&& other) noexcept {
  if (this == &other) return *this;
  Close();
  fd_ = other.fd_;
  text_ = other.text_;
  canRead_ = other.canRead_;
  canWrite_ = other.canWrite_;
  append_ = other.append_;
  eof_ = other.eof_;
  error_ = other.error_;
  ctrlZ_ = other.ctrlZ_;
  pushback_ = other.pushback_;
  dir_ = other.dir_;
  rbuf_ = std::move(other.rbuf_);
  rpos_ = other.rpos_;
  rend_ = other.rend_;
  rstart_ = other.rstart_;
  wbuf_ = std::move(other.wbuf_);
  path_ = std::move(other.path_);
  other.fd_ = -1;
  other.Reset();
  return *this;
}

// Forgets the state without flushing or closing; the descriptor must be closed or handed over
// before, or it leaks.
void File::Reset() {
  fd_ = -1;
  text_ = true;
  canRead_ = canWrite_ = append_ = false;
  eof_ = error_ = ctrlZ_ = false;
  pushback_ = -1;
  dir_ = Dir::kNone;
  rbuf_.clear();
  rpos_ = rend_ = 0;
  rstart_ = 0;
  wbuf_.clear();
  path_.clear();
}

// Takes the path through resolution, type check, read-only check, open and a second type check on
// the descriptor. The old file is closed first, so a failure at any step leaves the object closed.
bool File::OpenResolved(std::string_view path, int flags, bool canRead, bool canWrite, bool text,
                        bool createNewIsFileExists) {
  Close();
  vfs::Resolved r;
  if (!vfs::Resolve(path, r)) return false;
  struct stat st {};
  bool existed = ::stat(r.hostPath.c_str(), &st) == 0;
  // Only regular files are read: a FIFO, a device or a socket in place of a file would block the
  // open or the reads, or never end. A file only written may be a character device (/dev/null).
  if (existed && !Openable(st, canRead)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // O_TRUNC counts as writing even when the caller gets a read-only handle, so a file with the
  // read-only attribute is not emptied.
  bool writes = canWrite || (flags & O_TRUNC);
  if (existed && writes &&
      (vfs::detail::AttributesOf(r.hostPath, st) & FILE_ATTRIBUTE_READONLY)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // Without blocking, for what replaced the file between the look and the open.
  int fd = ::open(r.hostPath.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) {
    int err = errno;
    if (err == EEXIST && createNewIsFileExists) SetLastError(ERROR_FILE_EXISTS);
    else SetLastErrorFromErrno(err, r.hostPath);
    return false;
  }
  // The name may now stand for another file than the one stat saw, so the opened one is checked
  // itself. Blocking mode returns only after that.
  if (::fstat(fd, &st) != 0 || !Openable(st, canRead)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (writes) {
    // A written file is marked for backup again, as on the original.
    DWORD stored = 0;
    if (vfs::detail::ReadStoredAttributes(r.hostPath, stored) && !(stored & FILE_ATTRIBUTE_ARCHIVE))
      vfs::detail::WriteStoredAttributes(r.hostPath, stored | FILE_ATTRIBUTE_ARCHIVE);
  }
  Reset();
  fd_ = fd;
  text_ = text;
  canRead_ = canRead;
  canWrite_ = canWrite;
  append_ = (flags & O_APPEND) != 0;
  path_ = r.winPath;
  // A success can carry ERROR_ALREADY_EXISTS: this is how Create with CREATE_ALWAYS or OPEN_ALWAYS
  // tells that the file was there before. Open resets it.
  SetLastError(existed && (flags & O_CREAT) ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return true;
}

bool File::Open(std::string_view path, std::string_view mode) {
  int flags = 0;
  bool canRead = false, canWrite = false, text = true, exclusive = false, plus = false;
  if (mode.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    errno = EINVAL;
    return false;
  }
  char kind = mode[0];
  for (char c : mode.substr(1)) {
    switch (c) {
      case '+': plus = true; break;
      case 'b': text = false; break;
      case 't': text = true; break;
      case 'x': exclusive = true; break;
      case 'c': case 'n': case 'N': case 'S': case 'R': case 'T': case 'D': break;
      default:
        SetLastError(ERROR_INVALID_PARAMETER);
        errno = EINVAL;
        return false;
    }
  }
  switch (kind) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; canRead = true; canWrite = plus; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; canWrite = true; canRead = plus; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; canWrite = true; canRead = plus; break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      errno = EINVAL;
      return false;
  }
  if (exclusive) {
    if (kind != 'w') {
      SetLastError(ERROR_INVALID_PARAMETER);
      errno = EINVAL;
      return false;
    }
    flags |= O_EXCL;
  }
  if (!OpenResolved(path, flags, canRead, canWrite, text, exclusive)) return false;
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool File::Create(std::string_view path, DWORD access, DWORD disposition) {
  bool canRead = access & GENERIC_READ, canWrite = access & GENERIC_WRITE;
  int flags = canWrite ? (canRead ? O_RDWR : O_WRONLY) : O_RDONLY;
  switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
      if (!canWrite) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
      }
      flags |= O_TRUNC;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
  }
  if ((flags & (O_CREAT | O_TRUNC)) && !canWrite) {
    // Creating or emptying a file needs write access on the host; the handle stays read-only.
    flags = (flags & ~O_ACCMODE) | O_RDWR;
  }
  return OpenResolved(path, flags, canRead, canWrite, false, true);
}

bool File::Close() {
  if (fd_ < 0) return true;
  bool ok = FlushWrites();
  // Kept before close and Reset can disturb it. The first failure is the one reported, and the
  // object ends closed in either case.
  DWORD err = GetLastError();
  if (::close(fd_) != 0 && ok) {
    ok = false;
    err = Win32FromErrno(errno);
  }
  Reset();
  SetLastError(ok ? ERROR_SUCCESS : err);
  return ok;
}

// ---- Reading ----------------------------------------------------------------------------------

bool File::StartReading() {
  if (fd_ < 0 || !canRead_) {
    SetLastError(fd_ < 0 ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED);
    error_ = true;
    return false;
  }
  if (dir_ == Dir::kWriting) {
    if (!FlushWrites()) return false;
  }
  // On the first read after an open, a seek or a write, the host's own position becomes the offset
  // of the empty buffer.
  if (dir_ != Dir::kReading) {
    off_t pos = ::lseek(fd_, 0, SEEK_CUR);
    rstart_ = pos < 0 ? 0 : pos;
    rpos_ = rend_ = 0;
    dir_ = Dir::kReading;
  }
  return true;
}

bool File::Fill() {
  if (rbuf_.size() != kBufferSize) rbuf_.resize(kBufferSize);
  // `rstart_` is the file offset of `rbuf_[0]`, so the read position is rstart_ + rpos_. After a
  // full first buffer is used up, `rstart_` goes from 0 to 65536.
  rstart_ += static_cast<int64_t>(rend_);
  rpos_ = rend_ = 0;
  for (;;) {
    ssize_t n = ::read(fd_, rbuf_.data(), rbuf_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastErrorFromErrno(errno);
      error_ = true;
      return false;
    }
    rend_ = static_cast<size_t>(n);
    return n > 0;
  }
}

int File::RawGet() {
  if (rpos_ == rend_ && !Fill()) return EOF;
  return static_cast<unsigned char>(rbuf_[rpos_++]);
}

int File::RawPeek() {
  if (rpos_ == rend_ && !Fill()) return EOF;
  return static_cast<unsigned char>(rbuf_[rpos_]);
}

int File::Getc() {
  if (pushback_ >= 0) {
    int c = pushback_;
    pushback_ = -1;
    return c;
  }
  // `ctrlZ_` keeps a text ended on later calls too; a seek or a write clears it.
  if (ctrlZ_ || !StartReading()) {
    if (ctrlZ_) eof_ = true;
    return EOF;
  }
  int c = RawGet();
  if (c == EOF) {
    eof_ = !error_;
    return EOF;
  }
  if (text_) {
    if (c == kCtrlZ) {
      // The end of a text file; the position stays on the 0x1A.
      --rpos_;
      ctrlZ_ = true;
      eof_ = true;
      return EOF;
    }
    // RawPeek may refill the buffer, so a pair split across two buffers is still joined. A '\r'
    // without '\n' is returned as it is.
    if (c == '\r' && RawPeek() == '\n') {
      ++rpos_;
      return '\n';
    }
  }
  return c;
}

int File::Ungetc(int c) {
  // Room for one byte: a second Ungetc before a read fails. `ctrlZ_` stays set, so after the byte
  // the text ends again.
  if (c == EOF || pushback_ >= 0 || fd_ < 0) return EOF;
  pushback_ = static_cast<unsigned char>(c);
  eof_ = false;
  return pushback_;
}

size_t File::Read(void* data, size_t size, size_t count) {
  if (size == 0 || count == 0) return 0;
  if (count > SIZE_MAX / size) count = SIZE_MAX / size;
  auto* out = static_cast<char*>(data);
  size_t want = size * count, got = 0;
  if (pushback_ >= 0 && want > 0) {
    out[got++] = static_cast<char>(pushback_);
    pushback_ = -1;
  }
  if (!text_) {
    if (got < want && StartReading()) {
      while (got < want) {
        if (rpos_ == rend_ && !Fill()) {
          eof_ = !error_;
          break;
        }
        size_t n = std::min(want - got, rend_ - rpos_);
        std::memcpy(out + got, rbuf_.data() + rpos_, n);
        rpos_ += n;
        got += n;
      }
    }
  } else {
    while (got < want) {
      int c = Getc();
      if (c == EOF) break;
      out[got++] = static_cast<char>(c);
    }
  }
  // Whole items only: 10 bytes read with size 4 give 2, though the last two bytes are stored and
  // consumed as well.
  return got / size;
}

char* File::Gets(char* buffer, int size) {
  if (!buffer || size <= 0) return nullptr;
  int n = 0;
  while (n < size - 1) {
    int c = Getc();
    if (c == EOF) break;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  // With size 1 there is only room for the terminator, so an empty string comes back and nothing
  // is read.
  if (n == 0 && size > 1) return nullptr;
  return error_ ? nullptr : buffer;
}

bool File::GetLine(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    int c = Getc();
    // A last line without '\n' still counts; the call after it returns false. An empty line gives
    // true with `line` empty.
    if (c == EOF) return any && !error_;
    any = true;
    if (c == '\n') return true;
    line += static_cast<char>(c);
  }
}

// ---- Writing ----------------------------------------------------------------------------------

bool File::StartWriting() {
  if (fd_ < 0 || !canWrite_) {
    SetLastError(fd_ < 0 ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED);
    error_ = true;
    return false;
  }
  // After 10 bytes taken from a 65536-byte read-ahead, the next write must land at offset 10,
  // unless the file is open for appending. A pushed-back byte is given up and counts as unread, so
  // the offset is one less.
  if (dir_ == Dir::kReading) {
    // Continue where reading stopped: the host position is past the read-ahead.
    int64_t pos = rstart_ + static_cast<int64_t>(rpos_) - (pushback_ >= 0 ? 1 : 0);
    pushback_ = -1;
    ::lseek(fd_, pos, SEEK_SET);
    rpos_ = rend_ = 0;
  }
  ctrlZ_ = false;
  eof_ = false;
  dir_ = Dir::kWriting;
  return true;
}

bool File::FlushWrites() {
  if (fd_ < 0 || wbuf_.empty()) return true;
  const char* p = wbuf_.data();
  size_t left = wbuf_.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      SetLastErrorFromErrno(n < 0 ? errno : ENOSPC);
      error_ = true;
      // The unwritten rest is dropped, so a later flush or Close does not try it again.
      wbuf_.clear();
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  wbuf_.clear();
  return true;
}

bool File::WriteRaw(const char* data, size_t n) {
  wbuf_.append(data, n);
  // A true result may mean only buffered: a full disk can show up at a later write, Flush, Seek or
  // Close.
  return wbuf_.size() < kBufferSize || FlushWrites();
}

size_t File::Write(const void* data, size_t size, size_t count) {
  if (size == 0 || count == 0) return 0;
  if (count > SIZE_MAX / size) count = SIZE_MAX / size;
  if (!StartWriting()) return 0;
  const auto* in = static_cast<const char*>(data);
  size_t total = size * count;
  if (!text_) {
    if (!WriteRaw(in, total)) return 0;
    return count;
  }
  size_t start = 0;
  // Each run between newlines goes out unchanged, followed by "\r\n". The result counts the
  // caller's bytes: "a\nb" stores four bytes but returns 3 at size 1.
  for (size_t i = 0; i < total; ++i) {
    if (in[i] != '\n') continue;
    if (!WriteRaw(in + start, i - start) || !WriteRaw("\r\n", 2)) return i / size;
    start = i + 1;
  }
  if (!WriteRaw(in + start, total - start)) return start / size;
  return count;
}

int File::Putc(int c) {
  char ch = static_cast<char>(c);
  return Write(&ch, 1, 1) == 1 ? static_cast<unsigned char>(ch) : EOF;
}

int File::Puts(const char* text) {
  if (!text) return EOF;
  size_t n = std::strlen(text);
  // An empty text still switches to writing, so it fails on a file not open for it. No newline is
  // added after a text, unlike C's puts.
  if (n == 0) return StartWriting() ? 0 : EOF;
  return Write(text, 1, n) == n ? 0 : EOF;
}

int File::VPrintf(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  std::string text = crt::VFormat(format, copy);
  va_end(copy);
  if (text.empty()) {
    // Nothing to write, or a malformed format.
    char probe[1];
    // VFormat returns "" for both, so Vsnprintf is asked for its -1. It needs a new copy, because
    // the first has been read.
    va_copy(copy, args);
    int n = crt::Vsnprintf(probe, sizeof probe, format, copy);
    va_end(copy);
    return n < 0 || !StartWriting() ? -1 : 0;
  }
  return Write(text.data(), 1, text.size()) == text.size() ? static_cast<int>(text.size()) : -1;
}

int File::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = VPrintf(format, args);
  va_end(args);
  return n;
}

// ---- Position ---------------------------------------------------------------------------------

bool File::Flush() {
  if (fd_ < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (dir_ == Dir::kWriting) return FlushWrites();
  return true;
}

bool File::Seek(int64_t offset, int origin) {
  if (fd_ < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  int64_t base = 0;
  if (origin == SEEK_CUR) {
    // Tell leaves out the read-ahead: after 10 bytes read, a step of 5 leads to 15, although the
    // host stands at the end of the buffer.
    base = Tell();
    if (base < 0) return false;
  } else if (origin == SEEK_END) {
    base = Length();
    if (base < 0) return false;
  } else if (origin != SEEK_SET) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!FlushWrites()) return false;
  int64_t target = base + offset;
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return false;
  }
  if (::lseek(fd_, target, SEEK_SET) < 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  dir_ = Dir::kNone;
  rpos_ = rend_ = 0;
  pushback_ = -1;
  eof_ = false;
  ctrlZ_ = false;
  SetLastError(ERROR_SUCCESS);
  return true;
}

int64_t File::Tell() {
  if (fd_ < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  // In text mode this counts stored bytes, so a "\r\n" read as one '\n' moves it by 2.
  if (dir_ == Dir::kReading) return rstart_ + static_cast<int64_t>(rpos_) - (pushback_ >= 0 ? 1 : 0);
  if (dir_ == Dir::kWriting && !FlushWrites()) return -1;
  off_t pos = ::lseek(fd_, 0, SEEK_CUR);
  if (pos < 0) {
    SetLastErrorFromErrno(errno);
    return -1;
  }
  return pos;
}

int64_t File::Length() {
  if (fd_ < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  if (dir_ == Dir::kWriting && !FlushWrites()) return -1;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    SetLastErrorFromErrno(errno);
    return -1;
  }
  return st.st_size;
}

bool File::GetTimes(vfs::FileTime* creation, vfs::FileTime* lastAccess, vfs::FileTime* lastWrite) {
  if (fd_ < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (dir_ == Dir::kWriting && !FlushWrites()) return false;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  if (creation) {
    struct statx sx {};
    // AT_EMPTY_PATH asks about the descriptor itself. statx can succeed without a birth time,
    // which the mask shows; the last write time then stands in.
    if (::statx(fd_, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
      *creation = vfs::FileTimeFromUnix(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
    else
      *creation = vfs::detail::FromTimespec(st.st_mtim);
  }
  if (lastAccess) *lastAccess = vfs::detail::FromTimespec(st.st_atim);
  if (lastWrite) *lastWrite = vfs::detail::FromTimespec(st.st_mtim);
  SetLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace plat::crt
